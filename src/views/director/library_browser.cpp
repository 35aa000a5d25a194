/*
 * Lets the user search and filter the engine's packs and pick an order to customize or dispatch.
 * The search field, tier chips and pack box each set one filter value, and all of them end in
 * _redraw(), which filters the packs afresh, fills the model and shows either the list or the
 * empty page. The card buttons are painted by the delegate and are no widgets, so eventFilter()
 * gives them keyboard focus and presses, and _speakFocusedButton() passes their names to the model
 * for screen readers. The browser sends nothing itself: it emits customizeRequested or
 * dispatchRequested with the order.
 */
#include "views/director/library_browser.h"

#include "domain/order_engine.h"
#include "views/director/library_card_delegate.h"
#include "views/director/library_model.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/list_entry_announcer.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

LibraryBrowser::LibraryBrowser(OrderEngine* engine, QWidget* parent) : QWidget(parent), _engine(engine) {
    setObjectName(QStringLiteral("libraryBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("librarySearch"));
    _searchField->setAccessibleName(QStringLiteral("Search"));
    _searchField->setPlaceholderText(QStringLiteral("Search tasks, gear, routines, keywords..."));
    _searchField->addAction(Icons::icon(QStringLiteral("search"), ThemeRole::textSecondary),
                            QLineEdit::LeadingPosition);
    _clearAction = _searchField->addAction(Icons::icon(QStringLiteral("close"), ThemeRole::textSecondary),
                                           QLineEdit::TrailingPosition);
    _clearAction->setObjectName(QStringLiteral("libraryClearSearch"));
    _clearAction->setToolTip(QStringLiteral("Clear"));
    _clearAction->setVisible(false);
    connect(_searchField, &QLineEdit::textChanged, this, &LibraryBrowser::_setSearch);
    // Clearing the field emits textChanged, so _setSearch() does the rest and no state is reset
    // here.
    connect(_clearAction, &QAction::triggered, this, [this] { _searchField->clear(); });
    layout->addWidget(_searchField);

    // The filters wrap onto a second line when the dialog is too narrow for them.
    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("libraryFilters"));
    auto* row = new FlowLayout(filters, 8, 8);
    row->setContentsMargins(0, 0, 0, 4);
    _packs = new QComboBox(filters);
    _packs->setObjectName(QStringLiteral("libraryPackFilter"));
    _packs->setAccessibleName(QStringLiteral("Pack"));
    _packs->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _packs->setMinimumContentsLength(8);
    _packs->setMaximumWidth(260);
    // activated comes from a user's choice alone, unlike currentIndexChanged, so setting the index
    // in reloadPacks() does not lead back into _choosePack().
    connect(_packs, &QComboBox::activated, this, &LibraryBrowser::_choosePack);
    row->addWidget(_packs);
    auto* dot = new QLabel(QStringLiteral("•"), filters);
    dot->setProperty("role", QStringLiteral("secondary"));
    row->addSeparator(dot);
    // The chips are appended in tier order, so a chip's place in _tierChips is its tier, with 0
    // for "All Tiers". _redraw() and tierChip() depend on that.
    for (int tier = 0; tier <= 5; ++tier) {
        auto* chip = new Chip(tier == 0 ? QStringLiteral("All Tiers") : QStringLiteral("T%1").arg(tier), filters);
        chip->setObjectName(tier == 0 ? QStringLiteral("libraryTierAll") : QStringLiteral("libraryTier%1").arg(tier));
        chip->setAccessibleName(chip->text());
        chip->setCheckable(true);
        // The chips show the filter; a tap is read by _tapTier, not by the chip's own toggling.
        connect(chip, &Chip::clicked, this, [this, tier] { _tapTier(tier); });
        _tierChips.append(chip);
        row->addWidget(chip);
    }
    layout->addWidget(filters);

    _pages = new QStackedWidget(this);
    _list = new QListView(_pages);
    _list->setObjectName(QStringLiteral("libraryList"));
    _list->setAccessibleName(QStringLiteral("Library Tasks"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->verticalScrollBar()->setSingleStep(24);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setResizeMode(QListView::Adjust);
    // Lays the cards out 30 at a time between events, so a large library does not hold up the
    // dialog when it opens.
    _list->setLayoutMode(QListView::Batched);
    _list->setBatchSize(30);
    // Nothing is ever selected; the current index alone tells which card the keyboard is on.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // Brings mouse moves in without a pressed button, which painted buttons need to notice the
    // pointer.
    _list->setMouseTracking(true);
    _list->viewport()->setAutoFillBackground(false);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    _model = new LibraryModel(this);
    _delegate = new LibraryCardDelegate(_list, this);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    // After a reset a row may stand for another result, so what the delegate cached for the former
    // rows must go.
    connect(_model, &QAbstractItemModel::modelReset, _delegate, &LibraryCardDelegate::clearCache);
    // The delegate knows just the row; the model turns it into a result, and a row without one
    // emits nothing.
    connect(_delegate, &LibraryCardDelegate::customizeClicked, this, [this](int row) {
        if (const LibraryResult* r = _model->result(row))
            emit customizeRequested(r->order);
    });
    connect(_delegate, &LibraryCardDelegate::dispatchClicked, this, [this](int row) {
        if (const LibraryResult* r = _model->result(row))
            emit dispatchRequested(r->order);
    });
    // The buttons are painted, so the card speaks for them.
    connect(_delegate, &LibraryCardDelegate::focusedButtonChanged, this, &LibraryBrowser::_speakFocusedButton);
    _pages->addWidget(_list);
    // Installed on the list and not on its viewport, because the list is what holds the keyboard
    // focus.
    _list->installEventFilter(this);

    _empty = new QWidget(_pages);
    _empty->setObjectName(QStringLiteral("libraryEmpty"));
    auto* emptyLayout = new QVBoxLayout(_empty);
    emptyLayout->addStretch(1);
    auto* icon = new IconLabel(QStringLiteral("search"), ThemeRole::textSecondary, 48, _empty);
    emptyLayout->addWidget(icon);
    auto* emptyText = new WrappingLabel(QStringLiteral("No matching tasks found in library"), _empty);
    emptyText->setObjectName(QStringLiteral("libraryEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    _pages->addWidget(_empty);
    layout->addWidget(_pages, 1);

    // Comes last, since it ends in _redraw(), which needs the chips, the model and both pages.
    reloadPacks();
}

const QList<LibraryResult>& LibraryBrowser::results() const { return _model->results(); }

// A tier outside 0 to 5 gives a null pointer, because value() falls back to a default instead of
// asserting.
Chip* LibraryBrowser::tierChip(int tier) const { return _tierChips.value(tier); }

// Call this when the engine's packs have changed. The chosen pack is kept by its id, so it
// survives a new title or position; if the pack is gone, the filter falls back to all packs.
void LibraryBrowser::reloadPacks() {
    QList<QPair<QString, QString>> entries;
    for (const OrderPack& pack : _engine->packs())
        entries.append({pack.id, pack.title});
    if (_packId && std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == *_packId; }))
        _packId.reset();
    // The count covers the first call with an engine that has no packs: both lists are then empty
    // and equal, yet "All Packs" still has to be added.
    if (entries != _packEntries || _packs->count() == 0) {
        _packEntries = entries;
        const QSignalBlocker blocker(_packs);
        _packs->clear();
        _packs->addItem(QStringLiteral("All Packs"), QString());
        for (const auto& [id, title] : entries)
            _packs->addItem(title, id);
    }
    const QSignalBlocker blocker(_packs);
    // Entry 0 is "All Packs". findData() gives -1 for an id it does not find, and max() turns that
    // into 0.
    _packs->setCurrentIndex(_packId ? std::max(0, _packs->findData(*_packId)) : 0);
    // Runs even when the box stayed the same, because the orders inside a pack may have changed.
    _redraw();
}

// Spaces around the text do not count, so a field with spaces alone filters nothing.
void LibraryBrowser::_setSearch(const QString& text) {
    _search = text.trimmed();
    _clearAction->setVisible(!_search.isEmpty());
    _redraw();
}

// A second tap on the active tier lifts the filter. From no filter, tapping T3 sets 3, T2 then
// sets 2, and T2 again or "All Tiers" shows everything.
void LibraryBrowser::_tapTier(int tier) {
    if (tier == 0 || (_tier && *_tier == tier))
        _tier.reset();
    else
        _tier = tier;
    _redraw();
}

// Index 0 carries an empty id and stands for all packs, so it clears the filter instead of looking
// for a pack without an id.
void LibraryBrowser::_choosePack(int index) {
    const QString id = _packs->itemData(index).toString();
    if (index <= 0 || id.isEmpty())
        _packId.reset();
    else
        _packId = id;
    _redraw();
}

void LibraryBrowser::_redraw() {
    // A click has already toggled the chip, so every chip is set again from _tier. With tier 3
    // chosen just chip 3 is checked, without one just chip 0. setChecked() does not emit clicked,
    // so this does not come back to _tapTier().
    for (int tier = 0; tier < _tierChips.size(); ++tier)
        _tierChips[tier]->setChecked(tier == 0 ? !_tier.has_value() : (_tier && *_tier == tier));
    _model->setResults(LibraryResult::filter(_engine->packs(), _search, _tier, _packId));
    _pages->setCurrentWidget(_model->rowCount() == 0 ? _empty : static_cast<QWidget*>(_list));
}

// The model gets the button's name before the announcement, so that the entry read out already
// includes it; without a focused button the name is empty. When the list lacks the focus nothing
// is announced, as the user is elsewhere.
void LibraryBrowser::_speakFocusedButton() {
    const QModelIndex current = _list->currentIndex();
    const std::optional<LibraryCardDelegate::Button> button = _delegate->focusedButton();
    _model->setSpokenButton(current.row(), button ? LibraryCardDelegate::buttonName(*button) : QString());
    if (_list->hasFocus())
        ListEntryAnnouncer::announceCurrent(_list);
}

// Returns while the menu is still open. The menu deletes itself on closing, so a caller must not
// keep the pointer beyond that; a row without a result gives null.
QMenu* LibraryBrowser::showActionsMenu(int row) {
    const LibraryResult* result = _model->result(row);
    if (!result)
        return nullptr;
    // A copy, because the menu stays open after this method ends and a new search may replace the
    // model's results meanwhile.
    const OrderItem order = result->order;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("libraryCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Customize")), &QAction::triggered, this,
            [this, order] { emit customizeRequested(order); });
    QAction* dispatch = menu->addAction(QStringLiteral("Dispatch Now"));
    connect(dispatch, &QAction::triggered, this, [this, order] { emit dispatchRequested(order); });
    // The preselected entry makes a second Enter dispatch the order, after the first one opened
    // the menu from the card.
    menu->setActiveAction(dispatch);
    // Without a valid rectangle for the row, the menu opens at the viewport's upper left corner.
    const QRect card = _list->visualRect(_model->index(row, 0));
    menu->popup(_list->viewport()->mapToGlobal(card.isValid() ? card.center() : QPoint()));
    return menu;
}

// Sees the list's events before the list does. Returning true uses the event up; all others go on,
// so scrolling and arrow keys work as usual.
bool LibraryBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _list)
        return QWidget::eventFilter(watched, event);
    using Button = LibraryCardDelegate::Button;
    // Entering the list makes the first card current if none is, since the keys below need a row.
    // The event is not used up, so the list still takes the focus in its own way.
    if (event->type() == QEvent::FocusIn) {
        if (!_list->currentIndex().isValid() && _model->rowCount() > 0)
            _list->setCurrentIndex(_model->index(0, 0));
        // Coming back with Shift+Tab lands on the current card's last button.
        const bool back = static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason;
        _delegate->setFocusedButton(back && _list->currentIndex().isValid() ? std::optional(Button::dispatch)
                                                                            : std::nullopt);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // With -1 the conditions on the row below all fail, and the key goes to the list.
    const int row = _list->currentIndex().isValid() ? _list->currentIndex().row() : -1;
    const bool menuKey =
        key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() & Qt::ShiftModifier);
    if (row >= 0 && menuKey) {
        showActionsMenu(row);
        return true;
    }
    const std::optional<Button> focused = _delegate->focusedButton();
    // Tab goes from the card to its two buttons, then on out of the list; Shift+Tab back.
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool backtab = key->key() == Qt::Key_Backtab;
    // Steps from the card to Customize, then to Dispatch; on Dispatch the condition fails and Tab
    // passes on to the list. An empty optional is unequal to any button, so the card itself
    // qualifies.
    if (row >= 0 && tab && focused != Button::dispatch) {
        _delegate->setFocusedButton(focused ? Button::dispatch : Button::customize);
        return true;
    }
    // The same way back: Dispatch, Customize, card. With no button focused, Shift+Tab is left to
    // the list.
    if (row >= 0 && backtab && focused) {
        _delegate->setFocusedButton(*focused == Button::dispatch ? std::optional(Button::customize) : std::nullopt);
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Repeats from a held key do not count, so holding Enter on Dispatch does not send the order
    // again and again.
    const bool press = (enter || key->key() == Qt::Key_Space) && !key->isAutoRepeat();
    if (row >= 0 && press) {
        const LibraryResult* result = _model->result(row);
        if (!result)
            return true;
        // Only the focused button acts; Enter on the card offers both rather than send at once.
        if (focused == Button::customize)
            emit customizeRequested(result->order);
        else if (focused == Button::dispatch)
            emit dispatchRequested(result->order);
        else if (enter)
            showActionsMenu(row);
        // Space on the card itself ends here too: it does nothing, but the list does not get it
        // either.
        return true;
    }
    // Moving to another card starts again at the card.
    if (focused && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
                    key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Home || key->key() == Qt::Key_End))
        _delegate->setFocusedButton(std::nullopt);
    return QWidget::eventFilter(watched, event);
}
