#pragma once

#include "domain/schedule_links.h"

#include <QPointer>

class Clock;
class PartnerService;
class SyncService;

// The schedule service's way to the partner link: a scheduled directive is
// dispatched to the contact the rule names (or assigned here for this device
// itself), and a scheduled self-draw is followed by the Player's state report.
class SyncScheduleLink final : public ScheduleLink {
public:
    SyncScheduleLink(SyncService* sync, const PartnerService* partners, Clock* clock);

    bool dispatchOrderToPlayer(const OrderItem& order, const ScheduleContact& target) override;
    void broadcastPlayerState() override;

private:
    QPointer<SyncService> _sync;
    const PartnerService* _partners;
    Clock* _clock;
};
