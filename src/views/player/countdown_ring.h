#pragma once

#include <QColor>
#include <QWidget>

// The deadline clock of an order card: a background ring, an arc for the part
// of the deadline window still left, and the time left in the middle. During
// the last two minutes the arc and the time turn to the error colour.
class CountdownRing : public QWidget {
    Q_OBJECT
public:
    explicit CountdownRing(QWidget* parent = nullptr, qreal size = 84.0);

    // Changes repaint only when what is drawn changes.
    void setValues(qint64 remainingSeconds, double progress);
    qint64 remainingSeconds() const { return _remainingSeconds; }
    double progress() const { return _progress; }
    qreal ringSize() const { return _size; }

    // 1 ≤ remaining < 120.
    bool isWarning() const;
    QColor arcColour() const;
    QColor timeColour() const;
    QString timeText() const { return _formatTime(_remainingSeconds); }

    // "00:00" below 1 s, MM:SS under an hour, else "<h>h <MM>m".
    static QString _formatTime(qint64 seconds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The arc's length in sixteenths of a degree, as it is drawn.
    int _arcSpan() const;

    qint64 _remainingSeconds = 0;
    double _progress = 0.0;
    qreal _size;
};
