// Pairing is LinkPairing's; here it is made over the seams it uses of this
// front, and the operations the screens call are handed on.

#include "link/link_pairing.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

void SyncService::_setUpPairing() {
    LinkPairing::Seams seams{
        .sendToTopic =
            [this](QString code, QString passphrase, SyncMessage message, std::optional<QString> host) {
                return sendDirectToTopic(std::move(code), std::move(passphrase), std::move(message), std::move(host));
            },
        .resubscribe = [this] { return resubscribeAllTopics(); },
        .saveSettings = [this] { return _savePairingSettings(); },
        .announce = [this] { _announce(); },
        .isDisposed = [this] { return _isDisposed; },
        .nickname = [this] { return _nickname; },
        .adoptNickname = [this](const QString& nickname) { _nickname = nickname; },
        .senderName = [this] { return _linkSenderName(); },
        .role = [this] { return _role; },
    };
    _pairing = new LinkPairing(_store, &_identity, _publisher, _clock, std::move(seams), this);
}

void SyncService::setPairingSecret(const QString& secret) {
    _pairing->adoptOwnPassphrase(secret.trimmed());
    _savePairingSettings();
    _announce();
}

void SyncService::setNickname(const QString& nickname) {
    _nickname = nickname.trimmed();
    _savePairingSettings();
    _announce();
}

std::optional<QString> SyncService::pairingCodeRefusal(const QString& code, const QString& exceptContactId) const {
    return _pairing->pairingCodeRefusal(code, exceptContactId);
}

std::optional<QString> SyncService::pairingRequestRefusal(const QString& code) const {
    return _pairing->pairingRequestRefusal(code);
}

QCoro::Task<bool> SyncService::sendPairingRequest(QString code, QString name, PartnerRole role) {
    return _pairing->sendPairingRequest(std::move(code), std::move(name), role);
}

QCoro::Task<bool> SyncService::acceptPairingRequest(IncomingPairingRequest request, std::optional<QString> customName) {
    return _pairing->acceptPairingRequest(std::move(request), std::move(customName));
}

QCoro::Task<bool> SyncService::declinePairingRequest(IncomingPairingRequest request) {
    return _pairing->declinePairingRequest(std::move(request));
}

QCoro::Task<bool> SyncService::updatePersonalIdentity(std::optional<QString> newPassphrase,
                                                      std::optional<QString> newCode,
                                                      std::optional<QString> newNickname) {
    return _pairing->updatePersonalIdentity(std::move(newPassphrase), std::move(newCode), std::move(newNickname));
}

QCoro::Task<bool> SyncService::regeneratePersonalIdentity() { return _pairing->regeneratePersonalIdentity(); }
