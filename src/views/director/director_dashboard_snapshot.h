#pragma once

#include "models/active_order.h"
#include "models/active_redemption.h"
#include "models/partner_contact.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class AppServices;
enum class ConnectionStatus;
enum class ConnectionRole;

// Whose dashboard it is: the active partner and this device's own identity,
// which together decide which orders belong on the dashboard.
struct ActivePartnerContext {
    PartnerContact activePartner = PartnerContact::self(QDateTime());
    QString ownPairingCode;
    QString ownDeviceId;
    bool isSelfMode() const { return activePartner.isSelf(); }
};

// How far a dispatched directive has got.
enum class DeliveryState { failed, confirmed, pending };

// Everything the Director dashboard shows, derived afresh from the services
// at each update; nothing here is kept between updates.
struct DirectorDashboardSnapshot {
    ActivePartnerContext context;
    QList<PartnerContact> unblockedContacts;
    bool connected = false;
    bool remoteDataPresent = false;
    bool remoteControlsShown = false;
    QString statusTitle;
    // Empty: no balance line.
    QString balanceLine;
    QList<ActiveOrder> reviews;
    QList<ActiveOrder> inProgress;
    // This device's own orders are still being read: they are not among the
    // reviews and the entries in progress yet, so an empty list says nothing.
    bool ownOrdersPending = false;
    QList<DeliveryState> deliveryStates;  // one per inProgress entry
    QList<ActiveRedemption> requests;
    // The requests come from the Player's report and are answered over the link.
    bool requestsFromReport = false;
    // Requests whose answer is out or was taken: no second answer.
    QSet<QString> answeredRequestIds;
    // Whose the reviews and requests are, named on their cards while more
    // than one Player is paired; empty otherwise.
    QString playerName;
    // Proofs waiting for review, by the id of each Player that is not the
    // active one and has any: its selector entry tells the count.
    QHash<QString, int> waitingProofs;

    static DirectorDashboardSnapshot take(const AppServices* services);
    // What the services hold for an id right now: a review (mirrored or this
    // device's own under review), or an entry in progress (mirrored or running
    // here). A dialog or card re-reads through these before it acts.
    static std::optional<ActiveOrder> findReview(const AppServices* services, const QString& activeOrderId);
    static std::optional<ActiveOrder> findInProgress(const AppServices* services, const QString& activeOrderId);
    // The same review within that Player's entries (or this device's own), whichever Player is active.
    static std::optional<ActiveOrder> findReviewOf(const AppServices* services, const QString& playerId,
                                                   const QString& activeOrderId);
    static QString playerNameFor(const ActivePartnerContext& context, const QList<PartnerContact>& unblockedContacts);

    // The active-partner test.
    static bool belongsToActivePartner(const ActiveOrder& order, const ActivePartnerContext& context);
    // The mirrored reviews, then this device's own reviews that the mirror
    // does not already hold (same id, or same lower-cased title).
    static QList<ActiveOrder> combinedReviews(const QList<ActiveOrder>& remoteReviews,
                                              const QList<ActiveOrder>& ownReviews);
    static QList<ActiveOrder> shownReviews(const QList<ActiveOrder>& combinedReviews,
                                           const ActivePartnerContext& context);
    // The mirror's entries and this device's running orders (the active and
    // pending ones of `ownOrders`, read in place: a large profile's list is
    // not copied), without what is under review and what a review holds back
    // (the same active-order id), as far as they belong to the active partner.
    static QList<ActiveOrder> inProgressOrders(const QList<ActiveOrder>& remoteActive,
                                               const QList<ActiveOrder>& ownOrders,
                                               const QList<ActiveOrder>& combinedReviews,
                                               const ActivePartnerContext& context);
    static DeliveryState deliveryState(const ActiveOrder& order, bool confirmedOnPlayer);
    static QString deliveryBadgeText(const ActiveOrder& order, DeliveryState state);
    static bool hasRemoteData(const QList<ActiveOrder>& remoteReviews, const QList<ActiveOrder>& remoteActive,
                              const QList<ActiveRedemption>& reportedRequests, qint64 remoteTokens);
    static bool showsRemoteControls(ConnectionStatus status, ConnectionRole role, bool remoteData,
                                    int unblockedContactCount);
    static QString titleFor(const ActivePartnerContext& context, bool connected);
    // In self mode this device's figures; otherwise, while the remote controls
    // show, the Player's reported figures (0 included); otherwise none.
    static QString balanceLineFor(bool selfMode, bool remoteControls, qint64 ownTokens, qint64 ownStreak,
                                  qint64 remoteTokens, qint64 remoteStreak);
};
