/*
 * Draws and drives a slider with two handles that select a whole-number interval inside a range.
 * Setters, mouse and keys all end in applyValues(), which keeps minimum <= lower <= upper <=
 * maximum, repaints and emits valuesChanged() when the pair really changed. positionOf() and
 * valueAt() convert between values and pixels along trackRect(), so painting and hit testing share
 * one geometry. One handle at a time is the focused one: a press or Tab selects it, the keys move
 * it and it is painted last.
 */
#include "widgets/range_slider.h"

#include "widgets/theme_colors.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
// The focus halo adds 5 to this radius, and 9 + 5 = 14 is exactly kSideMargin, so these sizes have
// to change together.
constexpr qreal kHandleRadius = 9.0;
constexpr qreal kTrackThickness = 4.0;
// Room at both ends so a handle at either end is drawn whole, with its halo.
constexpr qreal kSideMargin = 14.0;
// Counts steps, not values: a range of 0 to 20 still gets its 21 ticks. At the minimum spacing of
// 6 those 20 steps need a track 120 pixels wide.
constexpr int kMaxTickedSteps = 20;
constexpr qreal kMinTickSpacing = 6.0;
// The track, handles and ticks; the marks' texts go below.
constexpr int kBarHeight = 36;
constexpr int kMarkGap = 2;

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}
}  // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// A maximum below the minimum collapses the range to the minimum, which keeps the bounds valid for
// std::clamp in applyValues().
void RangeSlider::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    applyValues(m_lower, m_upper);
    // applyValues() repaints only when a value changed, but a new range moves the handles and
    // ticks even when both values stay.
    update();
}

// A reversed pair is swapped, so (8, 3) selects 3 to 8; setLower() and setUpper() stop at the
// other handle instead.
void RangeSlider::setValues(int lower, int upper) {
    if (lower > upper)
        std::swap(lower, upper);
    applyValues(lower, upper);
}

void RangeSlider::setLower(int lower) { moveHandle(Handle::lower, lower); }

void RangeSlider::setUpper(int upper) { moveHandle(Handle::upper, upper); }

// The moved handle stops at the other one and never pushes it: with 3 to 7 selected, moving the
// lower handle to 9 gives 7 to 7.
void RangeSlider::moveHandle(Handle handle, int value) {
    if (handle == Handle::lower)
        applyValues(std::min(value, m_upper), m_upper);
    else
        applyValues(m_lower, std::max(value, m_lower));
}

void RangeSlider::applyValues(int lower, int upper) {
    lower = std::clamp(lower, m_minimum, m_maximum);
    upper = std::clamp(upper, m_minimum, m_maximum);
    if (lower > upper)
        lower = upper;
    // An unchanged pair ends here without a signal, so a receiver that writes the same values back
    // starts no loop.
    if (lower == m_lower && upper == m_upper)
        return;
    m_lower = lower;
    m_upper = upper;
    update();
    emit valuesChanged(m_lower, m_upper);
}

// Chooses the handle that the keys move and that is painted on top; it does not give the widget
// keyboard focus.
void RangeSlider::setFocusedHandle(Handle handle) {
    m_focusedHandle = handle;
    update();
}

void RangeSlider::setMarkText(std::function<QString(int value)> text) {
    m_markText = std::move(text);
    // The height hints grow by markHeight() once a text function is set, so the layout has to ask
    // for them again.
    updateGeometry();
    update();
}

// The text for a value sits at index value - m_minimum, which paintEvent() relies on. The list is
// empty without a text function or with more than kMaxTickedSteps steps.
QStringList RangeSlider::markTexts() const {
    QStringList texts;
    if (m_markText && m_maximum - m_minimum <= kMaxTickedSteps)
        for (int value = m_minimum; value <= m_maximum; ++value)
            texts.append(m_markText(value));
    return texts;
}

// Depends on the text function alone, 2 + 11 + 4 = 17 pixels, so changing the range never changes
// the widget's height.
int RangeSlider::markHeight() const { return m_markText ? kMarkGap + markFont().pixelSize() + 4 : 0; }

QFont RangeSlider::markFont() const {
    QFont f = font();
    // Set in pixels because markHeight() reads pixelSize(), which is -1 for a font sized in
    // points.
    f.setPixelSize(11);
    return f;
}

QSize RangeSlider::sizeHint() const { return {200, kBarHeight + markHeight()}; }

QSize RangeSlider::minimumSizeHint() const { return {static_cast<int>(4 * kSideMargin), kBarHeight + markHeight()}; }

