// The local store: its six keys, the built-in packs, the legacy reward
// migration, and what happens to stored text that cannot be read.
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "order_engine_fixture.h"

#include <QTest>

// The data tables below have columns of these two types, and QtTest can carry them only as
// declared meta types.
Q_DECLARE_METATYPE(DurationType)
Q_DECLARE_METATYPE(VerificationType)

namespace {

// A store, a clock standing at a fixed time and the service on top of them. The order of the
// members matters: the service takes the addresses of the other two, so it must be built after
// them and destroyed before them.
struct StoreRig {
    CountingStore store;
    ManualClock clock{localTime(2025, 6, 10, 12, 0)};
    StorageService storage{&store, &clock};
};

// Gives a bare JSON list of rewards with no pack around them, the form in which the legacy key
// holds them.
QString rewardObjects(const QList<RewardItem>& rewards) { return dumpJson(jsonwrite::records(rewards)); }

// Fails to parse as a whole, unlike a list in which only some entries are bad.
const QString kBrokenText = QStringLiteral("{\"not\": json");

}  // namespace

class TestStorageService : public QObject {
    Q_OBJECT
private slots:
    void newStoreStartsWithTheBuiltIns();
    void builtInDirectives_data();
    void builtInDirectives();
    void builtInRewards_data();
    void builtInRewards();
    void builtInPacks();
    void builtInsAreBuiltAnew();
    void emptyListMeansNoPacks();
    void unreadablePacksFallBackWithoutWriting_data();
    void unreadablePacksFallBackWithoutWriting();

    void legacyRewardsMigrateOnce();
    void legacyRewardsThatGiveNothing_data();
    void legacyRewardsThatGiveNothing();

    void oneBadEntryCostsOnlyThatEntry_data();
    void oneBadEntryCostsOnlyThatEntry();
    void unreadableTextIsKeptOnce();
    void wrongKindCountsAsMissing();
    void userStatsFallBackAndKeepGoodHistory();

    void ownedEquipmentIsNormalised();
    void savesWriteCompactJsonInRecordOrder();
    void listsRoundTrip();
};

// With no keys stored, each load gives its default. The two pack loads also write what they give,
// so that the built-ins become ordinary stored packs.
void TestStorageService::newStoreStartsWithTheBuiltIns() {
    StoreRig rig;
    QCOMPARE(rig.storage.loadPacks().size(), 2);
    QCOMPARE(rig.storage.loadRewardPacks().size(), 3);
    QVERIFY(rig.storage.loadActiveOrders().isEmpty());
    QVERIFY(rig.storage.loadRedemptions().isEmpty());
    // The default is not all zeros: new statistics start with 50 tokens, as
    // savesWriteCompactJsonInRecordOrder shows.
    QCOMPARE(rig.storage.loadUserStats(), UserStats{});
    QVERIFY(rig.storage.loadOwnedEquipment().isEmpty());

    // Only the packs are written; the defaults of the rest are not.
    QCOMPARE(rig.store.writes.value(StorageService::kOrderPacksKey), 1);
    QCOMPARE(rig.store.writes.value(StorageService::kRewardPacksKey), 1);
    // One write for each kind of pack and none for the other four loads. A load that began to
    // store its default would raise this count.
    QCOMPARE(rig.store.totalWrites(), 2);
    QCOMPARE(rig.store.keys().size(), 2);
}

