#pragma once

#include "views/messenger/inbox_contact_model.h"

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>

// Paints a conversation row of the inbox: the avatar with its unread badge,
// the name and the relative time of the newest message, the role or blocked
// tag and the preview; rows are divided by a line that starts past the avatar.
class InboxContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit InboxContactDelegate(std::function<QDateTime()> now, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's tag: "BLOCKED", else the role's value name in capitals.
    static QString tagText(const PartnerContact& contact);
    // The purple count over the avatar: unread and not blocked.
    static bool showsUnreadBadge(const InboxRow& row);

    static constexpr int rowHeight = 76;
    static constexpr int avatarSize = 48;

private:
    std::function<QDateTime()> _now;
};
