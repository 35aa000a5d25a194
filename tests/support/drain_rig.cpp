/*
 * Writes the background queues straight into the rig's store and has the link take them in, so a
 * test can then look at what is left stored and whether a report went out.
 */
#include "support/drain_rig.h"

#include "domain/order_engine.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"

#include <QCoro/QCoroTask>

DrainRig::DrainRig() {
    chat.init();
    sync.attachServices(&partners, &chat, nullptr);
}

std::optional<QStringList> DrainRig::queued(const char* key) const {
    return store->getStringList(QString::fromLatin1(key));
}

void DrainRig::setQueue(const char* key, const QStringList& entries) {
    store->setStringList(QString::fromLatin1(key), entries);
}

void DrainRig::queuePayloads(const char* key, const QList<Json>& payloads, const QStringList& raw) {
    // Raw entries go in unchanged, so text that is not valid JSON can be queued too.
    QStringList entries = raw;
    for (const Json& payload : payloads)
        entries.append(dumpJson(payload));
    setQueue(key, entries);
}

// Blocks until the drain has finished, so its results can be checked on return.
void DrainRig::drain() { QCoro::waitFor(sync.processPendingBackgroundMessages()); }

bool DrainRig::reported() const { return sync.orderLink()->stateBroadcastPacer()->lastBroadcastAt().has_value(); }
