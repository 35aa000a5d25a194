/*
 * Builds the library page: a header with three actions, a note for an empty library and a scrolled
 * column of pack cards. The engine's changed() leads to refresh(), which passes the packs to the
 * column when their revision has moved; the column calls back into _makeCard() and _bindCard() for
 * its cards. Cards report user actions by id, and the handlers here pass them to the engine, the
 * studio, the file actions or the dispatch dialog. Which packs are open is kept in the view, not
 * in the cards, because a card can be given another pack.
 */
#include "views/director/packs/pack_manager_view.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_studio_view.h"
#include "views/packs/order_pack_files.h"
#include "widgets/floating_notice.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/record_card_column.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kCardSpacing = 12;
// A collapsed card with a two-line description, before one was measured.
constexpr int kEstimatedCardHeight = 110;

// The buttons show just an icon, so the text goes to the tooltip and to screen readers.
QToolButton* titleButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setToolTip(text);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(44, 44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

PackManagerView::PackManagerView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("packManager"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("packsHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 12, 8);
    headerRow->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Order Packs & Library"), header);
    title->setObjectName(QStringLiteral("packsTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("role", QStringLiteral("title"));
    headerRow->addWidget(title, 1);
    _dispatchHub = titleButton(QStringLiteral("Dispatch Tasks Hub"), QStringLiteral("packsDispatchHub"), header);
    _import = titleButton(QStringLiteral("Import from File (.orderpack)"), QStringLiteral("packsImport"), header);
    _create = titleButton(QStringLiteral("Create Pack"), QStringLiteral("packsCreate"), header);
    _dispatchHub->setIcon(Icons::icon(QStringLiteral("bolt"), ThemeRole::textPrimary));
    _import->setIcon(Icons::icon(QStringLiteral("download"), ThemeRole::textPrimary));
    _create->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::primary));
    headerRow->addWidget(_dispatchHub);
    headerRow->addWidget(_import);
    headerRow->addWidget(_create);
    outer->addWidget(header);

    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("packsEmpty"));
    auto* emptyLayout = new QVBoxLayout(_empty);
    emptyLayout->addStretch(1);
    _emptyIcon = new IconLabel(QStringLiteral("folder_copy"), ThemeRole::textSecondary, 56, _empty);
    emptyLayout->addWidget(_emptyIcon);
    auto* emptyText = new QLabel(QStringLiteral("No Order Packs Installed"), _empty);
    emptyText->setObjectName(QStringLiteral("packsEmptyText"));
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("role", QStringLiteral("secondary"));
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(2);
    outer->addWidget(_empty, 1);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("packsScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area stretches its widget to the viewport, so this outer widget takes the full
    // width and the limited content sits in its middle. A viewport 1200 wide leaves 140 on either
    // side of the 920.
    auto* centring = new QWidget;
    auto* centringLayout = new QHBoxLayout(centring);
    centringLayout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(centring);
    content->setObjectName(QStringLiteral("packsContent"));
    content->setMaximumWidth(920);
    centringLayout->addWidget(content);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 4, 16, 24);
    // The column gets three callbacks: one makes a card for a pack, one puts another pack into an
    // existing card, and one gives the id that identifies a pack. The first two use this view's
    // _expanded.
    _column = new RecordCardColumn<PackCard, OrderPack>(
        _scroll, [this](const OrderPack& pack) { return _makeCard(pack); },
        [this](PackCard* card, const OrderPack& pack) { _bindCard(card, pack); },
        [](const OrderPack& pack) { return pack.id; }, kCardSpacing, kEstimatedCardHeight, content);
    _column->setObjectName(QStringLiteral("packsColumn"));
    contentLayout->addWidget(_column);
    contentLayout->addStretch(1);
    _scroll->setWidget(centring);
    outer->addWidget(_scroll, 1);

    connect(_dispatchHub, &QToolButton::clicked, this, &PackManagerView::openDispatchHub);
    connect(_import, &QToolButton::clicked, this, &PackManagerView::_importFromFile);
    connect(_create, &QToolButton::clicked, this, &PackManagerView::createPack);
    connect(services->engine(), &OrderEngine::changed, this, &PackManagerView::refresh);
    // Fills the page with what the engine already holds, without waiting for its next
    // announcement.
    refresh();
}

PackManagerView::~PackManagerView() = default;

// Runs on each engine announcement, so it has to be cheap when the packs are unchanged. The
// counter goes up even for calls that stop at the revision check.
void PackManagerView::refresh() {
    ++_refreshCount;
    const OrderEngine* engine = _services->engine();
    // Most announcements (a directive dispatched, an order's second) leave the packs as they are.
    if (_shown == engine->packsRevision())
        return;
    _shown = engine->packsRevision();
    const QList<OrderPack>& packs = engine->packs();
    // Comes before the column gets the packs, since making and binding cards reads _expanded.
    _forgetGoneExpanded(packs);
    _column->setRecords(packs);
    // No "none installed" while the stored library is still on its way.
    const bool empty = packs.isEmpty() && engine->isPacksLoaded();
    // isVisibleTo() tells whether the widget would show if this page did. isVisible() would be
    // false for both while the page itself is hidden, and the comparison would mean nothing.
    if (_empty->isVisibleTo(this) != empty || _scroll->isVisibleTo(this) == empty) {
        _empty->setVisible(empty);
        _scroll->setVisible(!empty);
    }
}

// Complete means that cards cover the viewport, not that each pack has a card.
bool PackManagerView::isComplete() const { return _column->coversViewport(); }

QList<PackCard*> PackManagerView::cards() const { return _column->cards(); }

PackCard* PackManagerView::card(const QString& packId) const { return _column->card(packId); }

QStringList PackManagerView::packIds() const { return _column->rowIds(); }

void PackManagerView::scrollToPack(const QString& packId) { _column->scrollToRow(packId); }

// Keeps just the open ids that still have a pack: with a and b open and packs b and c present, b
// remains. An id that disappears and later returns therefore starts closed.
void PackManagerView::_forgetGoneExpanded(const QList<OrderPack>& packs) {
    if (_expanded.isEmpty())
        return;
    QSet<QString> present;
    for (const OrderPack& pack : packs)
        if (_expanded.contains(pack.id))
            present.insert(pack.id);
    _expanded = std::move(present);
}

PackCard* PackManagerView::_makeCard(const OrderPack& pack) {
    auto* card = new PackCard(pack);
    // Set before the connection below, so restoring the open state is not taken for a click.
    card->setExpanded(_expanded.contains(pack.id));
    // The card follows whichever pack it shows; the view keeps what was opened.
    connect(card, &PackCard::expandedChanged, this, [this, card](bool expanded) {
        // Set by _bindCard() while it changes a card's state itself; such changes must not alter
        // what the user has opened.
        if (_binding)
            return;
        // Asks the card for its pack now instead of capturing the id, which would be wrong once
        // the card has been bound to another pack.
        if (expanded)
            _expanded.insert(card->pack().id);
        else
            _expanded.remove(card->pack().id);
    });
    connect(card, &PackCard::enableToggled, this, &PackManagerView::togglePackEnabled);
    connect(card, &PackCard::sendRequested, this, &PackManagerView::_sendPackViaChat);
    connect(card, &PackCard::exportRequested, this, &PackManagerView::_exportPack);
    connect(card, &PackCard::editRequested, this, &PackManagerView::editPack);
    connect(card, &PackCard::deleteRequested, this, &PackManagerView::deletePack);
    connect(card, &PackCard::randomDrawToggled, this, &PackManagerView::toggleRandomDraw);
    connect(card, &PackCard::customizeRequested, this, &PackManagerView::customizeAndDispatch);
    connect(card, &PackCard::dispatchRequested, this, &PackManagerView::_dispatchOrder);
    return card;
}

void PackManagerView::_bindCard(PackCard* card, const OrderPack& pack) {
    // Closed first when it is to be, so a recycled open card does not update
    // a list nobody sees; opened after, so it shows the new pack's directives.
    // Neither is the user's doing: the pack the card showed stays as it was.
    const bool expanded = _expanded.contains(pack.id);
    // Suppose a card showing open pack A is bound to closed pack B. setExpanded(false) runs while
    // the card still holds A, and without this flag the handler from _makeCard() would drop A from
    // _expanded. The rollback restores the former value on leaving the function.
    const QScopedValueRollback binding(_binding, true);
    if (!expanded)
        card->setExpanded(false);
    card->setPack(pack);
    card->setExpanded(expanded);
}

// Returns a copy, so callers can keep the pack while the engine's list changes. An unknown id
// gives nullopt, which the callers treat as nothing to do.
std::optional<OrderPack> PackManagerView::_findPack(const QString& packId) const {
    for (const OrderPack& pack : _services->engine()->packs())
        if (pack.id == packId)
            return pack;
    return std::nullopt;
}

// Empty if either the pack or the directive within it is gone. The directive is looked up inside
// its own pack, so both ids are needed.
std::optional<OrderItem> PackManagerView::_findOrder(const QString& packId, const QString& orderId) const {
    const std::optional<OrderPack> pack = _findPack(packId);
    if (!pack)
        return std::nullopt;
    for (const OrderItem& order : pack->orders)
        if (order.id == orderId)
            return order;
    return std::nullopt;
}

void PackManagerView::openDispatchHub() { OrderDispatchDialog::show(this, _services); }

void PackManagerView::_importFromFile() { OrderPackFiles::importFromFile(this, _services); }

// Passes no pack to the studio, where editPack() passes the one to edit.
void PackManagerView::createPack() { PackStudioView::push(this, _services, std::nullopt); }

void PackManagerView::togglePackEnabled(const QString& packId) { _services->engine()->togglePackEnabled(packId); }

void PackManagerView::_sendPackViaChat(const QString& packId) {
    // Looked up again because the id comes from a card; with no such pack, nothing is started.
    if (_findPack(packId))
        OrderPackFiles::sendViaChat(this, _services, packId);
}

void PackManagerView::_exportPack(const QString& packId) {
    if (_findPack(packId))
        OrderPackFiles::exportPack(this, _services, packId);
}

void PackManagerView::editPack(const QString& packId) {
    const std::optional<OrderPack> pack = _findPack(packId);
    if (pack)
        PackStudioView::push(this, _services, pack);
}

// The pack is needed here for the title in the question. The deletion itself goes by id, once the
// answer arrives.
void PackManagerView::deletePack(const QString& packId) {
    const std::optional<OrderPack> pack = _findPack(packId);
    if (!pack)
        return;
    OverlayDialog* question = OverlayDialog::open(this, QStringLiteral("Delete \"%1\"?").arg(pack->title),
                                                  QStringLiteral("This will permanently delete this order pack."));
    question->setObjectName(QStringLiteral("packDeleteQuestion"));
    question->addButton(QStringLiteral("Cancel"), false, QStringLiteral("text"))
        ->setObjectName(QStringLiteral("packDeleteCancel"));
    question->addButton(QStringLiteral("Delete"), true, QStringLiteral("danger"))
        ->setObjectName(QStringLiteral("packDeleteConfirm"));
    const QPointer<PackManagerView> self(this);
    // Runs after deletePack() has returned, so it captures the id by value and not the local pack.
    // A result that converts to false, an invalid QVariant included, deletes nothing.
    connect(question, &OverlayDialog::finished, this, [self, packId](const QVariant& result) {
        if (self && result.toBool())
            self->_services->engine()->deletePack(packId);
    });
}

// Changes the engine's data alone; the cards follow through changed() and refresh().
void PackManagerView::toggleRandomDraw(const QString& packId, const QString& orderId) {
    _services->engine()->toggleOrderRandomDraw(packId, orderId);
}

// Opens the same dialog as openDispatchHub(), but with a copy of the chosen directive.
void PackManagerView::customizeAndDispatch(const QString& packId, const QString& orderId) {
    const std::optional<OrderItem> order = _findOrder(packId, orderId);
    if (order)
        OrderDispatchDialog::show(this, _services, order);
}

// Takes the current directive from the engine by its ids, so what is dispatched is the stored
// state and not what a card last showed.
void PackManagerView::_dispatchOrder(const QString& packId, const QString& orderId) {
    const std::optional<OrderItem> order = _findOrder(packId, orderId);
    if (!order)
        return;
    const bool selfAsYourself = false;
    OrderDispatchDialog::dispatchAndReport(this, _services, *order, selfAsYourself);  // not waited for
}
