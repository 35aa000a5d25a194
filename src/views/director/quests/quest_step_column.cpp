/*
 * Stacks the shown items from top to bottom at the full content width. setGeometry() places the
 * whole column and moveItem() only the span a move touches, both through _place(), while
 * heightForWidth() adds up the same _heightOf() values that _place() uses. The two size answers
 * are cached in _hint and _minimum until invalidate() clears them. Empty items take neither height
 * nor spacing, in measuring as in placing.
 */
#include "views/director/quests/quest_step_column.h"

#include <QWidget>

#include <algorithm>

QuestStepColumn::QuestStepColumn(QWidget* parent) : QLayout(parent) {}

QuestStepColumn::~QuestStepColumn() {
    // The column owns its layout items but not the widgets in them, which belong to their parent
    // widget.
    while (!_items.isEmpty())
        delete _items.takeLast();
}

void QuestStepColumn::addItem(QLayoutItem* item) {
    _items.append(item);
    invalidate();
}

void QuestStepColumn::insertWidget(int index, QWidget* widget) {
    // Gives the widget the layout's parent widget as its parent, which a layout item does not do
    // by itself.
    addChildWidget(widget);
    // An index outside the list is pulled to the nearest end: with 3 items, -1 inserts at 0 and 9
    // at 3.
    _items.insert(std::clamp<qsizetype>(index, 0, _items.size()), new QWidgetItemV2(widget));
    invalidate();
}

QLayoutItem* QuestStepColumn::itemAt(int index) const {
    // Null past the end is what QLayout's own loops over the items stop at.
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* QuestStepColumn::takeAt(int index) {
    if (index < 0 || index >= _items.size())
        return nullptr;
    // From here the caller owns the item; the destructor no longer sees it.
    QLayoutItem* item = _items.takeAt(index);
    invalidate();
    return item;
}

int QuestStepColumn::count() const { return static_cast<int>(_items.size()); }

QSize QuestStepColumn::sizeHint() const {
    if (!_hint.isValid()) {
        int width = 0;
        int height = 0;
        int shown = 0;
        for (const QLayoutItem* item : _items) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            width = std::max(width, hint.width());
            height += hint.height();
            ++shown;
        }
        const QMargins margins = contentsMargins();
        // Gaps lie only between shown rows: three rows 40 high with spacing 8 make 120 + 16 = 136.
        // The max() keeps an empty column from subtracting a gap.
        height += std::max(0, shown - 1) * spacing();
        _hint = QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
    }
    return _hint;
}

QSize QuestStepColumn::minimumSize() const {
    if (!_minimum.isValid()) {
        // Rows are never squeezed below their own height: the dialog scrolls.
        // Their height at the width they get is heightForWidth()'s answer.
        int width = 0;
        int height = 0;
        int shown = 0;
        for (const QLayoutItem* item : _items) {
            if (item->isEmpty())
                continue;
            const QSize least = item->minimumSize();
            width = std::max(width, least.width());
            height += least.height();
            ++shown;
        }
        const QMargins margins = contentsMargins();
        height += std::max(0, shown - 1) * spacing();
        _minimum = QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
    }
    return _minimum;
}

Qt::Orientations QuestStepColumn::expandingDirections() const { return {}; }

bool QuestStepColumn::hasHeightForWidth() const {
    return std::any_of(_items.cbegin(), _items.cend(),
                       [](const QLayoutItem* item) { return !item->isEmpty() && item->hasHeightForWidth(); });
}

int QuestStepColumn::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        height += _heightOf(item, inner);
        ++shown;
    }
    return height + std::max(0, shown - 1) * spacing() + margins.top() + margins.bottom();
}

int QuestStepColumn::_heightOf(QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? std::max(item->minimumSize().height(), item->heightForWidth(width))
                                     : item->sizeHint().height();
}

void QuestStepColumn::setGeometry(const QRect& rect) {
    // Must come first: it stores the rectangle that _place() reads back through contentsRect().
    QLayout::setGeometry(rect);
    _place(0, count() - 1);
}

void QuestStepColumn::invalidate() {
    _hint = QSize();
    _minimum = QSize();
    // The base class also clears the stored geometry, so moveItem() sees a null rectangle until
    // the next layout pass.
    QLayout::invalidate();
}

void QuestStepColumn::moveItem(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    _items.move(from, to);
    // Not laid out yet (or about to be again): the next layout places them.
    if (geometry().isNull())
        return;
    // Rows outside the span can stay because its total height is unchanged. With heights 30, 50,
    // 40 and spacing 8, moving the first row last puts the three at 0, 58 and 106, and the span
    // still ends at 136.
    _place(std::min(from, to), std::max(from, to));
}

void QuestStepColumn::_place(int first, int last) {
    const QRect area = contentsRect();
    int y = area.top();
    // The rows before the first keep their places; the first starts below them.
    for (int i = first - 1; i >= 0; --i) {
        if (_items[i]->isEmpty())
            continue;
        // QRect::bottom() is top + height - 1, hence the extra 1: a row at 0 that is 40 high has
        // bottom 39, so with spacing 8 the next starts at 48.
        y = _items[i]->geometry().bottom() + 1 + spacing();
        break;
    }
    for (int i = first; i <= last; ++i) {
        QLayoutItem* item = _items[i];
        if (item->isEmpty())
            continue;
        const int height = _heightOf(item, area.width());
        item->setGeometry(QRect(area.left(), y, area.width(), height));
        y += height + spacing();
    }
}
