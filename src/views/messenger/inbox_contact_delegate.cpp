#include "views/messenger/inbox_contact_delegate.h"

#include "views/messenger/contact_avatar.h"
#include "views/messenger/inbox_contact_model.h"
#include "views/messenger/messenger_colours.h"
#include "views/messenger/messenger_inbox_view.h"
#include "widgets/theme_colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

InboxContactDelegate::InboxContactDelegate(std::function<QDateTime()> now, QObject* parent)
    : QStyledItemDelegate(parent), _now(std::move(now)) {}

QString InboxContactDelegate::tagText(const PartnerContact& contact) {
    return contact.isBlocked ? QStringLiteral("BLOCKED") : partnerRoleName(contact.role).toUpper();
}

bool InboxContactDelegate::showsUnreadBadge(const InboxRow& row) { return row.isUnread() && !row.contact.isBlocked; }

QSize InboxContactDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight};
}

void InboxContactDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = qobject_cast<const InboxContactModel*>(index.model());
    if (!model)
        return;
    const InboxRow& row = model->rowAt(index.row());
    const PartnerContact& contact = row.contact;
    const AppThemeConfig& theme = ThemeColors::current();
    const QRect r = option.rect;
    const bool unread = row.isUnread();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = theme.textPrimary;
        hover.setAlphaF(0.05f);
        painter->fillRect(r, hover);
    }

    const QRect avatar(r.left() + 16, r.top() + (r.height() - avatarSize) / 2, avatarSize, avatarSize);
    ContactAvatar::paintAvatar(painter, avatar, contact.role, contact.isBlocked, true);
    if (showsUnreadBadge(row)) {
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(10);
        badgeFont.setBold(true);
        const QString count = contact.unreadCount > 99 ? QStringLiteral("99+") : QString::number(contact.unreadCount);
        const int width = std::max(18, QFontMetrics(badgeFont).horizontalAdvance(count) + 8);
        const QRect badge(avatar.right() - width + 6, avatar.top() - 3, width, 18);
        painter->setPen(QPen(theme.background, 2));
        painter->setBrush(MessengerColours::unreadPurple());
        painter->drawRoundedRect(badge, 9, 9);
        painter->setFont(badgeFont);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, count);
    }

    const int left = avatar.right() + 14;
    const int right = r.right() - 16;
    QFont nameFont = option.font;
    nameFont.setPixelSize(15);
    nameFont.setWeight(unread ? QFont::Bold : QFont::DemiBold);
    QFont timeFont = option.font;
    timeFont.setPixelSize(12);
    timeFont.setBold(unread);
    const QString time = row.hasMessage ? MessengerInboxView::_formatRelativeTime(
                                              row.lastTime, _now ? _now() : QDateTime::currentDateTime())
                                        : QString();
    const int timeWidth = time.isEmpty() ? 0 : QFontMetrics(timeFont).horizontalAdvance(time) + 8;
    const int firstTop = r.top() + 16;
    painter->setFont(nameFont);
    painter->setPen(theme.textPrimary);
    const QRect nameRect(left, firstTop, right - left - timeWidth, 20);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(contact.displayName, Qt::ElideRight, nameRect.width()));
    if (!time.isEmpty()) {
        painter->setFont(timeFont);
        painter->setPen(theme.readable(unread ? theme.primary : theme.textSecondary));
        painter->drawText(QRect(right - timeWidth, firstTop, timeWidth, 20), Qt::AlignRight | Qt::AlignVCenter, time);
    }

    const QString tag = tagText(contact);
    QFont tagFont = option.font;
    tagFont.setPixelSize(10);
    tagFont.setBold(true);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const int tagWidth = QFontMetrics(tagFont).horizontalAdvance(tag) + 12;
    const int secondTop = firstTop + 26;
    const QRect tagRect(left, secondTop + 1, tagWidth, 18);
    const QColor tagColour = theme.readable(contact.isBlocked ? theme.danger : theme.primary);
    QColor tagFill = tagColour;
    tagFill.setAlphaF(0.15f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tagFill);
    painter->drawRoundedRect(tagRect, 5, 5);
    painter->setFont(tagFont);
    painter->setPen(tagColour);
    painter->drawText(tagRect, Qt::AlignCenter, tag);

    QFont previewFont = option.font;
    previewFont.setPixelSize(13);
    previewFont.setWeight(unread ? QFont::DemiBold : QFont::Normal);
    painter->setFont(previewFont);
    painter->setPen(unread ? theme.textPrimary : theme.readable(theme.textSecondary));
    const QRect previewRect(tagRect.right() + 8, secondTop, right - tagRect.right() - 8, 20);
    painter->drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(previewFont).elidedText(row.preview(), Qt::ElideRight, previewRect.width()));

    QColor divider = theme.border;
    divider.setAlphaF(0.5f);
    painter->setPen(QPen(divider, 1));
    painter->drawLine(QPoint(left, r.bottom()), QPoint(r.right(), r.bottom()));
    painter->restore();
}
