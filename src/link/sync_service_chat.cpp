// Chat to a partner: the messages are ChatLink's; they go out here, to the
// contact's topic on its relay host.

#include "link/chat_link.h"
#include "link/order_link.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

void SyncService::_setUpChatLink() {
    ChatLink::Seams seams{
        .senderName = [this] { return _linkSenderName(); },
        .recordSent = [this](const QString& messageId) { _incoming->recordProcessed(messageId); },
        .sendToContact = [this](PartnerContact contact,
                                SyncMessage message) { return _sendToContact(std::move(contact), std::move(message)); },
    };
    _chatLink = new ChatLink(&_identity, _clock, std::move(seams), this);
}

QCoro::Task<bool> SyncService::sendChatMessage(PartnerContact contact, QString text, std::optional<QString> imageBase64,
                                               std::optional<QString> packType, std::optional<QString> packTitle,
                                               std::optional<qint64> packItemCount, std::optional<QString> packData) {
    return _chatLink->send(std::move(contact), std::move(text), std::move(imageBase64), std::move(packType),
                           std::move(packTitle), packItemCount, std::move(packData));
}

QCoro::Task<bool> SyncService::retryChatMessage(PartnerContact contact, QString messageId) {
    return _chatLink->retry(std::move(contact), std::move(messageId));
}

QCoro::Task<bool> SyncService::sendEditChatMessage(PartnerContact contact, QString messageId, QString newText) {
    return _chatLink->edit(std::move(contact), std::move(messageId), std::move(newText));
}

QCoro::Task<bool> SyncService::sendDeleteChatMessage(PartnerContact contact, QString messageId) {
    return _chatLink->remove(std::move(contact), std::move(messageId));
}

QCoro::Task<bool> SyncService::_sendToContact(PartnerContact contact, SyncMessage message) {
    // Nothing goes to a blocked contact, packs and chat included.
    if (!_orderLink->mayReceive(contact))
        co_return false;
    const QString host = _publisher->hostFor(contact);
    co_return co_await sendDirectToTopic(contact.pairingCode, contact.pairingSecret, std::move(message), host);
}
