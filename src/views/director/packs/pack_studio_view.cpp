/*
 * Builds the editing page for one pack and carries its edits back to the engine on save. Texts
 * live in the input fields and directives in `_orders`; `draft()` joins them whenever a save or a
 * comparison needs the whole. Row signals and the directive editor change `_orders`, and each such
 * change ends in `_redrawOrders`, which brings the caption and rows up to date. `_pack` holds the
 * state last opened or saved, against which unsaved changes are judged. Going back passes through
 * `_onWillPop`, which may hold the page open until the user answers a dialog.
 */
#include "views/director/packs/pack_studio_view.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "views/director/packs/directive_editor.h"
#include "views/director/packs/studio_directive_list.h"
#include "widgets/card.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/form_kit.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_header.h"
#include "widgets/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These values travel through the leave guard's buttons and come back as its result. `cancel`
// matches neither branch of the result handler, so it leaves the page open.
enum LeaveAnswer { cancel = 0, discard = 1, save = 2 };

}  // namespace

PackStudioView::PackStudioView(AppServices* services, const std::optional<OrderPack>& pack, QWidget* parent)
    : QWidget(parent), _services(services), _pack(pack) {
    setObjectName(QStringLiteral("packStudio"));
    const PackStudioDraft start = PackStudioDraft::from(pack);
    // Only the directives are copied into a member; the three texts go straight into their fields
    // below and are read back from there.
    _orders = start.orders;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _header = new PageHeader(pack ? QStringLiteral("Edit Pack") : QStringLiteral("Create Custom Pack"), this);
    _save = new QToolButton(_header);
    _save->setObjectName(QStringLiteral("studioSave"));
    _save->setAccessibleName(QStringLiteral("Save Pack"));
    _save->setToolTip(QStringLiteral("Save Pack"));
    _save->setIconSize(QSize(24, 24));
    _save->setIcon(Icons::icon(QStringLiteral("check"), ThemeRole::primary));
    _save->setFixedSize(44, 44);
    _save->setAutoRaise(true);
    _header->addTrailingWidget(_save);
    outer->addWidget(_header);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("studioScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);

    // The scroll area stretches this outer widget to its full width, while the content inside
    // stops at 860 pixels. On a wider page the layout centres the content in the space left over.
    auto* centring = new QWidget;
    auto* centringLayout = new QHBoxLayout(centring);
    centringLayout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(centring);
    content->setObjectName(QStringLiteral("studioContent"));
    content->setMaximumWidth(860);
    centringLayout->addWidget(content);
    // The scroll area takes ownership here, which is why the outer widget was created without a
    // parent.
    _scroll->setWidget(centring);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 24);
    layout->setSpacing(8);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Pack Title"), content));
    _title = FormKit::lineField({.objectName = QStringLiteral("studioTitle"),
                                 .accessibleName = QStringLiteral("Pack Title"),
                                 .placeholder = QStringLiteral("e.g. Physical Posture & Wellness"),
                                 .text = start.title},
                                content);
    layout->addWidget(_title);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Pack Description"), content));
    _description = new QPlainTextEdit(start.description, content);
    _description->setObjectName(QStringLiteral("studioDescription"));
    _description->setAccessibleName(QStringLiteral("Pack Description"));
    _description->setPlaceholderText(QStringLiteral("e.g. Posture checks, hydration, and stretching routines."));
    // Tab moves on to the author field instead of typing a tab character into the description.
    _description->setTabChangesFocus(true);
    // Room for two lines of text plus 46 pixels for the surroundings: with a line spacing of 20
    // the field is 86 pixels high.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 2 + 46);
    layout->addWidget(_description);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Author / Director Name"), content));
    _author = FormKit::lineField({.objectName = QStringLiteral("studioAuthor"),
                                  .accessibleName = QStringLiteral("Author / Director Name"),
                                  .placeholder = QStringLiteral("e.g. Director or System"),
                                  .text = start.author},
                                 content);
    layout->addWidget(_author);

    layout->addSpacing(12);
    auto* captionRow = new QHBoxLayout;
    _caption = new QLabel(content);
    _caption->setObjectName(QStringLiteral("studioDirectivesCaption"));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setProperty("role", QStringLiteral("caption"));
    captionRow->addWidget(_caption, 1);
    _add = new QPushButton(QStringLiteral("Add Directive"), content);
    _add->setObjectName(QStringLiteral("studioAddDirective"));
    _add->setAccessibleName(QStringLiteral("Add Directive"));
    _add->setProperty("variant", QStringLiteral("text"));
    _add->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::primary));
    captionRow->addWidget(_add);
    layout->addLayout(captionRow);

    _empty = new Card(content);
    _empty->setObjectName(QStringLiteral("studioEmpty"));
    auto* emptyText =
        new QLabel(QStringLiteral("No directives in this pack yet. Tap \"Add Directive\" above."), _empty);
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    _empty->body()->addWidget(emptyText);
    layout->addWidget(_empty);

    _list = new StudioDirectiveList(content);
    layout->addWidget(_list);
    layout->addStretch(1);

    // The lambda keeps the button's `checked` argument away from `_savePack`. Connected directly,
    // `clicked(false)` would arrive as `popAfterSave = false` and the page would stay open after a
    // save.
    connect(_save, &QToolButton::clicked, this, [this] { _savePack(); });
    connect(_add, &QPushButton::clicked, this, [this] { _showAddEditOrderDialog(); });
    connect(_list, &StudioDirectiveList::randomDrawToggled, this, &PackStudioView::setRandomDraw);
    connect(_list, &StudioDirectiveList::editRequested, this,
            [this](qsizetype position) { _showAddEditOrderDialog(position); });
    connect(_list, &StudioDirectiveList::deleteRequested, this, &PackStudioView::removeDirective);
    connect(_list, &StudioDirectiveList::moveRequested, this, &PackStudioView::moveDirective);

    // The stack asks this callback before going back; true lets the page go. It captures `this`,
    // so the destructor has to take it away again.
    PageStack::setBackInterceptor(this, [this] { return _onWillPop(); });
    // Runs last because it needs the caption, the empty card and the list to exist already.
    _redrawOrders();
}

