/*
 * Draws a row that acts as one button with other widgets laid out inside it. The base class
 * handles the clicks; this code keeps the card, highlight and hover flags, and a change to them
 * asks for a repaint in which paintEvent() reads them. Widgets added with addPassive() let the
 * mouse through to the row, while those put straight into content() keep their own clicks.
 */
#include "views/shell/settings/settings_row.h"

#include "widgets/theme_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

SettingsRow::SettingsRow(QWidget* parent) : QAbstractButton(parent) {
    _content = new QHBoxLayout(this);
    _content->setContentsMargins(12, 10, 12, 10);
    _content->setSpacing(12);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsRow::addPassive(QWidget* widget, int stretch) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    _content->addWidget(widget, stretch);
}

void SettingsRow::setCard(bool card) {
    _card = card;
    _content->setContentsMargins(card ? 16 : 12, card ? 14 : 10, card ? 16 : 12, card ? 14 : 10);
    update();
}

void SettingsRow::setHighlighted(bool highlighted) {
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    update();
}

QSize SettingsRow::sizeHint() const { return _content->sizeHint(); }
QSize SettingsRow::minimumSizeHint() const { return _content->minimumSize(); }

void SettingsRow::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px because a pen is centred on the outline: half of the 2 px highlight lies
    // outside the box and would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = _card ? 16 : 10;
    if (_card) {
        p.setBrush(theme.surface);
        QColor border = theme.border;
        border.setAlphaF(0.4);
        p.setPen(_highlighted ? QPen(theme.primary, 2) : QPen(border, 1));
        p.drawRoundedRect(box, radius, radius);
    }
    // Painted over the card, so a highlighted card keeps its outline under the tint. Focus alone
    // tints like hover, at 0.06; pressing doubles it to 0.12.
    if (_hovered || isDown() || hasFocus()) {
        QColor tint = theme.textPrimary;
        tint.setAlphaF(isDown() ? 0.12 : 0.06);
        p.setPen(hasFocus() ? QPen(theme.primary, 1) : Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(box, radius, radius);
    }
}

void SettingsRow::changeEvent(QEvent* event) {
    // The colours come from ThemeColors, not from the palette, so the palette change serves only
    // as the signal to repaint.
    if (event->type() == QEvent::PaletteChange)
        update();
    QAbstractButton::changeEvent(event);
}

void SettingsRow::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsRow::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
