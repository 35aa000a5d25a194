/*
 * Edits a reward pack on a page of its own, working on a copy until the user saves. _pack is the
 * state last opened or saved, and stays empty for a pack not yet saved; _rewards and the text
 * fields hold the working state, and hasUnsavedChanges() compares the two. Dialogs, row buttons
 * and drags change _rewards and then call _refreshRows(), which brings the rows back in line.
 * savePack() joins the fields with what the engine stores, writes the pack and reads it back
 * before reporting success. Going back passes through onWillPop(), which asks first when something
 * would be lost.
 */
#include "views/director/rewards/reward_studio_view.h"

#include "app/app_services.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "views/director/rewards/reward_editor.h"
#include "views/director/rewards/reward_row.h"
#include "widgets/card.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/form_kit.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_header.h"
#include "widgets/page_stack.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used twice: it prefills the author of a new pack, and it replaces an author left blank on
// saving.
const QString kDefaultAuthor = QStringLiteral("Director");

// Returns a copy of the pack the engine holds now, or nullopt. savePack() uses it before writing,
// to see whether the pack still exists, and afterwards, to check the result.
std::optional<RewardPack> installedPack(AppServices* services, const QString& id) {
    for (const RewardPack& pack : services->engine()->rewardPacks())
        if (pack.id == id)
            return pack;
    return std::nullopt;
}

// Decides for hasUnsavedChanges() whether a reward was edited. A field that is not compared here
// can change without the user being asked on leaving.
bool sameReward(const RewardItem& a, const RewardItem& b) {
    return a.id == b.id && a.title == b.title && a.description == b.description && a.cost == b.cost &&
           a.category == b.category && a.requiresDirectorApproval == b.requiresDirectorApproval &&
           a.isEnabled == b.isEnabled;
}

}  // namespace

// Both members are copies: _pack stays as the reference for comparison, while _rewards is edited
// freely. The engine sees none of it before savePack().
RewardStudioView::RewardStudioView(AppServices* services, const std::optional<RewardPack>& pack, QWidget* parent)
    : QWidget(parent), _services(services), _pack(pack) {
    setObjectName(QStringLiteral("rewardStudio"));
    if (pack)
        _rewards = pack->rewards;

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    _header = new PageHeader(pageTitle(), this);
    _save = new QToolButton(_header);
    _save->setObjectName(QStringLiteral("rewardStudioSave"));
    _save->setAccessibleName(QStringLiteral("Save"));
    _save->setToolTip(QStringLiteral("Save"));
    _save->setIconSize(QSize(24, 24));
    _save->setIcon(Icons::icon(QStringLiteral("check"), ThemeRole::primary));
    _header->addTrailingWidget(_save);
    page->addWidget(_header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rewardStudioScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 24);
    layout->setSpacing(8);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    // Used only inside this constructor, so capturing the locals by reference is fine. The visible
    // label doubles as the accessible name, which ties the two together for screen readers.
    auto addField = [&](const QString& label, QWidget* field) {
        layout->addWidget(FormKit::fieldLabel(label, content));
        field->setAccessibleName(label);
        layout->addWidget(field);
        layout->addSpacing(8);
    };
    _titleField = new QLineEdit(pack ? pack->title : QString(), content);
    _titleField->setObjectName(QStringLiteral("rewardStudioTitle"));
    _titleField->setPlaceholderText(QStringLiteral("e.g. Sensory & Pampering Passes"));
    addField(QStringLiteral("Reward Pack Title"), _titleField);
    _descField = new QPlainTextEdit(pack ? pack->description : QString(), content);
    _descField->setObjectName(QStringLiteral("rewardStudioDescription"));
    _descField->setPlaceholderText(
        QStringLiteral("e.g. Special massages, clothing choice, and relaxation privileges."));
    // Lets Tab move on to the author field instead of typing a tab character into the description.
    _descField->setTabChangesFocus(true);
    // Room for two lines of text plus a fixed 36 pixels; a line spacing of 18 gives 18 * 2 + 36 =
    // 72.
    _descField->setFixedHeight(_descField->fontMetrics().lineSpacing() * 2 + 36);
    addField(QStringLiteral("Description"), _descField);
    _authorField = new QLineEdit(pack ? pack->author : kDefaultAuthor, content);
    _authorField->setObjectName(QStringLiteral("rewardStudioAuthor"));
    _authorField->setPlaceholderText(QStringLiteral("e.g. Director or System"));
    addField(QStringLiteral("Author / Director Name"), _authorField);

    auto* listHead = new QHBoxLayout;
    // Wrapped, so the count and "Add Reward" share a line in a narrow window.
    _count = new WrappingLabel(content);
    _count->setWordWrap(true);
    _count->setObjectName(QStringLiteral("rewardStudioCount"));
    _count->setProperty("role", QStringLiteral("secondary"));
    QFont bold = _count->font();
    bold.setBold(true);
    _count->setFont(bold);
    listHead->addWidget(_count, 1);
    _add = new QPushButton(QStringLiteral("Add Reward"), content);
    _add->setObjectName(QStringLiteral("rewardStudioAdd"));
    _add->setAccessibleName(QStringLiteral("Add Reward"));
    _add->setProperty("variant", QStringLiteral("tonal"));
    _add->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::textPrimary));
    listHead->addWidget(_add);
    layout->addLayout(listHead);

    _empty = new Card(content);
    _empty->setObjectName(QStringLiteral("rewardStudioEmpty"));
    auto* emptyText = new QLabel(QStringLiteral("No rewards in this pack yet. Tap \"Add Reward\" above."), _empty);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    _empty->body()->addWidget(emptyText);
    layout->addWidget(_empty);

    _rowBox = new QWidget(content);
    _rowLayout = new QVBoxLayout(_rowBox);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(8);
    layout->addWidget(_rowBox);
    layout->addStretch(1);
    // A child of _rowBox but not part of its layout, so _showDropIndicator() can place it freely
    // between the rows.
    _dropIndicator = new QFrame(_rowBox);
    _dropIndicator->setObjectName(QStringLiteral("rewardStudioDropIndicator"));
    _dropIndicator->setFixedHeight(3);
    _dropIndicator->setBackgroundRole(QPalette::Highlight);
    _dropIndicator->setAutoFillBackground(true);
    _dropIndicator->hide();

    // The button in the header saves and leaves; the question in onWillPop() saves with false and
    // leaves by itself.
    connect(_save, &QToolButton::clicked, this, [this] { savePack(true); });
    connect(_add, &QPushButton::clicked, this, [this] { showAddEditRewardDialog(); });
    PageStack::setBackInterceptor(this, [this] { return onWillPop(); });
    _refreshRows();
}

