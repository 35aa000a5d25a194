/*
 * Paints a rounded box whose fill and outline are both derived from one tone at paint time. The
 * setters store a value and schedule a repaint, and a palette change does the same, so no colour
 * is kept that could go stale.
 */
#include "views/player/tinted_panel.h"

#include "widgets/rounded_fill.h"

#include <QEvent>
#include <QPainter>

TintedPanel::TintedPanel(Tone tone, QWidget* parent) : QFrame(parent), _tone(tone) { setFrameShape(QFrame::NoFrame); }

void TintedPanel::setTone(Tone tone) {
    if (tone == _tone)
        return;
    _tone = tone;
    update();
}

void TintedPanel::setFillOpacity(qreal opacity) {
    _fillOpacity = opacity;
    update();
}

void TintedPanel::setRadius(qreal radius) {
    _radius = radius;
    update();
}

// At the default 0.12 the neutral fill gets 0.30; from 0.4 upwards it is capped at fully opaque.
QColor TintedPanel::fillColour() const {
    // The neutral tint is the border colour, which reads as a tint only when stronger.
    const qreal opacity = _tone == Tone::neutral ? qMin(1.0, _fillOpacity * 2.5) : _fillOpacity;
    return PlayerColours::withAlpha(PlayerColours::tone(_tone), opacity);
}

void TintedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The half pixel keeps the outline inside the widget. Its 0.28 opacity does not follow
    // setFillOpacity.
    drawRoundedFill(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, fillColour(),
                    PlayerColours::withAlpha(PlayerColours::tone(_tone), 0.28));
}

void TintedPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
