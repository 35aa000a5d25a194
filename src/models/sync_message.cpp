/*
 * Writes a partner message envelope as JSON and reads one back. Both directions keep the payload a
 * JSON object: anything else becomes an empty one. The text and byte forms are built from toJson,
 * so a change to the envelope belongs there.
 */
#include "models/sync_message.h"

#include "core/utils/dates.h"
#include "core/utils/json_read.h"

namespace {

// Leaves the payload to the two toJson overloads, which differ only in copying or moving it.
Json envelopeWithoutPayload(const SyncMessage& message) {
    Json json = Json::object();
    json["id"] = jsonwrite::text(message.id);
    json["type"] = jsonwrite::text(syncMessageTypeName(message.type));
    json["senderId"] = jsonwrite::text(message.senderId);
    json["targetId"] = jsonwrite::optionalText(message.targetId);
    json["timestamp"] = jsonwrite::date(message.timestamp);
    return json;
}

}  // namespace

Json SyncMessage::toJson() const& {
    Json json = envelopeWithoutPayload(*this);
    json["payload"] = payload.is_object() ? payload : Json::object();
    return json;
}

// Chosen for an expiring envelope; its payload is moved from afterwards and must not be read
// again.
Json SyncMessage::toJson() && {
    Json json = envelopeWithoutPayload(*this);
    json["payload"] = payload.is_object() ? std::move(payload) : Json::object();
    return json;
}

QString SyncMessage::encode() const { return dumpJson(toJson()); }

QByteArray SyncMessage::encodeUtf8() const {
    // The replace handler puts a replacement character in place of invalid UTF-8, where the
    // default handler would throw.
    return QByteArray::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
}

SyncMessage SyncMessage::fromJson(const Json& json, const QDateTime& now) {
    jsonread::requireObject(json, "envelope");
    SyncMessage message;
    message.id = jsonread::optionalText(json, "id").value_or(newUuid());

    // An unknown or missing type is a liveness probe, which every receiver can
    // answer harmlessly; a type of the wrong kind is treated the same way.
    message.type = SyncMessageType::ping;
    if (const Json* type = jsonread::find(json, "type"); type && type->is_string())
        message.type =
            syncMessageTypeFromName(fromJsonText(type->get_ref<const std::string&>())).value_or(SyncMessageType::ping);

    message.senderId = jsonread::text(json, "senderId", QStringLiteral("unknown"));
    message.targetId = jsonread::optionalText(json, "targetId");
    message.timestamp = jsonread::date(json, "timestamp", now);

    const auto payload = json.find("payload");
    // Code that receives the message can look up keys without checking the payload's kind first.
    message.payload = payload != json.end() && payload->is_object() ? *payload : Json::object();
    return message;
}
