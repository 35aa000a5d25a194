/*
 * Works out what the director dashboard shows from the state of the services at one moment. take()
 * reads the services and passes the values to static helpers that decide on their arguments alone.
 * What the partner's device reported comes first, and this device's own orders join where the
 * report does not mirror them; belongsToActivePartner() then keeps what concerns the chosen
 * partner. The find functions read the services again instead, for callers that hold only an id
 * from an earlier snapshot.
 */
#include "views/director/director_dashboard_snapshot.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"

#include <QHash>
#include <QSet>

namespace {

const QString kSelfId = QString::fromLatin1(PartnerContact::kSelfId);

// The ids and lower-cased titles of a list, so that telling whether an order
// is one of the list's (the same id or the same title in any case) costs a
// lookup, not a pass over the list with a lower-casing per pair: on a large
// profile hundreds of own orders meet hundreds of reported ones.
class Mirrors {
public:
    // Keeps its own strings, so the list need not outlive this object.
    explicit Mirrors(const QList<ActiveOrder>& orders) {
        _ids.reserve(orders.size());
        _titles.reserve(orders.size());
        for (const ActiveOrder& order : orders) {
            _ids.insert(order.id);
            _titles.insert(order.order.title.toLower());
        }
    }
    // One match is enough: an order "b2" titled "RUN" is mirrored by a list that holds "a1" titled
    // "Run".
    bool mirrors(const ActiveOrder& order) const {
        return _ids.contains(order.id) || _titles.contains(order.order.title.toLower());
    }

private:
    QSet<QString> _ids;
    QSet<QString> _titles;
};

// Paused counts as running here, unlike in the last loop of inProgressOrders(), which adds only
// active and pending orders.
bool isRunningHere(OrderStatus status) {
    return status == OrderStatus::active || status == OrderStatus::pending || status == OrderStatus::paused;
}

}  // namespace

// In self mode the assigner's id alone decides. Otherwise the order must come from a director, and
// then either its pairing code or its assigner id has to match this device or the active partner.
bool DirectorDashboardSnapshot::belongsToActivePartner(const ActiveOrder& order, const ActivePartnerContext& context) {
    const QString assignerId = order.assignedByPartnerId.value_or(QString());
    if (context.isSelfMode())
        return assignerId == kSelfId;
    // Directives this device gave itself appear in self mode only, even if their code would match.
    if (assignerId == kSelfId || !order.assignedByDirector)
        return false;
    // The order's code is trimmed and all codes are compared in upper case, so " ab12" matches
    // "AB12".
    const QString code = order.assignedByPartnerCode.value_or(QString()).trimmed().toUpper();
    const QString ownCode = context.ownPairingCode.toUpper();
    const QString partnerCode = context.activePartner.pairingCode.toUpper();
    // An order with no code, or with one that matches neither side, is not refused yet: its
    // assigner id can still match below.
    if (!code.isEmpty() && ((!ownCode.isEmpty() && code == ownCode) || (!partnerCode.isEmpty() && code == partnerCode)))
        return true;
    // Ids are trimmed but, unlike the codes, compared with their case.
    const QString id = assignerId.trimmed();
    if (id.isEmpty())
        return false;
    return (!context.ownDeviceId.isEmpty() && id == context.ownDeviceId) ||
           (!context.activePartner.id.isEmpty() && id == context.activePartner.id);
}

// Reported reviews keep their order and come first. Own ones are checked against the reported ones
// but not against each other, so two own reviews with the same title both stay.
QList<ActiveOrder> DirectorDashboardSnapshot::combinedReviews(const QList<ActiveOrder>& remoteReviews,
                                                              const QList<ActiveOrder>& ownReviews) {
    QList<ActiveOrder> combined = remoteReviews;
    const Mirrors remote(remoteReviews);
    for (const ActiveOrder& own : ownReviews)
        if (!remote.mirrors(own))
            combined.append(own);
    return combined;
}

