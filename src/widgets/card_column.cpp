#include "widgets/card_column.h"

#include "widgets/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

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
    if (!_replaceStretch(ids))
        _rebuildRows(ids);
    _lastIds = ids;
    _runningHeightsStale = true;
    _rowIndexStale = true;
    _rebindOwed = true;
    _place();
}

bool CardColumn::_replaceStretch(const QStringList& ids) {
    // Only over rows without repeats: a repeat's first place may move.
    if (_rows.size() != _lastIds.size())
        return false;
    const qsizetype oldCount = _lastIds.size();
    const qsizetype newCount = ids.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && _lastIds.at(head) == ids.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           _lastIds.at(oldCount - 1 - tail) == ids.at(newCount - 1 - tail))
        ++tail;
    const qsizetype removed = oldCount - head - tail;
    const qsizetype added = newCount - head - tail;
    // A long stretch is a new list: built whole, once.
    if (removed + added > std::max<qsizetype>(64, newCount / 4))
        return false;
    QSet<QString> leaving;
    for (qsizetype i = head; i < head + removed; ++i)
        leaving.insert(_rows.at(i).id);
    QSet<QString> arriving;
    for (qsizetype i = head; i < head + added; ++i) {
        const QString& id = ids.at(i);
        // A repeat of a row that stays, or of one arriving: the whole list decides.
        if ((_rowIds.contains(id) && !leaving.contains(id)) || arriving.contains(id))
            return false;
        arriving.insert(id);
    }
    _rows.remove(head, removed);
    QList<Row> stretch;
    stretch.reserve(added);
    for (qsizetype i = head; i < head + added; ++i)
        stretch.append({ids.at(i), i, _heights.value(ids.at(i), -1)});
    _rows.insert(head, added, Row{});
    std::move(stretch.begin(), stretch.end(), _rows.begin() + head);
    const qsizetype shift = added - removed;
    if (shift != 0)
        for (qsizetype i = head + added; i < _rows.size(); ++i)
            _rows[i].source += shift;
    for (const QString& id : std::as_const(leaving)) {
        if (arriving.contains(id))
            continue;
        _rowIds.remove(id);
        _forgetHeight(id);
    }
    for (const QString& id : std::as_const(arriving))
        _rowIds.insert(id);
    return true;
}

void CardColumn::_rebuildRows(const QStringList& ids) {
    QList<Row> rows;
    rows.reserve(ids.size());
    QSet<QString> seen;
    seen.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& id = ids[i];
        // A repeated id is one record to every operation on it: one row. (One
        // hash per id: the set grows only for an id it did not hold.)
        const qsizetype known = seen.size();
        seen.insert(id);
        if (seen.size() == known)
            continue;
        rows.append({id, i, _heights.value(id, -1)});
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
    _rowIds = std::move(seen);
}

void CardColumn::_forgetHeight(const QString& id) {
    const auto it = _heights.find(id);
    if (it == _heights.end())
        return;
    _heightSum -= it.value();
    _heights.erase(it);
}

QStringList CardColumn::rowIds() const {
    QStringList ids;
    ids.reserve(_rows.size());
    for (const Row& row : _rows)
        ids.append(row.id);
    return ids;
}

qsizetype CardColumn::_rowOf(const QString& id) const {
    if (!_rowIds.contains(id))
        return -1;
    // Asked at every placement while a card keeps its row for the focus: the
    // index is made once for each new list of rows, not a search each time.
    if (_rowIndexStale) {
        _rowIndex.clear();
        _rowIndex.reserve(_rows.size());
        for (qsizetype i = 0; i < _rows.size(); ++i)
            _rowIndex.insert(_rows.at(i).id, i);
        _rowIndexStale = false;
    }
    return _rowIndex.value(id, -1);
}

QRect CardColumn::rowRect(const QString& id) const {
    const qsizetype row = _rowOf(id);
    if (row < 0)
        return {};
    return QRect(0, _rowTop(row), _width(), _rowHeight(row));
}

void CardColumn::scrollToRow(const QString& id) {
    if (!_scroll || !_scroll->widget())
        return;
    _passHeightToScroll();
    const QRect row = rowRect(id);
    if (row.isNull())
        return;
    const QPoint top = mapTo(_scroll->widget(), row.topLeft());
    _scroll->ensureVisible(top.x(), top.y() + row.height() / 2, 0, row.height() / 2 + 8);
    _place();
}

