#pragma once

#include <QListView>

// A list view that lives inside a page's scrolling column: it is always as
// tall as all of its rows, never scrolls itself and passes the wheel on to
// the column, so the page scrolls as one piece. It still paints only the rows
// that are exposed, so ten thousand rows cost what is on screen.
// With uniform item sizes the height is the row count times the first row's
// height; otherwise the rows' heights are summed (meant for short lists), and
// measured again when the width changes (rows whose texts wrap).
// A list taller than kMaxExpandedHeight (a widget can be at most
// QWIDGETSIZE_MAX tall, and rows past that could not be reached) is shown
// kScrollingHeight tall instead and scrolls itself, wheel and scroll bar.
class ExpandedListView : public QListView {
    Q_OBJECT
public:
    explicit ExpandedListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    static constexpr int kMaxExpandedHeight = 4'000'000;
    static constexpr int kScrollingHeight = 640;

    // The height the rows need; the view's fixed height unless it scrolls itself.
    int contentHeight() const;
    bool scrollsItself() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _updateHeight();

    QMetaObject::Connection _connections[6];
};
