/*
 * Paints a round button entirely by hand from a few stored values; the setters and a palette
 * change only ask for a repaint, and paintEvent() reads the theme afresh each time. The radii are
 * all measured from half the diameter, inside a fixed margin.
 */
#include "views/shell/settings/colour_swatch.h"

#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>

ColourSwatch::ColourSwatch(Kind kind, QColor fill, int diameter, QWidget* parent)
    : QAbstractButton(parent), _kind(kind), _fill(std::move(fill)), _diameter(diameter) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void ColourSwatch::setRing(const QColor& ring) {
    _ring = ring;
    update();
}

void ColourSwatch::setSelected(bool selected) {
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

// Six pixels on each side leave room for the glow (5 out) and the focus ring (4 out): a diameter
// of 36 gives a 48 pixel widget, where the glow's radius of 23 stays inside the half width of 24.
QSize ColourSwatch::sizeHint() const { return {_diameter + 12, _diameter + 12}; }

void ColourSwatch::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal r = _diameter / 2.0;
    if (_kind == Kind::reset) {
        QColor faint = theme.border;
        faint.setAlphaF(0.5);
        p.setBrush(theme.surface);
        p.setPen(_selected ? QPen(theme.primary, 2.5) : QPen(faint, 1));
        p.drawEllipse(centre, r, r);
        const int icon = int(_diameter * 0.55);
        p.drawPixmap(QPointF(centre.x() - icon / 2.0, centre.y() - icon / 2.0),
                     Icons::pixmap(QStringLiteral("refresh"), ThemeRole::textPrimary, icon, devicePixelRatioF()));
    } else {
        if (_selected) {
            QColor glow = _fill;
            glow.setAlphaF(0.35);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(centre, r + 5, r + 5);
        }
        p.setBrush(_fill);
        p.setPen(_ring.isValid() ? QPen(_ring, 3) : Qt::NoPen);
        // A pen is centred on its path, so a 3 pixel ring is drawn 1.5 further in and its outer
        // edge stays at r, as large as a swatch with no ring.
        p.drawEllipse(centre, _ring.isValid() ? r - 1.5 : r, _ring.isValid() ? r - 1.5 : r);
        if (_selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 2.5));
            p.drawEllipse(centre, r - 1.25, r - 1.25);
        }
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme.textSecondary, 1, Qt::DotLine));
        p.drawEllipse(centre, r + 4, r + 4);
    }
}

void ColourSwatch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        update();
    QAbstractButton::changeEvent(event);
}
