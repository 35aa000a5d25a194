#include "link/sync_schedule_link.h"

#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"

SyncScheduleLink::SyncScheduleLink(SyncService* sync, const PartnerService* partners)
    : _sync(sync), _partners(partners) {}

bool SyncScheduleLink::dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) {
    if (!_sync)
        return false;
    if (target.isSelf())
        return _sync->orderLink()->dispatchOrderToPlayer(order, PartnerContact::self());
    // The rule names its partner by id; one that is gone meanwhile gets nothing.
    const std::optional<PartnerContact> contact = _partners ? _partners->findContactById(target.id) : std::nullopt;
    if (!contact)
        return false;
    return _sync->orderLink()->dispatchOrderToPlayer(order, *contact);
}

void SyncScheduleLink::broadcastPlayerState() {
    if (_sync)
        _sync->orderLink()->broadcastPlayerState();
}
