/*
 * Shows the working directives as a column of rows and turns a drag on a row into a request to
 * move it. `setOrders` fits the number of rows to the list and refills them; the rows' signals are
 * passed on with their positions. During a drag, `_dragFrom` holds the starting row and a marker
 * follows the pointer from gap to gap. The list does not reorder itself: it emits `moveRequested`
 * and shows the new order when `setOrders` is called again.
 */
#include "views/director/packs/studio_directive_list.h"

#include "views/director/packs/studio_directive_row.h"
#include "widgets/theme_colors.h"

#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A thin line in the accent colour between the rows where a drop would land.
class DropMarker : public QFrame {
public:
    explicit DropMarker(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("studioDropMarker"));
        setFixedHeight(3);
        // The marker lies over the rows, so mouse events must pass through it to them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ThemeColors::current().primary);
    }
};

}  // namespace

StudioDirectiveList::StudioDirectiveList(QWidget* parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("studioDirectiveList"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
    _marker = new DropMarker(this);
}

// Rows are reused by position, and surplus ones leave from the end. Deleting the first of three
// directives thus drops the third row and refills the other two.
void StudioDirectiveList::setOrders(const QList<OrderItem>& orders) {
    while (_rows.size() > orders.size()) {
        StudioDirectiveRow* gone = _rows.takeLast();
        _layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();  // its delete button may be the one being clicked
    }
    while (_rows.size() < orders.size()) {
        StudioDirectiveRow* row = _makeRow();
        _layout->addWidget(row);
        _rows.append(row);
    }
    for (qsizetype i = 0; i < orders.size(); ++i)
        _rows[i]->setOrder(orders[i], i);
}

StudioDirectiveRow* StudioDirectiveList::_makeRow() {
    auto* row = new StudioDirectiveRow(this);
    connect(row, &StudioDirectiveRow::randomDrawToggled, this, &StudioDirectiveList::randomDrawToggled);
    connect(row, &StudioDirectiveRow::editRequested, this, &StudioDirectiveList::editRequested);
    connect(row, &StudioDirectiveRow::deleteRequested, this, &StudioDirectiveList::deleteRequested);
    connect(row, &StudioDirectiveRow::dragStarted, this, [this](qsizetype position, QPoint) {
        _dragFrom = position;
        _showMarker(position);
    });
    connect(row, &StudioDirectiveRow::dragMoved, this, [this](QPoint globalPos) {
        if (_dragFrom < 0)
            return;
        const QPoint local = mapFromGlobal(globalPos);
        _showMarker(dropPositionAt(local.y()));
        // Keep the pointer's place in view while dragging past the visible part.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                // The pointer's height is converted to the scrolled widget's coordinates and kept
                // at least 24 pixels from the top and bottom edges.
                scroll->ensureVisible(0, mapTo(scroll->widget(), local).y(), 0, 24);
                break;
            }
    });
    connect(row, &StudioDirectiveRow::dragEnded, this, [this](QPoint globalPos) {
        // The drag state is cleared before the signal goes out, since its receiver may refill or
        // remove rows.
        const qsizetype from = _dragFrom;
        _dragFrom = -1;
        _marker->hide();
        if (from < 0)
            return;
        const qsizetype drop = dropPositionAt(mapFromGlobal(globalPos).y());
        // The gaps just before and just after a row both leave it in place: for row 2 these are 2
        // and 3.
        if (drop != from && drop != from + 1)
            emit moveRequested(from, drop);
    });
    return row;
}

// Counts the rows whose middle is at or above `y`, giving a gap from 0 to the row count. With
// middles at 19, 67 and 115, a `y` of 70 gives 2, between the second and third row.
qsizetype StudioDirectiveList::dropPositionAt(int y) const {
    qsizetype position = 0;
    for (StudioDirectiveRow* row : _rows) {
        if (y < row->geometry().center().y())
            break;
        ++position;
    }
    return position;
}

void StudioDirectiveList::_showMarker(qsizetype dropPosition) {
    int y = 0;
    if (_rows.isEmpty())
        y = 0;
    else if (dropPosition >= _rows.size())
        y = _rows.last()->geometry().bottom() + 2;
    else
        y = _rows[dropPosition]->geometry().top() - 5;
    // Above the first row the computed height is negative, -5 for a row at the top edge, so it is
    // held at 0.
    _marker->setGeometry(0, std::max(0, y), width(), 3);
    // Rows are created after the marker and would otherwise be painted over it.
    _marker->raise();
    _marker->show();
}
