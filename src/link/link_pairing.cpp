// Pairing, identity rotation and what is owed, over the seams the link hands
// this class. Awaited calls take named locals (docs/architecture.md, Coroutines).
//
// The handshake travels in the clear, so the secret a request proposes is no
// key: each side adds an X25519 public key, and the pair's secret is derived
// from the two, salted by the request's secret. Only with a device that sends
// no key does the request's secret itself become the key ("paired in the
// clear").

#include "link/link_pairing.h"

#include "core/notifications/notification_service.h"
#include "core/sound/sound_service.h"
#include "core/utils/json_read.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/pairing_code.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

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

void toastPairingRequest(const QString& code, const QString& name) {
    NotificationService::showGenericNotification(
        QString::fromUtf8("\U0001F517 Partner Pairing Request"),
        name + QStringLiteral(" (") + code + QStringLiteral(") wants to connect and sync directives with you."));
}

void toastIdentityUpdated(const QString& displayName) {
    NotificationService::showGenericNotification(
        QStringLiteral("Partner Connection Updated"),
        (displayName.isEmpty() ? QStringLiteral("Partner") : displayName) +
            QStringLiteral(" refreshed their connection code. Link updated automatically."));
}

}  // namespace

LinkPairing::LinkPairing(PreferencesStore* store, LinkIdentity* identity, RelayPublisher* publisher, Clock* clock,
                         Seams seams, QObject* parent)
    : QObject(parent),
      _store(store),
      _identity(identity),
      _publisher(publisher),
      _clock(clock),
      _seams(std::move(seams)) {}

LinkPairing::~LinkPairing() = default;

void LinkPairing::setPartnerService(PartnerService* partners) {
    _partnerService = partners;
    if (partners)
        connect(partners, &PartnerService::changed, this, [this] {
            if (!_owedIdentities.isEmpty() && _loaded)
                tellOwedContacts(false);  // not waited for
        });
}

void LinkPairing::load() {
    _loaded = true;
    _loadOwnKeys();
    _loadOwedIdentities();
    if (!_owedIdentities.isEmpty())
        _startOwedIdentityRetries();
}

void LinkPairing::dispose() { _stopOwedIdentityRetries(); }

bool LinkPairing::isForThisDevice(const Json& payload) const {
    // Addressed messages name their target's code; one that names another
    // code reached this device only as a copy for someone else.
    const auto target = payload.find("targetCode");
    if (target == payload.end() || !target->is_string())
        return true;
    const QString named = fromJsonText(target->get_ref<const std::string&>());
    if (named.isEmpty())
        return true;
    const QString code = named.trimmed().toUpper();
    // A contact not yet told of this device's current code still addresses the one it holds.
    return code == _identity->code().trimmed().toUpper() || owedIdentityCodes().contains(code);
}

