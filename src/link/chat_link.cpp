#include "link/chat_link.h"

#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "link/chat_service.h"
#include "link/link_identity.h"
#include "platform/clock.h"

#include <QPointer>

// Envelopes are built in named variables before an awaited call takes them
// (docs/architecture.md, Coroutines).

namespace {

Json optionalNumber(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

ChatLink::ChatLink(const LinkIdentity* identity, Clock* clock, Seams seams, QObject* parent)
    : QObject(parent), _identity(identity), _clock(clock), _seams(std::move(seams)) {}

QCoro::Task<bool> ChatLink::send(PartnerContact contact, QString text, std::optional<QString> imageBase64,
                                 std::optional<QString> packType, std::optional<QString> packTitle,
                                 std::optional<qint64> packItemCount, std::optional<QString> packData) {
    const ChatMessage message{.id = newUuid(),
                              .partnerId = contact.id,
                              .senderId = _identity->deviceId(),
                              .senderName = _seams.senderName(),
                              .text = text,
                              .imageBase64 = imageBase64,
                              .timestamp = _clock->now(),
                              .isOutgoing = true,
                              .isRead = true,
                              .isEdited = false,
                              .packType = packType,
                              .packData = packData,
                              .packTitle = packTitle,
                              .packItemCount = packItemCount,
                              .isEncryptedPack = false,
                              .delivery = ChatMessage::Delivery::sending};
    if (_chat)
        _chat->addMessage(message);
    _seams.recordSent(message.id);
    co_return co_await _publish(std::move(contact), message);
}

QCoro::Task<bool> ChatLink::retry(PartnerContact contact, QString messageId) {
    const std::optional<ChatMessage> stored = _chat ? _chat->findMessage(contact.id, messageId) : std::nullopt;
    if (!stored || !stored->isOutgoing)
        co_return false;
    _chat->setDelivery(contact.id, messageId, ChatMessage::Delivery::sending);
    _seams.recordSent(messageId);
    co_return co_await _publish(std::move(contact), *stored);
}

QCoro::Task<bool> ChatLink::_publish(PartnerContact contact, ChatMessage chat) {
    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(chat.id);
    payload["senderId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    payload["senderName"] = jsonwrite::text(chat.senderName);
    payload["text"] = jsonwrite::text(chat.text);
    payload["imageBase64"] = jsonwrite::optionalText(chat.imageBase64);
    payload["packType"] = jsonwrite::optionalText(chat.packType);
    payload["packData"] = jsonwrite::optionalText(chat.packData);
    payload["packTitle"] = jsonwrite::optionalText(chat.packTitle);
    payload["packItemCount"] = optionalNumber(chat.packItemCount);
    payload["isEncryptedPack"] = false;
    // A message edited before it was delivered is sent again as it reads now.
    if (chat.isEdited && chat.editedTimestamp) {
        payload["isEdited"] = true;
        payload["editedTimestamp"] = jsonwrite::text(dates::toIsoLocal(*chat.editedTimestamp));
    }
    // The envelope takes the message's id, so a retry is the same envelope
    // and the partner keeps one copy.
    SyncMessage message{.id = chat.id,
                        .type = SyncMessageType::chatMessage,
                        .senderId = _identity->deviceId(),
                        .targetId = contact.id,
                        .timestamp = chat.timestamp,
                        .payload = std::move(payload)};
    QPointer<ChatLink> self(this);
    QPointer<ChatService> chatService(_chat);
    const QString contactId = contact.id;
    auto sending = _seams.sendToContact(std::move(contact), std::move(message));
    const bool delivered = co_await sending;
    if (self && chatService)
        chatService->setDelivery(contactId, chat.id,
                                 delivered ? ChatMessage::Delivery::delivered : ChatMessage::Delivery::notDelivered);
    co_return delivered;
}

QCoro::Task<bool> ChatLink::edit(PartnerContact contact, QString messageId, QString newText) {
    const QDateTime now = _clock->now();
    if (_chat)
        _chat->editMessage(contact.id, messageId, newText, now);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    payload["newText"] = jsonwrite::text(newText);
    payload["editedTimestamp"] = jsonwrite::text(dates::toIsoLocal(now));
    SyncMessage message{.type = SyncMessageType::chatEditMessage,
                        .senderId = _identity->deviceId(),
                        .targetId = contact.id,
                        .timestamp = now,
                        .payload = std::move(payload)};
    auto sending = _seams.sendToContact(std::move(contact), std::move(message));
    co_return co_await sending;
}

QCoro::Task<bool> ChatLink::remove(PartnerContact contact, QString messageId) {
    if (_chat)
        _chat->deleteMessage(contact.id, messageId);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    SyncMessage message{.type = SyncMessageType::chatDeleteMessage,
                        .senderId = _identity->deviceId(),
                        .targetId = contact.id,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    auto sending = _seams.sendToContact(std::move(contact), std::move(message));
    co_return co_await sending;
}
