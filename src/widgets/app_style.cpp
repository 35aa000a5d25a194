#include "widgets/app_style.h"

#include "widgets/focus_ring.h"
#include "widgets/theme_colors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        _drawFocusRing(option, painter, widget);
        return;
    }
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
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, y),
                              QPointF(box.right() - box.width() * 0.25, y));
        }
    }
    painter->restore();
}

void AppStyle::_drawFocusRing(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    // As Fusion: the mark is for the keyboard user; a click gives no ring.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    // A button is ringed from outside by the focus ring (or marks itself): a second ring inside is one too many.
    if (qobject_cast<const QAbstractButton*>(widget))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::WindowText), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

void AppStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // The wheel must not give a drop-down the focus on its way down the page.
        if (box->focusPolicy() == Qt::WheelFocus)
            box->setFocusPolicy(Qt::StrongFocus);
        box->installEventFilter(this);
    }
    // A Tab stop on the area itself would be one without a mark or a use: the
    // keys that scroll it reach it through the controls inside.
    if (auto* area = qobject_cast<QScrollArea*>(widget))
        area->setFocusPolicy(Qt::NoFocus);
}

void AppStyle::polish(QApplication* application) {
    QProxyStyle::polish(application);
    if (!_focusRing)
        _focusRing = new FocusRing(this);
}

void AppStyle::unpolish(QApplication* application) {
    delete _focusRing.data();
    QProxyStyle::unpolish(application);
}

void AppStyle::unpolish(QWidget* widget) {
    if (qobject_cast<QComboBox*>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool AppStyle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* box = qobject_cast<QComboBox*>(watched);
        if (box && !box->hasFocus() && !box->view()->isVisible()) {
            // Passed on to the parents, so the scroll area around the drop-down scrolls.
            event->ignore();
            return true;
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}
