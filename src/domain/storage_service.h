#pragma once

#include "core/utils/pending_load.h"
#include "models/active_order.h"
#include "models/active_redemption.h"
#include "models/order_pack.h"
#include "models/reward_pack.h"
#include "models/user_stats.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/store_keys.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class BackgroundLoader;
template <typename T>
struct StoredList;

// The order engine's access to the preferences store: one load and one save
// for each of its six collections, each under one fixed key, and the content a
// new installation starts with (two order packs, three reward packs).
//
// Loads never fail: what cannot be read is left out (a whole list falls back to
// its default), and the raw text is kept under "<key>_unreadable" first, so the
// next save cannot lose it; when even that copy could not be made, the key is
// not saved over for the rest of the session: each save of it then counts as
// failed (saveFailed, and the store's health), and nothing waiting for it is
// told it was stored.
//
// A save takes a copy of the value (the records share their lists, so this is
// cheap) and queues it: encoding and the commit run on the store's writer
// thread, in the order of the saves, and the caller does not wait. A save whose
// commit fails is reported through saveFailed.
class StorageService : public QObject {
    Q_OBJECT
public:
    static inline const QString kOrderPacksKey = storekeys::orderPacks.text();
    static inline const QString kRewardPacksKey = storekeys::rewardPacks.text();
    static inline const QString kActiveOrdersKey = storekeys::activeOrders.text();
    static inline const QString kUserStatsKey = storekeys::userStats.text();
    static inline const QString kOwnedEquipmentKey = storekeys::ownedEquipment.text();
    static inline const QString kRedemptionsKey = storekeys::redemptions.text();
    // An older installation's single reward list; read once to migrate it, never written.
    static inline const QString kLegacyRewardsKey = storekeys::legacyRewards.text();

    explicit StorageService(PreferencesStore* store, Clock* clock = Clock::system(), QObject* parent = nullptr);

    PreferencesStore* store() const { return _store; }

    // Missing or empty: the built-in packs, written before they are returned.
    // Unreadable: the built-in packs, not written. "[]" is no packs.
    QList<OrderPack> loadPacks();
    using PacksArrived = std::function<void(QList<OrderPack> packs)>;
    // As loadPacks, but a stored text longer than packsReadAtOnceBytes is read
    // and decoded on `loader`: none is returned then, and `arrived` gets what
    // loadPacks would have given, on the main thread once it is read (with
    // the unreadable copy kept first), unless `context` is gone. A text that
    // could not be read at all gives the built-in packs, and the key is then
    // not saved over for the rest of the session: each save of it then counts as
    // failed (saveFailed, and the store's health), and nothing waiting for it is
    // told it was stored. Until it arrives savePacks
    // refuses.
    std::optional<QList<OrderPack>> loadPacksInBackground(BackgroundLoader* loader, QObject* context,
                                                          PacksArrived arrived);
    // Reads the packs still being loaded in the background now, on this
    // thread, and ends that load (its result is dropped).
    QList<OrderPack> finishPacksLoadNow();
    // The packs' text that is read on the main thread in full at start.
    qsizetype packsReadAtOnceBytes = 16 * 1024;
    // As loadPacks; when the key is missing or empty, a legacy reward list
    // becomes a "Custom Privileges Pack" in front of the built-in packs.
    QList<RewardPack> loadRewardPacks();
    QList<ActiveOrder> loadActiveOrders();
    using ActiveOrdersArrived = std::function<void(QList<ActiveOrder> orders)>;
    // As loadActiveOrders, but a stored text longer than
    // activeOrdersReadAtOnceBytes is read and decoded on `loader`: none is
    // returned then, and `arrived` gets what loadActiveOrders would have
    // given on the main thread once it is read (the unreadable copy kept
    // first), unless `context` is gone. A text that could not be read at all
    // gives no orders, and the key is then not saved over for the rest of the
    // session. Until it arrives saveActiveOrders refuses.
    std::optional<QList<ActiveOrder>> loadActiveOrdersInBackground(BackgroundLoader* loader, QObject* context,
                                                                   ActiveOrdersArrived arrived);
    // Reads the active orders still being loaded in the background now, on
    // this thread, and ends that load (its result is dropped).
    QList<ActiveOrder> finishActiveOrdersLoadNow();
    // The active orders' text that is read on the main thread in full at start.
    qsizetype activeOrdersReadAtOnceBytes = 16 * 1024;
    QList<ActiveRedemption> loadRedemptions();
    // A fresh UserStats when missing or unreadable; history entries that fail
    // to read are left out, the rest of the record kept.
    UserStats loadUserStats();
    // Trimmed, lower-cased, without empty entries or repeats, in first-seen order.
    QStringList loadOwnedEquipment();

