/*
 * Lays out the gear page and keeps its card list in step with the order engine. The constructor
 * builds the title row, the header, the card column and the empty state, connects the engine's
 * changed signal to _refresh, then runs it once for the first contents. A refresh hands the names
 * to the column, which asks back for cards through its callbacks, and both the making and the
 * refilling of a card end in _fillCard. A toggled card only tells the engine; the list itself is
 * rewritten when the engine announces a change.
 */
#include "views/player/inventory/inventory_view.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "views/player/inventory/add_equipment_dialog.h"
#include "views/player/inventory/equipment_item_card.h"
#include "views/player/player_page.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/record_card_column.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

InventoryView::InventoryView(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("inventoryView"));
    const PlayerPage page = PlayerPage::build(this, QStringLiteral("inventory"), tr("Equipment & Gear Inventory"), 10);
    QWidget* titleRow = page.titleBar;
    page.titleLayout->setContentsMargins(PlayerPage::sideMargin, 14, 8, 6);
    _addTool = new QToolButton(titleRow);
    _addTool->setObjectName(QStringLiteral("inventoryAddTool"));
    _addTool->setToolTip(tr("Add Equipment"));
    _addTool->setAccessibleName(tr("Add Equipment"));
    _addTool->setIconSize(QSize(24, 24));
    _addTool->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::primary));
    _addTool->setAutoRaise(true);
    _addTool->setCursor(Qt::PointingHandCursor);
    page.titleLayout->addWidget(_addTool);
    _scroll = page.scroll;
    QWidget* content = page.content;
    QWidget* column = page.column;
    QVBoxLayout* layout = page.layout;

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 0, 0);
    _header = PlayerPage::label(QString(), QStringLiteral("inventoryHeader"), column);
    QFont headerFont = _header->font();
    headerFont.setPixelSize(13);
    headerFont.setBold(true);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    _header->setFont(headerFont);
    header->addWidget(_header, 1);
    _addItem = new QPushButton(tr("Add Item"), column);
    _addItem->setObjectName(QStringLiteral("inventoryAddItem"));
    _addItem->setAccessibleName(tr("Add Item"));
    _addItem->setProperty("variant", QStringLiteral("text"));
    _addItem->setIcon(Icons::icon(QStringLiteral("add"), ThemeRole::primary));
    _addItem->setCursor(Qt::PointingHandCursor);
    header->addWidget(_addItem);
    layout->addLayout(header);

    // The callbacks, in order, make a card for a name, fill an existing card again, and give the
    // key that identifies a name's row. The key comes from the same function _fillCard uses to
    // look up the count, so a row and its count cannot disagree about which item they mean.
    _column = new RecordCardColumn<EquipmentItemCard, QString>(
        _scroll,
        [this](const QString& name) {
            auto* card = new EquipmentItemCard;
            // The item is taken from the signal rather than from the factory's argument, because
            // the second callback may fill this card again with another name later.
            connect(card, &EquipmentItemCard::ownedToggled, this,
                    [this](const QString& item, bool owned) { _services->engine()->toggleEquipment(item, owned); });
            _fillCard(card, name);
            return card;
        },
        [this](EquipmentItemCard* card, const QString& name) { _fillCard(card, name); },
        [](const QString& name) { return StorageService::equipmentKey(name); }, kCardSpacing, kEstimatedCardHeight,
        column);
    _column->setObjectName(QStringLiteral("inventoryCardColumn"));
    layout->addWidget(_column);

    _empty = new Card(column);
    _empty->setObjectName(QStringLiteral("inventoryEmpty"));
    _empty->body()->setContentsMargins(24, 32, 24, 32);
    _empty->body()->setSpacing(10);
    // The empty state's icon is a shade fainter than the secondary text.
    _emptyIcon = new IconLabel(QStringLiteral("inventory"), Icons::roleInk(ThemeRole::textSecondary, 0.5), 44, _empty);
    _emptyIcon->setFixedSize(44, 44);
    _empty->body()->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    QLabel* emptyTitle = PlayerPage::label(tr("No equipment defined yet"), QStringLiteral("inventoryEmptyTitle"),
                                           _empty, QStringLiteral("heading"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    _empty->body()->addWidget(emptyTitle);
    QLabel* emptyText =
        PlayerPage::label(tr("Packs with equipment requirements will automatically show items here, or you can "
                             "add custom gear manually."),
                          QStringLiteral("inventoryEmptyText"), _empty, QStringLiteral("secondary"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    _empty->body()->addWidget(emptyText);
    layout->addWidget(_empty);
    layout->addStretch(1);
    _scroll->setWidget(content);

    connect(_addTool, &QToolButton::clicked, this, [this] { _showAddCustomEquipmentDialog(this); });
    connect(_addItem, &QPushButton::clicked, this, [this] { _showAddCustomEquipmentDialog(this); });
    // _refresh writes to the header, the column and the empty state, so both the connection and
    // the first call come after all three are made.
    connect(_services->engine(), &OrderEngine::changed, this, &InventoryView::_refresh);
    _updateColours();
    _refresh();
}

QList<EquipmentItemCard*> InventoryView::cards() const { return _column->cards(); }

// Static, so a caller needs the services but no view. The result is a copy of the engine's
// summary, which is cheap because QHash shares its data until one side changes.
QHash<QString, int> InventoryView::requiredCounts(const AppServices* services) {
    return services->engine()->equipmentSummary().requiredCounts;
}

void InventoryView::_refresh() {
    const OrderEngine* engine = _services->engine();
    // Written before the revision test below, so the number of owned items is renewed on each
    // announcement: three owned items read "YOUR GEAR (3 ACTIVE)".
    _header->setText(tr("YOUR GEAR (%1 ACTIVE)").arg(engine->ownedEquipment().size()));
    // Most announcements (an order assigned, a second's tick) leave the gear as it is.
    const OrderEngine::EquipmentSummary& summary = engine->equipmentSummary();
    // An optional without a value equals no revision, so the first refresh passes this test
    // whatever number the engine starts with.
    if (_shownRevision == summary.revision)
        return;
    _shownRevision = summary.revision;
    // Stored before setRecords, because the column's callbacks read these counts through _fillCard
    // while the rows are being set.
    _requiredCounts = summary.requiredCounts;
    // Every name there has a key: one of blanks only is never listed.
    _column->setRecords(summary.names);
    // Rows are counted, not cards: a row outside the view has no card, so a count of the cards
    // would not tell whether the list is empty.
    _empty->setVisible(_column->rowCount() == 0);
}

void InventoryView::_fillCard(EquipmentItemCard* card, const QString& name) {
    // An item that is owned but that no directive requires has no entry in the counts, and value()
    // then gives 0.
    card->setItem(name, _services->engine()->isEquipmentOwned(name),
                  _requiredCounts.value(StorageService::equipmentKey(name)));
}

void InventoryView::_showAddCustomEquipmentDialog(QWidget* context) {
    // The dialog gets the engine and not this view, so it has no way of its own to touch the list.
    auto* dialog = new AddEquipmentDialog(_services->engine());
    OverlayDialogHost::of(context)->open(dialog);
}

void InventoryView::_updateColours() {
    const AppThemeConfig& theme = ThemeColors::current();
    // Changing a copy of the label's palette keeps its other colour roles as they are.
    QPalette palette = _header->palette();
    palette.setColor(QPalette::WindowText, theme.readable(theme.primary));
    _header->setPalette(palette);
}

void InventoryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Setting the label's palette sends a PaletteChange to the label, not to this view, so
    // _updateColours does not call itself again through here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _updateColours();
}
