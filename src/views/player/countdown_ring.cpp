/*
 * Draws a ring that empties as a deadline nears, with the time left in its middle. setValues() is
 * the way in: it stores the seconds and the elapsed share, and asks for a repaint only if the
 * text, the arc or the warning state comes out different. Painting derives everything else from
 * those two values and the current theme, so no colour or text is cached.
 */
#include "views/player/countdown_ring.h"

#include "views/player/player_colours.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr qreal kStroke = 8.0;
constexpr qint64 kWarningSeconds = 120;
}  // namespace

CountdownRing::CountdownRing(QWidget* parent, qreal size) : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("countdownRing"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(tr("%1 remaining").arg(timeText()));
}

void CountdownRing::setValues(qint64 remainingSeconds, double progress) {
    // Progress beyond the window is held at its ends, so the arc is never negative or longer than
    // a full turn.
    progress = std::clamp(progress, 0.0, 1.0);
    // These three read the members, so they must be taken before the new values are stored.
    const QString shownBefore = timeText();
    const int spanBefore = _arcSpan();
    const bool warningBefore = isWarning();
    _remainingSeconds = remainingSeconds;
    _progress = progress;
    // A long deadline's ring moves by a sixteenth of a degree a quarter
    // minute and its time by the minute: most seconds draw nothing new.
    const QString shown = timeText();
    if (shown == shownBefore && _arcSpan() == spanBefore && isWarning() == warningBefore)
        return;
    // A change of the arc alone repaints without renaming the widget for assistive tools.
    if (shown != shownBefore)
        setAccessibleName(tr("%1 remaining").arg(shown));
    update();
}

// Progress is the elapsed share, so the arc shows the rest: 0.25 gives 0.75 * 5760 = 4320, or 270
// degrees.
int CountdownRing::_arcSpan() const { return qRound((1.0 - _progress) * 360.0 * 16); }

// Both ends matter: 120 is not yet a warning, 119 is, and at 0 the normal colours return.
bool CountdownRing::isWarning() const { return _remainingSeconds >= 1 && _remainingSeconds < kWarningSeconds; }

QColor CountdownRing::arcColour() const {
    return isWarning() ? ThemeColors::current().danger : ThemeColors::current().primary;
}

QColor CountdownRing::timeColour() const {
    return isWarning() ? ThemeColors::current().danger : ThemeColors::current().textPrimary;
}

// From an hour on the seconds are dropped, not rounded: 3599 gives "59:59", 3600 gives "1h 00m"
// and 3719 still "1h 01m".
QString CountdownRing::_formatTime(qint64 seconds) {
    if (seconds < 1)
        return QStringLiteral("00:00");
    if (seconds < 3600)
        return QStringLiteral("%1:%2")
            .arg(seconds / 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QSize CountdownRing::sizeHint() const {
    const int side = qRound(_size);
    return {side, side};
}

void CountdownRing::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen paints half its width on each side of its path, so the box is inset by half the
    // stroke. At size 84 it runs from 4 to 80 and the ring's outer edge touches the widget's edge.
    const QRectF box = QRectF(0, 0, _size, _size).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);

    // The surface colour alone vanishes on the card; the border tone keeps the track visible.
    QColor track = theme.border;
    track.setAlphaF(0.5f);
    painter.setPen(QPen(track, kStroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);

    if (const int span = _arcSpan(); span > 0) {
        QPen arc(arcColour(), kStroke);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // From twelve o'clock, clockwise.
        painter.drawArc(box, 90 * 16, -span);
    }

    QFont timeFont = font();
    timeFont.setBold(true);
    timeFont.setPixelSize(qMax(1, qRound(_size * 0.22)));
    timeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    // A longer time ("1h 01m") takes a smaller type, so it stays inside the stroke.
    const qreal inside = _size - 2.0 * kStroke - 6.0;
    const QString time = timeText();
    // At size 84 the type starts at 18 pixels and has 84 - 16 - 6 = 62 to fit in. It shrinks a
    // pixel at a time and stops at 6 even if the text is still wider.
    while (timeFont.pixelSize() > 6 && QFontMetricsF(timeFont).horizontalAdvance(time) > inside)
        timeFont.setPixelSize(timeFont.pixelSize() - 1);
    QFont labelFont = font();
    labelFont.setPixelSize(qMax(1, qRound(_size * 0.08)));
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    const QFontMetricsF timeMetrics(timeFont);
    const QFontMetricsF labelMetrics(labelFont);
    const qreal total = timeMetrics.height() + labelMetrics.height();
    // Centres the two lines as one block, so the time itself sits a little above the middle.
    const qreal top = (_size - total) / 2.0;

    painter.setFont(timeFont);
    painter.setPen(timeColour());
    painter.drawText(QRectF(0, top, _size, timeMetrics.height()), Qt::AlignCenter, time);
    painter.setFont(labelFont);
    painter.setPen(PlayerColours::withAlpha(theme.textSecondary, 0.8));
    painter.drawText(QRectF(0, top + timeMetrics.height(), _size, labelMetrics.height()), Qt::AlignCenter,
                     QStringLiteral("REMAINING"));
}

// Colours are read from the theme while painting, so a repaint is enough to follow a palette
// change.
void CountdownRing::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