QRectF RangeSlider::trackRect() const {
    // This is the track's centre line: 18, or 15 when the range is short enough for ticks, which
    // leaves room for them below. The width is kept at 1 or more because valueAt() divides by it.
    const qreal top = std::floor(kBarHeight / 2.0 - (m_maximum - m_minimum <= kMaxTickedSteps ? 3.0 : 0.0));
    return {kSideMargin, top - kTrackThickness / 2, std::max<qreal>(1.0, width() - 2 * kSideMargin), kTrackThickness};
}

qreal RangeSlider::positionOf(int value) const {
    const QRectF track = trackRect();
    // A range of one value has no length to divide by, so both handles rest at the left end.
    if (m_maximum == m_minimum)
        return track.left();
    const qreal fraction = static_cast<qreal>(value - m_minimum) / (static_cast<qreal>(m_maximum) - m_minimum);
    return track.left() + fraction * track.width();
}

// The inverse of positionOf(), rounded to the nearest value. With a widget 228 wide and a range of
// 0 to 10 the track runs from 14 to 214; x = 75 gives 0.305, then 3.05, so 3. Positions beyond the
// track yield the nearest end.
int RangeSlider::valueAt(qreal x) const {
    const QRectF track = trackRect();
    const qreal fraction = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    const qreal value = m_minimum + fraction * (static_cast<qreal>(m_maximum) - m_minimum);
    return static_cast<int>(std::llround(value));
}

QPointF RangeSlider::handleCentre(Handle handle) const {
    return {positionOf(handle == Handle::lower ? m_lower : m_upper), trackRect().center().y()};
}

void RangeSlider::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QColor active = isEnabled() ? theme.primary : theme.textSecondary;

    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.border);
    painter.drawRoundedRect(track, kTrackThickness / 2, kTrackThickness / 2);

    const qreal lowerX = positionOf(m_lower);
    const qreal upperX = positionOf(m_upper);
    painter.setBrush(active);
    painter.drawRoundedRect(QRectF(lowerX, track.top(), upperX - lowerX, track.height()), kTrackThickness / 2,
                            kTrackThickness / 2);

    // One tick per whole number while they are few and far enough apart to read.
    const int steps = m_maximum - m_minimum;
    // The steps > 0 test comes before the division by steps. On a track too narrow for ticks the
    // marks are left out as well.
    if (steps > 0 && steps <= kMaxTickedSteps && track.width() / steps >= kMinTickSpacing) {
        const qreal tickTop = track.bottom() + kHandleRadius - 1;
        for (int value = m_minimum; value <= m_maximum; ++value) {
            const qreal x = positionOf(value);
            const bool inside = value >= m_lower && value <= m_upper;
            painter.setBrush(inside ? active : theme.border);
            painter.drawRoundedRect(QRectF(x - 1, tickTop, 2, 5), 1, 1);
        }
        // Each whole number named under its tick, so the ends can be read off the bar.
        const QStringList marks = markTexts();
        if (!marks.isEmpty()) {
            painter.setFont(markFont());
            const qreal markTop = kBarHeight + kMarkGap - 4;
            for (int value = m_minimum; value <= m_maximum; ++value) {
                const bool inside = value >= m_lower && value <= m_upper;
                painter.setPen(inside ? active : theme.textSecondary);
                const qreal x = positionOf(value);
                // The box is 60 wide and centred on the tick, so texts of different lengths all
                // stay centred under their values.
                painter.drawText(QRectF(x - 30, markTop, 60, markHeight()), Qt::AlignHCenter | Qt::AlignTop,
                                 marks.at(value - m_minimum));
            }
            // The texts needed a pen; without this reset the handles below would get an outline.
            painter.setPen(Qt::NoPen);
        }
    }

    const auto drawHandle = [&](Handle handle, qreal x) {
        const QPointF centre(x, track.center().y());
        if (hasFocus() && m_focusedHandle == handle) {
            painter.setBrush(withAlpha(active, 0.25));
            painter.drawEllipse(centre, kHandleRadius + 5, kHandleRadius + 5);
        }
        painter.setBrush(active);
        painter.drawEllipse(centre, kHandleRadius, kHandleRadius);
        painter.setBrush(theme.surface);
        painter.drawEllipse(centre, kHandleRadius * 0.35, kHandleRadius * 0.35);
    };
    // The focused handle on top, so it stays reachable where both meet.
    if (m_focusedHandle == Handle::lower) {
        drawHandle(Handle::upper, upperX);
        drawHandle(Handle::lower, lowerX);
    } else {
        drawHandle(Handle::lower, lowerX);
        drawHandle(Handle::upper, upperX);
    }
}

