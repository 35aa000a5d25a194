/*
 * Makes changed copies of chat messages, tells pack transfers from plain messages, and converts
 * messages to and from JSON. The delivery state does not survive storage unchanged: a message
 * written as sending is read back as not delivered.
 */
#include "models/chat_message.h"

#include "core/utils/json_read.h"
#include "core/utils/json_shared_text.h"

// Works on a full copy and replaces the given members only. With just isRead given, the text, edit
// marks and delivery state stay as they were.
ChatMessage ChatMessage::copyWith(const Changes& changes) const {
    ChatMessage copy = *this;
    if (changes.text)
        copy.text = *changes.text;
    if (changes.isRead)
        copy.isRead = *changes.isRead;
    if (changes.isEdited)
        copy.isEdited = *changes.isEdited;
    if (changes.editedTimestamp)
        copy.editedTimestamp = *changes.editedTimestamp;
    if (changes.delivery)
        copy.delivery = *changes.delivery;
    return copy;
}

// Both the type and non-empty data are required; a title or an item count alone does not make a
// transfer. An empty type text still counts as present.
bool ChatMessage::isPackTransfer() const { return packType && packData && !packData->isEmpty(); }

ChatMessage ChatMessage::fromJson(const Json& json, const QDateTime& now) {
    jsonread::requireObject(json, "chat message");
    ChatMessage message;
    // value_or evaluates its argument first, so a new id is generated even when the stored one is
    // used.
    message.id = jsonread::optionalText(json, "id").value_or(newUuid());
    message.partnerId = jsonread::sharedText(json, "partnerId");
    message.senderId = jsonread::sharedText(json, "senderId");
    message.senderName = jsonread::sharedText(json, "senderName");
    message.text = jsonread::text(json, "text");
    message.imageBase64 = jsonread::optionalText(json, "imageBase64");
    // The fallback `now` makes the dereference valid; editedTimestamp below has no fallback and
    // may stay empty.
    message.timestamp = *jsonread::optionalDateLenient(json, "timestamp", now);
    message.isOutgoing = jsonread::flag(json, "isOutgoing");
    message.isRead = jsonread::flag(json, "isRead");
    message.isEdited = jsonread::flag(json, "isEdited");
    message.editedTimestamp = jsonread::optionalDateLenient(json, "editedTimestamp");
    message.packType = jsonread::optionalSharedText(json, "packType");
    message.packData = jsonread::optionalText(json, "packData");
    message.packTitle = jsonread::optionalText(json, "packTitle");
    message.packItemCount = jsonread::optionalInteger(json, "packItemCount");
    message.isEncryptedPack = jsonread::flag(json, "isEncryptedPack");
    // No publication outlives the run that started it.
    if (const QString delivery = jsonread::text(json, "delivery");
        delivery == QLatin1String("notDelivered") || delivery == QLatin1String("sending"))
        message.delivery = Delivery::notDelivered;
    // With other delivery texts, or none, the member keeps the default it was constructed with.
    // This is what lets toJson leave the key out.
    return message;
}

Json ChatMessage::toJson() const {
    Json json = Json::object();
    json["id"] = jsonwrite::text(id);
    json["partnerId"] = jsonwrite::text(partnerId);
    json["senderId"] = jsonwrite::text(senderId);
    json["senderName"] = jsonwrite::text(senderName);
    json["text"] = jsonwrite::text(text);
    json["imageBase64"] = jsonwrite::optionalText(imageBase64);
    json["timestamp"] = jsonwrite::date(timestamp);
    json["isOutgoing"] = isOutgoing;
    json["isRead"] = isRead;
    json["isEdited"] = isEdited;
    json["editedTimestamp"] = jsonwrite::optionalDate(editedTimestamp);
    json["packType"] = jsonwrite::optionalText(packType);
    json["packData"] = jsonwrite::optionalText(packData);
    json["packTitle"] = jsonwrite::optionalText(packTitle);
    // Both branches are wrapped in Json because the conditional operator needs a common type;
    // without a count the key is still written, as null.
    json["packItemCount"] = packItemCount ? Json(*packItemCount) : Json(nullptr);
    json["isEncryptedPack"] = isEncryptedPack;
    // Written only when not delivered, so a conversation's records stay as they were.
    if (delivery == Delivery::sending)
        json["delivery"] = "sending";
    else if (delivery == Delivery::notDelivered)
        json["delivery"] = "notDelivered";
    return json;
}
