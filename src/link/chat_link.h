#pragma once

#include "models/chat_message.h"
#include "models/partner_contact.h"
#include "models/sync_message.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ChatService;
class Clock;
class LinkIdentity;
class PartnerService;
struct MessageOrigin;

// The chat half of the link, both ways. Sending: a message, its retry, an
// edit and a deletion go to one contact. Each makes its local change in the
// chat service first and keeps it whatever the publication's result; the
// publication itself (to the contact's topic, on its relay host) is the
// link's, handed in as `sendToContact`. Receiving: what a partner's chat
// message, edit, deletion and read receipt change in the chat service, once
// message processing has taken the envelope past its common steps.
class ChatLink : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The name chat messages carry: the nickname, else the role's.
        std::function<QString()> senderName;
        // The relay echoes a sent message back to this device's subscription:
        // its id is taken as processed before it goes out.
        std::function<void(const QString& messageId)> recordSent;
        // To the contact's topic under its secret; true when a relay took it.
        std::function<QCoro::Task<bool>(PartnerContact, SyncMessage)> sendToContact;

        // ---- receiving
        // The contact a message comes from: the one whose secret opened it,
        // else the one its code or sender id names.
        std::function<std::optional<PartnerContact>(const SyncMessage&, const MessageOrigin&,
                                                    const QString& senderCode)>
            contactOfSender;
        // The contact a message opened under a shared key speaks for.
        std::function<std::optional<PartnerContact>(const SyncMessage&, const MessageOrigin&)> sharedKeySender;
        // A received message's processed mark waits until the chat is stored:
        // held, let go, or forgotten so that a repeat is processed again.
        std::function<void(const QString& messageId)> holdProcessedMark;
        std::function<void(const QString& messageId)> releaseProcessedMark;
        std::function<void(const QString& messageId)> forgetProcessedMark;
    };

    ChatLink(const LinkIdentity* identity, Clock* clock, Seams seams, QObject* parent = nullptr);

    // Either may be null: the messages are then only sent, and nothing
    // received is kept.
    void setServices(PartnerService* partners, ChatService* chat);

    // Each makes its local change first and keeps it whatever the
    // publication's result; true when a relay took the message. Never throws.
    QCoro::Task<bool> send(PartnerContact contact, QString text, std::optional<QString> imageBase64 = std::nullopt,
                           std::optional<QString> packType = std::nullopt,
                           std::optional<QString> packTitle = std::nullopt,
                           std::optional<qint64> packItemCount = std::nullopt,
                           std::optional<QString> packData = std::nullopt);
    // This device's stored message again under its own id (the partner drops
    // a copy it has); false for a message that is not this device's.
    QCoro::Task<bool> retry(PartnerContact contact, QString messageId);
    QCoro::Task<bool> edit(PartnerContact contact, QString messageId, QString newText);
    QCoro::Task<bool> remove(PartnerContact contact, QString messageId);

    // A received chat message, edit, deletion or read receipt; another type
    // is not chat's and is left alone. A malformed value throws.
    void receive(const SyncMessage& message, const MessageOrigin& origin);

private:
    // Publishes a stored chat message and records whether a relay took it.
    QCoro::Task<bool> _publish(PartnerContact contact, ChatMessage chat);

    void _onChatMessage(const SyncMessage& message, const MessageOrigin& origin);
    void _onChatEditMessage(const SyncMessage& message, const MessageOrigin& origin);
    void _onChatDeleteMessage(const SyncMessage& message, const MessageOrigin& origin);
    void _onChatReadReceipt(const SyncMessage& message, const MessageOrigin& origin);
    // The conversation an edit or a deletion changes: its sender's contact, else its sender id.
    QString _chatConversationOfSender(const SyncMessage& message, const MessageOrigin& origin) const;

    const LinkIdentity* _identity;
    Clock* _clock;
    Seams _seams;
    PartnerService* _partners = nullptr;
    ChatService* _chat = nullptr;
};