PackStudioView::~PackStudioView() { PageStack::setBackInterceptor(this, {}); }

// The stack is looked up before the page is built, so a null return leaves no orphaned page
// behind.
PackStudioView* PackStudioView::push(QWidget* context, AppServices* services, const std::optional<OrderPack>& pack) {
    PageStack* stack = PageStack::of(context);
    if (!stack)
        return nullptr;
    auto* studio = new PackStudioView(services, pack);
    stack->push(studio);
    return studio;
}

// Texts are returned exactly as typed. Trimming is left to the draft's own rules, so surrounding
// spaces alone neither count as a change nor reach the stored pack.
PackStudioDraft PackStudioView::draft() const {
    return {.title = _title->text(),
            .description = _description->toPlainText(),
            .author = _author->text(),
            .orders = _orders};
}

// The title is checked before anything is built or stored, so a refused save leaves the engine,
// `_pack` and the page untouched.
bool PackStudioView::_savePack(bool popAfterSave) {
    const PackStudioDraft current = draft();
    if (!current.hasTitle()) {
        FloatingNotice::show(this, QStringLiteral("Please enter a pack title"));
        return false;
    }
    const OrderPack pack = current.build(_pack, _services->clock()->now());
    OrderEngine* engine = _services->engine();
    // A new pack has no `_pack`, so the search is skipped and the pack is added.
    const bool installed = _pack && std::any_of(engine->packs().cbegin(), engine->packs().cend(),
                                                [&](const OrderPack& p) { return p.id == pack.id; });
    // A pack deleted from the library while it was open here is added again,
    // so the edits are not lost behind a success notice.
    if (installed)
        engine->updatePack(pack);
    else
        engine->addPack(pack);
    // The saved state becomes the new baseline: the page has no unsaved changes any more, and a
    // pack that was new is now an edited one, so a second save keeps its id and updates it instead
    // of adding another.
    _pack = pack;
    FloatingNotice::show(this, QStringLiteral("Pack saved successfully!"));
    if (popAfterSave)
        _close();
    return true;
}

bool PackStudioView::_hasUnsavedChanges() const { return draft().hasUnsavedChanges(_pack); }

