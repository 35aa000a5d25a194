/*
 * Paints a rounded tinted frame around a layout that callers fill through body(). The setters only
 * store state and ask for a repaint; paintEvent picks the base colour from that state and then
 * draws either the callout or the bordered box, so neutral and callout can be combined.
 */
#include "views/director/tinted_box.h"

#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

TintedBox::TintedBox(DirectorPalette::Accent accent, QWidget* parent) : QFrame(parent), _accent(accent) {
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(12, 10, 12, 10);
    _body->setSpacing(4);
}

void TintedBox::setAccent(DirectorPalette::Accent accent) {
    if (_accent == accent)
        return;
    _accent = accent;
    update();
}

void TintedBox::setNeutral(bool neutral) {
    _neutral = neutral;
    update();
}

void TintedBox::setCallout(bool callout) {
    _callout = callout;
    // Room for the bar at the left edge.
    const QMargins margins = _body->contentsMargins();
    // The bar is 4 wide, so 12 + 4 = 16 keeps the same gap to the content.
    _body->setContentsMargins(callout ? 16 : 12, margins.top(), margins.right(), margins.bottom());
    update();
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = _neutral ? ThemeColors::current().border : DirectorPalette::colour(_accent);
    if (_callout) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DirectorPalette::withAlpha(base, 0.06));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.setBrush(base);
        painter.drawRoundedRect(QRectF(0, 0, 4, height()), 2, 2);
        return;
    }
    painter.setPen(QPen(DirectorPalette::withAlpha(base, _neutral ? 0.6 : 0.45), 1));
    painter.setBrush(DirectorPalette::withAlpha(base, _neutral ? 0.25 : 0.12));
    // The half-pixel inset keeps the 1-wide border inside the widget instead of cutting it at the
    // edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void TintedBox::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
