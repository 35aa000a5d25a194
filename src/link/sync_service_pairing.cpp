// The pairing handshake, identity rotation and the own identity's setters.

#include "core/security/key_agreement.h"
#include "core/utils/json.h"
#include "core/utils/json_read.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"
#include "platform/preferences_store.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

// Envelopes are built in named variables before an awaited call takes them
// (docs/architecture.md, Coroutines).
//
// The handshake travels in the clear, so the secret a request proposes is no
// key: each side adds an X25519 public key, and the pair's secret is derived
// from the two, salted by the request's secret. Only with a device that sends
// no key does the request's secret itself become the key ("paired in the
// clear").

namespace {

// A request's secret and a shared value make the pair's key; without a
// shared value the secret is the key.
QString keyFromSalt(const std::optional<QByteArray>& shared, const QString& salt, const QString& ownCode,
                    const QString& partnerCode) {
    return shared ? KeyAgreement::pairSecret(*shared, salt, ownCode, partnerCode) : salt;
}

void appendAgreed(PartnerContact& contact, const QStringList& secrets) {
    for (const QString& secret : secrets)
        if (!secret.isEmpty() && !contact.agreedRequestSecrets.contains(secret))
            contact.agreedRequestSecrets.append(secret);
    // A handful is enough to know the repeats of the latest handshakes.
    constexpr qsizetype kKept = 6;
    if (contact.agreedRequestSecrets.size() > kKept)
        contact.agreedRequestSecrets = contact.agreedRequestSecrets.mid(contact.agreedRequestSecrets.size() - kKept);
}

}  // namespace

