/*
 * Arranges items in wrapping lines, with separators that appear only where they stand between two
 * items. One routine, arrange, does both the measuring and the placing: heightForWidth runs it
 * without moving anything, setGeometry runs it and applies the result, so the promised height and
 * the real one follow the same rules. Items live in m_items in display order, and m_separators
 * marks which of them are separators. Changes to either, or to the spacing, invalidate the layout
 * so that it is measured again.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(std::max(0, hSpacing)), m_vSpacing(std::max(0, vSpacing)) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // Only the items are deleted here; their widgets belong to their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing) {
    m_hSpacing = std::max(0, spacing);
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing) {
    m_vSpacing = std::max(0, spacing);
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

void FlowLayout::addSeparator(QWidget* separator) {
    addChildWidget(separator);
    auto* item = new QWidgetItem(separator);
    // The same item is in both collections: the list gives its position, the set its role.
    m_separators.insert(item);
    addItem(item);
}

int FlowLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    // A pointer left in the set could match a later item allocated at the same address, which
    // would then be treated as a separator. The caller owns the returned item.
    m_separators.remove(item);
    invalidate();
    return item;
}

void FlowLayout::clear() {
    // Each item is taken out before its widget is deleted, so the layout no longer holds it when
    // the widget goes. An item without a widget gives null, which delete ignores.
    while (QLayoutItem* item = takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else can wrap.
    QSize size;
    // Width and height are taken separately: items of 50x20 and 30x40 give 50x40.
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// With an area 100 wide, spacing 8 and three items of 40x20, the first two start at 0 and 48; the
// third would end at 136, so it wraps to y = 28 and the height used is 48. When right-aligned, the
// first line ends at 88 and shifts by 12.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    // Right-aligned lines end at the right edge (a card's buttons).
    const bool right = m_alignRight;
    struct Placed {
        QLayoutItem* item;
        QRect geometry;
    };
    QList<Placed> line;
    // Items of one line share its middle: a flat text button beside a filled one sits level with it.
    const auto finishLine = [&](int lineEnd, int lineHeight) {
        // QRect::right() is the last pixel inside, so the edge itself is one further.
        const int shift = right && !line.isEmpty() ? area.right() + 1 - lineEnd : 0;
        if (apply)
            for (const Placed& placed : line)
                placed.item->setGeometry(
                    placed.geometry.translated(shift, (lineHeight - placed.geometry.height()) / 2));
        line.clear();
    };
    const auto widthOf = [&area](const QLayoutItem* item) {
        const QSize hint = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // Never wider than the line, so an over-long item still shows (clipped by the item itself).
        return std::min(hint.width(), std::max(area.width(), item->minimumSize().width()));
    };
    // The next item to show after `index` that is no separator, or null.
    const auto nextShown = [this](qsizetype index) -> const QLayoutItem* {
        for (qsizetype next = index + 1; next < m_items.size(); ++next)
            if (!m_items.at(next)->isEmpty() && !m_separators.contains(m_items.at(next)))
                return m_items.at(next);
        return nullptr;
    };
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    bool lineEmpty = true;
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        QLayoutItem* item = m_items.at(index);
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        const int itemWidth = widthOf(item);
        if (m_separators.contains(item)) {
            const QLayoutItem* next = nextShown(index);
            // The separator needs room for the following item too, or it would end the line. At x
            // = 48 in an area 100 wide, a separator of 4, the spacing of 8 and an item of 40 end
            // at exactly 100 and fit.
            const bool between = !lineEmpty && next && x + itemWidth + m_hSpacing + widthOf(next) <= area.right() + 1;
            if (!between) {
                // Shrunk rather than hidden: a hidden widget makes its item empty, and the loop
                // would then skip it even when a later width has room for it.
                if (apply && item->widget())
                    item->widget()->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
                continue;
            }
        }
        // The first item of a line is placed even when too wide, so no blank line comes before it.
        if (!lineEmpty && x + itemWidth > area.right() + 1) {
            finishLine(x - m_hSpacing, lineHeight);
            x = area.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
            lineEmpty = true;
        }
        // A wrapped text narrowed to the line takes the lines it needs.
        const int itemHeight = item->hasHeightForWidth() && itemWidth < hint.width()
                                   ? std::max(hint.height(), item->heightForWidth(itemWidth))
                                   : hint.height();
        line.append({item, QRect(QPoint(x, y), QSize(itemWidth, itemHeight))});
        x += itemWidth + m_hSpacing;
        lineHeight = std::max(lineHeight, itemHeight);
        lineEmpty = false;
    }
    finishLine(x - m_hSpacing, lineHeight);
    // Without a shown item only the margins count.
    const int used = lineEmpty && y == area.y() ? 0 : y + lineHeight - area.y();
    return used + margins.top() + margins.bottom();
}
