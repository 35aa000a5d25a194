// The pairing handshake, identity rotation and the own identity's setters.

#include "services/sync_service.h"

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
