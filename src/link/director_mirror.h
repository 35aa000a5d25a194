#pragma once

#include "core/utils/json.h"
#include "models/active_order.h"
#include "models/active_redemption.h"
#include "platform/store_keys.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class PreferencesStore;

// The Director's picture of one Player: the directives it dispatched and the
// proofs waiting for its verdict, the keys of the directives the Player is
// known to hold, and the Player's figures as last reported. The sync service
// keeps one per Player (PlayerMirrors); this class holds the lists and their
// rules, the sync service does the publishing and announces the changes.
class DirectorMirror {
public:
    static constexpr const char* kActiveOrdersKey = storekeys::mirroredActiveOrders.name;
    static constexpr const char* kReviewOrdersKey = storekeys::mirroredReviewOrders.name;
    static constexpr const char* kConfirmedKeysKey = storekeys::confirmedOrderIds.name;

    // Newest first.
    QList<ActiveOrder> activeOrders;
    QList<ActiveOrder> reviewOrders;
    // Who submitted each proof under review (memory only).
    QHash<QString, QString> proofSenderIds;
    QHash<QString, QString> proofSenderCodes;
    // The active-order ids this device recalled and the relay took (memory
    // only): a report the Player made before it read the recall brings none back.
    QSet<QString> recalledIds;
    // As last reported by the Player; the figures are stored (PlayerMirrors).
    qint64 remoteTokens = 0;
    qint64 remoteStreak = 0;
    QList<ActiveRedemption> pendingRedemptions;
    // The Player's requests this device answered, newest first (stored with the figures).
    QList<ActiveRedemption> decidedRedemptions;
    // This device answered that request of the Player's.
    bool hasDecided(const QString& redemptionId) const;

    // ---- Matching.
    // A title as the confirmation keys and the loose matches compare it.
    static QString titleKey(const QString& title);
    // Same id, or same non-empty directive id, or same title key.
    static bool sameOrder(const ActiveOrder& a, const ActiveOrder& b);
    // One entry of one Player: by its active-order id; only an entry without
    // one is matched by the given non-empty directive id or title key.
    static bool isEntry(const ActiveOrder& entry, const QString& id, const QString& orderId, const QString& title);
    // The clean-up rule on the local engine: the given id, directive id or
    // title key; an empty directive id or title also matches an empty one.
    static bool matchesGivenLocally(const ActiveOrder& order, const QString& id, const QString& orderId,
                                    const QString& title);

    // ---- Confirmed keys (an insertion-ordered set).
    const QStringList& confirmedKeys() const { return _confirmedKeys; }
    bool hasConfirmedKey(const QString& key) const { return _confirmedKeySet.contains(key); }
    void addConfirmedKey(const QString& key);
    void removeConfirmedKey(const QString& key);
    void clearConfirmedKeys();
    // Adds the entry's id, its non-empty directive id and its title key.
    void confirm(const ActiveOrder& entry);
    // Removes the id, the non-empty directive id and the non-empty title's key.
    void unconfirm(const QString& id, const QString& orderId, const QString& title);
    bool isConfirmed(const ActiveOrder& entry) const;

    // ---- Stored forms.
    // Hands each stored entry's JSON object to `take` (which may throw); an
    // entry that fails is dropped and the stored list kept aside once.
    static void readStoredEntries(PreferencesStore& store, const QString& key,
                                  const std::function<void(const Json&)>& take);
    // One JSON text per entry, `tag` adding what the entry is stored with.
    static QStringList storedForm(const QList<ActiveOrder>& orders, const std::function<void(Json&)>& tag);
    // Each mirror entry by entry (an entry that fails to read is dropped and
    // the stored list kept aside once); the keys only when the list is not empty.
    void load(PreferencesStore& store);
    // Both mirrors; a failed first write skips the second. Never throws.
    bool saveOrders(PreferencesStore& store) const;
    bool saveConfirmedKeys(PreferencesStore& store) const;
    // The same, queued: the lists as they stand now, encoded and committed on
    // the store's writer thread where it has one. Never throws.
    void queueSaveOrders(PreferencesStore& store) const;
    void queueSaveConfirmedKeys(PreferencesStore& store) const;