RewardStudioView::~RewardStudioView() = default;

// Finds the page stack around the context widget and puts a new studio on it. Without a stack no
// page is created and the result is null, so callers have to check before using it.
RewardStudioView* RewardStudioView::push(QWidget* context, AppServices* services,
                                         const std::optional<RewardPack>& pack) {
    PageStack* stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto* studio = new RewardStudioView(services, pack);
    stack->push(studio);
    return studio;
}

QString RewardStudioView::pageTitle() const {
    return _pack ? QStringLiteral("Edit Reward Pack") : QStringLiteral("Create Custom Reward Pack");
}

// Returns true only when the engine afterwards holds exactly the pack built here. On false the
// page stays open with the user's input intact.
bool RewardStudioView::savePack(bool popAfterSave) {
    const QString title = _titleField->text().trimmed();
    if (title.isEmpty()) {
        FloatingNotice::show(this, QStringLiteral("Please enter a Reward Pack title."));
        return false;
    }
    const QString author = _authorField->text().trimmed();
    // What the page does not show is kept from the pack as it is stored now
    // (or as it was opened, when it was removed meanwhile).
    const std::optional<RewardPack> stored = _pack ? installedPack(_services, _pack->id) : std::nullopt;
    // May refer to _pack itself, so _pack must not be reassigned until the last use of base.
    const std::optional<RewardPack>& base = stored ? stored : _pack;
    RewardPack pack{
        .id = base ? base->id : newUuid(),
        .title = title,
        .description = _descField->toPlainText().trimmed(),
        .author = author.isEmpty() ? kDefaultAuthor : author,
        .createdAt = base ? base->createdAt : _services->clock()->now(),
        .rewards = _rewards,
    };
    // These fields have no input on the page. Any other such field of RewardPack has to be copied
    // here too, or saving would reset it to its default. A new pack keeps the defaults.
    if (base) {
        pack.version = base->version;
        pack.isEnabled = base->isEnabled;
        pack.tags = base->tags;
    }
    // A pack removed while it was being edited is added again rather than lost.
    if (stored)
        _services->engine()->updateRewardPack(pack);
    else
        _services->engine()->addRewardPack(pack);

    // Fetched before leaving, because the page may be gone from the window after _leave().
    // QPointer turns null if the window itself is destroyed.
    QPointer<QWidget> window(this->window());
    // Compares what the engine now stores with what was sent. An empty optional is unequal to any
    // pack, so a pack that was not stored at all ends up here too.
    if (installedPack(_services, pack.id) != pack) {
        FloatingNotice::show(this, QStringLiteral("Could not save the reward pack."));
        return false;
    }
    // From now on the saved pack is the reference: hasUnsavedChanges() compares with it, the title
    // changes to the edit wording, and a second save updates the same id instead of creating
    // another pack.
    _pack = pack;
    _header->setTitle(pageTitle());
    if (popAfterSave)
        _leave();
    if (window)
        FloatingNotice::show(window, QStringLiteral("Reward Pack \"%1\" saved successfully!").arg(title));
    return true;
}