// Kept apart from combinedReviews() because inProgressOrders() needs the combined list before this
// filter.
QList<ActiveOrder> DirectorDashboardSnapshot::shownReviews(const QList<ActiveOrder>& combinedReviews,
                                                           const ActivePartnerContext& context) {
    QList<ActiveOrder> shown;
    for (const ActiveOrder& review : combinedReviews)
        if (belongsToActivePartner(review, context))
            shown.append(review);
    return shown;
}

// Merges the reported and the own orders into the list of running directives, without those under
// review or belonging to another partner.
QList<ActiveOrder> DirectorDashboardSnapshot::inProgressOrders(const QList<ActiveOrder>& remoteActive,
                                                               const QList<ActiveOrder>& ownOrders,
                                                               const QList<ActiveOrder>& combinedReviews,
                                                               const ActivePartnerContext& context) {
    // Built from the reviews of all partners, so a directive that is reported both as running and
    // as under review shows up only as a review.
    QSet<QString> reviewedIds;
    reviewedIds.reserve(combinedReviews.size());
    for (const ActiveOrder& review : combinedReviews)
        reviewedIds.insert(review.id);
    QList<ActiveOrder> shown;
    // The last gate for both loops below, so an own order passes the same tests as a reported one.
    const auto consider = [&](const ActiveOrder& entry) {
        if (entry.status == OrderStatus::underReview)
            return;
        // Only the review of this very order holds it back: another directive
        // that happens to share its title keeps running.
        if (reviewedIds.contains(entry.id) || !belongsToActivePartner(entry, context))
            return;
        shown.append(entry);
    };
    // The reported ones first, then this device's own that the report does not mirror.
    // A directive this device gave itself is shown as the engine holds it now
    // (failed, say), and not at all once the engine no longer runs it.
    QHash<QString, const ActiveOrder*> ownById;
    // The pointers lead into ownOrders, which the caller keeps alive through this call. Outside
    // self mode the table is never read and stays empty.
    if (context.isSelfMode()) {
        ownById.reserve(ownOrders.size());
        for (const ActiveOrder& own : ownOrders)
            ownById.insert(own.id, &own);
    }
    for (const ActiveOrder& entry : remoteActive) {
        // An entry without an assigner id is an empty optional, which never equals kSelfId.
        if (context.isSelfMode() && entry.assignedByPartnerId == kSelfId) {
            const ActiveOrder* own = ownById.value(entry.id);
            // If the report still says active but the engine has the order as failed, the failed
            // one is listed and can be cleared. An order the engine does not have gives a null
            // pointer and is dropped.
            if (own && (isRunningHere(own->status) || own->status == OrderStatus::failed))
                consider(*own);
            // Keeps the reported copy from being listed in place of the engine's.
            continue;
        }
        consider(entry);
    }
    // Compares with everything reported, including entries dropped above. A reported "Run" with id
    // "r1" keeps out an own "run" with id "o1", so the directive is listed once.
    const Mirrors remote(remoteActive);
    for (const ActiveOrder& own : ownOrders) {
        const bool running = own.status == OrderStatus::active || own.status == OrderStatus::pending;
        if (running && !remote.mirrors(own))
            consider(own);
    }
    return shown;
}

// Failure outranks confirmation: a failed order stays failed even if the player's device confirmed
// it.
DeliveryState DirectorDashboardSnapshot::deliveryState(const ActiveOrder& order, bool confirmedOnPlayer) {
    if (order.status == OrderStatus::failed)
        return DeliveryState::failed;
    return confirmedOnPlayer ? DeliveryState::confirmed : DeliveryState::pending;
}

QString DirectorDashboardSnapshot::deliveryBadgeText(const ActiveOrder& order, DeliveryState state) {
    switch (state) {
    case DeliveryState::failed: {
        // The director's note, when there is one, replaces the general reason after "FAILED: ".
        const QString note = order.directorNote.value_or(QString());
        return QStringLiteral("FAILED: ") + (note.isEmpty() ? QStringLiteral("Forfeited / Expired") : note);
    }
    case DeliveryState::confirmed:
        return QStringLiteral("Active on Submissive's Device");
    case DeliveryState::pending:
        return QStringLiteral("Dispatch Pending • Syncing");
    }
    // Reached only by a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new state is left out.
    return {};
}

