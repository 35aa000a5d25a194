#pragma once

#include "link/sync_service.h"

#include <QCoro/QCoroTask>

// Message processing of one envelope as if it had just been received and
// opened under `origin`, for tests and benchmarks that need no relay.
struct SyncServiceTestAccess {
    static QCoro::Task<void> handleSyncMessage(SyncService& sync, SyncMessage message, MessageOrigin origin) {
        return sync._handleSyncMessage(std::move(message), std::move(origin));
    }
    // One beat of the link's heartbeat timer.
    static void heartbeat(SyncService& sync) { sync._onHeartbeat(); }
};