    // ---- The Director's own operations.
    // A dispatched directive's entry replaces the older one for the same
    // target: same id, or exactly the same title and the same assigner code
    // (to a contact) or assigner id "__self__" (to this device). Goes on top.
    void putDispatched(const ActiveOrder& entry, bool toThisDevice);
    // The recall's lookup: the entry (isEntry).
    std::optional<ActiveOrder> findForRecall(const QString& id, const QString& orderId, const QString& title) const;
    void removeActiveMatching(const QString& id, const QString& orderId, const QString& title);
    void removeReviewMatching(const QString& id, const QString& orderId, const QString& title);
    std::optional<ActiveOrder> firstReviewWithId(const QString& id) const;
    // After an approval: both mirrors lose the id and the proof sender is forgotten.
    void removeApproved(const QString& id);
    // After a rejection; see the sync service's verdict for the two outcomes.
    void removeRejected(const QString& id, bool returnToQueue, const QString& reason);
    // The failed entries leave the mirror and the confirmed keys.
    void removeFailed();

    // ---- What the Player's messages change.
    // dispatchOrderAck: the keys the Player confirmed.
    void applyAcknowledgement(const Json& payload);
    // orderStatusUpdate "failed": the first entry by the given id, else
    // directive id, else lower-cased title becomes failed; false when none matched.
    bool markFailed(const std::optional<QString>& activeOrderId, const QString& orderId, const QString& orderTitle,
                    const QString& note, const QDateTime& now);
    // orderStatusUpdate "completed": every entry matching as above leaves.
    void removeCompleted(const std::optional<QString>& activeOrderId, const QString& orderId,
                         const QString& orderTitle);
    // submitProof: the order moves to the top of the review list, in place of
    // the entries it is (isEntry).
    void takeProof(const ActiveOrder& order, const QString& senderCode, const QString& senderId);
    // A proof's photo sent again on request: the review entry with the
    // order's id takes it when it holds none; false when nothing changed.
    bool takeProofPhoto(const ActiveOrder& order);
    // The ids of the review entries that hold no proof photo, in list order.
    QStringList reviewsWithoutPhoto() const;
    // sendState, step by step: a value of the wrong kind throws
    // (JsonReadError) and leaves what was applied before it applied.
    // `saveConfirmed` runs where the confirmed keys change; `adopt`, when
    // given, turns each reported order into the mirror's entry. A review
    // entry that comes without its proof photo keeps the one held for it.
    using Adopt = std::function<ActiveOrder(const ActiveOrder&)>;
    void applyState(const Json& payload, const std::function<void()>& saveConfirmed, const Adopt& adopt = {});

    // A state report read ahead of its application (on any thread): what
    // applyState reads from the payload, in its order, up to the value whose
    // reading failed. Applying it does exactly what applyState on the payload
    // does, the failure included.
    struct ReadState {
        // Steps read: the object, tokens, streak, reviews, actives, redemptions.
        int stepsRead = 0;
        std::exception_ptr failure;
        qint64 tokens = 0;
        qint64 streak = 0;
        std::optional<QList<ActiveOrder>> reviews;
        std::optional<QList<ActiveOrder>> actives;
        std::optional<QList<ActiveRedemption>> redemptions;
    };
    static ReadState readState(const Json& payload);
    void applyState(const ReadState& state, const std::function<void()>& saveConfirmed, const Adopt& adopt = {});

private:
    static bool matchesStatusUpdate(const ActiveOrder& entry, const std::optional<QString>& activeOrderId,
                                    const QString& orderId, const QString& orderTitle);
    bool matchesAnyReview(const ActiveOrder& order) const;
    static QList<ActiveOrder> withPhotosHeld(QList<ActiveOrder> reported, const QList<ActiveOrder>& held);
    void forgetProofSender(const QString& id);

    QStringList _confirmedKeys;
    QSet<QString> _confirmedKeySet;
};