// A balance of zero says nothing by itself, so with three empty lists it counts as no data.
bool DirectorDashboardSnapshot::hasRemoteData(const QList<ActiveOrder>& remoteReviews,
                                              const QList<ActiveOrder>& remoteActive,
                                              const QList<ActiveRedemption>& reportedRequests, qint64 remoteTokens) {
    return !remoteReviews.isEmpty() || !remoteActive.isEmpty() || !reportedRequests.isEmpty() || remoteTokens > 0;
}

// Each condition is enough alone: with one unblocked contact the controls show even while
// disconnected.
bool DirectorDashboardSnapshot::showsRemoteControls(ConnectionStatus status, ConnectionRole role, bool remoteData,
                                                    int unblockedContactCount) {
    return (status == ConnectionStatus::connected && role == ConnectionRole::director) || remoteData ||
           unblockedContactCount > 0;
}

QString DirectorDashboardSnapshot::titleFor(const ActivePartnerContext& context, bool connected) {
    if (context.isSelfMode())
        return QStringLiteral("Self-Directive Control (This Device)");
    const QString& name = context.activePartner.displayName;
    return connected ? QStringLiteral("Paired with ") + name : QStringLiteral("Standby / Offline (%1)").arg(name);
}

// Self mode is tested first, so the own figures win even when the remote controls are shown. With
// neither, the result is an empty string.
QString DirectorDashboardSnapshot::balanceLineFor(bool selfMode, bool remoteControls, qint64 ownTokens,
                                                  qint64 ownStreak, qint64 remoteTokens, qint64 remoteStreak) {
    const auto figures = [](qint64 tokens, qint64 streak) {
        return TextFormats::tokens(tokens) + QStringLiteral(" • %1 Day Streak").arg(streak);
    };
    if (selfMode)
        return QStringLiteral("Your Balance: ") + figures(ownTokens, ownStreak);
    if (remoteControls)
        return QStringLiteral("Submissive Balance: ") + figures(remoteTokens, remoteStreak);
    return {};
}