// Pack and index say where a directive stands in the built-in list. The casts to qint64 are
// needed, as QtTest wants each value to be of exactly its column's type and a plain number is an
// int.
void TestStorageService::builtInDirectives_data() {
    QTest::addColumn<int>("pack");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<qint64>("tier");
    QTest::addColumn<DurationType>("duration");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<VerificationType>("verification");
    QTest::addColumn<qint64>("reward");
    QTest::addColumn<qint64>("penalty");
    QTest::addColumn<QString>("description");

    using enum DurationType;
    using enum VerificationType;
    // A countdown has its length in minutes and leaves the seconds at 0. An action timer, as in
    // the next row, does the reverse: 1800 seconds make half an hour.
    QTest::newRow("workspace reset")
        << 0 << 0 << "Immediate Workspace Reset"
        << "Discipline" << qint64(1) << deadlineCountdown << qint64(0) << qint64(10) << honorCheck << qint64(15)
        << qint64(25)
        << "Clear all clutter from your immediate desk, put away loose cups/trash, and wipe down your surface.";
    QTest::newRow("deep work") << 0 << 1 << "Focused Deep Work Sprint"
                               << "Focus" << qint64(3) << actionTimer << qint64(1800) << qint64(0) << honorCheck
                               << qint64(35) << qint64(50)
                               << "Work on your primary task with zero phone checks or tab switching.";
    // A daily window and an instant order have no length of their own, so both time columns are 0.
    QTest::newRow("accountability report")
        << 0 << 2 << "End of Day Accountability Report"
        << "Accountability" << qint64(2) << dailyWindow << qint64(0) << qint64(0) << noteProof << qint64(25)
        << qint64(30) << "Write a brief summary of completed accomplishments, tasks deferred, and tomorrow's focus.";
    QTest::newRow("wall stand")
        << 1 << 0 << "Posture Correction & Wall Stand"
        << "Posture" << qint64(2) << actionTimer << qint64(300) << qint64(0) << honorCheck << qint64(10) << qint64(20)
        << "Stand flat against a wall with heels, buttocks, shoulders, and head touching. Hold with composed posture.";
    QTest::newRow("hydration") << 1 << 1 << "Hydration & Mobility Drill"
                               << "Wellness" << qint64(1) << instant << qint64(0) << qint64(0) << honorCheck
                               << qint64(10) << qint64(15)
                               << "Drink a full 500ml glass of water and perform 20 bodyweight squats or shoulder "
                                  "mobility stretches.";
}

void TestStorageService::builtInDirectives() {
    QFETCH(int, pack);
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, category);
    QFETCH(qint64, tier);
    QFETCH(DurationType, duration);
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QFETCH(VerificationType, verification);
    QFETCH(qint64, reward);
    QFETCH(qint64, penalty);
    QFETCH(QString, description);

    // Read back from the store, as the engine gets them.
    StoreRig rig;
    // The first load finds nothing and writes the built-ins, the second reads them back. The
    // checks therefore also cover the way through JSON, not just the built-in values.
    rig.storage.loadPacks();
    const QList<OrderPack> packs = rig.storage.loadPacks();
    // The sizes are checked before the lookup below, so an index from the table cannot run past
    // the end. Three and two orders also match the five rows, which leaves no directive without a
    // row.
    QCOMPARE(packs.at(0).orders.size(), 3);
    QCOMPARE(packs.at(1).orders.size(), 2);
    const OrderItem& order = packs.at(pack).orders.at(index);
    QCOMPARE(order.title, title);
    QCOMPARE(order.description, description);
    QCOMPARE(order.category, category);
    QCOMPARE(order.tier, tier);
    QCOMPARE(order.durationType, duration);
    QCOMPARE(order.actionDurationSeconds, seconds);
    QCOMPARE(order.durationMinutes, minutes);
    QCOMPARE(order.verificationType, verification);
    QCOMPARE(order.rewardTokens, reward);
    QCOMPARE(order.penaltyTokens, penalty);
    // From here on the fields are the same for every built-in directive and need no column.
    QCOMPARE(order.cooldownHours, 0);
    QVERIFY(!order.isMandatory);
    QVERIFY(order.allowRandomDraw);
    QVERIFY(order.tags.isEmpty());
    QVERIFY(order.requiredEquipment.isEmpty());
    // The id is new each time the built-ins are made, so only its form can be checked: fromString
    // gives a null id for text that is no UUID.
    QVERIFY(!QUuid::fromString(order.id).isNull());
}