    // What loading the statistics gave at once.
    struct StatsAtStart {
        UserStats stats;
        // The history is still being read: `stats` has none yet.
        bool historyPending = false;
    };
    using StatsArrived = std::function<void(std::optional<UserStats> stored)>;
    // As loadUserStats, but a stored text longer than statsReadAtOnceBytes is
    // read and decoded on `loader`: the statistics without their history come
    // at once (from the start of the text only), and `arrived` gets the whole
    // stored record on the main thread once it is read, unless `context` is
    // gone. None means it could not be read: the key is then not saved over
    // for the rest of the session. Until it arrives saveUserStats refuses.
    StatsAtStart loadUserStatsInBackground(BackgroundLoader* loader, QObject* context, StatsArrived arrived);
    // Reads what is still being loaded in the background now, on this thread,
    // and ends that load (its result is dropped); the stored record, as
    // loadUserStats gives it.
    UserStats finishUserStatsLoadNow();
    // Whether a background load of the key has not arrived yet.
    bool isLoading(const QString& key) const;
    // The statistics' text that is read on the main thread in full at start.
    qsizetype statsReadAtOnceBytes = 16 * 1024;

    // Each replaces the key's whole value; false when the key is not saved
    // over (see above). The value is encoded as it is at the call.
    bool savePacks(const QList<OrderPack>& packs);
    bool saveRewardPacks(const QList<RewardPack>& packs);
    bool saveActiveOrders(const QList<ActiveOrder>& orders);
    bool saveUserStats(const UserStats& stats);
    bool saveOwnedEquipment(const QStringList& equipment);
    bool saveRedemptions(const QList<ActiveRedemption>& redemptions);

    // Built anew at every call: createdAt is `now`, and the directives get new ids.
    static QList<OrderPack> builtInOrderPacks(const QDateTime& now);
    // The rewards keep fixed ids.
    static QList<RewardPack> builtInRewardPacks(const QDateTime& now);

    // The name as the owned-equipment set keeps it: trimmed and lower-cased.
    static QString equipmentKey(const QString& name);

    // Tells `done`, on the main thread, whether what was saved of `key` is on
    // disk (see PreferencesStore::whenWritten); false at once while the key's
    // saves are held back, since then nothing of it was written.
    void whenStored(const QString& key, QObject* context, std::function<void(bool stored)> done);

    // Keys whose stored text could be neither read nor kept aside.
    QStringList protectedKeys() const { return _protectedKeys.values(); }

signals:
    // A queued save of `key` did not reach the disk; the next save writes again.
    void saveFailed(const QString& key);

private:
    std::optional<QList<RewardPack>> migratedLegacyRewards();
    bool queueSave(const QString& key, PreferencesStore::Utf8Encoder encode);
    // A save of a key that must not be written over: counted as failed.
    void holdBack(const QString& key);
    UserStats userStatsFrom(const std::optional<QByteArray>& raw);
    // What loadPacks gives for what was read of the key's text.
    QList<OrderPack> packsFrom(const StoredList<OrderPack>& stored, const std::optional<QByteArray>& raw);
    // What a list read apart from the main thread brought there.
    template <typename T>
    struct ListArrival {
        StoredList<T> stored;
        // The text as read, kept only when something in it could not be read.
        std::optional<QByteArray> raw;
        // The text could not be read at all.
        bool failed = false;
    };
    template <typename T, typename Read>
    bool loadListInBackground(const QString& key, qsizetype readAtOnceBytes, BackgroundLoader* loader, QObject* context,
                              Read readEntry, std::function<void(ListArrival<T> arrival)> arrived);
    template <typename T, typename Read>
    ListArrival<T> finishListLoadNow(const QString& key, Read readEntry);
    QList<OrderPack> packsFrom(const ListArrival<OrderPack>& arrival);
    QList<ActiveOrder> activeOrdersFrom(const ListArrival<ActiveOrder>& arrival);
    bool writeNow(const QString& key, const QByteArray& utf8);
    PendingLoad<>& listLoad(const QString& key);
    // After a load that found unreadable text under `key`: unless that text
    // was kept aside, the key is not saved over.
    void guardUnreadable(const QString& key, bool keptAside);

    PreferencesStore* _store;
    Clock* _clock;
    QSet<QString> _protectedKeys;
    // Nothing is saved under a key while its load is under way: the save would
    // write over the text being read. The packs' and the running orders' loads
    // are kept by key.
    QHash<QString, PendingLoad<>> _listLoads;
    PendingLoad<> _statsLoad;
};
