/*
 * Draws a three-quarter arc that turns while the widget is visible; the timer runs between the
 * show and hide events, so a hidden ring costs no repaints.
 */
#include "views/messenger/progress_ring.h"

#include "widgets/theme_colors.h"

#include <QPainter>

ProgressRing::ProgressRing(int diameter, QWidget* parent) : QWidget(parent), _diameter(diameter) {
    setFixedSize(diameter, diameter);
    _timer.setInterval(40);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Twenty steps of 18 degrees at 40 ms make one turn in about 0.8 s.
        _angle = (_angle + 18) % 360;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ThemeColors::current().primary, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Qt measures arcs in sixteenths of a degree, anticlockwise, so the negated angle turns the
    // ring clockwise.
    painter.drawArc(ring, -_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _timer.start();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer.stop();
}