// Unlike the directives, the rewards have fixed ids, so the id is a column here and is compared
// like the other texts.
void TestStorageService::builtInRewards_data() {
    QTest::addColumn<int>("pack");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("approval");
    QTest::addColumn<QString>("description");

    QTest::newRow("break") << 0 << 0 << "reward-break-15"
                           << "15-Minute Free Rest Break" << qint64(40) << "Break" << false
                           << "Take 15 minutes of uninterrupted relaxation or leisure time.";
    QTest::newRow("dinner") << 0 << 1 << "reward-dinner-pick"
                            << "Choose Dinner / Meal Selection" << qint64(75) << "Privilege" << true
                            << "Pick what is prepared or ordered for dinner tonight.";
    QTest::newRow("skip") << 0 << 2 << "reward-skip-task"
                          << "Task Pass / Skip Coupon" << qint64(60) << "Privilege" << false
                          << "Skip one active Tier 1 or Tier 2 order without penalty.";
    QTest::newRow("special") << 0 << 3 << "reward-special-request"
                             << "Special Director Request" << qint64(100) << "Custom" << true
                             << "Submit a custom personal request or privilege to your Director for review.";
    QTest::newRow("massage") << 1 << 0 << "reward-massage-20"
                             << "20-Minute Full Massage" << qint64(90) << "Intimacy" << true
                             << "Claim a dedicated 20-minute shoulder, back, or foot massage from your partner.";
    QTest::newRow("outfit") << 1 << 1 << "reward-outfit-pick"
                            << "Wardrobe / Attire Choice" << qint64(50) << "Privilege" << true
                            << "Select what you or your partner wears for the evening.";
    QTest::newRow("cuddle") << 1 << 2 << "reward-morning-cuddle"
                            << "Morning Snooze & Cuddle Pass" << qint64(65) << "Intimacy" << false
                            << "Grant an extra 20 minutes of cuddle time before starting morning routines.";
    // The description has a typographic apostrophe, which a plain one would not equal. It is
    // turned into a QString explicitly as UTF-8.
    QTest::newRow("movie") << 2 << 0 << "reward-movie-pick"
                           << "Movie / Show Choice Pass" << qint64(50) << "Entertainment" << false
                           << QString::fromUtf8(
                                  "Full control over what you watch together for tonight\u2019s media session.");
    QTest::newRow("gaming") << 2 << 1 << "reward-gaming-hour"
                            << "1-Hour Uninterrupted Gaming / Hobby Pass" << qint64(80) << "Leisure" << true
                            << "60 minutes of uninterrupted hobby, reading, or video game time.";
}

void TestStorageService::builtInRewards() {
    QFETCH(int, pack);
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(qint64, cost);
    QFETCH(QString, category);
    QFETCH(bool, approval);
    QFETCH(QString, description);

    StoreRig rig;
    // Called for its write alone: the next load then reads the stored packs instead of building
    // them.
    rig.storage.loadRewardPacks();
    const QList<RewardPack> packs = rig.storage.loadRewardPacks();
    // Four, three and two rewards make the nine rows of the table, and the sizes hold before any
    // index is used.
    QCOMPARE(packs.at(0).rewards.size(), 4);
    QCOMPARE(packs.at(1).rewards.size(), 3);
    QCOMPARE(packs.at(2).rewards.size(), 2);
    const RewardItem& reward = packs.at(pack).rewards.at(index);
    QCOMPARE(reward.id, id);
    QCOMPARE(reward.title, title);
    QCOMPARE(reward.description, description);
    QCOMPARE(reward.cost, cost);
    QCOMPARE(reward.category, category);
    QCOMPARE(reward.requiresDirectorApproval, approval);
    QVERIFY(reward.isEnabled);
}

// Checks the packs themselves, straight from the two static functions and without a store. Their
// orders and rewards have tables of their own above.
void TestStorageService::builtInPacks() {
    const QDateTime now = localTime(2025, 6, 10, 12, 0);
    const QList<OrderPack> packs = StorageService::builtInOrderPacks(now);
    const QList<RewardPack> rewardPacks = StorageService::builtInRewardPacks(now);

    // Holds just the fields that differ from pack to pack. Author, version, time and the enabled
    // flag are shared and checked in the loops.
    struct Expected {
        QString id, title, description;
        QStringList tags;
    };
    const QList<Expected> orderPacks{
        {"starter-discipline",
         "Focus & Daily Discipline",
         "Structured tasks for focus, cleanliness, and time management.",
         {"Discipline", "Focus", "Productivity"}},
        {"starter-wellness",
         "Physical Posture & Wellness",
         "Posture checks, hydration, and stretching routines.",
         {"Posture", "Wellness", "Health"}},
    };
    const QList<Expected> rewardPackTexts{
        {"pack-core-privileges",
         "Core Privileges & Passes",
         "Standard daily breaks, meal selections, and task skip coupons.",
         {"Daily", "Breaks", "Privileges"}},
        {"pack-sensory-intimacy",
         "Sensory & Intimacy Passes",
         "Physical touch, massage requests, and specialized attire privileges.",
         {"Intimacy", "Touch", "Pampering"}},
        {"pack-leisure-media",
         "Leisure & Screen Time",
         "Guilt-free gaming, movie picks, and uninterrupted free time.",
         {"Entertainment", "Gaming", "Leisure"}},
    };
    // Both lists are walked with one index, so their sizes have to agree before the loop starts.
    QCOMPARE(packs.size(), orderPacks.size());
    for (qsizetype i = 0; i < packs.size(); ++i) {
        QCOMPARE(packs[i].id, orderPacks[i].id);
        QCOMPARE(packs[i].title, orderPacks[i].title);
        QCOMPARE(packs[i].description, orderPacks[i].description);
        QCOMPARE(packs[i].tags, orderPacks[i].tags);
        QCOMPARE(packs[i].author, QStringLiteral("System"));
        QCOMPARE(packs[i].version, QStringLiteral("1.0.0"));
        // The creation time is the one passed in, not read from the system clock, which is what
        // makes it comparable.
        QCOMPARE(packs[i].createdAt, now);
        QVERIFY(packs[i].isEnabled);
    }
    QCOMPARE(rewardPacks.size(), rewardPackTexts.size());
    for (qsizetype i = 0; i < rewardPacks.size(); ++i) {
        QCOMPARE(rewardPacks[i].id, rewardPackTexts[i].id);
        QCOMPARE(rewardPacks[i].title, rewardPackTexts[i].title);
        QCOMPARE(rewardPacks[i].description, rewardPackTexts[i].description);
        QCOMPARE(rewardPacks[i].tags, rewardPackTexts[i].tags);
        QCOMPARE(rewardPacks[i].author, QStringLiteral("System"));
        QCOMPARE(rewardPacks[i].version, QStringLiteral("1.0.0"));
        QCOMPARE(rewardPacks[i].createdAt, now);
        QVERIFY(rewardPacks[i].isEnabled);
    }
}

