// Sending chat messages, edits and deletions to a partner.

#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "link/chat_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"
#include "models/chat_message.h"

#include <QPointer>

// Envelopes are built in named variables before they are handed to an awaited
// call: GCC 12 mishandles an aggregate temporary inside a co_await expression.

namespace {

Json optionalNumber(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

QCoro::Task<bool> SyncService::sendChatMessage(PartnerContact contact, QString text, std::optional<QString> imageBase64,
                                               std::optional<QString> packType, std::optional<QString> packTitle,
                                               std::optional<qint64> packItemCount, std::optional<QString> packData) {
    const ChatMessage message{.id = newUuid(),
                              .partnerId = contact.id,
                              .senderId = _identity.deviceId(),
                              .senderName = _linkSenderName(),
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
    if (_chatService)
        _chatService->addMessage(message);
    // The relay echoes the message back to this device's subscription.
    _recordProcessedMessageId(message.id);
    co_return co_await _publishChatMessage(std::move(contact), message);
}

QCoro::Task<bool> SyncService::retryChatMessage(PartnerContact contact, QString messageId) {
    const std::optional<ChatMessage> stored =
        _chatService ? _chatService->findMessage(contact.id, messageId) : std::nullopt;
    if (!stored || !stored->isOutgoing)
        co_return false;
    _chatService->setDelivery(contact.id, messageId, ChatMessage::Delivery::sending);
    _recordProcessedMessageId(messageId);
    co_return co_await _publishChatMessage(std::move(contact), *stored);
}

QCoro::Task<bool> SyncService::_publishChatMessage(PartnerContact contact, ChatMessage chat) {
    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(chat.id);
    payload["senderId"] = jsonwrite::text(_identity.deviceId());
    payload["senderCode"] = jsonwrite::text(_identity.code());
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
                        .senderId = _identity.deviceId(),
                        .targetId = contact.id,
                        .timestamp = chat.timestamp,
                        .payload = std::move(payload)};
    QPointer<SyncService> self(this);
    QPointer<ChatService> chatService(_chatService);
    const QString contactId = contact.id;
    const bool delivered = co_await _sendToContact(std::move(contact), std::move(message));
    if (self && chatService)
        chatService->setDelivery(contactId, chat.id,
                                 delivered ? ChatMessage::Delivery::delivered : ChatMessage::Delivery::notDelivered);
    co_return delivered;
}

QCoro::Task<bool> SyncService::sendEditChatMessage(PartnerContact contact, QString messageId, QString newText) {
    const QDateTime now = _clock->now();
    if (_chatService)
        _chatService->editMessage(contact.id, messageId, newText, now);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_identity.deviceId());
    payload["senderCode"] = jsonwrite::text(_identity.code());
    payload["newText"] = jsonwrite::text(newText);
    payload["editedTimestamp"] = jsonwrite::text(dates::toIsoLocal(now));
    SyncMessage message{.type = SyncMessageType::chatEditMessage,
                        .senderId = _identity.deviceId(),
                        .targetId = contact.id,
                        .timestamp = now,
                        .payload = std::move(payload)};
    co_return co_await _sendToContact(std::move(contact), std::move(message));
}

QCoro::Task<bool> SyncService::sendDeleteChatMessage(PartnerContact contact, QString messageId) {
    if (_chatService)
        _chatService->deleteMessage(contact.id, messageId);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_identity.deviceId());
    payload["senderCode"] = jsonwrite::text(_identity.code());
    SyncMessage message{.type = SyncMessageType::chatDeleteMessage,
                        .senderId = _identity.deviceId(),
                        .targetId = contact.id,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    co_return co_await _sendToContact(std::move(contact), std::move(message));
}

QCoro::Task<bool> SyncService::_sendToContact(PartnerContact contact, SyncMessage message) {
    // Nothing goes to a blocked contact, packs and chat included.
    if (!_mayReceive(contact))
        co_return false;
    const QString host = _publisher->hostFor(contact);
    co_return co_await sendDirectToTopic(contact.pairingCode, contact.pairingSecret, std::move(message), host);
}
