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

void OrderCardColumn::followCounters(const QList<ActiveOrder>& engineOrders) {
    qsizetype row = 0;
    for (const ActiveOrder& order : engineOrders) {
        if (row == _orders.size())
            break;
        // A tick changes no status and no list: the rows are the engine's
        // running orders in order, and anything else waits for the next change.
        if (order.id != _orders.at(row).id)
            continue;
        ActiveOrder& shown = _orders[row++];
        if (shown.timeSpentSeconds == order.timeSpentSeconds &&
            shown.actionSecondsRemaining == order.actionSecondsRemaining)
            continue;
        shown.timeSpentSeconds = order.timeSpentSeconds;
        shown.actionSecondsRemaining = order.actionSecondsRemaining;
        shown.isActionTimerRunning = order.isActionTimerRunning;
        shown.isActionTimerFinished = order.isActionTimerFinished;
        if (OrderCard* card = this->card(shown.id))
            card->setOrder(shown);
    }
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