// Two builds five seconds apart must agree in their texts but not in the ids of their orders. Ids
// made once and shared would let two separate builds pass for the same orders.
void TestStorageService::builtInsAreBuiltAnew() {
    const QDateTime now = localTime(2025, 6, 10, 12, 0);
    const QList<OrderPack> first = StorageService::builtInOrderPacks(now);
    const QList<OrderPack> second = StorageService::builtInOrderPacks(now.addSecs(5));
    QCOMPARE(second.first().createdAt, now.addSecs(5));
    for (qsizetype p = 0; p < first.size(); ++p) {
        for (qsizetype o = 0; o < first[p].orders.size(); ++o) {
            QCOMPARE(first[p].orders[o].title, second[p].orders[o].title);
            QVERIFY(first[p].orders[o].id != second[p].orders[o].id);
        }
    }
    // Rewards compare equal as whole records, ids included, although the packs around them carry
    // different creation times.
    QCOMPARE(StorageService::builtInRewardPacks(now).at(1).rewards,
             StorageService::builtInRewardPacks(now.addSecs(5)).at(1).rewards);
}

// A stored empty list is a choice to have no packs and is kept apart from a missing key, which
// brings the built-ins.
void TestStorageService::emptyListMeansNoPacks() {
    StoreRig rig;
    rig.store.setString(StorageService::kOrderPacksKey, QStringLiteral("[]"));
    rig.store.setString(StorageService::kRewardPacksKey, QStringLiteral("[]"));
    // Setting up the store counts as writes too. After clearing, the counter shows only what the
    // loads themselves do.
    rig.store.writes.clear();
    QVERIFY(rig.storage.loadPacks().isEmpty());
    QVERIFY(rig.storage.loadRewardPacks().isEmpty());
    QCOMPARE(rig.store.totalWrites(), 0);

    // The same through the engine: the built-ins do not come back.
    OrderEngine engine(&rig.storage, &rig.clock);
    // The engine loads through the same service at start, so it must not fill the empty lists
    // either.
    engine.init();
    QVERIFY(engine.packs().isEmpty());
    QVERIFY(engine.rewardPacks().isEmpty());
}

void TestStorageService::unreadablePacksFallBackWithoutWriting_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("not JSON") << kBrokenText;
    // Valid JSON, but an object where a list is expected, so there are no entries to go through.
    QTest::newRow("not a list") << QStringLiteral("{\"title\":\"Pack\"}");
    // A proper list that still yields nothing: the first entry has a date that cannot be read and
    // the second is no object. This must not be taken for an empty list, which would mean no
    // packs.
    QTest::newRow("every entry bad") << QStringLiteral("[{\"createdAt\":\"never\"},7]");
}

void TestStorageService::unreadablePacksFallBackWithoutWriting() {
    QFETCH(QString, text);
    StoreRig rig;
    rig.store.setString(StorageService::kOrderPacksKey, text);
    // The same text serves both keys, as none of the three faults depends on the kind of pack.
    rig.store.setString(StorageService::kRewardPacksKey, text);
    rig.store.writes.clear();

    // The built-ins are handed out for use, but in contrast to a new store they are not written.
    // Writing them would destroy the text that could not be read.
    QCOMPARE(rig.storage.loadPacks().size(), 2);
    QCOMPARE(rig.storage.loadRewardPacks().size(), 3);
    // The broken text stays where it was, and a copy is kept for when the next save replaces it.
    QCOMPARE(rig.store.getString(StorageService::kOrderPacksKey), text);
    QCOMPARE(rig.store.getString(StorageService::kRewardPacksKey), text);
    QCOMPARE(rig.store.getString(StorageService::kOrderPacksKey + "_unreadable"), text);
    QCOMPARE(rig.store.getString(StorageService::kRewardPacksKey + "_unreadable"), text);
    // A key with no writes has no entry in the counter, and value() then gives 0.
    QCOMPARE(rig.store.writes.value(StorageService::kOrderPacksKey), 0);
    QCOMPARE(rig.store.writes.value(StorageService::kRewardPacksKey), 0);
}