// Picks the handle to drag. The nearer one wins and a tie goes to the lower. When both share a
// value, a press on them may leave the choice to the first movement.
void RangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const qreal x = event->position().x();
    const qreal lowerDistance = std::abs(x - positionOf(m_lower));
    const qreal upperDistance = std::abs(x - positionOf(m_upper));
    m_dragging = true;
    m_pressX = x;
    m_dragUndecided = false;
    if (m_lower == m_upper && lowerDistance <= kHandleRadius) {
        // On a spot where both handles sit: at an end only one of them can move.
        if (m_upper == m_maximum)
            m_dragHandle = Handle::lower;
        else if (m_lower == m_minimum)
            m_dragHandle = Handle::upper;
        else
            m_dragUndecided = true;
    } else {
        m_dragHandle = lowerDistance <= upperDistance ? Handle::lower : Handle::upper;
        // With equal values both distances are equal and the line above would always pick the
        // lower handle, so the side of the press decides: right of the pair moves the upper one.
        if (m_lower == m_upper)
            m_dragHandle = x < positionOf(m_lower) ? Handle::lower : Handle::upper;
    }
    if (!m_dragUndecided) {
        setFocusedHandle(m_dragHandle);
        const qreal handleX = positionOf(m_dragHandle == Handle::lower ? m_lower : m_upper);
        // A press beside the handle moves it there; a press on it only picks it up.
        if (std::abs(x - handleX) > kHandleRadius)
            moveHandle(m_dragHandle, valueAt(x));
    }
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qreal x = event->position().x();
    if (m_dragUndecided) {
        // Until the pointer is a full pixel from the press neither handle moves. m_pressX stays
        // fixed, so slow movement still adds up to a direction.
        if (std::abs(x - m_pressX) < 1.0)
            return;
        m_dragHandle = x < m_pressX ? Handle::lower : Handle::upper;
        m_dragUndecided = false;
        setFocusedHandle(m_dragHandle);
    }
    moveHandle(m_dragHandle, valueAt(x));
    event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    // The values were already applied during the press and moves. Releasing an undecided press
    // leaves both handles and the focused handle as they were.
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_dragUndecided = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RangeSlider::keyPressEvent(QKeyEvent* event) {
    const int current = m_focusedHandle == Handle::lower ? m_lower : m_upper;
    // A tenth of the range, but at least 1: 10 for a range of 0 to 100, and 1 for 0 to 5, where
    // the division gives 0.
    const int page = std::max(1, (m_maximum - m_minimum) / 10);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        moveHandle(m_focusedHandle, current - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveHandle(m_focusedHandle, current + 1);
        break;
    case Qt::Key_PageDown:
        moveHandle(m_focusedHandle, current - page);
        break;
    case Qt::Key_PageUp:
        moveHandle(m_focusedHandle, current + page);
        break;
    case Qt::Key_Home:
        // moveHandle() still stops at the other handle, so Home on the upper handle goes to the
        // lower value, and End on the lower one to the upper value.
        moveHandle(m_focusedHandle, m_minimum);
        break;
    case Qt::Key_End:
        moveHandle(m_focusedHandle, m_maximum);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RangeSlider::focusInEvent(QFocusEvent* event) {
    // Entering by Tab starts at the lower handle and by Backtab at the upper, so
    // focusNextPrevChild() passes both in either direction. Other reasons, such as a click, keep
    // the current handle.
    if (event->reason() == Qt::TabFocusReason)
        m_focusedHandle = Handle::lower;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_focusedHandle = Handle::upper;
    update();
    QWidget::focusInEvent(event);
}

void RangeSlider::focusOutEvent(QFocusEvent* event) {
    // paintEvent() draws the halo only while hasFocus() is true, so it has to run again to remove
    // it.
    update();
    QWidget::focusOutEvent(event);
}

bool RangeSlider::focusNextPrevChild(bool next) {
    // Tab walks through both handles before it leaves the slider.
    if (next && m_focusedHandle == Handle::lower) {
        setFocusedHandle(Handle::upper);
        // Returning true reports the key as handled while the focus stays in this widget.
        return true;
    }
    if (!next && m_focusedHandle == Handle::upper) {
        setFocusedHandle(Handle::lower);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void RangeSlider::changeEvent(QEvent* event) {
    // Colours are read afresh at every paint and the enabled state selects the active one, so a
    // repaint is all that is needed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
