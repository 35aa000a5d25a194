#include "views/messenger/contact_avatar.h"

#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>

ContactAvatar::ContactAvatar(int diameter, QWidget* parent) : QWidget(parent), _diameter(diameter) {
    setFixedSize(diameter, diameter);
}

void ContactAvatar::setContact(PartnerRole role, bool blocked) {
    if (role == _role && blocked == _blocked)
        return;
    _role = role;
    _blocked = blocked;
    update();
}

void ContactAvatar::setDistinguishesRoles(bool distinguishes) {
    _distinguishesRoles = distinguishes;
    update();
}

QString ContactAvatar::iconName() const { return iconNameFor(_role, _blocked, _distinguishesRoles); }

QString ContactAvatar::iconNameFor(PartnerRole role, bool blocked, bool distinguishesRoles) {
    if (blocked)
        return QStringLiteral("block");
    if (distinguishesRoles && role == PartnerRole::dominant)
        return QStringLiteral("admin_panel");
    return QStringLiteral("person");
}

void ContactAvatar::paintAvatar(QPainter* painter, const QRect& rect, PartnerRole role, bool blocked,
                                bool distinguishesRoles) {
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor accent = blocked ? theme.danger : theme.primary;
    QColor disc = accent;
    disc.setAlphaF(0.15f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(disc);
    painter->drawEllipse(rect);
    const int icon = rect.width() * 11 / 20;
    const QRect iconRect(rect.center().x() - icon / 2 + 1, rect.center().y() - icon / 2 + 1, icon, icon);
    painter->drawPixmap(iconRect, Icons::pixmap(iconNameFor(role, blocked, distinguishesRoles), accent, icon,
                                                painter->device()->devicePixelRatioF()));
    painter->restore();
}

void ContactAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAvatar(&painter, rect(), _role, _blocked, _distinguishesRoles);
}

void ContactAvatar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