void TestStorageService::legacyRewardsMigrateOnce() {
    StoreRig rig;
    const QList<RewardItem> legacy{
        RewardItem{.id = QStringLiteral("r1"), .title = QStringLiteral("Old one"), .cost = 10},
        RewardItem{.id = QStringLiteral("r2"), .title = QStringLiteral("Old two"), .cost = 20},
    };
    const QString legacyText = rewardObjects(legacy);
    rig.store.setString(StorageService::kLegacyRewardsKey, legacyText);
    rig.store.writes.clear();

    // No packs are stored yet, so the load looks at the legacy key and wraps its rewards in a pack
    // of their own.
    const QList<RewardPack> packs = rig.storage.loadRewardPacks();
    // The pack made from the legacy rewards comes first, followed by the three built-in ones.
    QCOMPARE(packs.size(), 4);
    const RewardPack& migrated = packs.first();
    QCOMPARE(migrated.id, QStringLiteral("custom-privileges-pack"));
    QCOMPARE(migrated.title, QStringLiteral("Custom Privileges Pack"));
    QCOMPARE(migrated.description, QStringLiteral("Imported from existing custom reward list."));
    QCOMPARE(migrated.author, QStringLiteral("Director"));
    QCOMPARE(migrated.version, QStringLiteral("1.0.0"));
    QCOMPARE(migrated.createdAt, rig.clock.now());
    QVERIFY(migrated.isEnabled);
    QVERIFY(migrated.tags.isEmpty());
    QCOMPARE(migrated.rewards, legacy);
    QCOMPARE(packs.at(1).id, QStringLiteral("pack-core-privileges"));
    // The four packs go out in a single write and the legacy key is only read. From now on the
    // packs key exists, and that is what keeps the migration from running again.
    QCOMPARE(rig.store.writes.value(StorageService::kRewardPacksKey), 1);
    QCOMPARE(rig.store.writes.value(StorageService::kLegacyRewardsKey), 0);

    // The next start reads the new key only; the legacy key stays untouched.
    rig.store.setString(StorageService::kLegacyRewardsKey, rewardObjects({legacy.first()}));
    rig.store.writes.clear();
    QCOMPARE(rig.storage.loadRewardPacks(), packs);
    QCOMPARE(rig.store.totalWrites(), 0);
}

void TestStorageService::legacyRewardsThatGiveNothing_data() {
    QTest::addColumn<QString>("legacy");
    QTest::newRow("empty list") << QStringLiteral("[]");
    QTest::newRow("not JSON") << kBrokenText;
    QTest::newRow("not a list") << QStringLiteral("{}");
    // Both entries fail, one for being a number and the other for a cost that is text.
    QTest::newRow("no entry readable") << QStringLiteral("[1, {\"cost\":\"much\"}]");
}

// When the legacy text gives no reward, no empty pack is made from it: the result is the same as
// for a new store, three built-in packs in one write.
void TestStorageService::legacyRewardsThatGiveNothing() {
    QFETCH(QString, legacy);
    StoreRig rig;
    rig.store.setString(StorageService::kLegacyRewardsKey, legacy);
    const QList<RewardPack> packs = rig.storage.loadRewardPacks();
    QCOMPARE(packs.size(), 3);
    QCOMPARE(packs.first().id, QStringLiteral("pack-core-privileges"));
    QCOMPARE(rig.store.writes.value(StorageService::kRewardPacksKey), 1);
    // The legacy text stays as it was, readable or not.
    QCOMPARE(rig.store.getString(StorageService::kLegacyRewardsKey), legacy);
}

void TestStorageService::oneBadEntryCostsOnlyThatEntry_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("active orders") << StorageService::kActiveOrdersKey;
    QTest::newRow("redemptions") << StorageService::kRedemptionsKey;
    QTest::newRow("order packs") << StorageService::kOrderPacksKey;
    QTest::newRow("reward packs") << StorageService::kRewardPacksKey;
}

