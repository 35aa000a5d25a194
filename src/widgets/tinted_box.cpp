/*
 * Paints a frame's background as a tinted rounded box, with the look set by an accent and a
 * TintStyle. The style factories fill in opacities, radius and flags; fillColour() and
 * outlineColour() combine these with the current theme at each paint, so no theme colour is
 * stored. paintEvent() then takes one of three ways: a callout with a bar, a cached fill, or a
 * path drawn directly.
 */
#include "widgets/tinted_box.h"

#include "widgets/rounded_fill.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

// The neutral fill is 2.5 times as strong, capped at opaque: 0.1 gives 0.25, while 0.5 would give
// 1.25 and becomes 1.0.
TintStyle TintStyle::panel(qreal fillAlpha) {
    TintStyle style;
    style.fillAlpha = fillAlpha;
    style.outlineAlpha = 0.28;
    style.neutralFillAlpha = std::min(1.0, fillAlpha * 2.5);
    style.neutralOutlineAlpha = 0.28;
    style.kept = true;
    return style;
}

TintStyle TintStyle::box() { return TintStyle(); }

TintStyle TintStyle::callout() {
    TintStyle style;
    style.fillAlpha = 0.06;
    style.neutralFillAlpha = 0.06;
    style.outlineAlpha = 0.0;
    style.neutralOutlineAlpha = 0.0;
    style.radius = 4.0;
    style.leftBar = true;
    return style;
}

TintStyle TintStyle::frame(qreal fillAlpha, qreal outlineWidth) {
    TintStyle style;
    style.fillAlpha = fillAlpha;
    style.outlineAlpha = 1.0;
    style.neutralFillAlpha = 1.0;
    style.neutralOutlineAlpha = 0.4;
    style.outlineWidth = outlineWidth;
    style.radius = 14.0;
    style.onSurface = true;
    return style;
}

// Works on a copy, so the style it is called on stays as it is and calls can be chained after a
// factory.
TintStyle TintStyle::withRadius(qreal cornerRadius) const {
    TintStyle style = *this;
    style.radius = cornerRadius;
    return style;
}

namespace {

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

TintedBox::TintedBox(Accent accent, const TintStyle& style, QWidget* parent)
    : QFrame(parent), _accent(accent), _style(style) {
    setFrameShape(QFrame::NoFrame);
    // It paints its whole background itself.
    setAttribute(Qt::WA_StyledBackground, false);
}

void TintedBox::setAccent(Accent accent) {
    if (accent == _accent)
        return;
    _accent = accent;
    update();
}

void TintedBox::setStyle(const TintStyle& style) {
    if (style == _style)
        return;
    _style = style;
    // Only the left margin depends on the style; the other three are read back so that values a
    // caller set on the layout survive.
    if (_body) {
        const QMargins margins = _body->contentsMargins();
        _body->setContentsMargins(bodyLeftMargin(), margins.top(), margins.right(), margins.bottom());
    }
    update();
}

// A neutral box marked onSurface is filled with the theme's surface colour; other boxes use the
// accent's colour. The style's alpha replaces the colour's own.
QColor TintedBox::fillColour() const {
    const AppThemeConfig& theme = ThemeColors::current();
    if (_accent != Accent::neutral)
        return withAlpha(accentColour(_accent, theme), _style.fillAlpha);
    return withAlpha(_style.onSurface ? theme.surface : accentColour(_accent, theme), _style.neutralFillAlpha);
}

QColor TintedBox::outlineColour() const {
    const bool neutral = _accent == Accent::neutral;
    return withAlpha(accentColour(_accent, ThemeColors::current()),
                     neutral ? _style.neutralOutlineAlpha : _style.outlineAlpha);
}

// The layout is made on the first call and belongs to the box; later calls return the same one.
QVBoxLayout* TintedBox::body() {
    if (!_body) {
        _body = new QVBoxLayout(this);
        _body->setContentsMargins(bodyLeftMargin(), 10, 12, 10);
        _body->setSpacing(4);
    }
    return _body;
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_style.leftBar) {
        paintCallout(painter);
        return;
    }
    // A pen is centred on its path, so the shape moves in by half the width: with an outline of 2
    // it starts at 1 and the stroke covers 0 to 2, inside the widget.
    const qreal inset = _style.outlineWidth / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor outline = _style.outlineWidth > 0 ? outlineColour() : QColor(Qt::transparent);
    // This way returns before the surface undercoat below, and drawRoundedFill() strokes one pixel
    // wide whatever outlineWidth says.
    if (_style.kept) {
        drawRoundedFill(painter, shape, _style.radius, fillColour(), outline);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(shape, _style.radius, _style.radius);
    // Laid under the tint so that a translucent fill blends with the surface colour and not with
    // whatever lies behind the box.
    if (_style.onSurface)
        painter.fillPath(path, ThemeColors::current().surface);
    painter.fillPath(path, fillColour());
    if (outline.alpha() > 0) {
        painter.setPen(QPen(outline, _style.outlineWidth));
        painter.drawPath(path);
    }
}

// The bar takes the accent without the style's alpha, so it stands out from the faint fill. The
// outline settings play no part here.
void TintedBox::paintCallout(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColour());
    painter.drawRoundedRect(QRectF(rect()), _style.radius, _style.radius);
    painter.setBrush(accentColour(_accent, ThemeColors::current()));
    painter.drawRoundedRect(QRectF(0, 0, 4, height()), 2, 2);
}

void TintedBox::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
