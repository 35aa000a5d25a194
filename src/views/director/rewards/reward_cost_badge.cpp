/*
 * Paints a cost as amber text in a tinted circle of fixed size. setCost() stores the text and asks
 * for a repaint only when it differs; paintEvent() fetches the colours afresh, so a palette change
 * needs no more than an update().
 */
#include "views/director/rewards/reward_cost_badge.h"

#include "views/director/director_palette.h"

#include <QEvent>
#include <QPainter>

RewardCostBadge::RewardCostBadge(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RewardCostBadge::setCost(qint64 cost) {
    const QString text = QString::number(cost);
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    update();
}

void RewardCostBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor amber = DirectorPalette::colour(Accent::amber);
    // Inset by one pixel so that the outline is not cut off at the widget's edge.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(DirectorPalette::withAlpha(amber, 0.5), 1.0));
    painter.setBrush(DirectorPalette::withAlpha(amber, 0.15));
    painter.drawEllipse(circle);
    QFont font = this->font();
    font.setBold(true);
    // 250 is drawn at 13 pixels, 1000 at 10; text still wider than 36 pixels is elided.
    font.setPixelSize(_text.size() > 3 ? 10 : 13);
    painter.setFont(font);
    painter.setPen(amber);
    painter.drawText(circle, Qt::AlignCenter, QFontMetrics(font).elidedText(_text, Qt::ElideRight, width() - 4));
}

void RewardCostBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
