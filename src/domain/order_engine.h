#pragma once

#include "core/utils/deferred_saver.h"
#include "core/utils/pending_load.h"
#include "domain/active_order_index.h"
#include "models/active_order.h"
#include "models/active_redemption.h"
#include "models/discipline_log_entry.h"
#include "models/order_item.h"
#include "models/order_pack.h"
#include "models/reward_item.h"
#include "models/reward_pack.h"
#include "models/user_stats.h"

class BackgroundLoader;
#include "platform/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class StorageService;

// Who assigned an order, for OrderEngine::assignOrder. Orders the Player draws
// (or a self-draw rule assigns) take the defaults.
struct OrderAssignment {
    bool assignedByDirector = false;
    std::optional<QString> assignedByPartnerCode{};
    std::optional<QString> assignedByPartnerId{};
    std::optional<QString> assignedByPartnerName{};
    // The active order's id; a new UUID when none is given. Never refused, so
    // a repeated id gives a second entry.
    std::optional<QString> id{};
};

// The one service of the order domain: installed order and reward packs, the
// Player's order list, the owned-equipment checklist, reward redemptions and
// the Player's statistics, with the one-second ticker that runs action timers
// and enforces deadlines.
//
// Every operation changes the state, starts the save of what it changed (the
// write runs on the next event-loop turn and encodes the state as it stands
// then; several saves of one key in one turn give one write) and ends with
// changed(). Operations that look an order up by id take the first entry with
// that id; an unknown id changes nothing and announces nothing, except for the
// removals, which always save and announce.
//
// A decided order is final: completing, failing, approving, returning or
// submitting an order that is completed, failed or cancelled does nothing, and
// only a pending redemption can be approved or rejected.
class OrderEngine : public QObject {
    Q_OBJECT
public:
    using Assignment = OrderAssignment;

    static inline const QString kDeadlineExpiredReason = QStringLiteral("Deadline expired");
    static inline const QString kDeclinedByDirectorReason = QStringLiteral("Declined by Director");
    // The history entry of a request that waits for the Director, and what it says once decided.
    static inline const QString kRequestPendingReason = QStringLiteral("Privilege requested (Pending approval)");
    static inline const QString kRequestGrantedReason = QStringLiteral("Privilege granted");
    static inline const QString kRequestDeclinedReason = QStringLiteral("Privilege declined (Refunded)");

