#pragma once

#include "models/order_item.h"

#include <QList>
#include <QPoint>
#include <QWidget>

class QFrame;
class QVBoxLayout;
class StudioDirectiveRow;

// The pack studio's directive rows, one per directive in working-list order,
// reused by position. A drag started on a row's handle shows where the
// directive would land and, on release, asks for the move; the list itself
// never changes the working list.
// objectName: "studioDirectiveList"; the drop marker "studioDropMarker".
class StudioDirectiveList : public QWidget {
    Q_OBJECT
public:
    explicit StudioDirectiveList(QWidget* parent = nullptr);

    void setOrders(const QList<OrderItem>& orders);
    QList<StudioDirectiveRow*> rows() const { return _rows; }
    StudioDirectiveRow* row(qsizetype position) const { return _rows.value(position); }

    // Where a directive dropped at this point (list coordinates) lands,
    // counted in the list before the move: 0 to the number of rows.
    qsizetype dropPositionAt(int y) const;
    bool isDragging() const { return _dragFrom >= 0; }

signals:
    void randomDrawToggled(qsizetype position, bool on);
    void editRequested(qsizetype position);
    void deleteRequested(qsizetype position);
    void moveRequested(qsizetype from, qsizetype dropPosition);

private:
    StudioDirectiveRow* _makeRow();
    void _showMarker(qsizetype dropPosition);

    QVBoxLayout* _layout;
    QList<StudioDirectiveRow*> _rows;
    QFrame* _marker;
    qsizetype _dragFrom = -1;
};
