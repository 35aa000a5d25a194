// Chat with a partner is ChatLink's, both ways: here it is made over the
// seams it uses of this front. The screens call it as chatLink().

#include "link/chat_link.h"
#include "link/incoming_pipeline.h"
#include "link/sync_service.h"

void SyncService::_setUpChatLink() {
    ChatLink::Seams seams{
        .senderName = [this] { return _linkSenderName(); },
        .recordSent = [this](const QString& messageId) { _incoming->recordProcessed(messageId); },
        .sendToContact = [this](PartnerContact contact,
                                SyncMessage message) { return _sendToContact(std::move(contact), std::move(message)); },
        // The pipeline is made before the chat link; it is asked only once the link runs.
        .contactOfSender = [this](const SyncMessage& message, const MessageOrigin& origin,
                                  const QString& senderCode) { return _contactOfSender(message, origin, senderCode); },
        .sharedKeySender = [this](const SyncMessage& message,
                                  const MessageOrigin& origin) { return _sharedKeySender(message, origin); },
        .holdProcessedMark = [this](const QString& id) { _incoming->holdProcessedMark(id); },
        .releaseProcessedMark = [this](const QString& id) { _incoming->releaseProcessedMark(id); },
        .forgetProcessedMark = [this](const QString& id) { _incoming->forgetProcessed(id); },
    };
    _chatLink = new ChatLink(&_identity, _clock, std::move(seams), this);
}