void CardColumn::_passHeightToScroll() {
    if (!_scroll || !_scroll->widget())
        return;
    // The page takes the column's height only when the layouts between them
    // run, and the scroll range follows the page only when the scroll area
    // hears of it, each a turn later: both now, so that a row can be scrolled
    // to as soon as the column knows where it is.
    for (QWidget* step = parentWidget(); step && step != _scroll->viewport(); step = step->parentWidget())
        if (QLayout* layout = step->layout())
            layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_scroll, &request);
}

bool CardColumn::coversViewport() const {
    if (!_scroll)
        return true;
    const int top = -mapTo(_scroll->viewport(), QPoint()).y();
    const Span view = _rowsMeeting(top, top + _viewportHeight());
    for (qsizetype row = view.first; row < view.last; ++row)
        if (!_bound.contains(_rows.at(row).id))
            return false;
    return true;
}

bool CardColumn::event(QEvent* event) {
    // A card's size hint that changed reaches its parent as a layout request,
    // which this column, having no layout, answers by placing its cards again
    // when one of them measures otherwise than its row.
    if (event->type() == QEvent::LayoutRequest && !_placing && _heightsChangedSincePlacing(_width())) {
        const int before = minimumHeight();
        _place();
        // A card opened by a click is scrolled through at once.
        if (minimumHeight() != before && isVisible())
            _passHeightToScroll();
    }
    return QWidget::event(event);
}

void CardColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

// Moved within the page (a row above it grew, a layout ran late): other rows
// meet the view.
void CardColumn::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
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

int CardColumn::_estimate() const {
    if (_heights.isEmpty())
        return _estimatedRowHeight;
    return int(_heightSum / _heights.size());
}

int CardColumn::_rowHeight(qsizetype row) const {
    const int height = _rows.at(row).height;
    return height >= 0 ? height : _estimate();
}

void CardColumn::_updateRunningHeights() const {
    if (!_runningHeightsStale)
        return;
    _runningHeightsStale = false;
    const size_t count = size_t(_rows.size());
    _measuredAbove.assign(count + 1, 0);
    _unmeasuredAbove.assign(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        const int height = _rows.at(qsizetype(i)).height;
        _measuredAbove[i + 1] = _measuredAbove[i] + std::max(height, 0);
        _unmeasuredAbove[i + 1] = _unmeasuredAbove[i] + (height < 0 ? 1 : 0);
    }
}

int CardColumn::_rowTop(qsizetype row) const {
    _updateRunningHeights();
    const qint64 top =
        _measuredAbove[size_t(row)] + qint64(_unmeasuredAbove[size_t(row)]) * _estimate() + qint64(row) * _spacing;
    return int(qMin<qint64>(top, QWIDGETSIZE_MAX));
}

int CardColumn::_totalHeight() const {
    if (_rows.isEmpty())
        return 0;
    // The rows without a measurement all take the same estimate.
    return qMin(QWIDGETSIZE_MAX, _rowTop(_rows.size()) - _spacing);
}

CardColumn::Span CardColumn::_rowsMeeting(int top, int bottom) const {
    // Tops and bottoms grow down the rows: the first row whose bottom reaches
    // `top`, and the first after it whose top is below `bottom`.
    qsizetype low = 0, high = _rows.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (_rowTop(middle) + _rowHeight(middle) >= top)
            high = middle;
        else
            low = middle + 1;
    }
    const qsizetype first = low;
    high = _rows.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (_rowTop(middle) <= bottom)
            low = middle + 1;
        else
            high = middle;
    }
    return {first, std::max(first, low)};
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