// The context is filled first because the title, the balance line and all the list filters below
// depend on it.
DirectorDashboardSnapshot DirectorDashboardSnapshot::take(const AppServices* services) {
    DirectorDashboardSnapshot s;
    const SyncService* sync = services->sync();
    const OrderEngine* engine = services->engine();
    const PartnerService* partners = services->partners();

    s.context.activePartner = partners->activePartner();
    s.context.ownPairingCode = sync->pairingCode();
    s.context.ownDeviceId = sync->deviceId();
    s.unblockedContacts = partners->unblockedContacts();
    s.connected = sync->status() == ConnectionStatus::connected;

    // Read once into locals, so that the flags, the reviews and the running list all rest on the
    // same report.
    const QList<ActiveOrder> remoteReviews = sync->orderLink()->remoteReviewOrders();
    const QList<ActiveOrder> remoteActive = sync->orderLink()->remoteActiveOrders();
    const QList<ActiveRedemption> reported = sync->orderLink()->pendingRedemptions();
    s.remoteDataPresent = hasRemoteData(remoteReviews, remoteActive, reported, sync->orderLink()->remoteTokens());
    s.remoteControlsShown =
        showsRemoteControls(sync->status(), sync->role(), s.remoteDataPresent, int(s.unblockedContacts.size()));
    s.statusTitle = titleFor(s.context, s.connected);
    s.balanceLine = balanceLineFor(s.context.isSelfMode(), s.remoteControlsShown, engine->stats().tokens,
                                   engine->stats().currentStreakDays, sync->orderLink()->remoteTokens(),
                                   sync->orderLink()->remoteStreak());

    // Reading the own orders here would read them before the first frame;
    // they join once the engine has them (it announces it).
    s.ownOrdersPending = !engine->isActiveOrdersLoaded();
    const QList<ActiveOrder> ownReviews = s.ownOrdersPending ? QList<ActiveOrder>{} : engine->underReviewOrders();
    // Stays unfiltered, as inProgressOrders() below uses it too.
    const QList<ActiveOrder> combined = combinedReviews(remoteReviews, ownReviews);
    s.reviews = shownReviews(combined, s.context);
    // This device's own requests are Myself's; a Player's are those of its report.
    s.requestsFromReport = !s.context.isSelfMode();
    s.requests = s.requestsFromReport ? reported : engine->pendingRedemptions();
    // An answered request remains in the list; its id is only noted beside it.
    for (const ActiveRedemption& request : s.requests)
        if (sync->orderLink()->hasAnsweredRedemption(request.id))
            s.answeredRequestIds.insert(request.id);
    s.playerName = playerNameFor(s.context, s.unblockedContacts);
    // Covers the contacts other than the active partner. Only counts above zero are stored, so a
    // missing entry means that nothing waits there.
    for (const PartnerContact& contact : s.unblockedContacts)
        if (contact.id != s.context.activePartner.id)
            if (const auto waiting = int(sync->orderLink()->mirrorOf(contact.id).reviewOrders.size()); waiting > 0)
                s.waitingProofs.insert(contact.id, waiting);
    const QList<ActiveOrder> noOrders;
    s.inProgress =
        inProgressOrders(remoteActive, s.ownOrdersPending ? noOrders : engine->activeOrders(), combined, s.context);
    // Adds exactly one state per entry in the same order, so that an index is valid in both lists;
    // the in-progress section reads them by a shared row number.
    for (const ActiveOrder& entry : s.inProgress)
        s.deliveryStates.append(deliveryState(entry, sync->orderLink()->isOrderConfirmedOnPlayer(entry)));
    return s;
}

// The name matters only when there is more than one player to tell apart: two submissive contacts
// give the active partner's name, one gives an empty string.
QString DirectorDashboardSnapshot::playerNameFor(const ActivePartnerContext& context,
                                                 const QList<PartnerContact>& unblockedContacts) {
    qsizetype players = 0;
    for (const PartnerContact& contact : unblockedContacts)
        if (contact.role == PartnerRole::submissive)
            ++players;
    if (players < 2 || context.isSelfMode())
        return {};
    return context.activePartner.displayName;
}

std::optional<ActiveOrder> DirectorDashboardSnapshot::findReview(const AppServices* services,
                                                                 const QString& activeOrderId) {
    return findReviewOf(services, services->partners()->activePartner().id, activeOrderId);
}

// Searches in the order combinedReviews() lists them, so the reported copy wins when an id is in
// both places. No partner filter applies to the own reviews.
std::optional<ActiveOrder> DirectorDashboardSnapshot::findReviewOf(const AppServices* services, const QString& playerId,
                                                                   const QString& activeOrderId) {
    for (const ActiveOrder& review : services->sync()->orderLink()->mirrorOf(playerId).reviewOrders)
        if (review.id == activeOrderId)
            return review;
    for (const ActiveOrder& own : services->engine()->underReviewOrders())
        if (own.id == activeOrderId)
            return own;
    return std::nullopt;
}

// Searches the current data, not a snapshot, so an order that ended in between gives nullopt and
// callers must handle that. A reported entry wins over an own one with the same id.
std::optional<ActiveOrder> DirectorDashboardSnapshot::findInProgress(const AppServices* services,
                                                                     const QString& activeOrderId) {
    for (const ActiveOrder& entry : services->sync()->orderLink()->remoteActiveOrders())
        if (entry.id == activeOrderId)
            return entry;
    for (const ActiveOrder& own : services->engine()->currentRunningOrders())
        if (own.id == activeOrderId)
            return own;
    return std::nullopt;
}
