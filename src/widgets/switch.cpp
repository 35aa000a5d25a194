/*
 * Draws and animates an on/off control on top of QAbstractButton, which holds the checked state. A
 * change of that state emits toggled(), which starts a slide; each animation step stores a knob
 * position and asks for a repaint. paintEvent() gathers the live state into a Look and hands it to
 * the static paint(), which needs no widget. Hover and keyboard focus are tracked in flags that
 * only affect the drawing.
 */
#include "widgets/switch.h"

#include "widgets/focus_ring.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kTrackWidth = 44;
constexpr int kTrackHeight = 24;
// Room around the track for the keyboard focus ring.
constexpr int kMargin = 3;
constexpr qreal kKnobInset = 3.0;

// Replaces the colour's own alpha rather than scaling it.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// Blends each channel in a straight line, alpha included: 0.2 towards 0.6 at t = 0.25 gives 0.3.
// The OutCubic curve does not overshoot, so a slide keeps t between 0 and 1; a curve that did
// could push channels out of range.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent), m_animation(new QVariantAnimation(this)) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::leaveMarkTo(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_knobPosition = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, &Switch::slideKnob);
}

void Switch::setAnimationDuration(int milliseconds) { m_animationDuration = std::max(0, milliseconds); }

// The stored position counts only during a slide; at rest the checked state decides, since the
// stored one may be stale.
qreal Switch::knobPosition() const {
    if (m_animation->state() == QAbstractAnimation::Running)
        return m_knobPosition;
    return isChecked() ? 1.0 : 0.0;
}

void Switch::slideKnob(bool checked) {
    const qreal target = checked ? 1.0 : 0.0;
    // A slide starts where the knob was drawn: the other end, unless a slide runs.
    if (m_animation->state() != QAbstractAnimation::Running)
        m_knobPosition = 1.0 - target;
    // Stopped only after the state was read above: stopped sooner, a running slide would look
    // finished and its position would be lost.
    m_animation->stop();
    // A switch nobody sees has nothing to animate.
    if (m_animationDuration <= 0 || !isVisible()) {
        m_knobPosition = target;
        update();
        return;
    }
    // A slide turned round midway still takes the full duration, over a shorter way.
    m_animation->setDuration(m_animationDuration);
    m_animation->setStartValue(m_knobPosition);
    m_animation->setEndValue(target);
    m_animation->start();
}

// 44 + 2 * 3 by 24 + 2 * 3, so 50x30.
QSize Switch::boxSize() { return {kTrackWidth + 2 * kMargin, kTrackHeight + 2 * kMargin}; }

QSize Switch::sizeHint() const { return boxSize(); }

bool Switch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ring needs both the focus and its arrival by keyboard, so a mouse click alone shows
    // none.
    paint(painter, rect(),
          {.knob = knobPosition(),
           .enabled = isEnabled(),
           .hovered = m_hovered,
           .down = isDown(),
           .focusRing = hasFocus() && m_keyboardFocus});
}

// Reads only `look` and the current theme; save() and restore() leave the caller's painter
// settings as they were.
void Switch::paint(QPainter& painter, const QRectF& bounds, const Look& look) {
    const AppThemeConfig& theme = ThemeColors::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF track(bounds.left() + (bounds.width() - kTrackWidth) / 2.0,
                       bounds.top() + (bounds.height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = track.height() / 2;
    const qreal t = look.knob;

    QColor trackColour = mix(theme.border, theme.primary, t);
    QColor knobColour = mix(theme.textSecondary, theme.onPrimary(), t);
    if (!look.enabled) {
        trackColour = withAlpha(trackColour, 0.4);
        knobColour = withAlpha(knobColour, 0.6);
    }

    if (look.focusRing) {
        painter.setPen(QPen(theme.primary, 2.0));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring = track.adjusted(-2.5, -2.5, 2.5, 2.5);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knobDiameter = track.height() - 2 * kKnobInset;
    // The knob is 24 - 6 = 18 across, which leaves 44 - 6 - 18 = 20 to travel: its left edge runs
    // from 3 to 23 within the track, and is at 13 halfway.
    const qreal travel = track.width() - 2 * kKnobInset - knobDiameter;
    const QRectF knob(track.left() + kKnobInset + travel * t, track.top() + kKnobInset, knobDiameter, knobDiameter);
    if (look.enabled && (look.hovered || look.down)) {
        // A halo drawn before the knob so it shows only around it, stronger while pressed than on
        // hover. Its tint changes once the knob passes the middle.
        painter.setBrush(withAlpha(t > 0.5 ? theme.primary : theme.textPrimary, look.down ? 0.22 : 0.12));
        painter.drawEllipse(knob.adjusted(-4, -4, 4, 4));
    }
    painter.setBrush(knobColour);
    painter.drawEllipse(knob);
    painter.restore();
}

void Switch::changeEvent(QEvent* event) {
    // A theme change arrives as a palette change, and the colours are read only while painting, so
    // a repaint is enough.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void Switch::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void Switch::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void Switch::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Switch::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Switch::keyPressEvent(QKeyEvent* event) {
    // Enter toggles on the press. Auto-repeat is left out, or holding the key would flip the
    // switch again and again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        m_keyboardFocus = true;
        click();
        return;
    }
    // The base class does the toggling for Space; this only brings up the ring, also when the
    // focus came by mouse.
    if (event->key() == Qt::Key_Space)
        m_keyboardFocus = true;
    QAbstractButton::keyPressEvent(event);
}
