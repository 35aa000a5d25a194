#include "widgets/app_style.h"

#include "widgets/theme_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const AppThemeConfig& theme = ThemeColors::current();
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    const bool partly = option->state & State_NoChange;
    QColor accent = theme.primary;
    QColor outline = on || partly ? theme.primary : theme.textSecondary;
    if (!enabled) {
        accent.setAlphaF(0.4f);
        outline.setAlphaF(0.4f);
    }
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, 2));
    if (element == PE_IndicatorRadioButton) {
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            const qreal inset = box.width() * 0.25;
            painter->drawEllipse(box.adjusted(inset, inset, -inset, -inset));
        }
    } else {
        painter->setBrush(on || partly ? QBrush(accent) : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(box, 3, 3);
        QColor mark = theme.onPrimary();
        if (!enabled)
            mark.setAlphaF(0.6f);
        painter->setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (on) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (partly) {
            const qreal y = box.center().y();
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, y), QPointF(box.right() - box.width() * 0.25, y));
        }
    }
    painter->restore();
}
