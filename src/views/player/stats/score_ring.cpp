/*
 * Draws a score from 0 to 100 as a fixed-size ring with the number in its centre. setScore clamps
 * and stores the value, rewrites the accessible description and schedules a repaint; paintEvent
 * then works out colour, arc and text afresh from the stored score, the current theme and the
 * widget's font. Nothing drawn is cached, so changeEvent needs only another update when the
 * palette or font changes.
 */
#include "views/player/stats/score_ring.h"

#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>

const QColor ScoreRing::accentGreen(0x00, 0xE6, 0x76);
const QColor ScoreRing::amber(0xFF, 0xB3, 0x00);
const QColor ScoreRing::accentRed(0xFF, 0x52, 0x52);

ScoreRing::ScoreRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    setAccessibleName(tr("Discipline score"));
}

void ScoreRing::setScore(int score) {
    score = qBound(0, score, 100);
    // The description is empty until the first call, so a first score of 0, equal to the initial
    // _score, still gets described.
    if (score == _score && !accessibleDescription().isEmpty())
        return;
    _score = score;
    setAccessibleDescription(tr("%1 out of 100").arg(_score));
    update();
}

QColor ScoreRing::colourFor(int score) {
    if (score >= 70)
        return accentGreen;
    if (score >= 40)
        return amber;
    return accentRed;
}

void ScoreRing::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor arc = colour();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path: moved in by 5 px, the 120 px ring's outer edge just meets the
    // widget's edge instead of being clipped.
    const qreal inset = strokeWidth / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    QColor faint = arc;
    faint.setAlphaF(0.15f);
    painter.setPen(QPen(faint, strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    // At 0 only the faint ring shows. A score of 75 spans -4320 sixteenths, or 270 degrees
    // clockwise.
    if (_score > 0) {
        QPen pen(arc, strokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // From the top, clockwise; Qt counts sixteenths of a degree anticlockwise.
        painter.drawArc(ring, 90 * 16, -int(qRound(360.0 * 16 * _score / 100.0)));
    }

    QFont number = font();
    number.setPixelSize(36);
    number.setBold(true);
    QFont caption = font();
    caption.setPixelSize(12);
    const QFontMetrics numberMetrics(number);
    const QFontMetrics captionMetrics(caption);
    // Both lines are centred as one block, so the number sits above the middle.
    const int block = numberMetrics.height() + captionMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(number);
    painter.setPen(theme.textPrimary);
    painter.drawText(QRect(0, top, width(), numberMetrics.height()), Qt::AlignCenter, QString::number(_score));
    painter.setFont(caption);
    painter.setPen(theme.textSecondary);
    painter.drawText(QRect(0, top + numberMetrics.height(), width(), captionMetrics.height()), Qt::AlignCenter,
                     tr("out of 100"));
}

void ScoreRing::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}
