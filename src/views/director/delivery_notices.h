#pragma once

#include "models/active_order.h"
#include "models/partner_contact.h"

#include <QString>

#include <optional>

class AppServices;

// What the Director's screens say when the relay did not take what a button
// sent to a Player: the entry stays, so the same button tries again.
namespace deliverynotice {

// The Player a mirror entry was dispatched to, by name ("Submissive" when it has none).
QString playerOf(const ActiveOrder& entry);
// The entry is this device's own: there is nobody to deliver it to.
bool isOwnEntry(const AppServices* services, const ActiveOrder& entry);

// The Player a dialog was opened for, as it stands now: none once it was
// removed or blocked (this device itself always stands).
std::optional<PartnerContact> stillReachable(const AppServices* services, const PartnerContact& player);
QString unreachable(const QString& player);

QString verdictNotDelivered(const QString& title, const QString& player);
QString recallNotDelivered(const QString& title, const QString& player);

}  // namespace deliverynotice
