#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;
struct RewardCardFonts;
class QPushButton;

// Paints one reward of a RewardListModel as a card: the title, the category
// in capitals, the cost pill (green when the balance covers the cost, red
// when not), the description, the lock and "Approval Required" for rewards
// that wait for the Director, and "Redeem Privilege" at the foot, enabled only
// when the balance covers the cost. The button is drawn with the style
// sheet's push-button look; a click on it, or Space or Enter on the current
// row, reports redeemRequested for an affordable row.
//
// Row heights depend on the width (title and description wrap); they are
// measured once per row and width and kept until the row changes.
class RewardCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The gap below each card, part of its row.
    static constexpr int cardGap = 12;

    explicit RewardCardDelegate(QAbstractItemView* view);
    ~RewardCardDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of the row at that width, gap included.
    int rowHeight(const QModelIndex& index, int width) const;
    // The same, exact when the texts fit on their lines and estimated when
    // they wrap; costs no line breaking. For widths the row is not shown at.
    int estimatedRowHeight(const QModelIndex& index, int width) const;
    // Where "Redeem Privilege" lies in a row drawn in `rowRect`.
    QRect redeemButtonRect(const QRect& rowRect) const;

    void forgetHeights();
    void forgetHeights(int firstRow, int lastRow);

    // The row whose button the pointer is over (drawn in its hover shade).
    void setHoveredButton(const QModelIndex& index);
    QModelIndex hoveredButton() const { return _hovered; }
    // A press that ended away from any row.
    void clearPress();
    // Whether the current row shows the keyboard's focus ring.
    void setShowsFocusRing(bool shows) { _showsFocusRing = shows; }

signals:
    void redeemRequested(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // Each row's texts on one line, whatever the width: a new width then
    // needs line breaking only for the texts wider than it.
    struct TextWidths {
        int title = -1;  // -1 = not measured
        int description = 0;
        int pill = 0;
        bool titleSure = true;  // false: added up by letters, may be off by kerning
        bool descriptionSure = true;
    };

    int _measure(const QModelIndex& index, int width) const;
    const RewardCardFonts& _cardFonts() const;
    const TextWidths& _widthsOf(const QModelIndex& index) const;
    void _clearHeights() const;
    void _keepFor(const QAbstractItemModel* model) const;

    QAbstractItemView* _view;
    // A push button that is never shown: the style sheet draws its look, and
    // its size hint is the button's height.
    std::unique_ptr<QPushButton> _button;
    struct Heights {
        int width = -1;
        QList<int> rows;  // -1 = not measured
    };
    // The two widths last asked for: a layout settling asks for two widths in turn.
    mutable Heights _heights[2];
    mutable int _newest = 0;
    mutable const QAbstractItemModel* _heightsModel = nullptr;
    mutable QList<TextWidths> _textWidths;
    // The fonts, their metrics and the button's height, read from the view
    // and the style sheet once (measuring a row would otherwise ask again).
    mutable std::unique_ptr<RewardCardFonts> _fonts;
    QPersistentModelIndex _hovered;
    QPersistentModelIndex _pressed;
    bool _showsFocusRing = false;
};
