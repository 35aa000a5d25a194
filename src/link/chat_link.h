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

// The chat half of the link on the sending side: a message, its retry, an
// edit and a deletion go to one contact. Each makes its local change in the
// chat service first and keeps it whatever the publication's result; the
// publication itself (to the contact's topic, on its relay host) is the
// link's, handed in as `sendToContact`.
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
    };

    ChatLink(const LinkIdentity* identity, Clock* clock, Seams seams, QObject* parent = nullptr);

    // May be null: the messages are then only sent.
    void setChatService(ChatService* chat) { _chat = chat; }

    // True when a relay took the message. Never throws.
    QCoro::Task<bool> send(PartnerContact contact, QString text, std::optional<QString> imageBase64,
                           std::optional<QString> packType, std::optional<QString> packTitle,
                           std::optional<qint64> packItemCount, std::optional<QString> packData);
    // This device's stored message again under its own id (the partner drops
    // a copy it has); false for a message that is not this device's.
    QCoro::Task<bool> retry(PartnerContact contact, QString messageId);
    QCoro::Task<bool> edit(PartnerContact contact, QString messageId, QString newText);
    QCoro::Task<bool> remove(PartnerContact contact, QString messageId);

private:
    // Publishes a stored chat message and records whether a relay took it.
    QCoro::Task<bool> _publish(PartnerContact contact, ChatMessage chat);

    const LinkIdentity* _identity;
    Clock* _clock;
    Seams _seams;
    ChatService* _chat = nullptr;
};
