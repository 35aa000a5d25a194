// The order link is OrderLink's; here it is made over the seams it uses of
// this front. The rest of the program calls its operations on it
// (`orderLink()`).

#include "link/incoming_pipeline.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

// Makes the order link. The seams capture this and read _role, _nickname and _isDisposed at each
// call, so OrderLink sees the present values, not those at set-up. It has to run before
// _setUpIncoming(), which takes the state broadcast pacer from _orderLink.
void SyncService::_setUpOrderLink() {
    // Two ways of sending are offered here: the sendTo... seams take a SyncMessage, the postTo...
    // seams a body that is already bytes. isAddressedElsewhere is the negation of the
    // isForThisDevice() check in _handleSyncMessage(), so true there means the payload is not for
    // this device.
    OrderLink::Seams seams{
        .sendToTopic =
            [this](QString code, QString passphrase, SyncMessage message, std::optional<QString> host) {
                return sendDirectToTopic(std::move(code), std::move(passphrase), std::move(message), std::move(host));
            },
        .sendToOwnTopic = [this](SyncMessage message) { return sendMessageAsync(std::move(message)); },
        .sendToContact = [this](PartnerContact contact,
                                SyncMessage message) { return _sendToContact(std::move(contact), std::move(message)); },
        .postToTopic =
            [this](QString code, QByteArray body, SyncMessageType type, std::optional<QString> host) {
                return _postToTopic(std::move(code), std::move(body), type, std::move(host));
            },
        .postToOwnTopic = [this](QByteArray body) { return _postToOwnTopic(std::move(body)); },
        .nickname = [this] { return _nickname; },
        .role = [this] { return _role; },
        .isDisposed = [this] { return _isDisposed; },
        .announce = [this] { _announce(); },
        // The pipeline is made after the order link: these ask it only once the link runs.
        .holdProcessedMark = [this](const QString& id) { _incoming->holdProcessedMark(id); },
        .releaseProcessedMark = [this](const QString& id) { _incoming->releaseProcessedMark(id); },
        .forgetProcessedMark = [this](const QString& id) { _incoming->forgetProcessed(id); },
        .incomingWaiting = [this] { return _incoming->pendingIncomingCount(); },
        .releaseOffThread = [this](std::shared_ptr<const void> held) { _incoming->releaseOffThread(std::move(held)); },
        .contactOfSender = [this](const SyncMessage& message, const MessageOrigin& origin,
                                  const QString& senderCode) { return _contactOfSender(message, origin, senderCode); },
        .sharedKeySender = [this](const SyncMessage& message,
                                  const MessageOrigin& origin) { return _sharedKeySender(message, origin); },
        .isAddressedElsewhere = [this](const Json& payload) { return !_pairing->isForThisDevice(payload); },
    };
    // The seams are moved in, so the local must not be used after this line. With this front as
    // its parent, the order link is deleted with it at the latest.
    _orderLink = new OrderLink(_store, _engine, _clock, &_identity, _publisher, std::move(seams), this);
    // Passes the signal on, so whoever listens to this front need not know the order link.
    connect(_orderLink, &OrderLink::orderReceived, this, &SyncService::orderReceived);
}