// One body serves four keys. It stores a good, a bad and a good entry, then expects the two good
// ones in their order and the whole text kept aside.
void TestStorageService::oneBadEntryCostsOnlyThatEntry() {
    QFETCH(QString, key);
    StoreRig rig;
    const QDateTime at = rig.clock.now();
    Json list = Json::array();
    QStringList goodIds;
    for (const char* id : {"first", "third"})
        goodIds.append(QString::fromLatin1(id));

    // Builds a valid entry of the kind that belongs to the key, with reward packs as the last
    // case. The return type is written out so that every branch gives the same one.
    auto good = [&](const QString& id) -> Json {
        if (key == StorageService::kActiveOrdersKey)
            return ActiveOrder{.id = id, .order = directive(QStringLiteral("Kept")), .assignedAt = at}.toJson();
        if (key == StorageService::kRedemptionsKey)
            return ActiveRedemption{.id = id, .reward = RewardItem{.title = QStringLiteral("Kept")}, .requestedAt = at}
                .toJson();
        if (key == StorageService::kOrderPacksKey)
            return OrderPack{.id = id, .title = QStringLiteral("Kept"), .createdAt = at}.toJson();
        return RewardPack{.id = id, .title = QStringLiteral("Kept"), .createdAt = at}.toJson();
    };
    list.push_back(good(goodIds[0]));
    // An active order without its order, a redemption without its reward, a pack with a bad date.
    Json bad = good(QStringLiteral("second"));
    // Erasing a name that is not there does nothing, so the same lines work for every kind: an
    // active order loses its order, a redemption its reward, and a pack is spoilt by its date
    // below.
    bad.erase("order");
    bad.erase("reward");
    if (bad.contains("createdAt"))
        bad["createdAt"] = "the day before yesterday";
    // The bad entry stands in the middle, so reading must go on after it and not just stop at the
    // first fault.
    list.push_back(bad);
    list.push_back(good(goodIds[1]));
    const QString raw = dumpJson(list);
    rig.store.setString(key, raw);

    // Each load gives a different type, so only the ids are collected and compared.
    QStringList ids;
    if (key == StorageService::kActiveOrdersKey)
        for (const ActiveOrder& entry : rig.storage.loadActiveOrders())
            ids.append(entry.id);
    else if (key == StorageService::kRedemptionsKey)
        for (const ActiveRedemption& entry : rig.storage.loadRedemptions())
            ids.append(entry.id);
    else if (key == StorageService::kOrderPacksKey)
        for (const OrderPack& entry : rig.storage.loadPacks())
            ids.append(entry.id);
    else
        for (const RewardPack& entry : rig.storage.loadRewardPacks())
            ids.append(entry.id);

    // The order counts as well: first, then third, with no gap left for the second.
    QCOMPARE(ids, goodIds);
    QCOMPARE(rig.store.getString(key), raw);  // a load never writes its key
    QCOMPARE(rig.store.getString(key + "_unreadable"), raw);
}

void TestStorageService::unreadableTextIsKeptOnce() {
    StoreRig rig;
    rig.store.setString(StorageService::kActiveOrdersKey, kBrokenText);

    // Start-up with the broken list, then a change saves the key anew.
    {
        // The engine has its own block and is disposed of inside it, so its saves are done before
        // the store is looked at.
        OrderEngine engine(&rig.storage, &rig.clock);
        engine.init();
        QVERIFY(engine.activeOrders().isEmpty());
        engine.assignOrder(directive(QStringLiteral("New")));
        engine.dispose();
    }
    // The saved list replaces the broken text with the one new order, while the copy made at the
    // load still holds what was there before.
    QCOMPARE(rig.storage.loadActiveOrders().size(), 1);
    QCOMPARE(rig.store.getString(StorageService::kActiveOrdersKey + "_unreadable"), kBrokenText);

    // Loading the same fault again keeps nothing twice.
    rig.store.setString(StorageService::kActiveOrdersKey, kBrokenText);
    // Putting the broken text back was itself a write. With the counter cleared, the 0 below shows
    // that a text already kept is recognised and not written again.
    rig.store.writes.clear();
    QVERIFY(rig.storage.loadActiveOrders().isEmpty());
    QCOMPARE(rig.store.totalWrites(), 0);

    // A second, different fault is kept too, beside the copy of the first.
    rig.store.setString(StorageService::kActiveOrdersKey, QStringLiteral("[1]"));
    QVERIFY(rig.storage.loadActiveOrders().isEmpty());
    QCOMPARE(rig.store.getString(StorageService::kActiveOrdersKey + "_unreadable"),
             std::optional<QString>(QStringLiteral("[1]")));
    // The newest text takes the plain name and the earlier copy moves on to the name ending in 2,
    // so a second fault does not push out the first.
    QCOMPARE(rig.store.getString(StorageService::kActiveOrdersKey + "_unreadable_2"),
             std::optional<QString>(kBrokenText));
}

