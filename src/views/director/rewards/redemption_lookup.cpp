#include "views/director/rewards/redemption_lookup.h"

#include "app/app_services.h"
#include "domain/order_engine.h"

std::optional<ActiveRedemption> RedemptionLookup::find(AppServices* services, const QString& id) {
    for (const ActiveRedemption& redemption : services->engine()->redemptions())
        if (redemption.id == id)
            return redemption;
    return std::nullopt;
}

std::optional<ActiveRedemption> RedemptionLookup::findPending(AppServices* services, const QString& id) {
    std::optional<ActiveRedemption> redemption = find(services, id);
    if (redemption && redemption->status != RedemptionStatus::pending)
        return std::nullopt;
    return redemption;
}
