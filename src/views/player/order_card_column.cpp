#include "views/player/order_card_column.h"

#include "views/player/order_card.h"
#include "widgets/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

// Before the column is first laid out: about what the dashboard gives it.
constexpr int kFallbackWidth = 600;
constexpr int kFallbackViewportHeight = 800;

int measure(OrderCard* card, int width) {
    return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

bool holdsFocus(const QWidget* card) {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == card || card->isAncestorOf(focused));
}

}  // namespace

OrderCardColumn::OrderCardColumn(QScrollArea* scroll, MakeCard make, QWidget* parent)
    : QWidget(parent), _scroll(scroll), _make(std::move(make)) {
    setObjectName(QStringLiteral("orderCardColumn"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    if (_scroll) {
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _place(); });
        _scroll->viewport()->installEventFilter(this);
    }
}

void OrderCardColumn::setOrders(const QList<ActiveOrder>& orders) {
    QList<ActiveOrder> rows;
    rows.reserve(orders.size());
    QSet<QString> seen;
    for (const ActiveOrder& order : orders) {
        // A repeated id is one order to every engine operation: one row.
        if (seen.contains(order.id))
            continue;
        seen.insert(order.id);
        rows.append(order);
        if (OrderCard* card = _bound.value(order.id))
            card->setOrder(order);
    }
    _rows = std::move(rows);
    for (auto it = _heights.begin(); it != _heights.end();) {
        if (seen.contains(it.key())) {
            ++it;
        } else {
            _heightSum -= it.value();
            it = _heights.erase(it);
        }
    }
    _place();
}

QStringList OrderCardColumn::orderIds() const {
    QStringList ids;
    ids.reserve(_rows.size());
    for (const ActiveOrder& row : _rows)
        ids.append(row.id);
    return ids;
}

QList<OrderCard*> OrderCardColumn::cards() const {
    QList<OrderCard*> cards;
    for (const ActiveOrder& row : _rows)
        if (OrderCard* card = _bound.value(row.id))
            cards.append(card);
    return cards;
}

QRect OrderCardColumn::rowRect(const QString& activeOrderId) const {
    int y = 0;
    for (const ActiveOrder& row : _rows) {
        const int height = _rowHeight(row.id);
        if (row.id == activeOrderId)
            return QRect(0, y, _width(), height);
        y += height + kSpacing;
    }
    return {};
}

void OrderCardColumn::scrollToOrder(const QString& activeOrderId) {
    if (!_scroll || !_scroll->widget())
        return;
    // The page takes the column's height only when the layouts between them
    // run, and the scroll range follows the page only when the scroll area
    // hears of it: both now, so that the row can be scrolled to.
    for (QWidget* step = parentWidget(); step && step != _scroll->viewport(); step = step->parentWidget())
        if (QLayout* layout = step->layout())
            layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_scroll, &request);
    const QRect row = rowRect(activeOrderId);
    if (row.isNull())
        return;
    const QPoint top = mapTo(_scroll->widget(), row.topLeft());
    _scroll->ensureVisible(top.x(), top.y() + row.height() / 2, 0, row.height() / 2 + 8);
    _place();
}

bool OrderCardColumn::coversViewport() const {
    if (!_scroll)
        return true;
    const int top = -mapTo(_scroll->viewport(), QPoint()).y();
    const int bottom = top + _viewportHeight();
    int y = 0;
    for (const ActiveOrder& row : _rows) {
        const int height = _rowHeight(row.id);
        if (y + height >= top && y <= bottom && !_bound.contains(row.id))
            return false;
        y += height + kSpacing;
    }
    return true;
}

void OrderCardColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void OrderCardColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_nearbyToo && !_nearbyQueued) {
        // The rows just outside the view get their cards once the window is
        // on screen: no one sees them in the first frame.
        _nearbyQueued = true;
        firstpaint::afterWindowPainted(this, this, [this] {
            _nearbyToo = true;
            _place();
        });
    }
    _place();
}