// Texts are trimmed on both sides, as savePack() stores them trimmed: a space typed after "Spa" is
// no change. For a new pack the author is left out, since that field starts filled and would not
// show any work by the user.
bool RewardStudioView::hasUnsavedChanges() const {
    const QString title = _titleField->text().trimmed();
    const QString description = _descField->toPlainText().trimmed();
    if (!_pack)
        return !title.isEmpty() || !description.isEmpty() || !_rewards.isEmpty();
    if (title != _pack->title.trimmed() || description != _pack->description.trimmed() ||
        _authorField->text().trimmed() != _pack->author.trimmed() || _rewards.size() != _pack->rewards.size())
        return true;
    // Both lists have the same length here, checked above. Comparing by position means that a mere
    // reorder counts as a change.
    for (qsizetype i = 0; i < _rewards.size(); ++i)
        if (!sameReward(_rewards.at(i), _pack->rewards.at(i)))
            return true;
    return false;
}

// Answers whether the page may close right now. With unsaved changes it says no and opens a
// question; if the user then chooses to leave, that happens later through _leave(), not through
// this return value.
bool RewardStudioView::onWillPop() {
    if (!hasUnsavedChanges())
        return true;
    // Going back again while the question is up is refused without putting a second one on top.
    if (_leaveQuestion)
        return false;
    OverlayDialog* question = OverlayDialog::open(this, QStringLiteral("Unsaved Changes"), kLeaveText);
    question->setObjectName(QStringLiteral("rewardStudioLeave"));
    // Wide enough for the three answers side by side.
    question->setMaximumDialogWidth(560);
    question->addButton(QStringLiteral("Cancel"), QStringLiteral("cancel"), QStringLiteral("text"))
        ->setObjectName(QStringLiteral("rewardLeaveCancel"));
    question->addButton(QStringLiteral("Exit without Saving"), QStringLiteral("exit"), QStringLiteral("danger"))
        ->setObjectName(QStringLiteral("rewardLeaveExit"));
    QPushButton* save = question->addButton(QStringLiteral("Save"), QStringLiteral("save"));
    save->setObjectName(QStringLiteral("rewardLeaveSave"));
    question->setDefaultButton(save);
    _leaveQuestion = question;
    connect(question, &OverlayDialog::finished, this, [this](const QVariant& result) {
        const QString choice = result.toString();
        // Saving with false keeps savePack() from leaving by itself, and the page closes only if
        // it succeeded. An empty title therefore keeps the user here, as does any other answer.
        if (choice == QStringLiteral("exit"))
            _leave();
        else if (choice == QStringLiteral("save") && savePack(false))
            _leave();
    });
    return false;
}

// The answer to the question can arrive after the page has been covered or taken off the stack;
// popping without the check could then remove a different page.
void RewardStudioView::_leave() {
    PageStack* stack = PageStack::of(this);
    // Only while this page is the one showing.
    if (stack && stack->topPage() == this)
        stack->pop();
}

// Without an index the dialog adds a reward, with one it edits that reward. An index out of range,
// such as the -1 of a failed indexOf(), opens nothing and returns null.
DraggableDialog* RewardStudioView::showAddEditRewardDialog(std::optional<int> index) {
    std::optional<RewardItem> existing;
    if (index) {
        if (*index < 0 || *index >= _rewards.size())
            return nullptr;
        existing = _rewards.at(*index);
    }
    // The callback runs when the editor delivers its result, which may be after this page has been
    // destroyed.
    QPointer<RewardStudioView> guard(this);
    return RewardEditor::open(this, existing, [guard, index](const RewardItem& reward) {
        if (!guard)
            return;
        // The list may have become shorter while the dialog was open. An index beyond its end then
        // leads to an append, so the entered reward is kept.
        if (index && *index < guard->_rewards.size())
            guard->_rewards[*index] = reward;
        else
            guard->_rewards.append(reward);
        guard->_refreshRows();
    });
}

// from is the index of a reward, while to is a gap between rewards, from 0 before the first up to
// count after the last.
void RewardStudioView::moveReward(int from, int to) {
    const int count = int(_rewards.size());
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    // Taking the reward out shifts the later gaps down by one. In A B C D, moving 0 to gap 3 gives
    // target 2 and B C A D; moving 3 to gap 1 gives target 1 and A D B C. The gaps on either side
    // of a reward lead back to its own place.
    const int target = from < to ? to - 1 : to;
    if (target == from)
        return;
    _rewards.move(from, target);
    _refreshRows();
}

