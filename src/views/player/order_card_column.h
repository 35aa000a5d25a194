#pragma once

#include "models/active_order.h"
#include "widgets/card_column.h"

#include <QList>
#include <QStringList>

#include <functional>

class OrderCard;
class QScrollArea;

// The running orders of the dashboard: only the rows in and near the
// viewport have a card (see CardColumn); OrderCard follows any order through
// setOrder(), so a card that scrolls away serves the next row that scrolls in.
class OrderCardColumn : public CardColumn {
public:
    // Makes a card for `order`; the column becomes its parent and places it.
    using MakeCard = std::function<OrderCard*(const ActiveOrder& order)>;

    static constexpr int kSpacing = 14;
    // The height of a row before any card was measured.
    static constexpr int kEstimatedRowHeight = 260;

    OrderCardColumn(QScrollArea* scroll, MakeCard make, QWidget* parent = nullptr);

    // The rows, in order; one row per id (a repeated id keeps its first place).
    void setOrders(const QList<ActiveOrder>& orders);
    // A second passed: the rows take the counters of the same orders in the
    // engine's list (`engineOrders`, of which the rows are the running ones,
    // in the same order) and only the cards that exist show them. Nothing is
    // placed or rebuilt.
    void followCounters(const QList<ActiveOrder>& engineOrders);

    QStringList orderIds() const { return rowIds(); }
    // The cards that exist, in row order.
    QList<OrderCard*> cards() const;
    OrderCard* card(const QString& activeOrderId) const;
    // Scrolls the row into view; its card exists when this returns.
    void scrollToOrder(const QString& activeOrderId) { scrollToRow(activeOrderId); }

private:
    QList<ActiveOrder> _orders;
};