// Every key holds a value of a kind that its load does not expect. Each must give what a missing
// key gives, and the engine must still start.
void TestStorageService::wrongKindCountsAsMissing() {
    StoreRig rig;
    rig.store.setInt(StorageService::kOrderPacksKey, 5);
    rig.store.setBool(StorageService::kActiveOrdersKey, true);
    rig.store.setStringList(StorageService::kUserStatsKey, {QStringLiteral("a")});
    // Equipment is the reverse case: its key should hold a list of texts and here has a single
    // text.
    rig.store.setString(StorageService::kOwnedEquipmentKey, QStringLiteral("rope"));
    rig.store.setInt(StorageService::kRedemptionsKey, 1);
    // The one text in this list would be a valid empty list of packs. It is not taken for JSON, so
    // the built-in rewards come and not an empty list.
    rig.store.setStringList(StorageService::kRewardPacksKey, {QStringLiteral("[]")});

    OrderEngine engine(&rig.storage, &rig.clock);
    engine.init();
    // The ticker running shows that init() came to its end and did not give up on one of the
    // values.
    QVERIFY(engine.isTickerRunning());
    QCOMPARE(engine.packs().size(), 2);
    QCOMPARE(engine.rewardPacks().size(), 3);
    QVERIFY(engine.activeOrders().isEmpty());
    QCOMPARE(engine.stats(), UserStats{});
    QVERIFY(engine.ownedEquipment().isEmpty());
    QVERIFY(engine.redemptions().isEmpty());
}

// Faults have two reaches: a bad history entry costs that entry, while a bad field of the record
// itself costs the whole record.
void TestStorageService::userStatsFallBackAndKeepGoodHistory() {
    StoreRig rig;
    const QDateTime at = rig.clock.now();
    const DisciplineLogEntry kept{.id = QStringLiteral("kept"), .orderTitle = QStringLiteral("Good"), .timestamp = at};
    UserStats stats{.tokens = 120,
                    .currentStreakDays = 3,
                    .bestStreakDays = 5,
                    .totalCompleted = 9,
                    .lastActiveDate = at,
                    .history = {kept, kept}};
    Json json = stats.toJson();
    // The same entry is stored twice and the second is spoilt, then a text is added as a third. Of
    // the three only the first can be read, so the loaded history holds exactly one.
    json["history"][1]["timestamp"] = "not a date";
    json["history"].push_back("not an entry");
    rig.store.setString(StorageService::kUserStatsKey, dumpJson(json));

    const UserStats loaded = rig.storage.loadUserStats();
    // The plain figures come through unharmed next to the damaged history.
    QCOMPARE(loaded.tokens, 120);
    QCOMPARE(loaded.currentStreakDays, 3);
    QCOMPARE(loaded.lastActiveDate, at);
    QCOMPARE(loaded.history, DisciplineHistory{kept});
    QCOMPARE(rig.store.getString(StorageService::kUserStatsKey + "_unreadable"), dumpJson(json));

    // An empty list, which is good for packs, is a fault here because the statistics are an
    // object. The last two texts are objects with one bad field, and that already brings the
    // defaults.
    for (const QString& broken : {kBrokenText, QStringLiteral("[]"), QStringLiteral("{\"tokens\":\"many\"}"),
                                  QStringLiteral("{\"lastActiveDate\":\"soon\"}")}) {
        // A new store for each text, so no copy from an earlier round can stand in for the one
        // being checked.
        StoreRig fresh;
        fresh.store.setString(StorageService::kUserStatsKey, broken);
        QCOMPARE(fresh.storage.loadUserStats(), UserStats{});
        QCOMPARE(fresh.store.getString(StorageService::kUserStatsKey + "_unreadable"), broken);
        // The load gives the defaults but does not write them, so the broken text is still under
        // its key.
        QCOMPARE(fresh.store.getString(StorageService::kUserStatsKey), broken);
    }
}

