#pragma once

#include "models/chat_message.h"
#include "models/partner_contact.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;
class QWidget;

// What a pack message shows at the top of its bubble. The conversation draws
// every pack transfer through one of these; this base draws a plain "shared
// pack" card with the pack's title and count and reacts to nothing. The
// packs-in-chat screens replace it (ChatConversationView::setPackCard) with
// the card that previews and imports the pack.
class ChatPackCard {
public:
    virtual ~ChatPackCard();

    static constexpr int cardWidth = 260;

    // The card's size inside a bubble.
    virtual QSize size(const ChatMessage& message) const;
    virtual void paint(QPainter* painter, const QRect& rect, const ChatMessage& message, bool outgoing) const;
    // A click at `position` (card coordinates); true when the card handled it.
    // `context` is the conversation page, for dialogs and notices.
    virtual bool click(const ChatMessage& message, const QPoint& position, QWidget* context);
    // "Share Order Pack" ("orderPack"), "Share Reward Pack" ("rewardPack") and
    // "Share Quest / Quest Pack" ("quest") of the attach sheet, for `contact`;
    // false when this card offers no picker for that kind.
    virtual bool share(const QString& kind, const PartnerContact& contact, QWidget* context);
};
