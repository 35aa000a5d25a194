#pragma once

#include "models/active_redemption.h"

#include <optional>

class AppServices;

// This installation's redemptions read afresh by id, so an answer acts on the
// request as it stands now.
namespace RedemptionLookup {
std::optional<ActiveRedemption> find(AppServices* services, const QString& id);
std::optional<ActiveRedemption> findPending(AppServices* services, const QString& id);
}  // namespace RedemptionLookup
