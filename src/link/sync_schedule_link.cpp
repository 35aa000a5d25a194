#include "link/sync_schedule_link.h"

#include "link/order_link.h"
#include "link/partner_service.h"

SyncScheduleLink::SyncScheduleLink(OrderLink* orders, const PartnerService* partners)
    : _orders(orders), _partners(partners) {}

bool SyncScheduleLink::dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) {
    if (!_orders)
        return false;
    if (target.isSelf())
        return _orders->dispatchOrderToPlayer(order, PartnerContact::self());
    // The rule names its partner by id; one that is gone meanwhile gets nothing.
    const std::optional<PartnerContact> contact = _partners ? _partners->findContactById(target.id) : std::nullopt;
    if (!contact)
        return false;
    return _orders->dispatchOrderToPlayer(order, *contact);
}

void SyncScheduleLink::broadcastPlayerState() {
    if (_orders)
        _orders->broadcastPlayerState();
}
