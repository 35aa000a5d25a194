/*
 * Lets the user search, filter and tick directives from several packs and hands the ticked ones to
 * a callback. The packs are flattened once into entries with a key of their own; the choice is a
 * list of such keys, kept apart from the rows, so it survives a new search or pack filter.
 * _relist() rebuilds the rows from the entries, the filters and the choice, while toggling just
 * updates the data of existing rows. Row n of the list widget must match _listedKeys[n], as clicks
 * are translated through that position. open() wraps the picker in a dialog and connects the two.
 */
#include "views/director/quests/quest_directive_picker.h"

#include "core/theme/contrast.h"
#include "views/director/director_palette.h"
#include "views/director/quests/quest_form.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kSubtitleRole = Qt::UserRole + 2;
constexpr int kChosenRole = Qt::UserRole + 3;

// A directive row: a tick box, the title in bold and its line below; a chosen
// row is tinted and outlined in the primary colour.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height depends on the font alone, not on the row: a font 16 high gives 16 * 2 + 28 = 60.
    // The list is set to uniform item sizes and multiplies the first row's height, so a height
    // that varied by row would break both.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics metrics(option.font);
        return {200, metrics.height() * 2 + 28};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const AppThemeConfig& theme = ThemeColors::current();
        const bool chosen = index.data(kChosenRole).toBool();
        // The painter is shared with the rows drawn after this one, so pen, brush, font and render
        // hints are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the outline inside the row and a gap of 5 between neighbouring
        // boxes, 2.5 from each.
        const QRectF box = QRectF(option.rect).adjusted(1.5, 2.5, -1.5, -2.5);
        QColor fill = chosen ? theme.primary : theme.border;
        fill.setAlphaF(chosen ? 0.14f : 0.18f);
        QColor edge = chosen ? theme.primary : theme.border;
        edge.setAlphaF(chosen ? 0.9f : 0.4f);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 10, 10);

        // The tick box spans 12 to 30 from the left edge of the row's box; the texts start at 42,
        // which leaves 12 between them.
        const QRectF tick(box.left() + 12, box.center().y() - 9, 18, 18);
        painter->setPen(QPen(chosen ? theme.primary : theme.textSecondary, 1.5));
        painter->setBrush(chosen ? QBrush(theme.primary) : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(tick, 4, 4);
        if (chosen) {
            painter->setPen(QPen(theme.onPrimary(), 2));
            // The tick mark is two strokes meeting at one point: a short one down to the right,
            // then a long one up to the right corner.
            painter->drawLine(QPointF(tick.left() + 4, tick.center().y()),
                              QPointF(tick.left() + 8, tick.bottom() - 4.5));
            painter->drawLine(QPointF(tick.left() + 8, tick.bottom() - 4.5),
                              QPointF(tick.right() - 3.5, tick.top() + 4.5));
        }

        const QRectF texts = box.adjusted(42, 6, -10, -6);
        QFont titleFont = option.font;
        titleFont.setBold(true);
        const QFontMetrics titleMetrics(titleFont);
        painter->setFont(titleFont);
        painter->setPen(theme.textPrimary);
        // The title sits at the bottom of the upper half and the quieter line at the top of the
        // lower half, so the two stay together around the middle if the row is taller than the
        // texts need.
        const QRectF titleRect(texts.left(), texts.top(), texts.width(), texts.height() / 2);
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignBottom,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                  static_cast<int>(texts.width())));
        QFont lineFont = option.font;
        lineFont.setPixelSize(12);
        const QFontMetrics lineMetrics(lineFont);
        painter->setFont(lineFont);
        // The quieter line in the shade that reads on the row's tint (the dialog's surface below it).
        QColor opaqueFill = fill;
        // The tint's colour and its strength are passed separately: the colour is made opaque and
        // laid over the surface with the original alpha, 0.14 or 0.18. The contrast is thus
        // measured against the blended colour rather than the full primary or border colour.
        opaqueFill.setAlphaF(1.0f);
        painter->setPen(
            Contrast::readableOn(theme.textSecondary, {Contrast::over(theme.surface, opaqueFill, fill.alphaF())}));
        const QRectF lineRect(texts.left(), texts.center().y() + 2, texts.width(), texts.height() / 2);
        painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignTop,
                          lineMetrics.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight,
                                                 static_cast<int>(texts.width())));
        painter->restore();
    }
};

}  // namespace

