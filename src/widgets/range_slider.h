#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

// A horizontal slider with two handles that choose a range of whole numbers.
// The lower value never passes the upper one. A press takes the nearest
// handle (or moves it there when the press is on the track); arrow keys move
// the focused handle, Tab goes from the lower handle to the upper one.
class RangeSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { lower, upper };

    explicit RangeSlider(QWidget* parent = nullptr);

    // A maximum below the minimum is taken as the minimum. The values are
    // clamped into the new range.
    void setRange(int minimum, int maximum);
    // Sets both values, clamped into the range; given in the wrong order they are swapped.
    void setValues(int lower, int upper);
    void setLower(int lower);
    void setUpper(int upper);

    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }

    // The handle the arrow keys move.
    Handle focusedHandle() const { return m_focusedHandle; }
    void setFocusedHandle(Handle handle);

    // Where a handle's centre is drawn, in widget coordinates (for tests and tooltips).
    QPointF handleCentre(Handle handle) const;

    // Names each whole number under its tick ("1" … "5"); none by default.
    void setMarkText(std::function<QString(int value)> text);
    // The marks drawn, from the minimum up; empty without marks.
    QStringList markTexts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Every change of either value, whoever made it.
    void valuesChanged(int lower, int upper);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF trackRect() const;
    qreal positionOf(int value) const;
    int valueAt(qreal x) const;
    void moveHandle(Handle handle, int value);
    void applyValues(int lower, int upper);
    int markHeight() const;
    QFont markFont() const;

    int m_minimum = 0;
    int m_maximum = 100;
    int m_lower = 0;
    int m_upper = 100;
    std::function<QString(int)> m_markText;
    Handle m_focusedHandle = Handle::lower;
    bool m_dragging = false;
    // Both handles on one spot: the first move decides which one the press took.
    bool m_dragUndecided = false;
    qreal m_pressX = 0.0;
    Handle m_dragHandle = Handle::lower;
};
