#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QListView;
struct OrderItem;

// Paints one directive of a pack card per row: the tier badge, the title
// (dimmed outside the random pool), the timing and token line with the pool
// badge, and the row's three controls - the random-draw switch, "Customize &
// Dispatch" and "Dispatch" - drawn as the widgets draw themselves, so a pack
// of a thousand directives costs what is on screen. The list that shows it
// turns clicks and keys on the controls into actions.
class PackDirectiveDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Control { none, randomDraw, customize, dispatch };

    // Where the parts of a row go, relative to the item's top left; the same
    // for every row of one width.
    struct Geometry {
        QRect row;  // the painted background; the rest of the item is the gap to the next row
        int textHeight = 0;
        int textRight = 0;
        QRect randomDraw;
        QRect customize;
        QRect dispatch;
    };

    explicit PackDirectiveDelegate(QListView* view);

    // Below this width the controls go under the texts.
    static constexpr int kStackedBelow = 480;
    static int itemHeight(int width);
    static Geometry geometry(int width, const QFont& font);
    static QRect controlRect(const Geometry& g, Control control);
    // The control at `at` (relative to the item's top left).
    static Control controlAt(const Geometry& g, const QPoint& at);
    static QString toolTip(const OrderItem& order, Control control);

    // The control under the mouse, and the one held down, drawn as such.
    void setHovered(int row, Control control);
    void setPressed(int row, Control control);
    void setShowsFocusRing(bool shown) { _focusRing = shown; }
    bool showsFocusRing() const { return _focusRing; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const OrderItem* _order(const QModelIndex& index) const;
    void _paintCustomize(QPainter* p, const QRect& box, bool hovered, bool down) const;

    QListView* _view;
    int _hoveredRow = -1;
    Control _hovered = Control::none;
    int _pressedRow = -1;
    Control _pressed = Control::none;
    bool _focusRing = false;
};
