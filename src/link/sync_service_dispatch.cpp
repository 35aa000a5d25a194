// Processing of one incoming partner message: the common steps every envelope
// goes through and the dispatch on its type, with the link's own ping. The
// order, quest, proof and state types are OrderLink's, the chat types
// ChatLink's, the pairing and identity types LinkPairing's.

#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

// A payload text when it is a non-empty JSON string; anything else is none.
std::optional<QString> nonEmptyText(const Json& payload, const char* key) {
    const auto value = payload.find(key);
    if (value == payload.end() || !value->is_string())
        return std::nullopt;
    QString text = fromJsonText(value->get_ref<const std::string&>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isOrderLinkType(SyncMessageType type) {
    switch (type) {
    case SyncMessageType::dispatchOrder:
    case SyncMessageType::dispatchOrderAck:
    case SyncMessageType::orderStatusUpdate:
    case SyncMessageType::submitProof:
    case SyncMessageType::approveProof:
    case SyncMessageType::rejectProof:
    case SyncMessageType::adjustTokens:
    case SyncMessageType::syncPacks:
    case SyncMessageType::requestState:
    case SyncMessageType::sendState:
    case SyncMessageType::approveRedemption:
    case SyncMessageType::rejectRedemption:
    case SyncMessageType::dispatchQuest:
    case SyncMessageType::questStepCompleted:
    case SyncMessageType::questCompleted:
        return true;
    default:
        return false;
    }
}

}  // namespace

QCoro::Task<void> SyncService::_handleSyncMessage(SyncMessage message, MessageOrigin origin) {
    // Everything up to the dispatch runs before the first wait, so two copies
    // of one envelope arriving from two paths are never both processed. A
    // blocked sender's envelope stays recorded: unblocking does not replay it.
    // A message under a key several contacts hold acts only where its sender
    // is known to hold it, and never on a contact.
    const bool mayAct = !origin.isShared() || _mayActUnderSharedKey(message, origin);
    if (!_incoming->beginProcessing(message))
        co_return;
    // What the envelope brought is queued for the disk by the time this runs.
    const auto settle = qScopeGuard([self = QPointer<SyncService>(this), id = message.id] {
        if (self)
            self->_incoming->endProcessing(id);
    });
    _holdMarkWhileEngineSavesWait(message.id);
    if (onMessageForProcessing)
        onMessageForProcessing(message, origin);
    if (!mayAct || _isFromBlockedSender(message, origin) || !_pairing->isForThisDevice(message.payload))
        co_return;

    try {
        QCoro::Task<void> dispatching = _dispatchByType(std::move(message), std::move(origin));
        co_await dispatching;
    } catch (const std::exception&) {
        // A malformed value ends this envelope's processing; what was applied stays.
    }
}

void SyncService::_holdMarkWhileEngineSavesWait(const QString& messageId) {
    if (messageId.isEmpty() || !_engine || !_engine->holdsSaves())
        return;
    _incoming->holdProcessedMark(messageId);
    _engine->afterHeldSaves(this, [self = QPointer<SyncService>(this), messageId] {
        if (self && self->_incoming)
            self->_incoming->releaseProcessedMark(messageId);
    });
}

bool SyncService::_isFromBlockedSender(const SyncMessage& message, const MessageOrigin& origin) const {
    if (!_partnerService)
        return false;
    if (_partnerService->isSenderBlocked(message.senderId))
        return true;
    if (const std::optional<QString> code = nonEmptyText(message.payload, "senderCode");
        code && _partnerService->isSenderBlocked(*code))
        return true;
    // The key that opened the envelope names its sender whatever the payload claims.
    if (origin.key == MessageOrigin::Key::contactSecret) {
        const std::optional<PartnerContact> contact = _partnerService->findContactById(origin.contactId);
        return !contact || contact->isBlocked;
    }
    if (origin.isShared()) {
        const std::optional<PartnerContact> contact = _sharedKeySender(message, origin);
        return contact && contact->isBlocked;
    }
    return false;
}

std::optional<PartnerContact> SyncService::_sharedKeySender(const SyncMessage& message,
                                                            const MessageOrigin& origin) const {
    if (!_partnerService)
        return std::nullopt;
    std::optional<PartnerContact> named;
    if (const std::optional<QString> code = nonEmptyText(message.payload, "senderCode"))
        named = _partnerService->findContactByCode(*code);
    if (!named)
        if (const std::optional<QString> id = nonEmptyText(message.payload, "senderId"))
            named = _partnerService->findContactById(*id);
    if (!named)
        named = _partnerService->findContactById(message.senderId);
    if (named && named->isSelf())
        named.reset();
    // Anyone holding the key could have written any name: only a holder's counts.
    if (named)
        return origin.holderIds.contains(named->id) ? named : std::nullopt;
    if (origin.holderIds.size() == 1)
        return _partnerService->findContactById(origin.holderIds.first());
    return std::nullopt;
}

bool SyncService::_mayActUnderSharedKey(const SyncMessage& message, const MessageOrigin& origin) const {
    switch (message.type) {
    // What would change a contact, or what a contact wrote, needs the pair's own secret.
    case SyncMessageType::identityMigrated:
    case SyncMessageType::chatEditMessage:
    case SyncMessageType::chatDeleteMessage:
        return false;
    // Nothing here belongs to a contact: the handshake proves itself by its echoed secret.
    case SyncMessageType::ping:
    case SyncMessageType::pong:
    case SyncMessageType::partnerProfile:
    case SyncMessageType::identityMigratedAck:
    case SyncMessageType::pairingRequest:
    case SyncMessageType::pairingAccept:
    case SyncMessageType::pairingDecline:
        return true;
    default:
        return _sharedKeySender(message, origin).has_value();
    }
}

QCoro::Task<void> SyncService::_dispatchByType(SyncMessage message, MessageOrigin origin) {
    if (isOrderLinkType(message.type)) {
        QCoro::Task<void> handling = _orderLink->_handleOrderLinkMessage(std::move(message), std::move(origin));
        co_await handling;
        co_return;
    }
    switch (message.type) {
    case SyncMessageType::ping:
        _onPing();
        break;
    case SyncMessageType::pairingRequest:
        _pairing->receivePairingRequest(message);
        break;
    case SyncMessageType::pairingAccept:
        _pairing->receivePairingAccept(message);
        break;
    case SyncMessageType::pairingDecline:
        _pairing->receivePairingDecline(message);
        break;
    case SyncMessageType::chatMessage:
    case SyncMessageType::chatEditMessage:
    case SyncMessageType::chatDeleteMessage:
    case SyncMessageType::chatReadReceipt:
        _chatLink->receive(message, origin);
        break;
    case SyncMessageType::identityMigrated: {
        QCoro::Task<void> migrating = _pairing->receiveIdentityMigrated(std::move(message), std::move(origin));
        co_await migrating;
        break;
    }
    default:
        // pong, partnerProfile and identityMigratedAck carry nothing to act on.
        break;
    }
}

std::optional<PartnerContact> SyncService::_contactOfSender(const SyncMessage& message, const MessageOrigin& origin,
                                                            const QString& senderCode) const {
    if (!_partnerService)
        return std::nullopt;
    // Opened under a contact's secret, the message is that contact's, whatever its payload names.
    if (origin.key == MessageOrigin::Key::contactSecret)
        return _partnerService->findContactById(origin.contactId);
    if (origin.isShared())
        return _sharedKeySender(message, origin);
    if (!senderCode.isEmpty())
        if (std::optional<PartnerContact> contact = _partnerService->findContactByCode(senderCode))
            return contact;
    return _partnerService->findContactById(message.senderId);
}

QString SyncService::_linkSenderName() const {
    if (!_nickname.isEmpty())
        return _nickname;
    return _role == ConnectionRole::director ? QStringLiteral("Director") : QStringLiteral("Submissive");
}

// ---- link ----

void SyncService::_onPing() {
    if (_role == ConnectionRole::player) {
        _orderLink->broadcastPlayerState();
        return;
    }
    sendMessageAsync(
        SyncMessage{.type = SyncMessageType::pong, .senderId = _identity.deviceId(), .timestamp = _clock->now()});
}