void CardColumn::_releaseCardsOfGoneRows() {
    for (auto it = _bound.begin(); it != _bound.end();) {
        if (_rowIds.contains(it.key())) {
            ++it;
            continue;
        }
        _placed.removeOne(it.value());
        _release(it.value());
        it = _bound.erase(it);
    }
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
    // Until it is shown the column's width and the viewport's height are
    // guesses the layouts correct a moment later: cards made and measured
    // at them would be measured again. Showing places them; a row that
    // went meanwhile loses its card at once.
    if (!isVisible()) {
        _releaseCardsOfGoneRows();
        return;
    }
    _placing = true;
    const int width = _width();
    if (width != _measuredWidth) {
        _heights.clear();
        _heightSum = 0;
        for (Row& row : _rows)
            row.height = -1;
        _runningHeightsStale = true;
        _measuredWidth = width;
    }
    const auto [from, to] = _wantedSpan();
    const auto [viewTop, viewBottom] = _viewSpan();
    if (std::exchange(_rebindOwed, false))
        _rebindPlaced(_rowsMeeting(from, to));
    // Cards for the rows just outside the view are made a few per turn: no
    // one sees them yet, and made all at once they would hold up a turn.
    int nearbyToMake = kNearbyCardsPerTurn;
    bool nearbyLeft = false;

    // A measured card may be shorter or taller than its estimate, which moves
    // the rows below it in or out of the span: a few rounds settle it.
    Span wanted;
    for (int round = 0; round < 4; ++round) {
        wanted = _rowsMeeting(from, to);
        const Span inView = _rowsMeeting(viewTop, viewBottom);
        QSet<QString> wantedIds;
        for (qsizetype row = wanted.first; row < wanted.last; ++row)
            wantedIds.insert(_rows.at(row).id);
        for (auto it = _bound.begin(); it != _bound.end();) {
            const bool gone = !_rowIds.contains(it.key());
            if (gone || (!wantedIds.contains(it.key()) && !holdsFocus(it.value()))) {
                _release(it.value());
                it = _bound.erase(it);
            } else {
                ++it;
            }
        }
        for (qsizetype row = wanted.first; row < wanted.last; ++row) {
            const Row& entry = _rows.at(row);
            if (_bound.contains(entry.id))
                continue;
            if (!inView.contains(row) && _spare.isEmpty()) {
                if (nearbyToMake == 0) {
                    nearbyLeft = true;
                    continue;
                }
                --nearbyToMake;
            }
            _bound.insert(entry.id, _takeCard(entry));
        }
        if (!_measure(_boundRows(wanted), width))
            break;
    }

    _placed.clear();
    for (const auto& [row, card] : _boundRows(wanted)) {
        const QRect where(0, _rowTop(row), width, _rowHeight(row));
        if (card->geometry() != where)
            card->setGeometry(where);
        if (card->isHidden())
            card->show();
        // Laid out now, not on a later turn: a card scrolled in at once
        // must not show its contents at the places of the row it had before.
        if (card->layout())
            card->layout()->activate();
        _placed.append(card);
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

// After new rows, every card that stays shows its record as it is now.
void CardColumn::_rebindPlaced(Span wanted) {
    for (const auto& [row, card] : _boundRows(wanted))
        _bind(card, _rows.at(row).source);
}

QList<std::pair<qsizetype, QWidget*>> CardColumn::_boundRows(Span wanted) const {
    QList<std::pair<qsizetype, QWidget*>> bound;
    for (qsizetype row = wanted.first; row < wanted.last; ++row)
        if (QWidget* card = _bound.value(_rows.at(row).id))
            bound.append({row, card});
    if (bound.size() == _bound.size())
        return bound;
    // A card kept outside the span for its focus: its row is looked for.
    for (auto it = _bound.cbegin(); it != _bound.cend(); ++it) {
        const qsizetype row = _rowOf(it.key());
        if (row >= 0 && !wanted.contains(row))
            bound.append({row, it.value()});
    }
    std::sort(bound.begin(), bound.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return bound;
}

// True when a card's height differs from what its row had.
bool CardColumn::_measure(const QList<std::pair<qsizetype, QWidget*>>& bound, int width) {
    bool moved = false;
    for (const auto& [row, card] : bound) {
        Row& entry = _rows[row];
        const int height = measure(card, width);
        if (entry.height == height)
            continue;
        const auto known = _heights.constFind(entry.id);
        _heightSum += height - (known == _heights.cend() ? 0 : known.value());
        _heights.insert(entry.id, height);
        entry.height = height;
        _runningHeightsStale = true;
        moved = true;
    }
    return moved;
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
    for (QWidget* card : std::as_const(_placed))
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
