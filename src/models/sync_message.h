#pragma once

#include "core/utils/json.h"
#include "core/utils/uuid.h"
#include "models/sync_message_type.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The envelope of every partner message, whatever carries it. Every copy of
// one envelope keeps its `id`: that is how receivers drop repeats.
// Built with designated initializers, e.g.
//   SyncMessage{.type = SyncMessageType::ping, .senderId = deviceId, .timestamp = _clock->now()}
struct SyncMessage {
    QString id = newUuid();
    SyncMessageType type = SyncMessageType::ping;
    QString senderId = {};
    std::optional<QString> targetId = std::nullopt;  // set by chat messages only
    QDateTime timestamp;                             // given by whoever builds it, from its clock
    Json payload = Json::object();

    // The six keys in this order; `targetId` is written as null when none.
    Json toJson() const&;
    // The same, moving the payload out instead of copying it.
    Json toJson() &&;
    // toJson as compact text: what is encrypted and what every transport carries.
    QString encode() const;
    // The compact text as UTF-8 bytes, the form the cipher takes.
    QByteArray encodeUtf8() const;

    // Lenient about missing values and unknown type names, strict about the
    // kinds of `id`, `senderId`, `targetId` and `timestamp` and about a
    // malformed `timestamp` (throws JsonReadError). `now` is the time of an
    // envelope that carries none.
    static SyncMessage fromJson(const Json& json, const QDateTime& now);

    bool operator==(const SyncMessage&) const = default;
};
