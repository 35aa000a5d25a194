#pragma once

// One started installation whose message processing is fed envelopes
// directly, with what it publishes read back from the loopback relay.

#include "core/security/encryption_helper.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

namespace syncmessages {

inline const QDateTime kSent(QDate(2025, 4, 2), QTime(18, 30, 15, 250), Qt::LocalTime);

// Feeds one envelope to message processing and waits for it to end.
inline void handle(LinkStack& stack, const SyncMessage& message, const MessageOrigin& origin = {}) {
    QCoro::waitFor(SyncServiceTestAccess::handleSyncMessage(*stack.sync, message, origin));
}

inline MessageOrigin openedBy(const PartnerContact& contact) {
    return MessageOrigin{MessageOrigin::Key::contactSecret, contact.id, QStringLiteral("relay")};
}

inline MessageOrigin ownKey() { return MessageOrigin{MessageOrigin::Key::ownPassphrase, QString(), "relay"}; }

inline SyncMessage envelope(SyncMessageType type, Json payload, const QString& senderId = QStringLiteral("PARTNER1"),
                            const QString& id = newUuid()) {
    return SyncMessage{.id = id, .type = type, .senderId = senderId, .timestamp = kSent, .payload = std::move(payload)};
}

inline PartnerContact addContact(LinkStack& stack, const QString& id, const QString& code,
                                 const QString& name = QStringLiteral("Alex")) {
    PartnerContact contact;
    contact.id = id;
    contact.displayName = name;
    contact.pairingCode = code;
    contact.pairingSecret = QStringLiteral("secret-") + id;
    contact.customRelayHost = stack.sync->relayHost();
    stack.partners->addContact(contact);
    return contact;
}

// An envelope read back from a publication: in the clear, or opened with the passphrase.
inline std::optional<SyncMessage> opened(const TestRelay::Published& published, const QString& passphrase = {}) {
    try {
        const QString body = QString::fromUtf8(published.body);
        const QString text = passphrase.isEmpty() ? body : EncryptionHelper::decryptString(body, passphrase);
        return SyncMessage::fromJson(parseJson(text), recordTime());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The envelopes of one type published to the topic of `code`, opened with the passphrase.
inline QList<SyncMessage> publishedOfType(const TestRelay& relay, const QString& code, const QString& passphrase,
                                          SyncMessageType type) {
    QList<SyncMessage> result;
    for (const TestRelay::Published& published : relay.publishedTo(SyncService::getHashedTopic(code)))
        if (const std::optional<SyncMessage> message = opened(published, passphrase); message && message->type == type)
            result.append(*message);
    return result;
}

inline QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

}  // namespace syncmessages