// Takes effect at once in the working list, without a question; the stored pack keeps the reward
// until the page is saved. The range check also covers -1 from indexOf().
void RewardStudioView::removeReward(int index) {
    if (index < 0 || index >= _rewards.size())
        return;
    _rewards.removeAt(index);
    _refreshRows();
}

// Must follow every change to _rewards. Afterwards row i shows reward i, and the lookups through
// _rows.indexOf() and the drag code rely on that.
void RewardStudioView::_refreshRows() {
    // Rows are kept and refilled by position; only the tail grows or shrinks.
    while (_rows.size() > _rewards.size()) {
        RewardRow* row = _rows.takeLast();
        _rowLayout->removeWidget(row);
        // Hidden at once, since deleteLater() leaves the row alive until the event loop runs.
        // Deleting it directly is not possible: this may be the very row whose delete button is
        // still emitting its signal.
        row->hide();
        row->deleteLater();
    }
    while (_rows.size() < _rewards.size()) {
        auto* row = new RewardRow(_rowBox);
        // Sends the handle's mouse events to eventFilter() below, which can see all rows and so
        // carry out the drag.
        row->handle()->installEventFilter(this);
        // The position is looked up on the click, because rows are refilled and the list changes
        // after this connection is made.
        connect(row, &RewardRow::editRequested, this,
                [this](RewardRow* r) { showAddEditRewardDialog(int(_rows.indexOf(r))); });
        connect(row, &RewardRow::deleteRequested, this, [this](RewardRow* r) { removeReward(int(_rows.indexOf(r))); });
        _rowLayout->addWidget(row);
        _rows.append(row);
    }
    for (qsizetype i = 0; i < _rows.size(); ++i)
        _rows.at(i)->setReward(_rewards.at(i));
    _count->setText(QStringLiteral("PRIVILEGES & REWARDS (%1)").arg(_rewards.size()));
    _empty->setVisible(_rewards.isEmpty());
    _rowBox->setVisible(!_rewards.isEmpty());
}

// Turns a y in _rowBox coordinates into a gap for moveReward(). With rows 60 high and 8 apart, the
// centres lie at 29 and 97: y 20 gives gap 0, y 50 gives gap 1, and y 100 is past both and gives
// 2, the end of a list of two.
int RewardStudioView::_dropPosition(int y) const {
    for (int i = 0; i < _rows.size(); ++i)
        if (y < _rows.at(i)->geometry().center().y())
            return i;
    return int(_rows.size());
}

void RewardStudioView::_showDropIndicator(int position) {
    if (_rows.isEmpty())
        return;
    const int gap = _rowLayout->spacing();
    // Centres the 3 pixel bar in the space between two rows. With a spacing of 8 and a row
    // starting at 68, y is 68 - 5 = 63, so the bar covers 63 to 65 of the free pixels 60 to 67.
    const int y = position < _rows.size() ? _rows.at(position)->geometry().top() - (gap + 3) / 2
                                          : _rows.last()->geometry().bottom() + (gap - 3) / 2 + 1;
    // Before the first row the sum is negative, 0 - 5 with the same spacing, and is held at the
    // top edge of the box.
    _dropIndicator->setGeometry(0, std::max(0, y), _rowBox->width(), 3);
    // Rows created after the indicator lie above it in the stacking order and could cover it.
    _dropIndicator->raise();
    _dropIndicator->show();
}

// Runs a drag in three steps: the press stores the row in _dragFrom, moves show where it would
// land, and the release carries it out. A _dragFrom below 0 means that no drag is under way, and
// moves and releases then go on to the base class.
bool RewardStudioView::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QLabel*>(watched);
    if (!handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Cleared first, so a handle that belongs to no current row starts no drag instead of
        // reusing an old index.
        _dragFrom = -1;
        for (int i = 0; i < _rows.size(); ++i)
            if (_rows.at(i)->handle() == handle)
                _dragFrom = i;
        handle->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (_dragFrom < 0)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Positions arrive relative to the handle, while the rows are measured in _rowBox, so they
        // are mapped first. Moves keep coming while the button is held, even far outside the small
        // handle.
        _showDropIndicator(_dropPosition(handle->mapTo(_rowBox, mouse->position().toPoint()).y()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (_dragFrom < 0)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int from = _dragFrom;
        // The drag is over before the list changes: moveReward() refills the rows, and neither the
        // index nor the indicator may outlast that.
        _dragFrom = -1;
        _dropIndicator->hide();
        handle->setCursor(Qt::OpenHandCursor);
        moveReward(from, _dropPosition(handle->mapTo(_rowBox, mouse->position().toPoint()).y()));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
