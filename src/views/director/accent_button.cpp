#include "views/director/accent_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

AccentButton::AccentButton(const QString& text, DirectorPalette::Accent accent, bool outlined, QWidget* parent)
    : QPushButton(text, parent), _accent(accent), _outlined(outlined) {
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
}

void AccentButton::setAccent(DirectorPalette::Accent accent) {
    if (_accent == accent)
        return;
    _accent = accent;
    update();
}

QSize AccentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 28, 34};
}

void AccentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = DirectorPalette::colour(_accent);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() || underMouse())
        p.fillPath([&] {
            QPainterPath path;
            path.addRoundedRect(box, 10, 10);
            return path;
        }(), DirectorPalette::withAlpha(accent, isDown() ? 0.22 : 0.12));
    if (_outlined) {
        p.setPen(QPen(accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 10, 10);
    }
    if (hasFocus()) {
        p.setPen(QPen(accent, 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    p.setPen(isEnabled() ? accent : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

void AccentButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
