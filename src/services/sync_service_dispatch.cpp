// Message processing of received envelopes.

#include "services/sync_service.h"

// Stands in until the dispatcher by message type lands: it takes the first
// steps of message processing and lets observers see what passed them.
QCoro::Task<void> SyncService::_handleSyncMessage(SyncMessage message, MessageOrigin origin) {
    if (!_beginMessageProcessing(message))
        co_return;
    if (onMessageForProcessing)
        onMessageForProcessing(message, origin);
    co_return;
}
