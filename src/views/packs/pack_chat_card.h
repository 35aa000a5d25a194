#pragma once

#include "views/messenger/chat_pack_card.h"

#include <QPointer>

class AppServices;

// The pack card of a pack message: the kind's label and colour, INSTALLED
// following the receiver's libraries, "Preview" and "Import" / "Reinstall"; the
// attach sheet's three pickers send packs from the conversation.
class PackChatCard : public ChatPackCard {
public:
    explicit PackChatCard(AppServices* services);

    static constexpr int cardHeight = 128;

    QSize size(const ChatMessage& message) const override;
    void paint(QPainter* painter, const QRect& rect, const ChatMessage& message, bool outgoing) const override;
    bool click(const ChatMessage& message, const QPoint& position, QWidget* context) override;
    bool share(const QString& kind, const PartnerContact& contact, QWidget* context) override;

    // Whether the receiver's library holds the message's pack (by title, ignoring case).
    bool isInstalled(const ChatMessage& message) const;
    // Card coordinates of the two buttons, for a card of `size(message)`.
    QRect previewButtonRect(const ChatMessage& message) const;
    QRect importButtonRect(const ChatMessage& message) const;

private:
    AppServices* _services;
};
