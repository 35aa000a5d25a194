#pragma once

#include "domain/schedule_links.h"

#include <QPointer>

class Clock;
class OrderLink;
class PartnerService;

// The schedule service's way to the partner link: a scheduled directive is
// dispatched to the contact the rule names (or assigned here for this device
// itself), and a scheduled self-draw is followed by the Player's state report.
class SyncScheduleLink final : public ScheduleLink {
public:
    SyncScheduleLink(OrderLink* orders, const PartnerService* partners, Clock* clock);

    bool dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) override;
    void broadcastPlayerState() override;

private:
    QPointer<OrderLink> _orders;
    const PartnerService* _partners;
    Clock* _clock;
};
