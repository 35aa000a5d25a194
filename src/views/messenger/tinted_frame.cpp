/*
 * Paints a rounded card in layers: the theme surface, the accent tint over it, then an optional
 * frame. The setters only store a value and ask for a repaint; accent() settles the colour during
 * painting, and a valid fixed colour wins over the theme accent.
 */
#include "views/messenger/tinted_frame.h"

#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

TintedFrame::TintedFrame(QWidget* parent) : QFrame(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void TintedFrame::setAccent(const QColor& colour) {
    _fixed = colour;
    update();
}

void TintedFrame::setThemeAccent(ThemeAccent accent) {
    // An invalid colour stands for "no fixed accent"; without this reset accent() would go on
    // returning the old one.
    _fixed = QColor();
    _themeAccent = accent;
    update();
}

void TintedFrame::setFillAlpha(double alpha) {
    _fillAlpha = alpha;
    update();
}

void TintedFrame::setFrameWidth(int width) {
    _frameWidth = width;
    update();
}

void TintedFrame::setRadius(int radius) {
    _radius = radius;
    update();
}

QColor TintedFrame::accent() const {
    if (_fixed.isValid())
        return _fixed;
    const AppThemeConfig& theme = ThemeColors::current();
    switch (_themeAccent) {
    case ThemeAccent::primary:
        return theme.primary;
    case ThemeAccent::success:
        return theme.success;
    case ThemeAccent::warning:
        return theme.warning;
    case ThemeAccent::danger:
        return theme.danger;
    case ThemeAccent::none:
        return theme.border;
    }
    return theme.primary;
}

void TintedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeConfig& theme = ThemeColors::current();
    // The pen straddles the path, so half its width is kept free inside the widget: a 3 px frame
    // insets by 1.5.
    const qreal inset = _frameWidth / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
    painter.fillPath(path, theme.surface);
    QColor fill = accent();
    // With neither accent set, the card is plain surface and _fillAlpha has no effect; the frame
    // below is then the border colour at 40 percent.
    if (_themeAccent == ThemeAccent::none && !_fixed.isValid())
        fill = theme.surface;
    else
        fill.setAlphaF(static_cast<float>(_fillAlpha));
    painter.fillPath(path, fill);
    if (_frameWidth > 0) {
        QColor frame = accent();
        if (_themeAccent == ThemeAccent::none && !_fixed.isValid())
            frame.setAlphaF(0.4f);
        painter.setPen(QPen(frame, _frameWidth));
        painter.drawPath(path);
    }
}

void TintedFrame::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
