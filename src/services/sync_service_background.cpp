// The drain of messages the background link task queued while the app was closed.

#include "services/sync_service.h"

// Stands in until the background queue drain lands.
QCoro::Task<void> SyncService::processPendingBackgroundMessages() { co_return; }
