// The order link: the Director's and the Player's halves.

#include "services/sync_service.h"

// Stand-ins until the order link lands.

void SyncService::_setUpOrderLink() {}

void SyncService::_loadOrderLinkState() {}

void SyncService::_clearRemoteMirrors() {}

void SyncService::_disposeOrderLink() {}

QCoro::Task<void> SyncService::_handleOrderLinkMessage(SyncMessage message, MessageOrigin origin) {
    Q_UNUSED(message);
    Q_UNUSED(origin);
    co_return;
}

void SyncService::broadcastPlayerState() {}

QCoro::Task<void> SyncService::_doBroadcastNow() { co_return; }

QCoro::Task<bool> SyncService::requestStateFromPlayer(std::optional<QString> targetCode) {
    Q_UNUSED(targetCode);
    co_return false;
}
