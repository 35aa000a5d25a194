/*
 * Draws a button from an accent, a font and a few state flags. The widget's paintEvent gathers its
 * own state into a Look and hands it to the static paint, which a list can call directly to get
 * the same picture. The accent's colour is looked up at each paint, so a change of accent or
 * palette needs only a repaint.
 */
#include "views/director/accent_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

AccentButton::AccentButton(const QString& text, Accent accent, bool outlined, QWidget* parent)
    : QPushButton(text, parent), _accent(accent), _outlined(outlined) {
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFont(buttonFont(font()));
}

QFont AccentButton::buttonFont(QFont base) {
    base.setPixelSize(13);
    base.setBold(true);
    return base;
}

void AccentButton::setAccent(Accent accent) {
    if (_accent == accent)
        return;
    _accent = accent;
    update();
}

QSize AccentButton::sizeFor(const QFontMetrics& metrics, const QString& text) {
    return {metrics.horizontalAdvance(text) + 28, 34};
}

QSize AccentButton::sizeHint() const { return sizeFor(QFontMetrics(font()), text()); }

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), text(), font(), palette().color(QPalette::Disabled, QPalette::ButtonText),
          {.accent = _accent,
           .outlined = _outlined,
           .enabled = isEnabled(),
           .hovered = underMouse(),
           .down = isDown(),
           .focused = hasFocus()});
}

void AccentButton::paint(QPainter& p, const QRect& rect, const QString& text, const QFont& font,
                         const QColor& disabledText, const Look& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = DirectorPalette::colour(look.accent);
    // The half-pixel inset puts the 1-pixel outline on whole pixels: centred at 0.5, it covers 0
    // to 1 and stays inside the rect.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Down wins over hovered, so a pressed button under the pointer gets the stronger 0.22 tint.
    if (look.down || look.hovered)
        p.fillPath(
            [&] {
                QPainterPath path;
                path.addRoundedRect(box, 10, 10);
                return path;
            }(),
            DirectorPalette::withAlpha(accent, look.down ? 0.22 : 0.12));
    if (look.outlined) {
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 10, 10);
    }
    if (look.focused) {
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        // One pixel further in, the 2-pixel ring spans 0.5 to 2.5 from the edge, and radius 9
        // keeps its corners concentric with the box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    p.setPen(look.enabled ? accent : disabledText);
    p.setFont(font);
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

void AccentButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
