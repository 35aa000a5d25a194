/*
 * Answers two questions about a delivery, whether an entry belongs to this device and whether its
 * Player can still be reached, and words the messages for when sending fails. The functions keep
 * no state and look up contacts and active orders anew on each call.
 */
#include "views/director/delivery_notices.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "models/partner_contact.h"

#include <algorithm>

namespace deliverynotice {

QString playerOf(const ActiveOrder& entry) {
    const QString name = entry.assignedByPartnerName.value_or(QString());
    return name.isEmpty() ? QStringLiteral("Submissive") : name;
}

bool isOwnEntry(const AppServices* services, const ActiveOrder& entry) {
    if (entry.assignedByPartnerId == QString::fromLatin1(PartnerContact::kSelfId))
        return true;
    // An entry that does not carry the self id still counts as own when the engine's active orders
    // hold the same id.
    const QList<ActiveOrder>& own = services->engine()->activeOrders();
    return std::any_of(own.begin(), own.end(), [&](const ActiveOrder& order) { return order.id == entry.id; });
}

std::optional<PartnerContact> stillReachable(const AppServices* services, const PartnerContact& player) {
    if (player.isSelf())
        return player;
    // Looked up by id, so the caller gets the contact as stored now and not the copy the dialog
    // was opened with.
    std::optional<PartnerContact> now = services->partners()->findContactById(player.id);
    if (!now || now->isBlocked)
        return std::nullopt;
    return now;
}

QString unreachable(const QString& player) {
    return QStringLiteral("%1 can no longer be reached (blocked or removed): nothing was sent.").arg(player);
}

QString verdictNotDelivered(const QString& title, const QString& player) {
    // Both texts go into a single arg() call, which replaces the markers in one pass. With chained
    // calls a title containing "%1" would be filled with the Player's name.
    return QStringLiteral(
               "The verdict on \"%1\" was not delivered to %2: the relay did not take it. The proof "
               "stays for review; try again when the link is back.")
        .arg(title, player);
}

QString recallNotDelivered(const QString& title, const QString& player) {
    return QStringLiteral(
               "The recall of \"%1\" was not delivered to %2: the relay did not take it. It still "
               "runs there; recall it again when the link is back.")
        .arg(title, player);
}

}  // namespace deliverynotice