bool OrderCardColumn::eventFilter(QObject* watched, QEvent* event) {
    if (_scroll && watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

int OrderCardColumn::_viewportHeight() const {
    if (!_scroll || !_scroll->viewport()->testAttribute(Qt::WA_Resized))
        return kFallbackViewportHeight;
    return qMax(1, _scroll->viewport()->height());
}

std::pair<int, int> OrderCardColumn::_wantedSpan() const {
    // Where the viewport's top is in the column's own coordinates.
    const int top = _scroll && _scroll->viewport()->isAncestorOf(this) ? -mapTo(_scroll->viewport(), QPoint()).y() : 0;
    const int height = _viewportHeight();
    const int nearby = _nearbyToo ? height / 2 : 0;
    return {top - nearby, top + height + nearby};
}

int OrderCardColumn::_width() const {
    if (testAttribute(Qt::WA_Resized) && width() > 0)
        return width();
    return kFallbackWidth;
}

int OrderCardColumn::_rowHeight(const QString& id) const {
    if (const auto it = _heights.constFind(id); it != _heights.cend())
        return it.value();
    if (_heights.isEmpty())
        return kEstimatedRowHeight;
    return int(_heightSum / _heights.size());
}

int OrderCardColumn::_totalHeight() const {
    if (_rows.isEmpty())
        return 0;
    // The rows without a measurement all take the same estimate.
    qint64 measured = 0;
    qsizetype unmeasured = 0;
    for (const ActiveOrder& row : _rows) {
        if (const auto it = _heights.constFind(row.id); it != _heights.cend())
            measured += it.value();
        else
            ++unmeasured;
    }
    const qint64 estimate = unmeasured > 0 ? _rowHeight(QString()) : 0;
    const qint64 total = measured + unmeasured * estimate + qint64(_rows.size() - 1) * kSpacing;
    return int(qMin<qint64>(total, QWIDGETSIZE_MAX));
}

OrderCard* OrderCardColumn::_takeCard(const ActiveOrder& order) {
    if (!_spare.isEmpty()) {
        OrderCard* card = _spare.takeLast();
        card->setOrder(order);
        return card;
    }
    OrderCard* card = _make(order);
    card->setParent(this);
    ++_made;
    return card;
}

void OrderCardColumn::_release(OrderCard* card) {
    card->hide();
    if (_spare.size() < kSpareCards) {
        _spare.append(card);
        return;
    }
    // Later: it may be the card whose button is being clicked.
    card->deleteLater();
}

void OrderCardColumn::_place() {
    if (_placing)
        return;
    _placing = true;
    const int width = _width();
    if (width != _measuredWidth) {
        _heights.clear();
        _heightSum = 0;
        _measuredWidth = width;
    }
    const auto [from, to] = _wantedSpan();
    QSet<QString> rowIds;
    for (const ActiveOrder& row : _rows)
        rowIds.insert(row.id);

    // A measured card may be shorter or taller than its estimate, which moves
    // the rows below it in or out of the span: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        QSet<QString> wanted;
        int y = 0;
        for (const ActiveOrder& row : _rows) {
            const int height = _rowHeight(row.id);
            if (y + height >= from && y <= to)
                wanted.insert(row.id);
            y += height + kSpacing;
        }
        for (auto it = _bound.begin(); it != _bound.end();) {
            const bool gone = !rowIds.contains(it.key());
            if (gone || (!wanted.contains(it.key()) && !holdsFocus(it.value()))) {
                _release(it.value());
                it = _bound.erase(it);
            } else {
                ++it;
            }
        }
        for (const ActiveOrder& row : _rows)
            if (wanted.contains(row.id) && !_bound.contains(row.id))
                _bound.insert(row.id, _takeCard(row));
        bool moved = false;
        for (auto it = _bound.cbegin(); it != _bound.cend(); ++it) {
            const int height = measure(it.value(), width);
            const auto known = _heights.constFind(it.key());
            if (known == _heights.cend() || known.value() != height) {
                _heightSum += height - (known == _heights.cend() ? 0 : known.value());
                _heights.insert(it.key(), height);
                moved = true;
            }
        }
        if (!moved)
            break;
    }

    int y = 0;
    for (const ActiveOrder& row : _rows) {
        const int height = _rowHeight(row.id);
        if (OrderCard* card = _bound.value(row.id)) {
            const QRect where(0, y, width, height);
            if (card->geometry() != where)
                card->setGeometry(where);
            if (card->isHidden())
                card->show();
        }
        y += height + kSpacing;
    }
    const int total = _totalHeight();
    if (minimumHeight() != total || maximumHeight() != total)
        setFixedHeight(total);
    _placing = false;
}
