#include "link/sync_schedule_link.h"

#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/clock.h"

SyncScheduleLink::SyncScheduleLink(SyncService* sync, const PartnerService* partners, Clock* clock)
    : _sync(sync), _partners(partners), _clock(clock) {}

bool SyncScheduleLink::dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) {
    if (!_sync)
        return false;
    if (target.isSelf())
        return _sync->dispatchOrderToPlayer(order, PartnerContact::self(_clock->now()));
    // The rule names its partner by id; one that is gone meanwhile gets nothing.
    const std::optional<PartnerContact> contact = _partners ? _partners->findContactById(target.id) : std::nullopt;
    if (!contact)
        return false;
    return _sync->dispatchOrderToPlayer(order, *contact);
}

void SyncScheduleLink::broadcastPlayerState() {
    if (_sync)
        _sync->broadcastPlayerState();
}
