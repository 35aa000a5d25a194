#include "widgets/card_column.h"

#include "widgets/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

namespace {

// Before the column is first laid out: about what the dashboard gives it.
constexpr int kFallbackWidth = 600;
constexpr int kFallbackViewportHeight = 800;

int measure(QWidget* card, int width) {
    return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

bool holdsFocus(const QWidget* card) {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == card || card->isAncestorOf(focused));
}

}  // namespace

CardColumn::CardColumn(QScrollArea* scroll, MakeCard make, BindCard bind, int spacing, int estimatedRowHeight,
                       QWidget* parent)
    : QWidget(parent),
      _scroll(scroll),
      _make(std::move(make)),
      _bind(std::move(bind)),
      _spacing(spacing),
      _estimatedRowHeight(estimatedRowHeight) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    if (_scroll) {
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _place(); });
        _scroll->viewport()->installEventFilter(this);
    }
}

void CardColumn::setRows(const QStringList& ids) {
    QList<Row> rows;
    rows.reserve(ids.size());
    QSet<QString> seen;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& id = ids[i];
        // A repeated id is one record to every operation on it: one row.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        rows.append({id, i});
        if (QWidget* card = _bound.value(id))
            _bind(card, i);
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

QStringList CardColumn::rowIds() const {
    QStringList ids;
    ids.reserve(_rows.size());
    for (const Row& row : _rows)
        ids.append(row.id);
    return ids;
}

QList<QWidget*> CardColumn::cards() const {
    QList<QWidget*> cards;
    for (const Row& row : _rows)
        if (QWidget* card = _bound.value(row.id))
            cards.append(card);
    return cards;
}

QRect CardColumn::rowRect(const QString& id) const {
    int y = 0;
    for (const Row& row : _rows) {
        const int height = _rowHeight(row.id);
        if (row.id == id)
            return QRect(0, y, _width(), height);
        y += height + _spacing;
    }
    return {};
}

void CardColumn::scrollToRow(const QString& id) {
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
    const QRect row = rowRect(id);
    if (row.isNull())
        return;
    const QPoint top = mapTo(_scroll->widget(), row.topLeft());
    _scroll->ensureVisible(top.x(), top.y() + row.height() / 2, 0, row.height() / 2 + 8);
    _place();
}

bool CardColumn::coversViewport() const {
    if (!_scroll)
        return true;
    const int top = -mapTo(_scroll->viewport(), QPoint()).y();
    const int bottom = top + _viewportHeight();
    int y = 0;
    for (const Row& row : _rows) {
        const int height = _rowHeight(row.id);
        if (y + height >= top && y <= bottom && !_bound.contains(row.id))
            return false;
        y += height + _spacing;
    }
    return true;
}

void CardColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void CardColumn::showEvent(QShowEvent* event) {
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

bool CardColumn::eventFilter(QObject* watched, QEvent* event) {
    if (_scroll && watched == _scroll->viewport() && event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

bool CardColumn::fillsViewport() const {
    const int viewport =
        _scroll && _scroll->isVisible() ? _viewportHeight() : qMax(kFallbackViewportHeight, window()->height());
    return _totalHeight() >= viewport;
}

int CardColumn::_viewportHeight() const {
    if (!_scroll || !_scroll->viewport()->testAttribute(Qt::WA_Resized))
        return kFallbackViewportHeight;
    return qMax(1, _scroll->viewport()->height());
}

std::pair<int, int> CardColumn::_viewSpan() const {
    // Where the viewport's top is in the column's own coordinates.
    const int top = _scroll && _scroll->viewport()->isAncestorOf(this) ? -mapTo(_scroll->viewport(), QPoint()).y() : 0;
    return {top, top + _viewportHeight()};
}

std::pair<int, int> CardColumn::_wantedSpan() const {
    const auto [top, bottom] = _viewSpan();
    const int nearby = _nearbyToo ? _viewportHeight() / 2 : 0;
    return {top - nearby, bottom + nearby};
}

int CardColumn::_width() const {
    if (testAttribute(Qt::WA_Resized) && width() > 0)
        return width();
    return kFallbackWidth;
}

int CardColumn::_rowHeight(const QString& id) const {
    if (const auto it = _heights.constFind(id); it != _heights.cend())
        return it.value();
    if (_heights.isEmpty())
        return _estimatedRowHeight;
    return int(_heightSum / _heights.size());
}

int CardColumn::_totalHeight() const {
    if (_rows.isEmpty())
        return 0;
    // The rows without a measurement all take the same estimate.
    qint64 measured = 0;
    qsizetype unmeasured = 0;
    for (const Row& row : _rows) {
        if (const auto it = _heights.constFind(row.id); it != _heights.cend())
            measured += it.value();
        else
            ++unmeasured;
    }
    const qint64 estimate = unmeasured > 0 ? _rowHeight(QString()) : 0;
    const qint64 total = measured + unmeasured * estimate + qint64(_rows.size() - 1) * _spacing;
    return int(qMin<qint64>(total, QWIDGETSIZE_MAX));
}

QWidget* CardColumn::_takeCard(const Row& row) {
    if (!_spare.isEmpty()) {
        QWidget* card = _spare.takeLast();
        _bind(card, row.source);
        return card;
    }
    QWidget* card = _make(row.source);
    card->setParent(this);
    ++_made;
    return card;
}

void CardColumn::_release(QWidget* card) {
    card->hide();
    if (_spare.size() < kSpareCards) {
        _spare.append(card);
        return;
    }
    // Later: it may be the card whose button is being clicked.
    card->deleteLater();
}

void CardColumn::_place() {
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
    const auto [viewTop, viewBottom] = _viewSpan();
    // Cards for the rows just outside the view are made a few per turn: no
    // one sees them yet, and made all at once they would hold up a turn.
    int nearbyToMake = kNearbyCardsPerTurn;
    bool nearbyLeft = false;
    QSet<QString> rowIds;
    for (const Row& row : _rows)
        rowIds.insert(row.id);

    // A measured card may be shorter or taller than its estimate, which moves
    // the rows below it in or out of the span: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        QSet<QString> wanted;
        QSet<QString> inView;
        int y = 0;
        for (const Row& row : _rows) {
            const int height = _rowHeight(row.id);
            if (y + height >= from && y <= to)
                wanted.insert(row.id);
            if (y + height >= viewTop && y <= viewBottom)
                inView.insert(row.id);
            y += height + _spacing;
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
        for (const Row& row : _rows) {
            if (!wanted.contains(row.id) || _bound.contains(row.id))
                continue;
            if (!inView.contains(row.id) && _spare.isEmpty()) {
                if (nearbyToMake == 0) {
                    nearbyLeft = true;
                    continue;
                }
                --nearbyToMake;
            }
            _bound.insert(row.id, _takeCard(row));
        }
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
    for (const Row& row : _rows) {
        const int height = _rowHeight(row.id);
        if (QWidget* card = _bound.value(row.id)) {
            const QRect where(0, y, width, height);
            if (card->geometry() != where)
                card->setGeometry(where);
            if (card->isHidden())
                card->show();
            // Laid out now, not on a later turn: a card scrolled in at once
            // must not show its contents at the places of the row it had before.
            if (card->layout())
                card->layout()->activate();
        }
        y += height + _spacing;
    }
    const int total = _totalHeight();
    if (minimumHeight() != total || maximumHeight() != total)
        setFixedHeight(total);
    _chainFocus();
    _placing = false;
    // A card that rearranges itself for its new width (a row that stacks when
    // narrow) needs another height than it was measured at: once more with
    // the heights it has now.
    if (_settleRounds < kSettleRounds && _heightsChangedSincePlacing(width)) {
        ++_settleRounds;
        _place();
        --_settleRounds;
        return;
    }
    if (nearbyLeft && !_morePlacingQueued) {
        _morePlacingQueued = true;
        QTimer::singleShot(0, this, [this] {
            _morePlacingQueued = false;
            _place();
        });
    }
}

bool CardColumn::_heightsChangedSincePlacing(int width) const {
    for (auto it = _bound.cbegin(); it != _bound.cend(); ++it)
        if (measure(it.value(), width) != _heights.value(it.key(), -1))
            return true;
    return false;
}

// A recycled card keeps its place in the focus chain from when it was made,
// so Tab would jump between rows: the controls of the cards go in the chain
// in row order, after the control that comes before the column.
void CardColumn::_chainFocus() {
    QList<QWidget*> controls;
    for (const Row& row : _rows)
        if (QWidget* card = _bound.value(row.id))
            for (QWidget* child : card->findChildren<QWidget*>())
                if (child->focusPolicy() & Qt::TabFocus)
                    controls.append(child);
    if (controls == _chained)
        return;
    _chained = controls;
    QWidget* previous = _focusAnchor();
    for (QWidget* control : std::as_const(controls)) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

QWidget* CardColumn::_focusAnchor() const {
    for (QWidget* widget = previousInFocusChain(); widget && widget != this; widget = widget->previousInFocusChain())
        if (!isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    return nullptr;
}
