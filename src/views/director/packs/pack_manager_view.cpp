#include "views/director/packs/pack_manager_view.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_studio_view.h"
#include "views/packs/order_pack_files.h"
#include "widgets/card_list_impl.h"
#include "widgets/floating_notice.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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

PackManagerView::PackManagerView(AppServices* services, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _list(new QVBoxLayout),
      _cards(
          _list, [this](const OrderPack& pack) { return _makeCard(pack); },
          [](PackCard* card, const OrderPack& pack) { card->setPack(pack); }) {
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
    auto* centring = new QWidget;
    auto* centringLayout = new QHBoxLayout(centring);
    centringLayout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(centring);
    content->setObjectName(QStringLiteral("packsContent"));
    content->setMaximumWidth(920);
    centringLayout->addWidget(content);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 4, 16, 24);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(12);
    contentLayout->addLayout(_list);
    contentLayout->addStretch(1);
    _scroll->setWidget(centring);
    outer->addWidget(_scroll, 1);

    connect(_dispatchHub, &QToolButton::clicked, this, &PackManagerView::openDispatchHub);
    connect(_import, &QToolButton::clicked, this, &PackManagerView::_importFromFile);
    connect(_create, &QToolButton::clicked, this, &PackManagerView::createPack);
    connect(services->engine(), &OrderEngine::changed, this, &PackManagerView::refresh);
    refresh();
}

PackManagerView::~PackManagerView() = default;

void PackManagerView::refresh() {
    ++_refreshCount;
    const OrderEngine* engine = _services->engine();
    // Most announcements (a directive dispatched, an order's second) leave the packs as they are.
    const std::pair shown{engine->packsRevision(), _cardLimit};
    if (_shown == shown)
        return;
    _shown = shown;
    const QList<OrderPack>& packs = engine->packs();
    _packTotal = packs.size();
    _cards.update(_cardLimit < packs.size() ? packs.mid(0, _cardLimit) : packs,
                  [](const OrderPack& pack) { return pack.id; });
    if (_cardLimit < _packTotal && !_growQueued) {
        _growQueued = true;
        QTimer::singleShot(0, this, [this] {
            _growQueued = false;
            _cardLimit += kCardsPerTurn;
            refresh();
        });
    }
    // No "none installed" while the stored library is still on its way.
    const bool empty = packs.isEmpty() && engine->isPacksLoaded();
    if (_empty->isVisibleTo(this) != empty || _scroll->isVisibleTo(this) == empty) {
        _empty->setVisible(empty);
        _scroll->setVisible(!empty);
    }
}

PackCard* PackManagerView::_makeCard(const OrderPack& pack) {
    auto* card = new PackCard(pack);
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

std::optional<OrderPack> PackManagerView::_findPack(const QString& packId) const {
    for (const OrderPack& pack : _services->engine()->packs())
        if (pack.id == packId)
            return pack;
    return std::nullopt;
}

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

void PackManagerView::createPack() { PackStudioView::push(this, _services, std::nullopt); }

void PackManagerView::togglePackEnabled(const QString& packId) { _services->engine()->togglePackEnabled(packId); }

void PackManagerView::_sendPackViaChat(const QString& packId) {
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
    connect(question, &OverlayDialog::finished, this, [self, packId](const QVariant& result) {
        if (self && result.toBool())
            self->_services->engine()->deletePack(packId);
    });
}

void PackManagerView::toggleRandomDraw(const QString& packId, const QString& orderId) {
    _services->engine()->toggleOrderRandomDraw(packId, orderId);
}

void PackManagerView::customizeAndDispatch(const QString& packId, const QString& orderId) {
    const std::optional<OrderItem> order = _findOrder(packId, orderId);
    if (order)
        OrderDispatchDialog::show(this, _services, order);
}

void PackManagerView::_dispatchOrder(const QString& packId, const QString& orderId) {
    const std::optional<OrderItem> order = _findOrder(packId, orderId);
    if (!order)
        return;
    const bool selfAsYourself = false;
    OrderDispatchDialog::dispatchAndReport(this, _services, *order, selfAsYourself);  // not waited for
}