std::optional<KeyAgreement::KeyPair> SyncService::_agreementKeyOf(const std::optional<PartnerContact>& pending) {
    // The key an earlier request to this partner carried, so that an answer
    // to either request opens.
    if (pending && pending->keyAgreementKey)
        if (const std::optional<QByteArray> privateKey = KeyAgreement::decodeKey(*pending->keyAgreementKey))
            if (const std::optional<QByteArray> publicKey = KeyAgreement::publicKeyOf(*privateKey))
                return KeyAgreement::KeyPair{*privateKey, *publicKey};
    try {
        return KeyAgreement::generate();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SyncService::setPairingSecret(const QString& secret) {
    _adoptOwnPassphrase(secret.trimmed());
    _savePairingSettings();
    _announce();
}

void SyncService::_adoptOwnPassphrase(const QString& passphrase) {
    if (passphrase == _identity.secret())
        return;
    // Partners that were told the old passphrase go on encrypting with it
    // until they hear otherwise; an empty one opened nothing and is no key.
    if (!_identity.secret().isEmpty()) {
        _previousPairingSecret = _identity.secret();
        _previousSecretHolders = _ownSecretHolders;
    }
    // Nobody has been told the new one.
    _ownSecretHolders.clear();
    _identity.setSecret(passphrase);
    _saveOwnKeys();
}

void SyncService::_loadOwnKeys() {
    _previousPairingSecret = _store->getString(kPreviousSecretKey).value_or(QString());
    _previousSecretHolders = _store->getStringList(kPreviousSecretHoldersKey).value_or(QStringList());
    if (const std::optional<QStringList> holders = _store->getStringList(kSecretHoldersKey)) {
        _ownSecretHolders = *holders;
        return;
    }
    _ownSecretHolders.clear();
    if (_partnerService)
        for (const PartnerContact& contact : _partnerService->contacts())
            _ownSecretHolders.append(contact.id);
    _saveOwnKeys();
}

void SyncService::_saveOwnKeys() {
    // A failed write keeps the keys in memory; the next change writes them again.
    if (_previousPairingSecret.isEmpty())
        _store->remove(kPreviousSecretKey);
    else
        _store->setString(kPreviousSecretKey, _previousPairingSecret);
    _store->setStringList(kSecretHoldersKey, _ownSecretHolders);
    _store->setStringList(kPreviousSecretHoldersKey, _previousSecretHolders);
}

QStringList SyncService::_contactsHoldingSecret(const QString& secret) const {
    QStringList ids;
    if (!_partnerService || secret.isEmpty())
        return ids;
    for (const PartnerContact& contact : _partnerService->contacts())
        if (contact.incomingSecrets().contains(secret) && !ids.contains(contact.id))
            ids.append(contact.id);
    return ids;
}

void SyncService::setNickname(const QString& nickname) {
    _nickname = nickname.trimmed();
    _savePairingSettings();
    _announce();
}

std::optional<QString> SyncService::pairingCodeRefusal(const QString& code, const QString& exceptContactId) const {
    // A code taken already is named as such even when it is no longer a
    // well-formed one (older contacts were stored unchecked).
    if (!_identity.code().isEmpty() && code == normalisePairingCode(_identity.code()))
        return QStringLiteral("That is this device's own pairing code: enter your partner's.");
    if (_partnerService)
        for (const PartnerContact& contact : _partnerService->contacts())
            if (contact.id != exceptContactId && !contact.pairingCode.isEmpty() &&
                normalisePairingCode(contact.pairingCode) == code)
                return QStringLiteral("Already paired with ") + contact.displayName + QLatin1Char('.');
    if (!isWellFormedPairingCode(code))
        return QLatin1Char('"') + code +
               QStringLiteral(
                   "\" is not a pairing code: a code is 4 + 4 of the digits 2 to 9 and the letters "
                   "A to Z without I, L and O.");
    return std::nullopt;
}

std::optional<PartnerContact> SyncService::_contactAwaitingAnswer(const QString& code) const {
    if (!_partnerService || code.isEmpty())
        return std::nullopt;
    for (const PartnerContact& contact : _partnerService->contacts())
        if (!contact.isAccepted && !contact.isBlocked && normalisePairingCode(contact.pairingCode) == code)
            return contact;
    return std::nullopt;
}

std::optional<QString> SyncService::pairingRequestRefusal(const QString& code) const {
    // A request that has not been answered (or not delivered) may be sent again.
    if (_contactAwaitingAnswer(code))
        return std::nullopt;
    return pairingCodeRefusal(code);
}

QCoro::Task<bool> SyncService::sendPairingRequest(QString code, QString name, PartnerRole role) {
    const QString partnerCode = normalisePairingCode(code);
    // Asking a contact that has not answered yet asks again under the secret
    // it holds, so an earlier request that did arrive stays good. Pairing
    // again with any other contact would replace it (its id, block and
    // history with it); a request to this device or to no device is never answered.
    const std::optional<PartnerContact> awaiting = _contactAwaitingAnswer(partnerCode);
    if (!awaiting && pairingCodeRefusal(partnerCode))
        co_return false;
    const QString sharedSecret = awaiting ? awaiting->pairingSecret : generateRandomSecret(kPairingSecretLength);
    // Nothing goes out rather than a request whose key anyone could read.
    const std::optional<KeyAgreement::KeyPair> agreementKey = _agreementKeyOf(awaiting);
    if (!agreementKey)
        co_return false;
    const QString privateKeyText = KeyAgreement::encodeKey(agreementKey->privateKey);
    const ConnectionRole ownRole = _role;
    const QString trimmedName = name.trimmed();

    QString contactId;
    if (awaiting) {
        contactId = awaiting->id;
        PartnerContact renamed = awaiting->copyWith(
            {.displayName = trimmedName.isEmpty() ? awaiting->displayName : trimmedName, .role = role});
        renamed.keyAgreementKey = privateKeyText;
        _partnerService->updateContact(renamed);
    } else if (_partnerService) {
        PartnerContact contact;
        contact.displayName =
            trimmedName.isEmpty() ? QStringLiteral("Partner (") + partnerCode + QLatin1Char(')') : trimmedName;
        contact.pairingCode = partnerCode;
        contact.pairingSecret = sharedSecret;
        contact.role = role;
        contact.customRelayHost = _publisher->defaultHost();
        contact.createdAt = _clock->now();
        contact.isAccepted = false;
        // Until the relay takes the request, the partner knows nothing of this secret.
        contact.isRequestDelivered = false;
        // Kept only until the answer comes: with the partner's key it makes the pair's.
        contact.keyAgreementKey = privateKeyText;
        contactId = contact.id;
        _partnerService->addContact(contact);
    }

    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_identity.deviceId());
    payload["senderCode"] = jsonwrite::text(_identity.code());
    payload["senderName"] = jsonwrite::text(_linkSenderName());
    payload["senderRole"] = ownRole == ConnectionRole::director ? "dominant" : "submissive";
    payload["targetRole"] = jsonwrite::text(partnerRoleName(role));
    payload["sharedSecret"] = jsonwrite::text(sharedSecret);
    // Whoever else reads that topic sees the request too: it is for this code alone.
    payload["targetCode"] = jsonwrite::text(partnerCode);
    payload["keyAgreement"] = jsonwrite::text(KeyAgreement::encodeKey(agreementKey->publicKey));
    // The partners share no secret yet: the handshake goes out unencrypted.
    SyncMessage message{.type = SyncMessageType::pairingRequest,
                        .senderId = _identity.deviceId(),
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    QPointer<SyncService> self(this);
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    const bool delivered = co_await sendDirectToTopic(partnerCode, noSecret, std::move(message), ownHost);
    if (!self)
        co_return delivered;
    // The contact as it is now: an answer may have come meanwhile.
    if (_partnerService)
        if (const std::optional<PartnerContact> current = _partnerService->findContactById(contactId);
            current && current->pairingSecret == sharedSecret && current->isRequestDelivered != delivered &&
            (delivered || !current->isAccepted))
            _partnerService->updateContact(current->copyWith({.isRequestDelivered = delivered}));
    co_return delivered;
}

SyncService::PairSecrets SyncService::_secretsOfAnsweredRequest(const PartnerContact& known, const QString& partnerCode,
                                                                const QString& requestSecret,
                                                                const std::optional<QByteArray>& shared) const {
    const auto keyOf = [&](const QString& salt) { return keyFromSalt(shared, salt, _identity.code(), partnerCode); };
    // The request's secret is one the pair agreed on already: nothing to choose.
    if (known.hasAgreedOn(requestSecret))
        return {known.pairingSecret, known.previousPairingSecret, true};
    // Both asked, and this device's request reached the partner: each side
    // keeps the secret of the request from the device whose code sorts
    // first, the same choice on both without a further message, and the
    // other one as a second key for whatever was sent under it meanwhile.
    const QString current = known.pairingSecret;
    if (!known.isAccepted && known.isRequestDelivered && !current.isEmpty()) {
        const bool ownFirst = normalisePairingCode(_identity.code()) < normalisePairingCode(partnerCode);
        return ownFirst ? PairSecrets{keyOf(current), keyOf(requestSecret)}
                        : PairSecrets{keyOf(requestSecret), keyOf(current)};
    }
    // A pending request's secret was never a key; a paired contact's previous one is.
    return {keyOf(requestSecret), known.isAccepted ? known.previousPairingSecret : std::nullopt};
}

QCoro::Task<bool> SyncService::acceptPairingRequest(IncomingPairingRequest request, std::optional<QString> customName) {
    QString name = customName ? customName->trimmed() : QString();
    if (name.isEmpty())
        name = request.senderName;
    if (name.isEmpty())
        name = QStringLiteral("Partner (") + request.senderCode + QLatin1Char(')');

    std::optional<PartnerContact> known;
    if (_partnerService) {
        known = _partnerService->findContactByCode(request.senderCode);
        if (!known)
            known = _partnerService->findContactById(request.senderId);
    }
    // With the requester's key, the pair's secret is derived and the own key
    // goes back in the answer; a request without one is paired in the clear.
    std::optional<KeyAgreement::KeyPair> ownKey;
    std::optional<QByteArray> shared;
    if (!request.keyAgreement.isEmpty()) {
        const std::optional<QByteArray> partnerKey = KeyAgreement::decodeKey(request.keyAgreement);
        // This device's own pending request to the requester carried a key:
        // the same one answers, so both requests agree on one value.
        ownKey = _agreementKeyOf(known && !known->isAccepted ? known : std::nullopt);
        if (partnerKey && ownKey)
            shared = KeyAgreement::sharedValue(ownKey->privateKey, *partnerKey);
        if (!shared)
            co_return false;
    }
    QString answeredKey = ownKey ? KeyAgreement::encodeKey(ownKey->publicKey) : QString();

    if (_partnerService) {
        // A partner already here asks again (it lost this device and paired
        // anew, perhaps under a new code): the contact is paired again in
        // place, keeping its id, and with it its conversation, the active
        // choice and its own details, and takes the code it asks from.
        if (known) {
            const PairSecrets secrets =
                _secretsOfAnsweredRequest(*known, request.senderCode, request.sharedSecret, shared);
            const bool codeChanged = known->pairingCode.compare(request.senderCode, Qt::CaseInsensitive) != 0;
            PartnerContact paired = known->copyWith({.displayName = name,
                                                     .pairingCode = request.senderCode,
                                                     .pairingSecret = secrets.current,
                                                     .role = request.role,
                                                     .isAccepted = true,
                                                     .isRequestDelivered = true});
            paired.previousPairingSecret = secrets.previous;
            if (secrets.unchanged) {
                // Answered before: the answer goes again as it went.
                answeredKey = known->keyAgreementPublicKey.value_or(QString());
            } else {
                paired.isKeyAgreed = shared.has_value();
                paired.keyAgreementPublicKey = shared ? std::optional<QString>(answeredKey) : std::optional<QString>();
                appendAgreed(paired, {request.sharedSecret, known->isAccepted ? QString() : known->pairingSecret});
            }
            paired.keyAgreementKey.reset();
            _partnerService->updateContact(paired);
            if (codeChanged)
                resubscribeAllTopics();  // not waited for: the answer goes out meanwhile
        } else {
            PartnerContact contact;
            contact.id = request.senderId;
            contact.displayName = name;
            contact.pairingCode = request.senderCode;
            contact.pairingSecret = keyFromSalt(shared, request.sharedSecret, _identity.code(), request.senderCode);
            contact.role = request.role;
            contact.customRelayHost = _publisher->defaultHost();
            contact.createdAt = _clock->now();
            contact.isKeyAgreed = shared.has_value();
            if (shared)
                contact.keyAgreementPublicKey = answeredKey;
            appendAgreed(contact, {request.sharedSecret});
            _partnerService->addContact(contact);
        }
        _partnerService->removeIncomingRequest(request.senderId);
    }

    SyncMessage message = _pairingAcceptance(request.sharedSecret, answeredKey);
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    co_return co_await sendDirectToTopic(request.senderCode, noSecret, std::move(message), ownHost);
}

SyncMessage SyncService::_pairingAcceptance(const QString& requestSecret, const QString& ownAgreementKey) const {
    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_identity.deviceId());
    payload["senderCode"] = jsonwrite::text(_identity.code());
    payload["senderName"] = jsonwrite::text(_linkSenderName());
    payload["sharedSecret"] = jsonwrite::text(requestSecret);
    if (!ownAgreementKey.isEmpty())
        payload["keyAgreement"] = jsonwrite::text(ownAgreementKey);
    return SyncMessage{.type = SyncMessageType::pairingAccept,
                       .senderId = _identity.deviceId(),
                       .timestamp = _clock->now(),
                       .payload = std::move(payload)};
}

QCoro::Task<bool> SyncService::declinePairingRequest(IncomingPairingRequest request) {
    if (_partnerService)
        _partnerService->removeIncomingRequest(request.senderId);
    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_identity.deviceId());
    payload["senderCode"] = jsonwrite::text(_identity.code());
    SyncMessage message{.type = SyncMessageType::pairingDecline,
                        .senderId = _identity.deviceId(),
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    co_return co_await sendDirectToTopic(request.senderCode, noSecret, std::move(message), ownHost);
}

QCoro::Task<bool> SyncService::updatePersonalIdentity(std::optional<QString> newPassphrase,
                                                      std::optional<QString> newCode,
                                                      std::optional<QString> newNickname) {
    const QString oldCode = _identity.code();
    const QString oldPassphrase = _identity.secret();
    const QString code = newCode && !newCode->trimmed().isEmpty() ? newCode->trimmed().toUpper() : oldCode;
    // A blank passphrase keeps the current one: an empty one is never adopted.
    const QString passphrase =
        newPassphrase && !newPassphrase->trimmed().isEmpty() ? newPassphrase->trimmed() : oldPassphrase;
    if (newNickname && !newNickname->trimmed().isEmpty())
        _nickname = newNickname->trimmed();

    QPointer<SyncService> self(this);
    const bool codeChanged = code.compare(oldCode, Qt::CaseInsensitive) != 0;
    if (!oldCode.isEmpty() && (codeChanged || passphrase != oldPassphrase)) {
        // Every contact gets a secret of its own: one that several partners
        // knew would let each of them speak as the others.
        const QList<PartnerContact> contacts =
            _partnerService ? _partnerService->unblockedContacts() : QList<PartnerContact>();
        QList<PartnerContact> told;
        for (const PartnerContact& contact : contacts) {
            if (contact.pairingCode.isEmpty())
                continue;
            const bool reached = co_await _tellContactOfIdentity(contact, oldCode, code, oldPassphrase);
            if (!self)
                co_return false;
            if (reached) {
                told.append(contact);
                continue;
            }
            // A new passphrase alone cuts nobody off: the old one stays a key
            // here, and a contact not told keeps the secret it has.
            if (!codeChanged)
                continue;
            // A contact that missed a new code could never reach this device
            // again: the code changes for every contact or for none.
            bool strandedAny = false;
            for (const PartnerContact& movedAlready : std::as_const(told)) {
                const bool tookBack = co_await _takeBackNewCode(movedAlready, code, oldCode);
                if (!self)
                    co_return false;
                // Not taken back: that contact sends to the new code until it
                // is told otherwise, so this device listens there meanwhile.
                if (tookBack)
                    _forgetOwedIdentity(movedAlready.id);
                else
                    strandedAny = _oweIdentity(movedAlready.id, code) || strandedAny;
            }
            _savePairingSettings();
            if (strandedAny) {
                co_await resubscribeAllTopics();
                if (!self)
                    co_return false;
            }
            _announce();
            co_return false;
        }
        for (const PartnerContact& reached : std::as_const(told))
            _forgetOwedIdentity(reached.id);
        // A blocked contact hears nothing now; it is told once it is unblocked.
        if (codeChanged && _partnerService)
            for (const PartnerContact& blocked : _partnerService->blockedContacts())
                if (!blocked.pairingCode.isEmpty() && !_owesIdentityTo(blocked.id))
                    _oweIdentity(blocked.id, oldCode);

        // Readers of the old own topic learn where it moved, but no secret:
        // whoever reads it there shares that key with others.
        SyncMessage ownTopicCopy = _identityAnnouncement(oldCode, code, QString(), QString());
        const std::optional<QString> ownHost = _publisher->ownHost();
        co_await sendDirectToTopic(oldCode, oldPassphrase, std::move(ownTopicCopy), ownHost);
        if (!self)
            co_return false;
    }

    _identity.setCode(code);
    _adoptOwnPassphrase(passphrase);
    _savePairingSettings();
    co_await resubscribeAllTopics();
    if (!self)
        co_return false;
    _announce();
    co_return true;
}

SyncMessage SyncService::_identityAnnouncement(const QString& oldCode, const QString& newCode, const QString& oldSecret,
                                               const QString& newSecret) const {
    Json payload = Json::object();
    payload["deviceId"] = jsonwrite::text(_identity.deviceId());
    payload["oldPairingCode"] = jsonwrite::text(oldCode);
    payload["newPairingCode"] = jsonwrite::text(newCode);
    payload["oldPairingSecret"] = jsonwrite::text(oldSecret);
    payload["newPairingSecret"] = jsonwrite::text(newSecret);
    payload["nickname"] = jsonwrite::text(_nickname);
    payload["timestamp"] = _clock->now().toMSecsSinceEpoch();
    return SyncMessage{.type = SyncMessageType::identityMigrated,
                       .senderId = _identity.deviceId(),
                       .timestamp = _clock->now(),
                       .payload = std::move(payload)};
}

QCoro::Task<bool> SyncService::_takeBackNewCode(PartnerContact contact, QString newCode, QString oldCode) {
    // The contact keeps the fresh secret it was just told and only goes back
    // to the code this device keeps.
    const std::optional<PartnerContact> current =
        _partnerService ? _partnerService->findContactById(contact.id) : std::nullopt;
    const QString pairSecret = current ? current->pairingSecret : contact.pairingSecret;
    SyncMessage takeBack = _identityAnnouncement(newCode, oldCode, pairSecret, pairSecret);
    const std::optional<QString> host = _publisher->hostFor(contact);
    const bool taken = co_await sendDirectToTopic(contact.pairingCode, pairSecret, std::move(takeBack), host);
    co_return taken;
}

// ---- Contacts that hold a code this device no longer uses ----

bool SyncService::_owesIdentityTo(const QString& contactId) const {
    return std::any_of(_owedIdentities.begin(), _owedIdentities.end(),
                       [&](const OwedIdentity& owed) { return owed.contactId == contactId; });
}

bool SyncService::_oweIdentity(const QString& contactId, const QString& heldCode) {
    if (heldCode.isEmpty() || _owesIdentityTo(contactId))
        return false;
    _owedIdentities.append({contactId, heldCode.trimmed().toUpper()});
    _saveOwedIdentities();
    _startOwedIdentityRetries();
    return true;
}

void SyncService::_forgetOwedIdentity(const QString& contactId) {
    const qsizetype removed =
        _owedIdentities.removeIf([&](const OwedIdentity& owed) { return owed.contactId == contactId; });
    _owedFailed.remove(contactId);
    if (removed > 0)
        _saveOwedIdentities();
    if (_owedIdentities.isEmpty())
        _stopOwedIdentityRetries();
}

QStringList SyncService::owedIdentityCodes() const {
    QStringList codes;
    for (const OwedIdentity& owed : _owedIdentities)
        if (!codes.contains(owed.heldCode))
            codes.append(owed.heldCode);
    return codes;
}

void SyncService::_loadOwedIdentities() {
    _owedIdentities.clear();
    const std::optional<QString> stored = _store->getString(kOwedIdentitiesKey);
    if (!stored || stored->isEmpty())
        return;
    try {
        const Json list = parseJson(*stored);
        if (!list.is_array())
            return;
        for (const Json& entry : list) {
            if (!entry.is_object())
                continue;
            const QString contactId = jsonread::optionalText(entry, "contactId").value_or(QString());
            const QString heldCode = jsonread::optionalText(entry, "heldCode").value_or(QString());
            if (!contactId.isEmpty() && !heldCode.isEmpty() && !_owesIdentityTo(contactId))
                _owedIdentities.append({contactId, heldCode});
        }
    } catch (const std::exception&) {
        // An entry of the wrong kind: what was read so far is kept.
    }
}

void SyncService::_saveOwedIdentities() {
    Json list = Json::array();
    for (const OwedIdentity& owed : _owedIdentities)
        list.push_back(
            Json{{"contactId", jsonwrite::text(owed.contactId)}, {"heldCode", jsonwrite::text(owed.heldCode)}});
    // A failed write keeps the list in memory; the next change writes it again.
    if (_owedIdentities.isEmpty())
        _store->remove(kOwedIdentitiesKey);
    else
        _store->setString(kOwedIdentitiesKey, QString::fromStdString(list.dump()));
}

void SyncService::_startOwedIdentityRetries() {
    if (_isDisposed || _owedIdentityTimer)
        return;
    _owedIdentityTimer = new QTimer(this);
    connect(_owedIdentityTimer, &QTimer::timeout, this, [this] { _sendOwedIdentities(true); });
    _owedIdentityTimer->start(owedIdentityRetryMs);
}

void SyncService::_stopOwedIdentityRetries() {
    if (QTimer* timer = std::exchange(_owedIdentityTimer, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
}

QCoro::Task<void> SyncService::_sendOwedIdentities(bool retryFailed) {
    QPointer<SyncService> self(this);
    if (_isDisposed || !_partnerService || _owedIdentities.isEmpty() || _identity.code().isEmpty())
        co_return;
    const QList<OwedIdentity> owed = _owedIdentities;
    for (const OwedIdentity& entry : owed) {
        if (_owedInFlight.contains(entry.contactId) || (!retryFailed && _owedFailed.contains(entry.contactId)))
            continue;
        const std::optional<PartnerContact> contact = _partnerService->findContactById(entry.contactId);
        if (!contact || contact->pairingCode.isEmpty() ||
            entry.heldCode.compare(_identity.code(), Qt::CaseInsensitive) == 0) {
            _forgetOwedIdentity(entry.contactId);
            continue;
        }
        // Told when it is unblocked, before anything else goes to it.
        if (contact->isBlocked) {
            _owedFailed.remove(entry.contactId);
            continue;
        }
        _owedInFlight.insert(entry.contactId);
        const QString noOwnPassphrase;
        const bool told = co_await _tellContactOfIdentity(*contact, entry.heldCode, _identity.code(), noOwnPassphrase);
        if (!self)
            co_return;
        _owedInFlight.remove(entry.contactId);
        if (!told) {
            _owedFailed.insert(entry.contactId);
            continue;
        }
        _forgetOwedIdentity(entry.contactId);
        // The code it held is listened on no longer.
        co_await resubscribeAllTopics();
        if (!self)
            co_return;
    }
}

QCoro::Task<bool> SyncService::_tellContactOfIdentity(PartnerContact contact, QString oldCode, QString newCode,
                                                      QString oldPassphrase) {
    QPointer<SyncService> self(this);
    const QString pairSecret = contact.pairingSecret;
    const QString fresh = generateRandomSecret(kPairingSecretLength);

    // The secret the two share already; the own passphrase is nobody's to learn.
    const SyncMessage announcement = _identityAnnouncement(oldCode, newCode, pairSecret, fresh);

    // Kept before it goes out, so an answer under the new secret already
    // opens; the old one stays a key for what the partner sends meanwhile.
    PartnerContact rekeyed = contact.copyWith({.pairingSecret = fresh});
    rekeyed.previousPairingSecret = pairSecret;
    if (_partnerService)
        _partnerService->updateContact(rekeyed);

    const std::optional<QString> host = _publisher->hostFor(contact);
    bool told = co_await sendDirectToTopic(contact.pairingCode, pairSecret, announcement, host);
    if (!self)
        co_return false;
    // A partner told the own passphrase by an older build encrypts with it
    // and may know no other key for this device.
    if (_ownSecretHolders.contains(contact.id) && !oldPassphrase.isEmpty() && oldPassphrase != pairSecret) {
        const bool toldUnderOwn = co_await sendDirectToTopic(contact.pairingCode, oldPassphrase, announcement, host);
        if (!self)
            co_return false;
        told = told || toldUnderOwn;
    }
    if (told || !_partnerService)
        co_return told;
    // Not told: the pair goes on under the secret it has.
    if (std::optional<PartnerContact> current = _partnerService->findContactById(contact.id);
        current && current->pairingSecret == fresh) {
        PartnerContact restored = current->copyWith({.pairingSecret = pairSecret});
        restored.previousPairingSecret = contact.previousPairingSecret;
        _partnerService->updateContact(restored);
    }
    co_return false;
}

QCoro::Task<bool> SyncService::regeneratePersonalIdentity() {
    std::optional<QString> freshSecret = generateRandomSecret();
    std::optional<QString> freshCode = generateRandomCode();
    const std::optional<QString> sameNickname;
    co_return co_await updatePersonalIdentity(std::move(freshSecret), std::move(freshCode), sameNickname);
}
