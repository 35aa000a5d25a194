// Pairing is LinkPairing's; here it is made over the seams it uses of this
// front. The screens call it as pairing().

#include "link/link_pairing.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

// Makes the pairing. As with the order link, role, nickname and disposal are asked for at each
// call and not copied here.
void SyncService::_setUpPairing() {
    // adoptNickname sets only the field. Unlike setNickname(), it neither trims, saves nor
    // announces; LinkPairing has saveSettings and announce as seams of their own.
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
    // A nickname of blanks only, such as "   ", becomes empty, and _linkSenderName() then falls
    // back to the name of the role.
    _nickname = nickname.trimmed();
    _savePairingSettings();
    _announce();
}
