// Processing of one incoming partner message: the common steps every envelope
// goes through, the dispatch on its type, and the effects of the link,
// pairing and identity types. The order, quest, proof and state types are
// OrderLink's, the chat types ChatLink's.

#include "core/notifications/notification_service.h"
#include "core/security/key_agreement.h"
#include "core/sound/sound_service.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

// Titles and bodies of the toasts these messages raise.
namespace toast {

void pairingRequest(const QString& code, const QString& name) {
    NotificationService::showGenericNotification(
        QString::fromUtf8("\U0001F517 Partner Pairing Request"),
        name + QStringLiteral(" (") + code + QStringLiteral(") wants to connect and sync directives with you."));
}

void identityUpdated(const QString& displayName) {
    NotificationService::showGenericNotification(
        QStringLiteral("Partner Connection Updated"),
        (displayName.isEmpty() ? QStringLiteral("Partner") : displayName) +
            QStringLiteral(" refreshed their connection code. Link updated automatically."));
}

}  // namespace toast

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

void soundTheAlarm() {
    // A sound that cannot play is no reason to stop processing the message.
    try {
        SoundService::playAlarm();
    } catch (...) {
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
    if (!mayAct || _isFromBlockedSender(message, origin) || _isAddressedToAnotherDevice(message.payload))
        co_return;

    try {
        co_await _dispatchByType(std::move(message), std::move(origin));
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

bool SyncService::_isAddressedToAnotherDevice(const Json& payload) const {
    // Addressed messages name their target's code; one that names another
    // code reached this device only as a copy for someone else.
    const std::optional<QString> target = nonEmptyText(payload, "targetCode");
    if (!target)
        return false;
    const QString code = target->trimmed().toUpper();
    // A contact not yet told of this device's current code still addresses the one it holds.
    return code != _identity.code().trimmed().toUpper() && !owedIdentityCodes().contains(code);
}

QCoro::Task<void> SyncService::_dispatchByType(SyncMessage message, MessageOrigin origin) {
    if (isOrderLinkType(message.type)) {
        co_await _orderLink->_handleOrderLinkMessage(std::move(message), std::move(origin));
        co_return;
    }
    switch (message.type) {
    case SyncMessageType::ping:
        _onPing();
        break;
    case SyncMessageType::pairingRequest:
        _onPairingRequest(message);
        break;
    case SyncMessageType::pairingAccept:
        _onPairingAccept(message);
        break;
    case SyncMessageType::pairingDecline:
        _onPairingDecline(message);
        break;
    case SyncMessageType::chatMessage:
    case SyncMessageType::chatEditMessage:
    case SyncMessageType::chatDeleteMessage:
    case SyncMessageType::chatReadReceipt:
        _chatLink->receive(message, origin);
        break;
    case SyncMessageType::identityMigrated:
        co_await _onIdentityMigrated(std::move(message), std::move(origin));
        break;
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

// ---- pairing ----

void SyncService::_onPairingRequest(const SyncMessage& message) {
    const Json& payload = message.payload;
    IncomingPairingRequest request;
    request.senderId = jsonread::text(payload, "senderId", message.senderId);
    request.senderCode = jsonread::text(payload, "senderCode");
    request.senderName = jsonread::text(payload, "senderName", QStringLiteral("Partner"));
    request.role = partnerRoleFromName(jsonread::text(payload, "senderRole", QStringLiteral("submissive")));
    request.sharedSecret = jsonread::text(payload, "sharedSecret");
    request.keyAgreement = jsonread::text(payload, "keyAgreement");
    if (request.senderCode.isEmpty() || request.sharedSecret.isEmpty())
        return;
    // A key that is no key would leave nothing to agree on: not a request to answer.
    if (!request.keyAgreement.isEmpty() && !KeyAgreement::decodeKey(request.keyAgreement))
        return;
    if (_partnerService) {
        // A request this device answered already (sent again because the
        // answer went astray) is answered again as it was, without asking.
        if (const std::optional<PartnerContact> paired = _partnerService->pairedContactOf(request);
            paired && paired->agreedRequestSecrets.contains(request.sharedSecret)) {
            _answerRepeatedRequest(*paired, request);
            return;
        }
        _partnerService->addIncomingRequest(request);
    }
    toast::pairingRequest(request.senderCode, request.senderName);
    soundTheAlarm();
}

void SyncService::_answerRepeatedRequest(const PartnerContact& paired, const IncomingPairingRequest& request) {
    // Only a pair made with the agreement has an answer to repeat; a request
    // in the clear brings no key, so the echo alone answers it.
    if (!request.keyAgreement.isEmpty() && !paired.keyAgreementPublicKey)
        return;
    SyncMessage message = _pairingAcceptance(request.sharedSecret, paired.keyAgreementPublicKey.value_or(QString()));
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    sendDirectToTopic(paired.pairingCode, noSecret, std::move(message), ownHost);  // not waited for
}

void SyncService::_onPairingAccept(const SyncMessage& message) {
    const Json& payload = message.payload;
    const QString senderId = jsonread::text(payload, "senderId", message.senderId);
    const QString senderCode = jsonread::text(payload, "senderCode");
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Partner"));
    const QString sharedSecret = jsonread::text(payload, "sharedSecret");
    const QString partnerKeyText = jsonread::text(payload, "keyAgreement");
    if (!_partnerService)
        return;
    std::optional<PartnerContact> contact = _partnerService->findContactByCode(senderCode);
    if (!contact)
        contact = _partnerService->findContactById(senderId);
    // Only the partner that was sent the secret can echo it; after both
    // asked, the secret kept may be the partner's and this one the second key.
    if (!contact || !contact->hasAgreedOn(sharedSecret))
        return;
    // The echo shows the request arrived, whatever its publication reported.
    const PartnerContact asked = contact->copyWith({.isRequestDelivered = true});
    PartnerContact accepted =
        asked.copyWith({.displayName = senderName.isEmpty() ? contact->displayName : senderName, .isAccepted = true});
    // A pair is keyed once: whoever repeats an answer later (anyone can: it
    // travelled in the clear) changes its name at most.
    if (contact->isAccepted) {
        _partnerService->updateContact(accepted);
        return;
    }
    // With the partner's key and the own one kept since the request, the
    // pair's secret is derived; an answer without a key pairs in the clear.
    std::optional<QByteArray> shared;
    if (!partnerKeyText.isEmpty()) {
        const std::optional<QByteArray> partnerKey = KeyAgreement::decodeKey(partnerKeyText);
        const std::optional<QByteArray> ownKey =
            contact->keyAgreementKey ? KeyAgreement::decodeKey(*contact->keyAgreementKey) : std::nullopt;
        if (partnerKey && ownKey)
            shared = KeyAgreement::sharedValue(*ownKey, *partnerKey);
        if (!shared)
            return;
    }
    // The partner asked this device too, and that request waits here: the
    // pairing is made, and the two secrets are chosen between as the partner chose.
    std::optional<IncomingPairingRequest> crossing;
    for (const IncomingPairingRequest& request : _partnerService->pendingRequests())
        if ((!senderCode.isEmpty() && request.senderCode.compare(senderCode, Qt::CaseInsensitive) == 0) ||
            (!senderId.isEmpty() && request.senderId == senderId))
            crossing = request;
    const bool crossed = crossing && !contact->hasAgreedOn(crossing->sharedSecret);
    if (crossed) {
        const PairSecrets secrets =
            _secretsOfAnsweredRequest(asked, contact->pairingCode, crossing->sharedSecret, shared);
        accepted.pairingSecret = secrets.current;
        accepted.previousPairingSecret = secrets.previous;
    } else if (shared) {
        accepted.pairingSecret =
            KeyAgreement::pairSecret(*shared, sharedSecret, _identity.code(), contact->pairingCode);
        accepted.previousPairingSecret.reset();
    }
    accepted.isKeyAgreed = shared.has_value();
    if (shared && contact->keyAgreementKey)
        if (const std::optional<QByteArray> ownKey = KeyAgreement::decodeKey(*contact->keyAgreementKey))
            if (const std::optional<QByteArray> ownPublic = KeyAgreement::publicKeyOf(*ownKey))
                accepted.keyAgreementPublicKey = KeyAgreement::encodeKey(*ownPublic);
    accepted.keyAgreementKey.reset();
    accepted.agreedRequestSecrets.append(sharedSecret);
    if (crossed)
        accepted.agreedRequestSecrets.append(crossing->sharedSecret);
    _partnerService->updateContact(accepted);
    if (crossing)
        _partnerService->removeIncomingRequest(crossing->senderId);
}

void SyncService::_onPairingDecline(const SyncMessage& message) {
    const QString senderCode = jsonread::text(message.payload, "senderCode");
    if (!senderCode.isEmpty() && _partnerService)
        _partnerService->removeIncomingRequest(senderCode);
}

// ---- identity ----

QCoro::Task<void> SyncService::_onIdentityMigrated(SyncMessage message, MessageOrigin origin) {
    const Json& payload = message.payload;
    const QString deviceId = jsonread::text(payload, "deviceId", message.senderId);
    const QString oldCode = jsonread::text(payload, "oldPairingCode");
    const QString newCode = jsonread::text(payload, "newPairingCode");
    const QString newSecret = jsonread::text(payload, "newPairingSecret");
    QString displayName = jsonread::text(payload, "nickname");
    if (displayName.isEmpty())
        displayName = jsonread::text(payload, "senderName");

    if (newCode.isEmpty() || !_partnerService)
        co_return;
    // Whoever else knows a shared key could have written this.
    if (origin.isShared())
        co_return;
    // This device's own code is this device's: a contact moved there would
    // take over its inbox and its dispatches.
    if (!_identity.code().isEmpty() && newCode.trimmed().compare(_identity.code().trimmed(), Qt::CaseInsensitive) == 0)
        co_return;
    // Nor may a contact move onto the code another contact holds: it would
    // be taken for that one, and decide on what that one gave.
    if (origin.key == MessageOrigin::Key::contactSecret)
        if (const std::optional<PartnerContact> holder = _partnerService->findContactByCode(newCode.trimmed());
            holder && holder->id != origin.contactId)
            co_return;
    // Opened under a contact's secret, the announcement can only be that contact's.
    const bool updated =
        origin.key == MessageOrigin::Key::contactSecret
            ? _partnerService->updateContactPairingIdentityOf(origin.contactId, newCode, displayName, newSecret)
            : _partnerService->updateContactPairingIdentity(deviceId, newCode, displayName, newSecret, oldCode);
    if (!updated)
        co_return;

    QPointer<SyncService> self(this);
    co_await resubscribeAllTopics();
    if (!self)
        co_return;
    _announce();
    toast::identityUpdated(displayName);

    try {
        Json ack = Json::object();
        ack["status"] = "migrated_ack";
        ack["partnerId"] = jsonwrite::text(_identity.deviceId());
        ack["senderCode"] = jsonwrite::text(_identity.code());
        ack["recipientCode"] = jsonwrite::text(newCode);
        // Built before the awaited call (docs/architecture.md, Coroutines).
        SyncMessage acknowledgement{.type = SyncMessageType::identityMigratedAck,
                                    .senderId = _identity.deviceId(),
                                    .timestamp = _clock->now(),
                                    .payload = std::move(ack)};
        const QString replySecret = newSecret.isEmpty() ? _identity.secret() : newSecret;
        const std::optional<QString> ownHost = _publisher->ownHost();
        co_await sendDirectToTopic(newCode, replySecret, std::move(acknowledgement), ownHost);
    } catch (...) {
    }
}