void TestStorageService::ownedEquipmentIsNormalised() {
    StoreRig rig;
    rig.store.setStringList(
        StorageService::kOwnedEquipmentKey,
        {QStringLiteral("  Rope "), QStringLiteral("rope"), QString(), QStringLiteral("   "), QStringLiteral("Gag")});
    // Names are trimmed and put in lower case, empty ones are dropped and a repeated one counts
    // once, in the place of its first. Five texts become two: rope and gag.
    QCOMPARE(rig.storage.loadOwnedEquipment(), (QStringList{"rope", "gag"}));

    // Written as a list of texts, not as JSON text, and read back the same.
    QVERIFY(rig.storage.saveOwnedEquipment({QStringLiteral("cuffs"), QStringLiteral("rope")}));
    // Reading the key as a text gives nothing, which shows that the value was stored as a list.
    QVERIFY(!rig.store.getString(StorageService::kOwnedEquipmentKey));
    QCOMPARE(rig.storage.loadOwnedEquipment(), (QStringList{"cuffs", "rope"}));
}

// Fixes the exact text on disk: no spaces, fields in a set order, and null written out for what is
// not set. A renamed or moved field changes this text and shows up here.
void TestStorageService::savesWriteCompactJsonInRecordOrder() {
    StoreRig rig;
    const RewardItem reward{.id = QStringLiteral("r"),
                            .title = QStringLiteral("T"),
                            .description = QStringLiteral("D"),
                            .cost = 5,
                            .category = QStringLiteral("C")};
    const ActiveRedemption redemption{.id = QStringLiteral("x"),
                                      .reward = reward,
                                      .requestedAt = localTime(2025, 6, 10, 12, 0, 0, 5),
                                      .status = RedemptionStatus::pending};
    QVERIFY(rig.storage.saveRedemptions({redemption}));
    QCOMPARE(*rig.store.getString(StorageService::kRedemptionsKey),
             QStringLiteral("[{\"id\":\"x\",\"reward\":{\"id\":\"r\",\"title\":\"T\",\"description\":\"D\",\"cost\":5,"
                            "\"category\":\"C\",\"requiresDirectorApproval\":false,\"isEnabled\":true},"
                            "\"requestedAt\":\"2025-06-10T12:00:00.005\",\"resolvedAt\":null,\"status\":\"pending\","
                            "\"note\":null,\"directorNote\":null}]"));
    // The defaults as they are written, with 50 tokens at the start, no last active day and an
    // empty history.
    QVERIFY(rig.storage.saveUserStats(UserStats{}));
    QCOMPARE(*rig.store.getString(StorageService::kUserStatsKey),
             QStringLiteral("{\"tokens\":50,\"currentStreakDays\":0,\"bestStreakDays\":0,\"totalCompleted\":0,"
                            "\"totalFailed\":0,\"lastActiveDate\":null,\"history\":[]}"));
}

void TestStorageService::listsRoundTrip() {
    StoreRig rig;
    const QDateTime at = rig.clock.now();
    // The two orders set different optional fields, one the expiry and the proof, the other the
    // completion time and the note. So each of these is checked both with a value and without.
    const QList<ActiveOrder> orders{
        ActiveOrder{.id = QStringLiteral("a"),
                    .order = directive(QStringLiteral("One")),
                    .assignedAt = at,
                    .expiresAt = at.addSecs(600),
                    .status = OrderStatus::underReview,
                    .submissionProof = QStringLiteral("p")},
        ActiveOrder{.id = QStringLiteral("b"),
                    .order = directive(QStringLiteral("Two")),
                    .assignedAt = at,
                    .completedAt = at,
                    .status = OrderStatus::failed,
                    .directorNote = QStringLiteral("late")},
    };
    QVERIFY(rig.storage.saveActiveOrders(orders));
    // Whole records are compared, so a field that toJson() leaves out or the reader skips makes
    // them differ.
    QCOMPARE(rig.storage.loadActiveOrders(), orders);

    // The orders in these packs have ids made at this call. They must come back unchanged, so
    // reading may not give out new ones.
    const QList<OrderPack> packs = StorageService::builtInOrderPacks(at);
    QVERIFY(rig.storage.savePacks(packs));
    QCOMPARE(rig.storage.loadPacks(), packs);
    const QList<RewardPack> rewardPacks = StorageService::builtInRewardPacks(at);
    QVERIFY(rig.storage.saveRewardPacks(rewardPacks));
    QCOMPARE(rig.storage.loadRewardPacks(), rewardPacks);
    // Text the service wrote itself must read back without a fault, so no copy may have been kept
    // for it.
    QVERIFY(!rig.store.contains(StorageService::kActiveOrdersKey + "_unreadable"));
}

QTEST_GUILESS_MAIN(TestStorageService)
#include "tst_storage_service.moc"