// The answer must be given at once, but the user's choice comes later. With unsaved changes this
// therefore returns false, and the guard's result handler closes the page itself if the choice
// allows it.
bool PackStudioView::_onWillPop() {
    if (!_hasUnsavedChanges())
        return true;
    // Going back again while the guard is open is refused without opening a second one. The
    // pointer clears itself when the dialog is destroyed, after which the guard can open anew.
    if (_leaveGuard)
        return false;
    OverlayDialog* guard = OverlayDialog::open(
        this, QStringLiteral("Unsaved Changes"),
        QStringLiteral("You have unsaved changes in this pack. Would you like to save your changes before exiting?"));
    guard->setObjectName(QStringLiteral("studioLeaveGuard"));
    guard->addButton(QStringLiteral("Cancel"), LeaveAnswer::cancel, QStringLiteral("text"))
        ->setObjectName(QStringLiteral("studioLeaveCancel"));
    guard->addButton(QStringLiteral("Exit without Saving"), LeaveAnswer::discard, QStringLiteral("danger"))
        ->setObjectName(QStringLiteral("studioLeaveDiscard"));
    QPushButton* saveButton = guard->addButton(QStringLiteral("Save"), LeaveAnswer::save);
    saveButton->setObjectName(QStringLiteral("studioLeaveSave"));
    guard->setDefaultButton(saveButton);
    _leaveGuard = guard;
    const QPointer<PackStudioView> self(this);
    connect(guard, &OverlayDialog::finished, this, [self](const QVariant& result) {
        if (!self || !result.isValid())
            return;  // Cancel or a press outside: the page stays
        // Saving passes false so that the page is closed in one place, here. If the title is
        // blank, the save fails, its notice appears and the page stays open with the edits intact.
        if (result.toInt() == LeaveAnswer::discard)
            self->_close();
        else if (result.toInt() == LeaveAnswer::save && self->_savePack(false))
            self->_close();
    });
    return false;
}

DraggableDialog* PackStudioView::_showAddEditOrderDialog(std::optional<qsizetype> position) {
    if (position && (*position < 0 || *position >= _orders.size()))
        return nullptr;
    // The editor starts from a copy, so the working list stays as it is until the callback
    // delivers a result.
    const std::optional<OrderItem> edited = position ? std::optional<OrderItem>(_orders[*position]) : std::nullopt;
    const QPointer<PackStudioView> self(this);
    return DirectiveEditor::open(this, edited, [self, position](const OrderItem& item) {
        if (!self)
            return;
        // The position is checked again because the list may have shrunk since the editor opened.
        // With position 2 and only two directives left, the item is appended instead of written
        // past the end.
        if (position && *position < self->_orders.size())
            self->_orders[*position] = item;
        else
            self->_orders.append(item);
        self->_redrawOrders();
    });
}

void PackStudioView::setRandomDraw(qsizetype position, bool on) {
    if (position < 0 || position >= _orders.size())
        return;
    _orders[position] = _orders[position].copyWith(on);
    _redrawOrders();
}

// Later directives move down by one: removing 1 of four turns 2 and 3 into 1 and 2. The redraw
// then gives the rows their new positions, which their next signals must carry.
void PackStudioView::removeDirective(qsizetype position) {
    if (position < 0 || position >= _orders.size())
        return;
    _orders.removeAt(position);
    _redrawOrders();
}

// No range check is needed, since `moved` returns the list unchanged for positions outside it.
void PackStudioView::moveDirective(qsizetype from, qsizetype dropPosition) {
    _orders = PackStudioDraft::moved(_orders, from, dropPosition);
    _redrawOrders();
}

// Must follow every change to `_orders`, because the rows show only what `setOrders` last gave
// them. Either the empty card or the list is visible, not both.
void PackStudioView::_redrawOrders() {
    _caption->setText(QStringLiteral("DIRECTIVES (%1)").arg(_orders.size()));
    _empty->setVisible(_orders.isEmpty());
    _list->setVisible(!_orders.isEmpty());
    _list->setOrders(_orders);
}

// The check for the top page keeps a late call, such as an answer from the guard, from popping
// some other page that has since taken its place.
void PackStudioView::_close() {
    PageStack* stack = PageStack::of(this);
    if (stack && stack->topPage() == this)
        stack->pop();
}
