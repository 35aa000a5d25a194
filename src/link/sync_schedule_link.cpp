/*
 * Resolves a schedule's target to a partner contact and returns the order link's own answer;
 * without an order link, dispatch gives false and a broadcast does nothing.
 */
#include "link/sync_schedule_link.h"

#include "link/order_link.h"
#include "link/partner_service.h"
#include "platform/clock.h"

SyncScheduleLink::SyncScheduleLink(OrderLink* orders, const PartnerService* partners, Clock* clock)
    : _orders(orders), _partners(partners), _clock(clock) {}

bool SyncScheduleLink::dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) {
    if (!_orders)
        return false;
    // Handled before the lookup, so an order for this device needs no partner service.
    if (target.isSelf())
        return _orders->dispatchOrderToPlayer(order, PartnerContact::self(_clock->now()));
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