std::optional<KeyAgreement::KeyPair> LinkPairing::_agreementKeyOf(const std::optional<PartnerContact>& pending) {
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

void LinkPairing::adoptOwnPassphrase(const QString& passphrase) {
    if (passphrase == _identity->secret())
        return;
    // Partners that were told the old passphrase go on encrypting with it
    // until they hear otherwise; an empty one opened nothing and is no key.
    if (!_identity->secret().isEmpty()) {
        _previousPairingSecret = _identity->secret();
        _previousSecretHolders = _ownSecretHolders;
    }
    // Nobody has been told the new one.
    _ownSecretHolders.clear();
    _identity->setSecret(passphrase);
    _saveOwnKeys();
}

void LinkPairing::_loadOwnKeys() {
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

void LinkPairing::_saveOwnKeys() {
    // A failed write keeps the keys in memory; the next change writes them again.
    if (_previousPairingSecret.isEmpty())
        _store->remove(kPreviousSecretKey);
    else
        _store->setString(kPreviousSecretKey, _previousPairingSecret);
    _store->setStringList(kSecretHoldersKey, _ownSecretHolders);
    _store->setStringList(kPreviousSecretHoldersKey, _previousSecretHolders);
}

QStringList LinkPairing::contactsHoldingSecret(const QString& secret) const {
    QStringList ids;
    if (!_partnerService || secret.isEmpty())
        return ids;
    for (const PartnerContact& contact : _partnerService->contacts())
        if (contact.incomingSecrets().contains(secret) && !ids.contains(contact.id))
            ids.append(contact.id);
    return ids;
}

std::optional<QString> LinkPairing::pairingCodeRefusal(const QString& code, const QString& exceptContactId) const {
    // A code taken already is named as such even when it is no longer a
    // well-formed one (older contacts were stored unchecked).
    if (!_identity->code().isEmpty() && code == PairingCode::normalise(_identity->code()))
        return QStringLiteral("That is this device's own pairing code: enter your partner's.");
    if (_partnerService)
        for (const PartnerContact& contact : _partnerService->contacts())
            if (contact.id != exceptContactId && !contact.pairingCode.isEmpty() &&
                PairingCode::normalise(contact.pairingCode) == code)
                return QStringLiteral("Already paired with ") + contact.displayName + QLatin1Char('.');
    if (!PairingCode::isWellFormed(code))
        return QLatin1Char('"') + code +
               QStringLiteral(
                   "\" is not a pairing code: a code is 4 + 4 of the digits 2 to 9 and the letters "
                   "A to Z without I, L and O.");
    return std::nullopt;
}

std::optional<PartnerContact> LinkPairing::_contactAwaitingAnswer(const QString& code) const {
    if (!_partnerService || code.isEmpty())
        return std::nullopt;
    for (const PartnerContact& contact : _partnerService->contacts())
        if (!contact.isAccepted && !contact.isBlocked && PairingCode::normalise(contact.pairingCode) == code)
            return contact;
    return std::nullopt;
}

std::optional<QString> LinkPairing::pairingRequestRefusal(const QString& code) const {
    // A request that has not been answered (or not delivered) may be sent again.
    if (_contactAwaitingAnswer(code))
        return std::nullopt;
    return pairingCodeRefusal(code);
}

QCoro::Task<bool> LinkPairing::sendPairingRequest(QString code, QString name, PartnerRole role) {
    const QString partnerCode = PairingCode::normalise(code);
    // Asking a contact that has not answered yet asks again under the secret
    // it holds, so an earlier request that did arrive stays good. Pairing
    // again with any other contact would replace it (its id, block and
    // history with it); a request to this device or to no device is never answered.
    const std::optional<PartnerContact> awaiting = _contactAwaitingAnswer(partnerCode);
    if (!awaiting && pairingCodeRefusal(partnerCode))
        co_return false;
    const QString sharedSecret = awaiting ? awaiting->pairingSecret : PairingCode::randomSecret(kPairingSecretLength);
    // Nothing goes out rather than a request whose key anyone could read.
    const std::optional<KeyAgreement::KeyPair> agreementKey = _agreementKeyOf(awaiting);
    if (!agreementKey)
        co_return false;
    const QString privateKeyText = KeyAgreement::encodeKey(agreementKey->privateKey);
    const ConnectionRole ownRole = _seams.role();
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
    payload["senderId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    payload["senderName"] = jsonwrite::text(_seams.senderName());
    payload["senderRole"] = ownRole == ConnectionRole::director ? "dominant" : "submissive";
    payload["targetRole"] = jsonwrite::text(partnerRoleName(role));
    payload["sharedSecret"] = jsonwrite::text(sharedSecret);
    // Whoever else reads that topic sees the request too: it is for this code alone.
    payload["targetCode"] = jsonwrite::text(partnerCode);
    payload["keyAgreement"] = jsonwrite::text(KeyAgreement::encodeKey(agreementKey->publicKey));
    // The partners share no secret yet: the handshake goes out unencrypted.
    SyncMessage message{.type = SyncMessageType::pairingRequest,
                        .senderId = _identity->deviceId(),
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    QPointer<LinkPairing> self(this);
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    QCoro::Task<bool> requesting = _seams.sendToTopic(partnerCode, noSecret, std::move(message), ownHost);
    const bool delivered = co_await requesting;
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

LinkPairing::PairSecrets LinkPairing::_secretsOfAnsweredRequest(const PartnerContact& known, const QString& partnerCode,
                                                                const QString& requestSecret,
                                                                const std::optional<QByteArray>& shared) const {
    const auto keyOf = [&](const QString& salt) { return keyFromSalt(shared, salt, _identity->code(), partnerCode); };
    // The request's secret is one the pair agreed on already: nothing to choose.
    if (known.hasAgreedOn(requestSecret))
        return {known.pairingSecret, known.previousPairingSecret, true};
    // Both asked, and this device's request reached the partner: each side
    // keeps the secret of the request from the device whose code sorts
    // first, the same choice on both without a further message, and the
    // other one as a second key for whatever was sent under it meanwhile.
    const QString current = known.pairingSecret;
    if (!known.isAccepted && known.isRequestDelivered && !current.isEmpty()) {
        const bool ownFirst = PairingCode::normalise(_identity->code()) < PairingCode::normalise(partnerCode);
        return ownFirst ? PairSecrets{keyOf(current), keyOf(requestSecret)}
                        : PairSecrets{keyOf(requestSecret), keyOf(current)};
    }
    // A pending request's secret was never a key; a paired contact's previous one is.
    return {keyOf(requestSecret), known.isAccepted ? known.previousPairingSecret : std::nullopt};
}

QCoro::Task<bool> LinkPairing::acceptPairingRequest(IncomingPairingRequest request, std::optional<QString> customName) {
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
                _seams.resubscribe();  // not waited for: the answer goes out meanwhile
        } else {
            PartnerContact contact;
            contact.id = request.senderId;
            contact.displayName = name;
            contact.pairingCode = request.senderCode;
            contact.pairingSecret = keyFromSalt(shared, request.sharedSecret, _identity->code(), request.senderCode);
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
    QCoro::Task<bool> answering = _seams.sendToTopic(request.senderCode, noSecret, std::move(message), ownHost);
    co_return co_await answering;
}

SyncMessage LinkPairing::_pairingAcceptance(const QString& requestSecret, const QString& ownAgreementKey) const {
    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    payload["senderName"] = jsonwrite::text(_seams.senderName());
    payload["sharedSecret"] = jsonwrite::text(requestSecret);
    if (!ownAgreementKey.isEmpty())
        payload["keyAgreement"] = jsonwrite::text(ownAgreementKey);
    return SyncMessage{.type = SyncMessageType::pairingAccept,
                       .senderId = _identity->deviceId(),
                       .timestamp = _clock->now(),
                       .payload = std::move(payload)};
}

QCoro::Task<bool> LinkPairing::declinePairingRequest(IncomingPairingRequest request) {
    if (_partnerService)
        _partnerService->removeIncomingRequest(request.senderId);
    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    SyncMessage message{.type = SyncMessageType::pairingDecline,
                        .senderId = _identity->deviceId(),
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    QCoro::Task<bool> declining = _seams.sendToTopic(request.senderCode, noSecret, std::move(message), ownHost);
    co_return co_await declining;
}

QCoro::Task<bool> LinkPairing::updatePersonalIdentity(std::optional<QString> newPassphrase,
                                                      std::optional<QString> newCode,
                                                      std::optional<QString> newNickname) {
    const QString oldCode = _identity->code();
    const QString oldPassphrase = _identity->secret();
    const QString code = newCode && !newCode->trimmed().isEmpty() ? newCode->trimmed().toUpper() : oldCode;
    // A blank passphrase keeps the current one: an empty one is never adopted.
    const QString passphrase =
        newPassphrase && !newPassphrase->trimmed().isEmpty() ? newPassphrase->trimmed() : oldPassphrase;
    if (newNickname && !newNickname->trimmed().isEmpty())
        _seams.adoptNickname(newNickname->trimmed());

    QPointer<LinkPairing> self(this);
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
            QCoro::Task<bool> telling = _tellContactOfIdentity(contact, oldCode, code, oldPassphrase);
            const bool reached = co_await telling;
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
                QCoro::Task<bool> takingBack = _takeBackNewCode(movedAlready, code, oldCode);
                const bool tookBack = co_await takingBack;
                if (!self)
                    co_return false;
                // Not taken back: that contact sends to the new code until it
                // is told otherwise, so this device listens there meanwhile.
                if (tookBack)
                    _forgetOwedIdentity(movedAlready.id);
                else
                    strandedAny = _oweIdentity(movedAlready.id, code) || strandedAny;
            }
            _seams.saveSettings();
            if (strandedAny) {
                QCoro::Task<void> resubscribing = _seams.resubscribe();
                co_await resubscribing;
                if (!self)
                    co_return false;
            }
            _seams.announce();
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
        QCoro::Task<bool> sending = _seams.sendToTopic(oldCode, oldPassphrase, std::move(ownTopicCopy), ownHost);
        co_await sending;
        if (!self)
            co_return false;
    }

    _identity->setCode(code);
    adoptOwnPassphrase(passphrase);
    _seams.saveSettings();
    QCoro::Task<void> resubscribing = _seams.resubscribe();
    co_await resubscribing;
    if (!self)
        co_return false;
    _seams.announce();
    co_return true;
}

SyncMessage LinkPairing::_identityAnnouncement(const QString& oldCode, const QString& newCode, const QString& oldSecret,
                                               const QString& newSecret) const {
    Json payload = Json::object();
    payload["deviceId"] = jsonwrite::text(_identity->deviceId());
    payload["oldPairingCode"] = jsonwrite::text(oldCode);
    payload["newPairingCode"] = jsonwrite::text(newCode);
    payload["oldPairingSecret"] = jsonwrite::text(oldSecret);
    payload["newPairingSecret"] = jsonwrite::text(newSecret);
    payload["nickname"] = jsonwrite::text(_seams.nickname());
    payload["timestamp"] = _clock->now().toMSecsSinceEpoch();
    return SyncMessage{.type = SyncMessageType::identityMigrated,
                       .senderId = _identity->deviceId(),
                       .timestamp = _clock->now(),
                       .payload = std::move(payload)};
}

QCoro::Task<bool> LinkPairing::_takeBackNewCode(PartnerContact contact, QString newCode, QString oldCode) {
    // The contact keeps the fresh secret it was just told and only goes back
    // to the code this device keeps.
    const std::optional<PartnerContact> current =
        _partnerService ? _partnerService->findContactById(contact.id) : std::nullopt;
    const QString pairSecret = current ? current->pairingSecret : contact.pairingSecret;
    SyncMessage takeBack = _identityAnnouncement(newCode, oldCode, pairSecret, pairSecret);
    const std::optional<QString> host = _publisher->hostFor(contact);
    QCoro::Task<bool> sending = _seams.sendToTopic(contact.pairingCode, pairSecret, std::move(takeBack), host);
    const bool taken = co_await sending;
    co_return taken;
}

// ---- Contacts that hold a code this device no longer uses ----

bool LinkPairing::_owesIdentityTo(const QString& contactId) const {
    return std::any_of(_owedIdentities.begin(), _owedIdentities.end(),
                       [&](const OwedIdentity& owed) { return owed.contactId == contactId; });
}

bool LinkPairing::_oweIdentity(const QString& contactId, const QString& heldCode) {
    if (heldCode.isEmpty() || _owesIdentityTo(contactId))
        return false;
    _owedIdentities.append({contactId, heldCode.trimmed().toUpper()});
    _saveOwedIdentities();
    _startOwedIdentityRetries();
    return true;
}

void LinkPairing::_forgetOwedIdentity(const QString& contactId) {
    const qsizetype removed =
        _owedIdentities.removeIf([&](const OwedIdentity& owed) { return owed.contactId == contactId; });
    _owedFailed.remove(contactId);
    if (removed > 0)
        _saveOwedIdentities();
    if (_owedIdentities.isEmpty())
        _stopOwedIdentityRetries();
}

QStringList LinkPairing::owedIdentityCodes() const {
    QStringList codes;
    for (const OwedIdentity& owed : _owedIdentities)
        if (!codes.contains(owed.heldCode))
            codes.append(owed.heldCode);
    return codes;
}

void LinkPairing::_loadOwedIdentities() {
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

void LinkPairing::_saveOwedIdentities() {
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

void LinkPairing::_startOwedIdentityRetries() {
    if (_seams.isDisposed() || _owedIdentityTimer)
        return;
    _owedIdentityTimer = new QTimer(this);
    connect(_owedIdentityTimer, &QTimer::timeout, this, [this] { tellOwedContacts(true); });
    _owedIdentityTimer->start(owedIdentityRetryMs);
}

void LinkPairing::_stopOwedIdentityRetries() {
    if (QTimer* timer = std::exchange(_owedIdentityTimer, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
}

QCoro::Task<void> LinkPairing::tellOwedContacts(bool retryFailed) {
    QPointer<LinkPairing> self(this);
    if (_seams.isDisposed() || !_partnerService || _owedIdentities.isEmpty() || _identity->code().isEmpty())
        co_return;
    const QList<OwedIdentity> owed = _owedIdentities;
    for (const OwedIdentity& entry : owed) {
        if (_owedInFlight.contains(entry.contactId) || (!retryFailed && _owedFailed.contains(entry.contactId)))
            continue;
        const std::optional<PartnerContact> contact = _partnerService->findContactById(entry.contactId);
        if (!contact || contact->pairingCode.isEmpty() ||
            entry.heldCode.compare(_identity->code(), Qt::CaseInsensitive) == 0) {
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
        QCoro::Task<bool> telling =
            _tellContactOfIdentity(*contact, entry.heldCode, _identity->code(), noOwnPassphrase);
        const bool told = co_await telling;
        if (!self)
            co_return;
        _owedInFlight.remove(entry.contactId);
        if (!told) {
            _owedFailed.insert(entry.contactId);
            continue;
        }
        _forgetOwedIdentity(entry.contactId);
        // The code it held is listened on no longer.
        QCoro::Task<void> resubscribing = _seams.resubscribe();
        co_await resubscribing;
        if (!self)
            co_return;
    }
}

QCoro::Task<bool> LinkPairing::_tellContactOfIdentity(PartnerContact contact, QString oldCode, QString newCode,
                                                      QString oldPassphrase) {
    QPointer<LinkPairing> self(this);
    const QString pairSecret = contact.pairingSecret;
    const QString fresh = PairingCode::randomSecret(kPairingSecretLength);

    // The secret the two share already; the own passphrase is nobody's to learn.
    const SyncMessage announcement = _identityAnnouncement(oldCode, newCode, pairSecret, fresh);

    // Kept before it goes out, so an answer under the new secret already
    // opens; the old one stays a key for what the partner sends meanwhile.
    PartnerContact rekeyed = contact.copyWith({.pairingSecret = fresh});
    rekeyed.previousPairingSecret = pairSecret;
    if (_partnerService)
        _partnerService->updateContact(rekeyed);

    const std::optional<QString> host = _publisher->hostFor(contact);
    QCoro::Task<bool> telling = _seams.sendToTopic(contact.pairingCode, pairSecret, announcement, host);
    bool told = co_await telling;
    if (!self)
        co_return false;
    // A partner told the own passphrase by an older build encrypts with it
    // and may know no other key for this device.
    if (_ownSecretHolders.contains(contact.id) && !oldPassphrase.isEmpty() && oldPassphrase != pairSecret) {
        QCoro::Task<bool> tellingUnderOwn = _seams.sendToTopic(contact.pairingCode, oldPassphrase, announcement, host);
        const bool toldUnderOwn = co_await tellingUnderOwn;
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

QCoro::Task<bool> LinkPairing::regeneratePersonalIdentity() {
    std::optional<QString> freshSecret = PairingCode::randomSecret();
    std::optional<QString> freshCode = PairingCode::random();
    const std::optional<QString> sameNickname;
    QCoro::Task<bool> updating = updatePersonalIdentity(std::move(freshSecret), std::move(freshCode), sameNickname);
    co_return co_await updating;
}

// ---- received ----

void LinkPairing::receivePairingRequest(const SyncMessage& message) {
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
    toastPairingRequest(request.senderCode, request.senderName);
    SoundService::playAlarm();
}

void LinkPairing::_answerRepeatedRequest(const PartnerContact& paired, const IncomingPairingRequest& request) {
    // Only a pair made with the agreement has an answer to repeat; a request
    // in the clear brings no key, so the echo alone answers it.
    if (!request.keyAgreement.isEmpty() && !paired.keyAgreementPublicKey)
        return;
    SyncMessage message = _pairingAcceptance(request.sharedSecret, paired.keyAgreementPublicKey.value_or(QString()));
    const QString noSecret;
    const std::optional<QString> ownHost = _publisher->ownHost();
    _seams.sendToTopic(paired.pairingCode, noSecret, std::move(message), ownHost);  // not waited for
}

void LinkPairing::receivePairingAccept(const SyncMessage& message) {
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
    const std::optional<IncomingPairingRequest> crossing = _crossingRequest(senderCode, senderId);
    const bool crossed = crossing && !contact->hasAgreedOn(crossing->sharedSecret);
    if (crossed) {
        const PairSecrets secrets =
            _secretsOfAnsweredRequest(asked, contact->pairingCode, crossing->sharedSecret, shared);
        accepted.pairingSecret = secrets.current;
        accepted.previousPairingSecret = secrets.previous;
    } else if (shared) {
        accepted.pairingSecret =
            KeyAgreement::pairSecret(*shared, sharedSecret, _identity->code(), contact->pairingCode);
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

std::optional<IncomingPairingRequest> LinkPairing::_crossingRequest(const QString& senderCode,
                                                                    const QString& senderId) const {
    std::optional<IncomingPairingRequest> crossing;
    for (const IncomingPairingRequest& request : _partnerService->pendingRequests())
        if ((!senderCode.isEmpty() && request.senderCode.compare(senderCode, Qt::CaseInsensitive) == 0) ||
            (!senderId.isEmpty() && request.senderId == senderId))
            crossing = request;
    return crossing;
}

void LinkPairing::receivePairingDecline(const SyncMessage& message) {
    const QString senderCode = jsonread::text(message.payload, "senderCode");
    if (!senderCode.isEmpty() && _partnerService)
        _partnerService->removeIncomingRequest(senderCode);
}

QCoro::Task<void> LinkPairing::receiveIdentityMigrated(SyncMessage message, MessageOrigin origin) {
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
    if (!_identity->code().isEmpty() &&
        newCode.trimmed().compare(_identity->code().trimmed(), Qt::CaseInsensitive) == 0)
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

    QPointer<LinkPairing> self(this);
    QCoro::Task<void> resubscribing = _seams.resubscribe();
    co_await resubscribing;
    if (!self)
        co_return;
    _seams.announce();
    toastIdentityUpdated(displayName);

    try {
        SyncMessage acknowledgement = _identityAcknowledgement(newCode);
        const QString replySecret = newSecret.isEmpty() ? _identity->secret() : newSecret;
        const std::optional<QString> ownHost = _publisher->ownHost();
        QCoro::Task<bool> sending = _seams.sendToTopic(newCode, replySecret, std::move(acknowledgement), ownHost);
        co_await sending;
    } catch (...) {
    }
}

SyncMessage LinkPairing::_identityAcknowledgement(const QString& newCode) const {
    Json ack = Json::object();
    ack["status"] = "migrated_ack";
    ack["partnerId"] = jsonwrite::text(_identity->deviceId());
    ack["senderCode"] = jsonwrite::text(_identity->code());
    ack["recipientCode"] = jsonwrite::text(newCode);
    return SyncMessage{.type = SyncMessageType::identityMigratedAck,
                       .senderId = _identity->deviceId(),
                       .timestamp = _clock->now(),
                       .payload = std::move(ack)};
}
