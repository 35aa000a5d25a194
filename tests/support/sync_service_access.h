#pragma once

#include "link/link_pairing.h"
#include "link/sync_service.h"

#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

// Message processing of one envelope as if it had just been received and
// opened under `origin`, for tests and benchmarks that need no relay; an
// identity owed to a contact without a code change to make it so; and the
// link's timers and settings, which no screen reads.
struct SyncServiceTestAccess {
    static QCoro::Task<void> handleSyncMessage(SyncService& sync, SyncMessage message, MessageOrigin origin) {
        return sync._handleSyncMessage(std::move(message), std::move(origin));
    }
    // The contact is owed this device's identity, still holding `heldCode` for it.
    static bool oweIdentity(SyncService& sync, const QString& contactId, const QString& heldCode) {
        return oweIdentity(*sync.pairing(), contactId, heldCode);
    }
    static bool oweIdentity(LinkPairing& pairing, const QString& contactId, const QString& heldCode) {
        return pairing._oweIdentity(contactId, heldCode);
    }
    // One beat of the link's heartbeat timer.
    static void heartbeat(SyncService& sync) { sync._onHeartbeat(); }

    static bool isReconnectWatchdogActive(const SyncService& sync) { return isActive(sync._reconnectWatchdog); }
    static bool isHeartbeatActive(const SyncService& sync) { return isActive(sync._heartbeatTimer); }
    static bool isDrainTimerActive(const SyncService& sync) { return isActive(sync._drainTimer); }
    static bool hasRelaySubscription(const SyncService& sync) { return sync._hasRelaySubscription(); }
    static bool isDisposed(const SyncService& sync) { return sync._isDisposed; }
    static bool autoConnect(const SyncService& sync) { return sync._autoConnect; }
    static std::optional<QString> hostIp(const SyncService& sync) { return sync._hostIp; }

private:
    static bool isActive(const QTimer* timer) { return timer && timer->isActive(); }
};
