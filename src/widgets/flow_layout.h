#pragma once

#include <QLayout>
#include <QList>
#include <QSet>

// Lays its items out left to right and wraps to a new line when the next item
// would not fit, like words in a paragraph. Its height follows its width
// (heightForWidth), so a parent layout gives it the rows it needs.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing);
    int horizontalSpacing() const { return m_hSpacing; }
    void setVerticalSpacing(int spacing);
    // Every line ends at the right edge instead of starting at the left one.
    void setLinesAlignedRight(bool right) {
        m_alignRight = right;
        invalidate();
    }
    int verticalSpacing() const { return m_vSpacing; }

    void addItem(QLayoutItem* item) override;
    // A separator (a dot between filters) shows only between two items of one
    // line: at a line's start or end it separates nothing and takes no room.
    void addSeparator(QWidget* separator);
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // Takes and deletes every item, and the widgets they hold.
    void clear();

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (when `apply`) and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    QSet<const QLayoutItem*> m_separators;
    int m_hSpacing;
    int m_vSpacing;
    bool m_alignRight = false;
};
