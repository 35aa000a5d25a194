#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One message of a conversation with a partner: text, a photo, or a shared
// pack. Messages are replaced whole (copyWith) rather than edited, so a
// conversation snapshot handed to a screen never changes under it. A sent
// message and the envelope that carries it share one id.
// Built with designated initializers, e.g.
//   ChatMessage{.partnerId = contactId, .senderId = deviceId, .text = text, .timestamp = _clock->now()}
struct ChatMessage {
    QString id = newUuid();
    QString partnerId = {};  // the contact whose conversation holds it
    QString senderId = {};   // the sending device's id; this device's own id when outgoing
    QString senderName = {};
    QString text = {};
    std::optional<QString> imageBase64 = std::nullopt;  // JPEG bytes as Base64
    QDateTime timestamp;                                // given by whoever builds it, from its clock
    bool isOutgoing = false;
    bool isRead = false;  // an outgoing message is read from the start
    bool isEdited = false;
    std::optional<QDateTime> editedTimestamp = std::nullopt;
    // "orderPack", "rewardPack", "questPack" or "quest" when a pack travels with it.
    std::optional<QString> packType = std::nullopt;
    std::optional<QString> packData = std::nullopt;  // the pack's JSON text
    std::optional<QString> packTitle = std::nullopt;
    std::optional<qint64> packItemCount = std::nullopt;
    bool isEncryptedPack = false;
    // Whether a relay took an outgoing message: `sending` while its
    // publication runs, `notDelivered` when none took it (it may be retried
    // under its own id). A stored `sending` was cut short and reads as
    // `notDelivered`; a record without the key was delivered.
    enum class Delivery { delivered, sending, notDelivered };
    Delivery delivery = Delivery::delivered;

    // The fields copyWith can replace; an unset member keeps the old value.
    struct Changes {
        std::optional<QString> text = std::nullopt;
        std::optional<bool> isRead = std::nullopt;
        std::optional<bool> isEdited = std::nullopt;
        std::optional<QDateTime> editedTimestamp = std::nullopt;
        std::optional<Delivery> delivery = std::nullopt;
    };
    ChatMessage copyWith(const Changes& changes) const;

    // Drawn as a pack card rather than a text bubble.
    bool isPackTransfer() const;

    // Missing or null keys take their defaults (a new id, `now` as the time);
    // date texts that do not parse fall back the same way; a value of the
    // wrong JSON kind throws JsonReadError.
    static ChatMessage fromJson(const Json& json, const QDateTime& now);
    Json toJson() const;

    bool operator==(const ChatMessage&) const = default;
};
