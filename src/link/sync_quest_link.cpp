/*
 * Passes the nickname and quest reports through to the link service by a guarded pointer,
 * answering with an empty name or false while that pointer is null.
 */
#include "link/sync_quest_link.h"

#include "link/order_link.h"
#include "link/sync_service.h"

SyncQuestLink::SyncQuestLink(SyncService* sync) : _sync(sync) {}

void SyncQuestLink::setSyncService(SyncService* sync) { _sync = sync; }

QString SyncQuestLink::nickname() const { return _sync ? _sync->nickname() : QString(); }

QCoro::Task<bool> SyncQuestLink::sendQuestReport(QString type, Json payload) {
    if (!_sync)
        co_return false;
    auto sending = _sync->orderLink()->sendQuestReport(std::move(type), std::move(payload));
    co_return co_await sending;
}