    OrderEngine(StorageService* storage, Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~OrderEngine() override;

    // The ticker's period; tests shorten it or call tick() directly.
    int tickerIntervalMs = 1000;
    // The random draw's source: an index below `bound` (bound ≥ 1).
    std::function<quint32(quint32 bound)> randomSource;

    // Loads packs, reward packs, active orders, statistics, owned equipment and
    // redemptions (in that order), checks the daily streak, starts the ticker
    // and announces. The store's fallbacks mean it never fails.
    // With a loader, a long statistics history is read on it instead: the
    // balance, streaks and totals are there at once, the history joins the
    // entries added meanwhile when it arrives (announced), and the statistics
    // are not saved before that.
    // A long stored pack library is read on the loader the same way: the
    // library holds only the packs changed meanwhile until it arrives and
    // joins them (packsLoaded, then changed), and it is not saved before.
    // A long list of active orders is read on the loader too: until it
    // arrives (activeOrdersLoaded, then changed) the ticker waits, and
    // anything that reads or changes the orders reads them at once first, so
    // nothing ever acts on a list that is not there yet. What is shown before
    // then asks isActiveOrdersLoaded() and waits for the announcement instead.
    void init(BackgroundLoader* loader = nullptr);
    bool isActiveOrdersLoaded() const { return !_ordersLoad.isLoading(); }
    bool isHistoryLoaded() const { return !_historyLoad.isLoading(); }
    bool isPacksLoaded() const { return !_packsLoad.isLoading(); }
    // Runs `action` now when the pack library is in, otherwise once it has
    // arrived (in the order asked, after packsLoaded), unless `context` is
    // gone by then. For what needs the whole library, as a draw does; what
    // is still waiting when the engine goes is dropped.
    void afterPacksLoaded(QObject* context, std::function<void()> action);
    // Runs `action` once no save waits for a stored record to arrive (the
    // statistics' history, the library), right after those saves were
    // scheduled; at once when none waits. Not at all once `context` is gone;
    // at disposal, after the last saves.
    void afterHeldSaves(QObject* context, std::function<void()> action);
    bool holdsSaves() const { return _historyLoad.isLoading() || _packsLoad.isLoading(); }
    // Stops the ticker, writes every pending save now and releases the listeners.
    void dispose();
    bool isTickerRunning() const { return _ticker.isActive(); }

    // ---- State, readable by the whole application.
    StorageService* storage() const { return _storage; }
    // Until isPacksLoaded(), only the packs added or changed since start.
    const QList<OrderPack>& packs() const { return _packs; }
    // Grows at every change of packs(): a screen of the packs passes over
    // the announcements that leave them as they are.
    quint64 packsRevision() const { return _packsRevision; }
    const QList<RewardPack>& rewardPacks() const { return _rewardPacks; }
    // Newest first, every status mixed.
    const QList<ActiveOrder>& activeOrders() const;
    // Trimmed lower-case names in insertion order.
    const QStringList& ownedEquipment() const { return _ownedEquipment; }
    // Newest first.
    const QList<ActiveRedemption>& redemptions() const { return _redemptions; }
    const UserStats& stats() const { return _stats; }

    // ---- Changes made from outside the engine's own operations.
    // Puts an entry at the front of the statistics' history (the quest
    // service's own entries above the adjustment it just made), saves the
    // statistics and announces.
    void prependHistoryEntry(const DisciplineLogEntry& entry);
    // Replaces the first entry with the same id (the proof dialog names a
    // reviewer this way); saves and announces. False when no entry has the id.
    bool replaceActiveOrder(const ActiveOrder& order);

    // ---- Order lifecycle.
    ActiveOrder assignOrder(const OrderItem& order, const Assignment& assignment = {});
    // A self-assigned honorCheck or timerOnly order without a photo completes at
    // once with the text as proof; anything else goes under review.
    void submitOrCompleteOrder(const QString& id, const std::optional<QString>& proofText = std::nullopt,
                               const std::optional<QString>& proofImageBase64 = std::nullopt);
    void completeOrder(const QString& id, const std::optional<QString>& proofNote = std::nullopt);
    void approveProof(const QString& id, const std::optional<QString>& directorNote = std::nullopt);
    void returnProofToQueue(const QString& id, const QString& note);
    void failOrder(const QString& id, const QString& reason);
    // Removes every entry with the id (none is fine); no statistics change.
    void removeActiveOrder(const QString& id);
    // Saves the active orders (with this turn's other changes, in one write)
    // and tells on the main thread whether that save reached the disk (not
    // at all once `context` is gone): what a partner sent is acknowledged
    // only then.
    void whenActiveOrdersStored(QObject* context, std::function<void(bool stored)> done);
    void dismissOrDeleteOrder(const QString& id);
    void clearAllActiveOrders();
    // Removes every completed, failed and cancelled entry.
    void clearAllFinishedAndFailedOrders();

    // ---- The action timer of one order.
    void startActionTimer(const QString& id);
    void pauseActionTimer(const QString& id);
    void resetActionTimer(const QString& id);

    // ---- Views of the order list, newest first.
    // Status active or pending.
    QList<ActiveOrder> currentRunningOrders() const;
    // The lookups below cost the same however long the list is.
    qsizetype runningOrderCount() const;
    // The first entry with the id, or none; valid until the list next changes.
    const ActiveOrder* activeOrder(const QString& id) const;
    // Whether some entry with the id matches.
    bool anyOrderWithId(const QString& id, const std::function<bool(const ActiveOrder&)>& matches) const;
    // Whether a running entry of the same directive (its id or its title)
    // was assigned less than `seconds` before `now` (or after it: the clock
    // was set back since): the same directive given again so soon is a repeat.
    bool isDirectiveRunningSince(const OrderItem& directive, qint64 seconds, const QDateTime& now) const;
    QList<ActiveOrder> underReviewOrders() const;
    QList<ActiveOrder> completedOrders() const;

    // One second of the ticker: counts running action timers down, counts time
    // spent, completes or fails active orders whose deadline has passed. Only
    // counters moving is announced as ticked(); a timer that runs out, a
    // completion or a failure is a change. It saves nothing.
    void tick();

    // ---- Tokens and rewards.
    // The balance never drops below 0; the history entry keeps the full delta.
    void adjustTokens(qint64 delta, const QString& reason);
    // False, with nothing changed, when the balance is below the cost.
    // A request that needs approval goes to the Director `askedPartnerId` names (none: any).
    bool redeemReward(const RewardItem& reward, const std::optional<QString>& note = std::nullopt,
                      const std::optional<QString>& askedPartnerId = std::nullopt);
    void approveRedemption(const QString& id);
    // Refunds the cost, then marks the redemption rejected with the reason.
    void rejectRedemption(const QString& id, const QString& reason = kDeclinedByDirectorReason);
    QList<ActiveRedemption> pendingRedemptions() const;
    // The enabled rewards of the enabled reward packs, in pack order.
    QList<RewardItem> rewards() const;

    // ---- Order packs (library order is insertion order). Made before the
    // stored library arrives, each joins it then (see order_engine_library.cpp).
    void addPack(const OrderPack& pack);
    void updatePack(const OrderPack& pack);
    void deletePack(const QString& packId);
    void togglePackEnabled(const QString& packId);
    void toggleOrderRandomDraw(const QString& packId, const QString& orderId);
    // Replaces the installed pack with the same id or the same title ignoring
    // case, or appends. Throws JsonReadError (nothing changed) on bad text.
    OrderPack importOrderPackFromJson(const QString& text);
    // True when a non-empty `id` is installed, or the title is given and some
    // installed pack carries it ignoring case.
    bool isOrderPackInstalled(const std::optional<QString>& title, const QString& id = {}) const;

    // ---- Reward packs, under the same rules.
    void addRewardPack(const RewardPack& pack);
    void updateRewardPack(const RewardPack& pack);
    void deleteRewardPack(const QString& packId);
    void toggleRewardPackEnabled(const QString& packId);
    RewardPack importRewardPackFromJson(const QString& text);
    bool isRewardPackInstalled(const std::optional<QString>& title, const QString& id = {}) const;

    // ---- Equipment checklist.
    bool isEquipmentOwned(const QString& name) const;
    // A name of blanks only changes nothing.
    void toggleEquipment(const QString& name, bool owned);
    void addCustomEquipment(const QString& name);
    // Every piece of equipment the packs mention plus every owned one, each
    // once in its best-capitalised spelling, sorted ignoring case.
    QStringList allRequiredEquipmentAcrossPacks() const { return equipmentSummary().names; }
    // What the Gear tab shows, worked out over every directive of every pack
    // once after the packs or the owned gear changed, not at every look.
    struct EquipmentSummary {
        QStringList names;  // as allRequiredEquipmentAcrossPacks() gives them
        // For each trimmed lower-case name, how many directives list it (a
        // directive counts once however often it lists the name).
        QHash<QString, int> requiredCounts;
        // Grows at every change of the packs or the owned gear.
        quint64 revision = 0;
    };
    const EquipmentSummary& equipmentSummary() const;

    // ---- Random draw. An empty or absent category means any category.
    std::optional<OrderItem> drawRandomOrder(const std::optional<QString>& category, qint64 minTier,
                                             qint64 maxTier) const;
    // Why a draw finds nothing, or none when it would find a directive.
    std::optional<QString> getDrawRandomOrderFailureReason(const std::optional<QString>& category, qint64 minTier,
                                                           qint64 maxTier) const;
    bool hasRequiredEquipment(const OrderItem& order) const;

signals:
    void changed();
    // A Director approved the proof of this order, which is now completed
    // (the order as it stood before). Emitted after changed().
    void proofApproved(const ActiveOrder& order);
    // A second passed and the counters of the active orders moved (time
    // spent, running action timers): nothing else did. What shows a countdown
    // repaints it; nothing needs rebuilding or reporting.
    void ticked();
    // The stored statistics history arrived and joined what is in memory.
    void historyLoaded();
    // The stored pack library arrived and joined the changes made meanwhile.
    void packsLoaded();
    // The stored active orders arrived (or were read at once when first needed).
    void activeOrdersLoaded();

private:
    void _historyArrived(std::optional<UserStats> stored);
    // The stored record in place of the one shown, keeping the entries added meanwhile on top.
    void _mergeStoredStats(UserStats stored, bool changedMeanwhile);
    void _settleHistory();
    // One change of the pack library: true when it changed the list given.
    using PackChange = std::function<bool(QList<OrderPack>& packs)>;
    // Applies the change, keeps it for the stored library while that is still
    // being read, and saves and announces when it changed something (or always).
    void _changePacks(PackChange change, bool announceAlways = false);
    void _packsArrived(QList<OrderPack> stored);
    // How the arrival of the active orders is announced: at once when they
    // came from the loader, in the next turn when a reader asked for them
    // (it may be in the middle of something).
    enum class OrdersAnnouncement { now, nextTurn };
    void _ordersArrived(QList<ActiveOrder> stored, OrdersAnnouncement announcement);
    // Reads the active orders now when they are still being loaded.
    void _settleOrders() const;
    void _settlePacks();
    qsizetype _indexOfOrder(const QString& id) const;
    void _replaceOrderAt(qsizetype index, const ActiveOrder& order);
    void _completeOrderAt(qsizetype index, const std::optional<QString>& proofNote, const QDateTime& now);
    void _failOrderAt(qsizetype index, const QString& reason, const QDateTime& now);
    void _removeOrdersWhere(const std::function<bool(const ActiveOrder&)>& matches);
    void _checkDailyStreak();
    void _startTicker();
    bool _isOrderInCooldown(const OrderItem& order, const QDateTime& now) const;
    QList<OrderItem> _drawCandidates(const std::optional<QString>& category, qint64 minTier, qint64 maxTier,
                                     const QDateTime& now) const;

    // The packs or the owned gear changed: the summary is made again when next asked for.
    void _equipmentChanged();
    // The packs changed, and with them what they ask for.
    void _packsChanged();
    void _savePacks();
    void _saveRewardPacks();
    void _saveActiveOrders();
    void _saveStats();
    void _saveOwnedEquipment();
    void _saveRedemptions();
    // The history entry a decided request wrote says how it was decided.
    void _settleRequestLogEntry(const ActiveRedemption& request, const QString& reason);

    StorageService* _storage;
    Clock* _clock;
    QList<OrderPack> _packs;
    QList<RewardPack> _rewardPacks;
    QList<ActiveOrder> _activeOrders;
    // Kept with _activeOrders at every change of an entry's id, status or directive.
    ActiveOrderIndex _index;
    QStringList _ownedEquipment;
    // Made on demand; dropped by _equipmentChanged().
    mutable std::optional<EquipmentSummary> _equipmentSummary;
    quint64 _equipmentRevision = 0;
    quint64 _packsRevision = 0;
    QList<ActiveRedemption> _redemptions;
    UserStats _stats;
    // While the stored history is read: whether the statistics changed since
    // (a save is held until the history is in), and the statistics as read at
    // start. The entries added meanwhile are merged, not replayed, so no change
    // is kept.
    PendingLoad<> _historyLoad;
    UserStats _statsAtStart;
    // While the stored pack library is read: the changes made since, replayed
    // on it when it arrives, whether a save is owed then, and what waits for it.
    PendingLoad<PackChange> _packsLoad;
    // While the stored active orders are read. Every change of them settles
    // the load first, so no change is ever kept for a replay.
    PendingLoad<> _ordersLoad;
    struct AfterPacks {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> action;
    };
    std::vector<AfterPacks> _afterPacks;
    std::vector<AfterPacks> _afterHeldSaves;
    void _runAfterHeldSaves();
    QTimer _ticker;
    // Last, so it is destroyed first and its final flush still sees the state.
    DeferredSaver _saver;
};