// The parameter is moved into _packs, so everything below must read _packs; packs itself is left
// without usable content.
QuestDirectivePicker::QuestDirectivePicker(QList<OrderPack> packs, QWidget* parent)
    : QWidget(parent), _packs(std::move(packs)) {
    setObjectName(QStringLiteral("questDirectivePicker"));
    // The key is made of positions, "1:0" being the first directive of the second pack. It stays
    // distinct even if two packs hold the same directive, which an id or title could not promise.
    for (int p = 0; p < _packs.size(); ++p)
        for (int i = 0; i < _packs[p].orders.size(); ++i)
            _entries.append({QStringLiteral("%1:%2").arg(p).arg(i), p, _packs[p].orders[i]});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(10);
    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("pickerSearch"));
    _searchField->setPlaceholderText(QStringLiteral("Search directives..."));
    _searchField->setAccessibleName(QStringLiteral("Search directives"));
    _searchField->addAction(Icons::icon(QStringLiteral("search"), ThemeRole::textSecondary),
                            QLineEdit::LeadingPosition);
    _clearAction = _searchField->addAction(Icons::icon(QStringLiteral("close"), ThemeRole::textSecondary),
                                           QLineEdit::TrailingPosition);
    _clearAction->setObjectName(QStringLiteral("pickerSearchClear"));
    _clearAction->setToolTip(QStringLiteral("Clear search"));
    _clearAction->setVisible(false);
    filters->addWidget(_searchField, 3);
    _packCombo = new QComboBox(this);
    _packCombo->setObjectName(QStringLiteral("pickerPackCombo"));
    _packCombo->setAccessibleName(QStringLiteral("Pack"));
    // The combo box stores the pack index as item data, because its own positions are shifted by
    // this entry: position 0 holds -1 and position 2 holds pack 1.
    _packCombo->addItem(QStringLiteral("All Packs"), -1);
    for (int p = 0; p < _packs.size(); ++p)
        _packCombo->addItem(QuestForm::shortPackTitle(_packs[p].title), p);
    filters->addWidget(_packCombo, 2);
    layout->addLayout(filters);

    auto* headingRow = new QHBoxLayout;
    _heading = new QLabel(this);
    _heading->setObjectName(QStringLiteral("pickerHeading"));
    _heading->setProperty("role", QStringLiteral("caption"));
    QFont bold = _heading->font();
    bold.setBold(true);
    _heading->setFont(bold);
    headingRow->addWidget(_heading, 1);
    _toggleAll = new QPushButton(this);
    _toggleAll->setObjectName(QStringLiteral("pickerToggleAll"));
    _toggleAll->setProperty("variant", QStringLiteral("text"));
    headingRow->addWidget(_toggleAll);
    layout->addLayout(headingRow);

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("pickerList"));
    _list->setItemDelegate(new PickerRowDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    // The widget's own selection is turned off, as the choice lives in _chosen and reaches the
    // delegate through kChosenRole.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->viewport()->setAutoFillBackground(false);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    layout->addWidget(_list);

    auto* empty = new TintedBox(Accent::neutral, TintStyle::box(), this);
    auto* emptyText = new QLabel(QStringLiteral("No matching directives found."), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    empty->body()->setContentsMargins(16, 20, 16, 20);
    empty->body()->addWidget(emptyText);
    _empty = empty;
    _empty->setObjectName(QStringLiteral("pickerEmpty"));
    layout->addWidget(_empty);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    _add = new QPushButton(this);
    _add->setObjectName(QStringLiteral("pickerAdd"));
    _add->setIcon(Icons::icon(QStringLiteral("check"), ThemeRole::onPrimary));
    buttons->addWidget(cancel);
    buttons->addWidget(_add);
    layout->addLayout(buttons);

    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
    connect(_clearAction, &QAction::triggered, this, [this] { _searchField->clear(); });
    // activated is emitted for the user's picks and not for setCurrentIndex(), so setPackIndex()
    // can move the combo box without being called again from here.
    connect(_packCombo, &QComboBox::activated, this,
            [this](int index) { setPackIndex(_packCombo->itemData(index).toInt()); });
    connect(_toggleAll, &QPushButton::clicked, this, &QuestDirectivePicker::toggleAll);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { toggleRow(_list->row(item)); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    connect(_add, &QPushButton::clicked, this, &QuestDirectivePicker::add);
    // Fills the list and sets the texts of the heading and the buttons, which were created without
    // any; it needs all the widgets above.
    _relist();
}

// Returns a pointer into _entries, or null for an unknown key. It stays valid because the entries
// are filled in the constructor and not changed afterwards.
const QuestDirectivePicker::Entry* QuestDirectivePicker::_entry(const QString& key) const {
    for (const Entry& entry : _entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

QList<OrderItem> QuestDirectivePicker::listed() const {
    QList<OrderItem> items;
    for (const QString& key : _listedKeys)
        if (const Entry* entry = _entry(key))
            items.append(entry->item);
    return items;
}

// Follows the order of choosing, not that of the packs: ticking "0:3" and then "0:1" yields them
// in that order. Choices hidden by the current filter are included.
QList<OrderItem> QuestDirectivePicker::chosen() const {
    QList<OrderItem> items;
    for (const QString& key : _chosen)
        if (const Entry* entry = _entry(key))
            items.append(entry->item);
    return items;
}

// Serves both typing and calls from code. When the field's text differs, setText() runs this
// method a second time from within, which does the relisting; the outer call then finds _search
// already equal and returns, so the list is built once.
void QuestDirectivePicker::setSearchText(const QString& text) {
    if (_searchField->text() != text)
        _searchField->setText(text);  // comes back here through textChanged
    const QString trimmed = text.trimmed();
    _clearAction->setVisible(!trimmed.isEmpty());
    // Compares trimmed texts, so going from "tea" to "tea " changes nothing and the rows are left
    // alone.
    if (trimmed == _search)
        return;
    _search = trimmed;
    _relist();
}

void QuestDirectivePicker::setPackIndex(int index) {
    // Anything outside the packs means all of them: with three packs, 3 and -2 both become -1.
    if (index < -1 || index >= _packs.size())
        index = -1;
    const int comboIndex = _packCombo->findData(index);
    if (_packCombo->currentIndex() != comboIndex)
        _packCombo->setCurrentIndex(comboIndex);
    if (_packIndex == index)
        return;
    _packIndex = index;
    _relist();
}

// Rebuilds the rows from the entries that pass both filters. The search ignores case and accepts a
// hit in the title, the description or the category; an empty search lets everything through.
// _chosen is left as it is, so a ticked row that was filtered out comes back ticked.
void QuestDirectivePicker::_relist() {
    const QString needle = _search.toLower();
    // The keys and the rows are emptied together and filled in the same loop, which keeps their
    // positions equal.
    _listedKeys.clear();
    _list->clear();
    for (const Entry& entry : std::as_const(_entries)) {
        if (_packIndex >= 0 && entry.packIndex != _packIndex)
            continue;
        if (!needle.isEmpty() && !entry.item.title.toLower().contains(needle) &&
            !entry.item.description.toLower().contains(needle) && !entry.item.category.toLower().contains(needle))
            continue;
        _listedKeys.append(entry.key);
        auto* item = new QListWidgetItem(entry.item.title);
        item->setData(kKeyRole, entry.key);
        item->setData(kSubtitleRole, QStringLiteral("%1 \u2022 %2 \u2022 +%3 tk")
                                         .arg(entry.item.category, entry.item.formattedTiming())
                                         .arg(entry.item.rewardTokens));
        item->setData(kChosenRole, _chosen.contains(entry.key));
        item->setToolTip(entry.item.title);
        _list->addItem(item);
    }
    const bool any = !_listedKeys.isEmpty();
    _list->setVisible(any);
    _empty->setVisible(!any);
    // With no rows there is no first row to measure, and the list is hidden anyway. Otherwise it
    // is as tall as its rows up to the maximum: three rows of 60 ask for 3 * 60 + 4 = 184.
    if (any) {
        const int rowHeight = _list->sizeHintForRow(0);
        _list->setFixedHeight(qMin(kListMaxHeight, rowHeight * static_cast<int>(_listedKeys.size()) + 4));
    }
    _refreshCounts();
}

void QuestDirectivePicker::_refreshCounts() {
    QuestForm::setTextIfChanged(_heading, QStringLiteral("DIRECTIVES (%1)").arg(_listedKeys.size()));
    const QString toggle =
        _chosen.size() == _listedKeys.size() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
    if (_toggleAll->text() != toggle) {
        _toggleAll->setText(toggle);
        _toggleAll->setAccessibleName(toggle);
    }
    // Counts the whole choice, including rows the filter hides, since add() hands over all of
    // them.
    const QString add = QStringLiteral("Add %1 to Quest").arg(_chosen.size());
    if (_add->text() != add) {
        _add->setText(add);
        _add->setAccessibleName(add);
    }
    _add->setEnabled(!_chosen.isEmpty());
}

void QuestDirectivePicker::toggleRow(int row) {
    // A row outside the list is ignored, so the key lookup below can't run past the end.
    if (row < 0 || row >= _listedKeys.size())
        return;
    const QString& key = _listedKeys[row];
    // removeOne() tells whether the key was there, so this one call decides between unticking and
    // ticking. A key put back later goes to the end of the order.
    if (!_chosen.removeOne(key))
        _chosen.append(key);
    if (QListWidgetItem* item = _list->item(row))
        item->setData(kChosenRole, _chosen.contains(key));
    _refreshCounts();
}

void QuestDirectivePicker::toggleAll() {
    if (_chosen.size() == _listedKeys.size()) {
        // Also the choices the current search or pack hides.
        _chosen.clear();
    } else {
        // Adds to the choice instead of replacing it: with "0:1" chosen and "0:0" and "0:1"
        // listed, the result is "0:1", "0:0". The check keeps keys unique, which toggleRow()
        // depends on because removeOne() takes out a single copy.
        for (const QString& key : std::as_const(_listedKeys))
            if (!_chosen.contains(key))
                _chosen.append(key);
    }
    for (int row = 0; row < _list->count(); ++row)
        _list->item(row)->setData(kChosenRole, _chosen.contains(_listedKeys[row]));
    _refreshCounts();
}

// Hands over the choice, shows the notice and then closes, in that order. Returns false and calls
// nothing when nothing is chosen; both callbacks are optional.
bool QuestDirectivePicker::add() {
    if (_chosen.isEmpty())
        return false;
    const QList<OrderItem> items = chosen();
    // onAdd is the caller's code and may close the window, so the window is watched from before
    // the call and the notice is skipped if it has gone.
    QPointer<QWidget> window(this->window());
    if (onAdd)
        onAdd(items);
    if (window)
        FloatingNotice::show(window, QStringLiteral("Added %1 directive(s) to quest!").arg(items.size()));
    if (onClose)
        onClose();
    return true;
}

DraggableDialog* QuestDirectivePicker::open(QWidget* context, QList<OrderPack> packs,
                                            std::function<void(const QList<OrderItem>&)> onAdd) {
    auto* picker = new QuestDirectivePicker(std::move(packs));
    // The dialog keeps this check for as long as it likes, so it watches the picker instead of
    // holding a bare pointer; a picker that is gone has nothing unsaved.
    const QPointer<QuestDirectivePicker> asked(picker);
    DraggableDialog* dialog = DraggableDialog::show(context, QStringLiteral("Import Existing Directives"), kWidth,
                                                    picker, [asked] { return asked && asked->hasUnsavedChanges(); });
    dialog->setObjectName(QStringLiteral("questPickerDialog"));
    QPointer<DraggableDialog> guard(dialog);
    // The callbacks are set after show(), because onClose needs the dialog that show() returns.
    // This depends on show() coming back without waiting for the dialog to be closed.
    picker->onAdd = std::move(onAdd);
    // Captures a guarded pointer, so a close request after the dialog has been destroyed does
    // nothing.
    picker->onClose = [guard] {
        if (guard)
            guard->done();
    };
    return dialog;
}
