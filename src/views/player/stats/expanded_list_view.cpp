#include "views/player/stats/expanded_list_view.h"

#include <QResizeEvent>
#include <QWheelEvent>

ExpandedListView::ExpandedListView(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rows paint their own cards on the page's background.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setFixedHeight(0);
}

void ExpandedListView::setModel(QAbstractItemModel* model) {
    for (QMetaObject::Connection& connection : _connections)
        disconnect(connection);
    QListView::setModel(model);
    if (model) {
        const auto update = [this] { _updateHeight(); };
        _connections[0] = connect(model, &QAbstractItemModel::rowsInserted, this, update);
        _connections[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, update);
        _connections[2] = connect(model, &QAbstractItemModel::modelReset, this, update);
        _connections[3] = connect(model, &QAbstractItemModel::layoutChanged, this, update);
        // A changed row of a list without uniform sizes may have a new height.
        _connections[4] = connect(model, &QAbstractItemModel::dataChanged, this, [this] {
            if (!uniformItemSizes())
                scheduleDelayedItemsLayout();
            _updateHeight();
        });
        _connections[5] = connect(model, &QAbstractItemModel::rowsMoved, this, update);
    }
    _updateHeight();
}

int ExpandedListView::contentHeight() const {
    const QAbstractItemModel* rows = model();
    if (!rows)
        return 0;
    const int count = rows->rowCount(rootIndex());
    if (count == 0)
        return 0;
    qint64 height = 0;
    if (uniformItemSizes()) {
        height = qint64(sizeHintForRow(0)) * count;
    } else {
        for (int row = 0; row < count; ++row)
            height += sizeHintForRow(row);
    }
    height += qint64(spacing()) * 2 * count;
    return int(qMin<qint64>(height, QWIDGETSIZE_MAX));
}

// What the last measure of the rows decided: the wheel need not measure them again.
bool ExpandedListView::scrollsItself() const { return verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded; }

void ExpandedListView::_updateHeight() {
    // One measure of the rows: they are measured for their width, again at every width change.
    const int content = contentHeight();
    const bool scrolling = content > kMaxExpandedHeight;
    const int height = scrolling ? kScrollingHeight : content;
    setVerticalScrollBarPolicy(scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void ExpandedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (uniformItemSizes() || event->size().width() == event->oldSize().width())
        return;
    scheduleDelayedItemsLayout();
    _updateHeight();
}

// An expanded view never scrolls itself: the wheel belongs to the page's column.
void ExpandedListView::wheelEvent(QWheelEvent* event) {
    if (scrollsItself())
        QListView::wheelEvent(event);
    else
        event->ignore();
}
