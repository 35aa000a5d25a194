#include "views/director/director_dashboard_snapshot.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"

#include <algorithm>

namespace {

const QString kSelfId = QString::fromLatin1(PartnerContact::kSelfId);

bool sameIdOrLowerTitle(const ActiveOrder& a, const ActiveOrder& b) {
    return a.id == b.id || a.order.title.toLower() == b.order.title.toLower();
}

}  // namespace

bool DirectorDashboardSnapshot::belongsToActivePartner(const ActiveOrder& order, const ActivePartnerContext& context) {
    const QString assignerId = order.assignedByPartnerId.value_or(QString());
    if (context.isSelfMode())
        return assignerId == kSelfId;
    if (assignerId == kSelfId || !order.assignedByDirector)
        return false;
    const QString code = order.assignedByPartnerCode.value_or(QString()).trimmed().toUpper();
    const QString ownCode = context.ownPairingCode.toUpper();
    const QString partnerCode = context.activePartner.pairingCode.toUpper();
    if (!code.isEmpty() && ((!ownCode.isEmpty() && code == ownCode) || (!partnerCode.isEmpty() && code == partnerCode)))
        return true;
    const QString id = assignerId.trimmed();
    if (id.isEmpty())
        return false;
    return (!context.ownDeviceId.isEmpty() && id == context.ownDeviceId) ||
           (!context.activePartner.id.isEmpty() && id == context.activePartner.id);
}

QList<ActiveOrder> DirectorDashboardSnapshot::combinedReviews(const QList<ActiveOrder>& remoteReviews,
                                                              const QList<ActiveOrder>& ownReviews) {
    QList<ActiveOrder> combined = remoteReviews;
    for (const ActiveOrder& own : ownReviews) {
        const bool mirrored = std::any_of(remoteReviews.begin(), remoteReviews.end(),
                                          [&](const ActiveOrder& remote) { return sameIdOrLowerTitle(remote, own); });
        if (!mirrored)
            combined.append(own);
    }
    return combined;
}

QList<ActiveOrder> DirectorDashboardSnapshot::shownReviews(const QList<ActiveOrder>& combinedReviews,
                                                           const ActivePartnerContext& context) {
    QList<ActiveOrder> shown;
    for (const ActiveOrder& review : combinedReviews)
        if (belongsToActivePartner(review, context))
            shown.append(review);
    return shown;
}

QList<ActiveOrder> DirectorDashboardSnapshot::inProgressOrders(const QList<ActiveOrder>& remoteActive,
                                                               const QList<ActiveOrder>& ownRunning,
                                                               const QList<ActiveOrder>& combinedReviews,
                                                               const ActivePartnerContext& context) {
    QList<ActiveOrder> all = remoteActive;
    for (const ActiveOrder& own : ownRunning) {
        const bool mirrored = std::any_of(remoteActive.begin(), remoteActive.end(),
                                          [&](const ActiveOrder& remote) { return sameIdOrLowerTitle(remote, own); });
        if (!mirrored)
            all.append(own);
    }
    QList<ActiveOrder> shown;
    for (const ActiveOrder& entry : all) {
        if (entry.status == OrderStatus::underReview)
            continue;
        // Only the review of this very order holds it back: another directive
        // that happens to share its title keeps running.
        const bool reviewed = std::any_of(combinedReviews.begin(), combinedReviews.end(),
                                          [&](const ActiveOrder& review) { return review.id == entry.id; });
        if (reviewed || !belongsToActivePartner(entry, context))
            continue;
        shown.append(entry);
    }
    return shown;
}

DeliveryState DirectorDashboardSnapshot::deliveryState(const ActiveOrder& order, bool confirmedOnPlayer) {
    if (order.status == OrderStatus::failed)
        return DeliveryState::failed;
    return confirmedOnPlayer ? DeliveryState::confirmed : DeliveryState::pending;
}

QString DirectorDashboardSnapshot::deliveryBadgeText(const ActiveOrder& order, DeliveryState state) {
    switch (state) {
    case DeliveryState::failed: {
        const QString note = order.directorNote.value_or(QString());
        return QStringLiteral("FAILED: ") + (note.isEmpty() ? QStringLiteral("Forfeited / Expired") : note);
    }
    case DeliveryState::confirmed: return QStringLiteral("Active on Submissive's Device");
    case DeliveryState::pending: return QStringLiteral("Dispatch Pending • Syncing");
    }
    return {};
}

bool DirectorDashboardSnapshot::hasRemoteData(const QList<ActiveOrder>& remoteReviews,
                                              const QList<ActiveOrder>& remoteActive,
                                              const QList<ActiveRedemption>& reportedRequests, qint64 remoteTokens) {
    return !remoteReviews.isEmpty() || !remoteActive.isEmpty() || !reportedRequests.isEmpty() || remoteTokens > 0;
}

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

QString DirectorDashboardSnapshot::balanceLineFor(bool selfMode, bool remoteControls, qint64 ownTokens,
                                                  qint64 ownStreak, qint64 remoteTokens, qint64 remoteStreak) {
    const QString figures = QStringLiteral("%1 Tokens • %2 Day Streak");
    if (selfMode)
        return QStringLiteral("Your Balance: ") + figures.arg(ownTokens).arg(ownStreak);
    if (remoteControls)
        return QStringLiteral("Submissive Balance: ") + figures.arg(remoteTokens).arg(remoteStreak);
    return {};
}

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

    const QList<ActiveOrder> remoteReviews = sync->remoteReviewOrders();
    const QList<ActiveOrder> remoteActive = sync->remoteActiveOrders();
    const QList<ActiveRedemption> reported = sync->pendingRedemptions();
    s.remoteDataPresent = hasRemoteData(remoteReviews, remoteActive, reported, sync->remoteTokens());
    s.remoteControlsShown =
        showsRemoteControls(sync->status(), sync->role(), s.remoteDataPresent, int(s.unblockedContacts.size()));
    s.statusTitle = titleFor(s.context, s.connected);
    s.balanceLine = balanceLineFor(s.context.isSelfMode(), s.remoteControlsShown, engine->stats().tokens,
                                   engine->stats().currentStreakDays, sync->remoteTokens(), sync->remoteStreak());

    const QList<ActiveOrder> combined = combinedReviews(remoteReviews, engine->underReviewOrders());
    s.reviews = shownReviews(combined, s.context);
    s.requestsFromReport = !reported.isEmpty();
    s.requests = s.requestsFromReport ? reported : engine->pendingRedemptions();
    s.inProgress = inProgressOrders(remoteActive, engine->currentRunningOrders(), combined, s.context);
    for (const ActiveOrder& entry : s.inProgress)
        s.deliveryStates.append(deliveryState(entry, sync->isOrderConfirmedOnPlayer(entry)));
    return s;
}

std::optional<ActiveOrder> DirectorDashboardSnapshot::findReview(const AppServices* services,
                                                                 const QString& activeOrderId) {
    for (const ActiveOrder& review : services->sync()->remoteReviewOrders())
        if (review.id == activeOrderId)
            return review;
    for (const ActiveOrder& own : services->engine()->underReviewOrders())
        if (own.id == activeOrderId)
            return own;
    return std::nullopt;
}

std::optional<ActiveOrder> DirectorDashboardSnapshot::findInProgress(const AppServices* services,
                                                                     const QString& activeOrderId) {
    for (const ActiveOrder& entry : services->sync()->remoteActiveOrders())
        if (entry.id == activeOrderId)
            return entry;
    for (const ActiveOrder& own : services->engine()->currentRunningOrders())
        if (own.id == activeOrderId)
            return own;
    return std::nullopt;
}
