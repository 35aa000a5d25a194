// The pairing handshake, identity rotation and the own identity's setters.

#include "link/sync_service.h"

#include "core/utils/json_read.h"
#include "link/partner_service.h"

#include <QPointer>

// Envelopes are built in named variables before they are handed to an awaited
// call: GCC 12 mishandles an aggregate temporary inside a co_await expression.

void SyncService::setPairingSecret(const QString& secret) {
    _pairingSecret = secret.trimmed();
    _savePairingSettings();
    _announce();
}

void SyncService::setNickname(const QString& nickname) {
    _nickname = nickname.trimmed();
    _savePairingSettings();
    _announce();
}

QCoro::Task<bool> SyncService::sendPairingRequest(QString code, QString name, PartnerRole role) {
    const QString partnerCode = code.trimmed().toUpper();
    const QString sharedSecret = generateRandomSecret(kPairingSecretLength);
    const ConnectionRole ownRole = _role;
    const QString trimmedName = name.trimmed();

    if (_partnerService) {
        PartnerContact contact;
        contact.displayName =
            trimmedName.isEmpty() ? QStringLiteral("Partner (") + partnerCode + QLatin1Char(')') : trimmedName;
        contact.pairingCode = partnerCode;
        contact.pairingSecret = sharedSecret;
        contact.role = role;
        contact.customRelayHost = _defaultRelayHost;
        contact.createdAt = _clock->now();
        _partnerService->addContact(contact);
    }

    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_deviceId);
    payload["senderCode"] = jsonwrite::text(_pairingCode);
    payload["senderName"] = jsonwrite::text(_linkSenderName());
    payload["senderRole"] = ownRole == ConnectionRole::director ? "dominant" : "submissive";
    payload["targetRole"] = jsonwrite::text(partnerRoleName(role));
    payload["sharedSecret"] = jsonwrite::text(sharedSecret);
    // The partners share no secret yet: the handshake goes out unencrypted.
    SyncMessage message{.type = SyncMessageType::pairingRequest,
                        .senderId = _deviceId,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    co_return co_await sendDirectToTopic(partnerCode, QString(), std::move(message), _relayHost);
}

QCoro::Task<bool> SyncService::acceptPairingRequest(IncomingPairingRequest request,
                                                    std::optional<QString> customName) {
    QString name = customName ? customName->trimmed() : QString();
    if (name.isEmpty())
        name = request.senderName;
    if (name.isEmpty())
        name = QStringLiteral("Partner (") + request.senderCode + QLatin1Char(')');

    if (_partnerService) {
        PartnerContact contact;
        contact.id = request.senderId;
        contact.displayName = name;
        contact.pairingCode = request.senderCode;
        contact.pairingSecret = request.sharedSecret;
        contact.role = request.role;
        contact.customRelayHost = _defaultRelayHost;
        contact.createdAt = _clock->now();
        _partnerService->addContact(contact);
        _partnerService->removeIncomingRequest(request.senderId);
    }

    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_deviceId);
    payload["senderCode"] = jsonwrite::text(_pairingCode);
    payload["senderName"] = jsonwrite::text(_linkSenderName());
    payload["sharedSecret"] = jsonwrite::text(request.sharedSecret);
    SyncMessage message{.type = SyncMessageType::pairingAccept,
                        .senderId = _deviceId,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    co_return co_await sendDirectToTopic(request.senderCode, QString(), std::move(message), _relayHost);
}

QCoro::Task<bool> SyncService::declinePairingRequest(IncomingPairingRequest request) {
    if (_partnerService)
        _partnerService->removeIncomingRequest(request.senderId);
    Json payload = Json::object();
    payload["senderId"] = jsonwrite::text(_deviceId);
    payload["senderCode"] = jsonwrite::text(_pairingCode);
    SyncMessage message{.type = SyncMessageType::pairingDecline,
                        .senderId = _deviceId,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    co_return co_await sendDirectToTopic(request.senderCode, QString(), std::move(message), _relayHost);
}

QCoro::Task<void> SyncService::updatePersonalIdentity(std::optional<QString> newPassphrase,
                                                      std::optional<QString> newCode,
                                                      std::optional<QString> newNickname) {
    const QString oldCode = _pairingCode;
    const QString oldPassphrase = _pairingSecret;
    const QString code =
        newCode && !newCode->trimmed().isEmpty() ? newCode->trimmed().toUpper() : oldCode;
    // A blank passphrase keeps the current one: an empty one is never adopted.
    const QString passphrase =
        newPassphrase && !newPassphrase->trimmed().isEmpty() ? newPassphrase->trimmed() : oldPassphrase;
    if (newNickname && !newNickname->trimmed().isEmpty())
        _nickname = newNickname->trimmed();

    QPointer<SyncService> self(this);
    const bool codeChanged = code.compare(oldCode, Qt::CaseInsensitive) != 0;
    if (!oldCode.isEmpty() && (codeChanged || passphrase != oldPassphrase)) {
        Json payload = Json::object();
        payload["deviceId"] = jsonwrite::text(_deviceId);
        payload["oldPairingCode"] = jsonwrite::text(oldCode);
        payload["newPairingCode"] = jsonwrite::text(code);
        payload["oldPairingSecret"] = jsonwrite::text(oldPassphrase);
        payload["newPairingSecret"] = jsonwrite::text(passphrase);
        payload["nickname"] = jsonwrite::text(_nickname);
        payload["timestamp"] = _clock->now().toMSecsSinceEpoch();
        // One envelope, one id, everywhere.
        const SyncMessage announcement{.type = SyncMessageType::identityMigrated,
                                       .senderId = _deviceId,
                                       .timestamp = _clock->now(),
                                       .payload = std::move(payload)};

        const QList<PartnerContact> contacts = _partnerService ? _partnerService->unblockedContacts()
                                                               : QList<PartnerContact>();
        for (const PartnerContact& contact : contacts) {
            if (contact.pairingCode.isEmpty())
                continue;
            // A contact that misses the news keeps the old code; the others are still told.
            co_await sendDirectToTopic(contact.pairingCode, contact.pairingSecret, announcement,
                                       contact.customRelayHost);
            if (!self)
                co_return;
        }
        // Partners that already hold this device's own passphrase read its own topic.
        co_await sendDirectToTopic(oldCode, oldPassphrase, announcement, _relayHost);
        if (!self)
            co_return;
    }

    _pairingCode = code;
    _pairingSecret = passphrase;
    _savePairingSettings();
    co_await resubscribeAllTopics();
    if (!self)
        co_return;
    _announce();
}

QCoro::Task<void> SyncService::regeneratePersonalIdentity() {
    co_await updatePersonalIdentity(generateRandomSecret(), generateRandomCode(), std::nullopt);
}
