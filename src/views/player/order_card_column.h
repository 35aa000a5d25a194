#pragma once

#include "models/active_order.h"
#include "widgets/card_column.h"

#include <QList>
#include <QStringList>

#include <functional>

class OrderCard;
class OrderEngine;
class QScrollArea;

// The running orders of the dashboard: only the rows in and near the
// viewport have a card (see CardColumn); OrderCard follows any order through
// setOrder(), so a card that scrolls away serves the next row that scrolls in.
// The column keeps the rows' ids only and reads a row's order from the engine
// when a card is bound to it: a copy of thousands of orders at every change
// would cost what is stored, not what is shown.
class OrderCardColumn : public CardColumn {
public:
    // Makes a card for `order`; the column becomes its parent and places it.
    using MakeCard = std::function<OrderCard*(const ActiveOrder& order)>;

    static constexpr int kSpacing = 14;
    // The height of a row before any card was measured.
    static constexpr int kEstimatedRowHeight = 260;

    OrderCardColumn(QScrollArea* scroll, const OrderEngine* engine, MakeCard make, QWidget* parent = nullptr);

    // The rows: the engine's running orders in its order, one row per id (a
    // repeated id keeps its first place); every card that stays shows its
    // order as the engine has it now.
    void showRunningOrders();
    // A second passed: the cards that exist show their orders' counters as
    // the engine has them. Nothing is placed or rebuilt.
    void followCounters();

    QStringList orderIds() const { return rowIds(); }
    // The cards that exist, in row order.
    QList<OrderCard*> cards() const;
    OrderCard* card(const QString& activeOrderId) const;
    // Scrolls the row into view; its card exists when this returns.
    void scrollToOrder(const QString& activeOrderId) { scrollToRow(activeOrderId); }

private:
    // The running entry of the row's id in the engine's list.
    ActiveOrder _orderOf(qsizetype row) const;

    const OrderEngine* _engine;
    QStringList _ids;
};
