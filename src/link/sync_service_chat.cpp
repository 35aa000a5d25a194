// Sending chat messages, edits and deletions to a partner.

#include "link/sync_service.h"

#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "models/chat_message.h"
#include "link/chat_service.h"

// Envelopes are built in named variables before they are handed to an awaited
// call: GCC 12 mishandles an aggregate temporary inside a co_await expression.

namespace {

Json optionalNumber(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

QCoro::Task<bool> SyncService::sendChatMessage(PartnerContact contact, QString text,
                                               std::optional<QString> imageBase64, std::optional<QString> packType,
                                               std::optional<QString> packTitle, std::optional<qint64> packItemCount,
                                               std::optional<QString> packData) {
    const QString id = newUuid();
    const QDateTime now = _clock->now();
    const QString senderName = _linkSenderName();

    if (_chatService)
        _chatService->addMessage(ChatMessage{.id = id,
                                             .partnerId = contact.id,
                                             .senderId = _deviceId,
                                             .senderName = senderName,
                                             .text = text,
                                             .imageBase64 = imageBase64,
                                             .timestamp = now,
                                             .isOutgoing = true,
                                             .isRead = true,
                                             .isEdited = false,
                                             .packType = packType,
                                             .packData = packData,
                                             .packTitle = packTitle,
                                             .packItemCount = packItemCount,
                                             .isEncryptedPack = false});
    // The relay echoes the message back to this device's subscription.
    _recordProcessedMessageId(id);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(id);
    payload["senderId"] = jsonwrite::text(_deviceId);
    payload["senderCode"] = jsonwrite::text(_pairingCode);
    payload["senderName"] = jsonwrite::text(senderName);
    payload["text"] = jsonwrite::text(text);
    payload["imageBase64"] = jsonwrite::optionalText(imageBase64);
    payload["packType"] = jsonwrite::optionalText(packType);
    payload["packData"] = jsonwrite::optionalText(packData);
    payload["packTitle"] = jsonwrite::optionalText(packTitle);
    payload["packItemCount"] = optionalNumber(packItemCount);
    payload["isEncryptedPack"] = false;
    SyncMessage message{.id = id,
                        .type = SyncMessageType::chatMessage,
                        .senderId = _deviceId,
                        .targetId = contact.id,
                        .timestamp = now,
                        .payload = std::move(payload)};
    co_return co_await _sendToContact(std::move(contact), std::move(message));
}

QCoro::Task<bool> SyncService::sendEditChatMessage(PartnerContact contact, QString messageId, QString newText) {
    const QDateTime now = _clock->now();
    if (_chatService)
        _chatService->editMessage(contact.id, messageId, newText, now);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_deviceId);
    payload["senderCode"] = jsonwrite::text(_pairingCode);
    payload["newText"] = jsonwrite::text(newText);
    payload["editedTimestamp"] = jsonwrite::text(dates::toIsoLocal(now));
    SyncMessage message{.type = SyncMessageType::chatEditMessage,
                        .senderId = _deviceId,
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
    payload["partnerId"] = jsonwrite::text(_deviceId);
    payload["senderCode"] = jsonwrite::text(_pairingCode);
    SyncMessage message{.type = SyncMessageType::chatDeleteMessage,
                        .senderId = _deviceId,
                        .targetId = contact.id,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    co_return co_await _sendToContact(std::move(contact), std::move(message));
}

QCoro::Task<bool> SyncService::_sendToContact(PartnerContact contact, SyncMessage message) {
    // Nothing goes to a blocked contact, packs and chat included.
    if (!_mayReceive(contact))
        co_return false;
    const QString host = contact.customRelayHost.isEmpty() ? _relayHost : contact.customRelayHost;
    co_return co_await sendDirectToTopic(contact.pairingCode, contact.pairingSecret, std::move(message), host);
}
