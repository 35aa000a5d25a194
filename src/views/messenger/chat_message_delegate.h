#pragma once

#include "models/chat_message.h"
#include "views/messenger/chat_bubble_painter.h"

#include <QDate>
#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

class ChatPackCard;
class ChatPhotoCache;

// Paints the message bubbles of a conversation: outgoing at the right in the
// primary tint, incoming at the left, each at most 78 % of the view's width,
// holding (top to bottom) a pack card, the photo, the text and the footer
// with the time, the edited times and, on outgoing bubbles, the double tick
// (a clock while the message goes out, "Not delivered" when no relay took it).
// Row sizes are cached per message and view width.
class ChatMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Where each part of a bubble lies, relative to the row's top left.
    struct BubbleLayout {
        QRect bubble;
        QRect pack;   // empty unless a pack transfer
        QRect photo;  // empty unless a photo
        QRect text;   // empty unless there is text to show
        QRect footer;
        int rowHeight = 0;
    };
    enum class Hit { none, bubble, photo, pack };

    ChatMessageDelegate(ChatPhotoCache* photos, QObject* parent = nullptr);

    void setPackCard(ChatPackCard* card) {
        _packCard = card;
        clearLayoutCache();
    }
    ChatPackCard* packCard() const { return _packCard; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The bubble of a message in a view `viewWidth` wide.
    BubbleLayout _buildMessageBubble(const ChatMessage& message, int viewWidth) const;
    // What lies under `position` (relative to the row's top left less
    // bubbleTop()); `local` gets the position inside the part that was hit.
    Hit hitTest(const ChatMessage& message, int viewWidth, const QPoint& position, QPoint* local = nullptr) const;

    // The footer as shown: the time, or the edited and sent times.
    static QString footerText(const ChatMessage& message);
    // The mark that takes the ticks' place on an outgoing message no relay took.
    static QString notDeliveredText() { return QStringLiteral("Not delivered"); }
    static bool showsNotDelivered(const ChatMessage& message) {
        return message.isOutgoing && message.delivery == ChatMessage::Delivery::notDelivered;
    }

    // A row whose message was sent on another day than the one before it
    // opens with the day's name ("Today", "Yesterday", "Dec 14"), so times
    // read in order. `today` gives the day those names count from.
    void setToday(std::function<QDate()> today) { _today = std::move(today); }
    // The day label above a row, or empty when the row continues the day.
    QString dayLabel(const QModelIndex& index) const;
    static QString dayName(const QDate& day, const QDate& today);
    // How far the bubble of a row lies below the row's top (the day label's height, or 0).
    int bubbleTop(const QModelIndex& index) const { return dayLabel(index).isEmpty() ? 0 : daySeparatorHeight; }
    static constexpr int daySeparatorHeight = 34;
    void clearLayoutCache() { _layouts.clear(); }

    static constexpr double maxBubbleShare = 0.78;
    static constexpr int sideMargin = 12;
    static constexpr int rowSpacing = 4;
    static constexpr int paddingX = 12;
    static constexpr int paddingY = 8;
    static constexpr int partGap = 6;
    static constexpr int tickSize = 14;

private:
    QFont _bodyFont() const;
    QFont _footerFont(bool edited) const;
    struct Cached {
        int viewWidth = 0;
        const QChar* text = nullptr;
        const QChar* photo = nullptr;
        bool edited = false;
        ChatMessage::Delivery delivery = ChatMessage::Delivery::delivered;
        BubbleLayout layout;
    };

    ChatPhotoCache* _photos;
    mutable ChatBubblePainter _bubbles;
    ChatPackCard* _packCard = nullptr;
    std::function<QDate()> _today = [] { return QDate::currentDate(); };
    mutable QHash<QString, Cached> _layouts;
};
