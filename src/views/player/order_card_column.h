#pragma once

#include "models/active_order.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class OrderCard;
class QScrollArea;

// The running orders of the dashboard as a column of rows, of which only the
// rows in and near the scroll area's viewport have a card: with hundreds of
// running orders a card per order costs tens of megabytes of widgets and
// style data that nobody sees. A card that scrolls away is kept aside and
// given to the next row that scrolls in (OrderCard follows any order through
// setOrder()); a card keeps its row while it holds the focus. Rows without a
// card take the height their card last had, or the average of the cards
// measured, so the scroll range stays close to the real one.
class OrderCardColumn : public QWidget {
    Q_OBJECT
public:
    // Makes a card for `order`; the column becomes its parent and places it.
    using MakeCard = std::function<OrderCard*(const ActiveOrder& order)>;

    static constexpr int kSpacing = 14;
    // The height of a row before any card was measured.
    static constexpr int kEstimatedRowHeight = 260;
    // Cards kept aside for rows that scroll in.
    static constexpr int kSpareCards = 4;

    OrderCardColumn(QScrollArea* scroll, MakeCard make, QWidget* parent = nullptr);

    // The rows, in order; one row per id (a repeated id keeps its first place).
    void setOrders(const QList<ActiveOrder>& orders);

    QStringList orderIds() const;
    qsizetype rowCount() const { return _rows.size(); }
    // The cards that exist, in row order.
    QList<OrderCard*> cards() const;
    OrderCard* card(const QString& activeOrderId) const { return _bound.value(activeOrderId); }
    // Where the row stands in the column; empty for an unknown id.
    QRect rowRect(const QString& activeOrderId) const;
    // Scrolls the row into view; its card exists when this returns.
    void scrollToOrder(const QString& activeOrderId);
    // Every row in the viewport has its card.
    bool coversViewport() const;
    // Cards made so far, recycled ones counted once.
    int cardsMade() const { return _made; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The span of the column's rows that should have cards: the viewport and,
    // once the window has been painted, half a viewport either side.
    std::pair<int, int> _wantedSpan() const;
    int _viewportHeight() const;
    int _rowHeight(const QString& id) const;
    int _totalHeight() const;
    int _width() const;
    void _place();
    OrderCard* _takeCard(const ActiveOrder& order);
    void _release(OrderCard* card);

    QPointer<QScrollArea> _scroll;
    MakeCard _make;
    QList<ActiveOrder> _rows;
    QHash<QString, int> _heights;  // measured at _measuredWidth
    qint64 _heightSum = 0;         // of _heights: their average is every unmeasured row's height
    int _measuredWidth = -1;
    QHash<QString, OrderCard*> _bound;
    QList<OrderCard*> _spare;
    bool _placing = false;
    bool _nearbyToo = false;
    bool _nearbyQueued = false;
    int _made = 0;
};
