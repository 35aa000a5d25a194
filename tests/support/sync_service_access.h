#pragma once

#include "link/link_pairing.h"
#include "link/sync_service.h"

#include <QCoro/QCoroTask>

// Message processing of one envelope as if it had just been received and
// opened under `origin`, for tests and benchmarks that need no relay; and an
// identity owed to a contact without a code change to make it so.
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
};
