#include "views/player/order_card_column.h"

#include "views/player/order_card.h"

OrderCardColumn::OrderCardColumn(QScrollArea* scroll, MakeCard make, QWidget* parent)
    : CardColumn(
          scroll, [this, make = std::move(make)](qsizetype row) -> QWidget* { return make(_orders.at(row)); },
          [this](QWidget* card, qsizetype row) { static_cast<OrderCard*>(card)->setOrder(_orders.at(row)); }, kSpacing,
          kEstimatedRowHeight, parent) {
    setObjectName(QStringLiteral("orderCardColumn"));
}

void OrderCardColumn::setOrders(const QList<ActiveOrder>& orders) {
    _orders = orders;
    QStringList ids;
    ids.reserve(orders.size());
    for (const ActiveOrder& order : orders)
        ids.append(order.id);
    setRows(ids);
}

QList<OrderCard*> OrderCardColumn::cards() const {
    QList<OrderCard*> cards;
    for (QWidget* card : CardColumn::cards())
        cards.append(static_cast<OrderCard*>(card));
    return cards;
}

OrderCard* OrderCardColumn::card(const QString& activeOrderId) const {
    return static_cast<OrderCard*>(CardColumn::card(activeOrderId));
}
