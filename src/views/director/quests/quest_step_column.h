#pragma once

#include <QLayout>
#include <QList>

// Lays the quest editor's step rows out top to bottom, each at the full width
// and the height it needs at that width (its texts wrap in a narrow window). Unlike a box layout it moves one row to
// another place by re-placing only the rows between the two places: a move changes no size, so the widgets around the
// list are not asked to lay themselves out again (and the dialog holding them is not placed and painted again).
class QuestStepColumn : public QLayout {
public:
    explicit QuestStepColumn(QWidget* parent);
    ~QuestStepColumn() override;

    void addItem(QLayoutItem* item) override;
    void insertWidget(int index, QWidget* widget);
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    // The item at `from` goes to `to`, those between shift by one place, and
    // only they take their new positions (at once).
    void moveItem(int from, int to);

private:
    void _place(int first, int last);
    // The height of `item` when it is `width` wide.
    static int _heightOf(QLayoutItem* item, int width);

    QList<QLayoutItem*> _items;
    mutable QSize _hint;
    mutable QSize _minimum;
};
