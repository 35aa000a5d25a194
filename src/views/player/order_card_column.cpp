/*
 * Binds the engine's running orders to a set of reusable cards. showRunningOrders() stores the ids
 * and hands them to the base class, whose two callbacks make a card or rebind one by asking
 * _orderOf() for the row's order as the engine has it then. Between such calls followCounters()
 * carries only the timer fields to cards already bound. The ids must be stored before the rows are
 * set, because the callbacks look them up by row.
 */
#include "views/player/order_card_column.h"

#include "domain/order_engine.h"
#include "views/player/order_card.h"

// Both callbacks read _ids and _engine, which are initialised after the base class, so they must
// not run while the base is still being constructed.
OrderCardColumn::OrderCardColumn(QScrollArea* scroll, const OrderEngine* engine, MakeCard make, QWidget* parent)
    : CardColumn(
          scroll, [this, make = std::move(make)](qsizetype row) -> QWidget* { return make(_orderOf(row)); },
          [this](QWidget* card, qsizetype row) { static_cast<OrderCard*>(card)->setOrder(_orderOf(row)); }, kSpacing,
          kEstimatedRowHeight, parent),
      _engine(engine) {
    setObjectName(QStringLiteral("orderCardColumn"));
}

void OrderCardColumn::showRunningOrders() {
    QStringList ids;
    ids.reserve(_engine->runningOrderCount());
    for (const ActiveOrder& order : _engine->activeOrders())
        if (ActiveOrderIndex::isRunning(order.status))
            ids.append(order.id);
    _ids = ids;
    setRows(ids);
}

ActiveOrder OrderCardColumn::_orderOf(qsizetype row) const {
    const QString& id = _ids.at(row);
    if (const ActiveOrder* first = _engine->activeOrder(id); first && ActiveOrderIndex::isRunning(first->status))
        return *first;
    // A repeated id whose first entry is decided: the running one further down.
    for (const ActiveOrder& order : _engine->activeOrders())
        if (order.id == id && ActiveOrderIndex::isRunning(order.status))
            return order;
    // Gone since the rows were set; the next change sets them again.
    return ActiveOrder{.id = id};
}

void OrderCardColumn::followCounters() {
    for (QWidget* widget : boundCards()) {
        auto* card = static_cast<OrderCard*>(widget);
        const ActiveOrder* order = _engine->activeOrder(card->activeOrderId());
        // A tick changes no status and no list: anything else waits for the next change.
        if (!order || !ActiveOrderIndex::isRunning(order->status))
            continue;
        const ActiveOrder& shown = card->order();
        // An order whose two counters stand still costs no copy and no setOrder().
        if (shown.timeSpentSeconds == order->timeSpentSeconds &&
            shown.actionSecondsRemaining == order->actionSecondsRemaining)
            continue;
        // Starts from what the card shows and replaces the timer fields alone, so setOrder() finds
        // no other difference to apply.
        ActiveOrder moved = shown;
        moved.timeSpentSeconds = order->timeSpentSeconds;
        moved.actionSecondsRemaining = order->actionSecondsRemaining;
        moved.isActionTimerRunning = order->isActionTimerRunning;
        moved.isActionTimerFinished = order->isActionTimerFinished;
        card->setOrder(moved);
    }
}

// The casts here and below rest on MakeCard, which can return nothing but an OrderCard.
QList<OrderCard*> OrderCardColumn::cards() const {
    QList<OrderCard*> cards;
    for (QWidget* card : CardColumn::cards())
        cards.append(static_cast<OrderCard*>(card));
    return cards;
}

OrderCard* OrderCardColumn::card(const QString& activeOrderId) const {
    return static_cast<OrderCard*>(CardColumn::card(activeOrderId));
}
