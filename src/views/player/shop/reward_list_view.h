#pragma once

#include <QListView>

class RewardCardDelegate;
class RewardListModel;

// The shop's reward cards as a list inside the page's scrolling column: as
// tall as all of its rows at its width (height for width), it never scrolls
// itself, passes the wheel on to the column, and brings the current row into
// the column's view when the keyboard moves it. Only the exposed cards are
// painted. Space or Enter on the current row, or a click on its button,
// reports redeemRequested for a reward the balance covers.
class RewardListView : public QListView {
    Q_OBJECT
public:
    explicit RewardListView(QWidget* parent = nullptr);

    void setRewardModel(RewardListModel* model);
    RewardListModel* rewardModel() const { return _model; }
    RewardCardDelegate* cardDelegate() const { return _delegate; }

    // Where the row's "Redeem Privilege" lies, in viewport coordinates.
    QRect redeemButtonRect(int row) const;
    // The rows' height at that width, which is also the view's height there
    // (the gap below the last card is left to the column).
    int contentHeight(int width) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void redeemRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _rowsChanged();
    void _remember(int width, qint64 height) const;

    RewardListModel* _model = nullptr;
    RewardCardDelegate* _delegate = nullptr;
    // The heights asked for last, by width: a settling layout asks again and again.
    mutable int _knownWidths[2] = {-1, -1};
    mutable int _knownHeights[2] = {0, 0};
    mutable int _newestKnown = 0;
    mutable int _estimatedWidth = -1;
    mutable int _estimatedHeight = 0;
};
