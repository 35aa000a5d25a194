// The order domain's saves on a real database file, where encoding and the
// commit run on the store's writer thread: what reaches the disk after a quit,
// stored text that could not be read, and a commit that fails.
#include "core/utils/stored_list.h"
#include "order_engine_fixture.h"
#include "platform/store_health.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <functional>

namespace {

// The value after the colon is no JSON, so the text fails to parse as a whole and no single entry
// can be saved from it.
const QString kBrokenText = QStringLiteral("{\"not\": json");

// Makes SQLite refuse every write of the keys matching the LIKE `pattern`.
bool refuseWrites(const QString& path, const QString& pattern) {
    // A connection of its own is enough: triggers are part of the database file, so they also bind
    // the store's connection and are still there after the file is reopened.
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // A save may insert a row or update one, hence two triggers. The one arg() call fills both
    // places marked %1. In a LIKE pattern % stands for any run of characters and _ for any single
    // one.
    const QByteArray sql = QStringLiteral(
                               "CREATE TRIGGER refuse_insert BEFORE INSERT ON preferences WHEN NEW.key LIKE '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                               "CREATE TRIGGER refuse_update BEFORE UPDATE ON preferences WHEN NEW.key LIKE '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                               .arg(pattern)
                               .toUtf8();
    // sqlite3_exec runs both statements of the text in turn and stops at the first that fails.
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

using Load = std::function<void(StorageService&)>;
using Save = std::function<bool(StorageService&)>;

}  // namespace

// QtTest carries column values as meta types, so these function types must be declared before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Load)
Q_DECLARE_METATYPE(Save)

class TestStorageQueuedSaves : public QObject {
    Q_OBJECT
private slots:
    void quitRightAfterCompletionsKeepsEveryEntryInOrder();
    void saveTakesTheValueAsItIsAtTheCall();
    void unreadableTextIsKeptBeforeTheSave_data();
    void unreadableTextIsKeptBeforeTheSave();
    void unreadableTextThatCannotBeKeptIsNotSavedOver_data();
    void unreadableTextThatCannotBeKeptIsNotSavedOver();
    void failedCommitIsReported();
    void orderHeldBackIsNotToldStored();
};

void TestStorageQueuedSaves::quitRightAfterCompletionsKeepsEveryEntryInOrder() {
    QTemporaryDir dir;
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    QStringList titles;
    qint64 tokens = 0;
    QStringList activeIds;
    {
        // The three objects are destroyed in reverse order: engine, storage, then the store. The
        // engine and the storage hold plain pointers to what was made before them, so this order
        // has to stay.
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        StorageService storage(store.get(), &clock);
        OrderEngine engine(&storage, &clock);
        engine.init();
        // Saves are run after i = 0, 3, 6 and so on up to 39. Order 0 has a run to itself, and
        // from then on three completions share one: 1 to 3, 4 to 6, and so on.
        for (int i = 0; i < 40; ++i) {
            const QString title = QStringLiteral("Order %1").arg(i);
            // The history lists the newest entry first, so each new title goes to the front of the
            // expected list.
            titles.prepend(title);
            engine.completeOrder(engine.assignOrder(directive(title)).id);
            clock.advanceSeconds(1);
            // Some completions get their own turn, others share one.
            if (i % 3 == 0)
                runSaves();
        }
        // Taken before the engine goes away, as the figures the reopened file has to match.
        tokens = engine.stats().tokens;
        for (const ActiveOrder& order : engine.activeOrders())
            activeIds.append(order.id);
        // The application's quit: the engine's last saves are queued, then the
        // store is closed without anyone waiting for the writer.
        engine.dispose();
    }
    // A new store on the same file sees only what was written, so a save lost at closing would
    // show up as a missing title or a wrong token count.
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    StorageService storage(store.get(), &clock);
    const UserStats stats = storage.loadUserStats();
    QCOMPARE(stats.tokens, tokens);
    QStringList stored;
    for (const DisciplineLogEntry& entry : stats.history)
        stored.append(entry.orderTitle);
    QCOMPARE(stored, titles);
    QStringList storedIds;
    for (const ActiveOrder& order : storage.loadActiveOrders())
        storedIds.append(order.id);
    QCOMPARE(storedIds, activeIds);
}

void TestStorageQueuedSaves::saveTakesTheValueAsItIsAtTheCall() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    StorageService storage(store.get(), &clock);
    // The history is long so that encoding it takes the writer some time, during which the lines
    // below change the same object.
    UserStats stats{.tokens = 10};
    for (int i = 0; i < 5000; ++i)
        stats.history.append(DisciplineLogEntry{.id = QString::number(i), .orderTitle = QStringLiteral("t")});
    // True means that the save was accepted, not that it is on disk. failedCommitIsReported shows
    // a save that returns true and is refused later.
    QVERIFY(storage.saveUserStats(stats));
    // The caller goes on changing its copy while the writer encodes.
    stats.tokens = 99;
    stats.history.clear();
    // Only after this wait has the writer finished. The load must then give 10 tokens and 5000
    // entries, the state at the call, and not 99 and none.
    store->waitForQueuedWrites();
    const UserStats stored = storage.loadUserStats();
    QCOMPARE(stored.tokens, 10);
    QCOMPARE(stored.history.size(), 5000);
}

namespace {
void addKeyRows() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<Load>("load");
    QTest::addColumn<Save>("save");
    // The lambdas are wrapped in Load and Save because QtTest checks that the type of each value
    // is exactly that of its column. Every save writes an empty or default value, which cannot
    // equal the broken text.
    QTest::newRow("order packs") << StorageService::kOrderPacksKey << Load([](StorageService& s) { s.loadPacks(); })
                                 << Save([](StorageService& s) { return s.savePacks({}); });
    QTest::newRow("reward packs") << StorageService::kRewardPacksKey
                                  << Load([](StorageService& s) { s.loadRewardPacks(); })
                                  << Save([](StorageService& s) { return s.saveRewardPacks({}); });
    QTest::newRow("active orders") << StorageService::kActiveOrdersKey
                                   << Load([](StorageService& s) { s.loadActiveOrders(); })
                                   << Save([](StorageService& s) { return s.saveActiveOrders({}); });
    QTest::newRow("redemptions") << StorageService::kRedemptionsKey
                                 << Load([](StorageService& s) { s.loadRedemptions(); })
                                 << Save([](StorageService& s) { return s.saveRedemptions({}); });
    QTest::newRow("statistics") << StorageService::kUserStatsKey << Load([](StorageService& s) { s.loadUserStats(); })
                                << Save([](StorageService& s) { return s.saveUserStats(UserStats{}); });
}
}  // namespace

void TestStorageQueuedSaves::unreadableTextIsKeptBeforeTheSave_data() { addKeyRows(); }

void TestStorageQueuedSaves::unreadableTextIsKeptBeforeTheSave() {
    QFETCH(QString, key);
    QFETCH(Load, load);
    QFETCH(Save, save);
    QTemporaryDir dir;
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    {
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        QVERIFY(store->setString(key, kBrokenText));
        StorageService storage(store.get(), &clock);
        // The load comes before the save because it is the load that finds the text unreadable.
        // Its result is of no interest here.
        load(storage);
        QVERIFY(save(storage));
    }
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    // Both keys are read from the reopened file: the copy holds the old text to the letter, and
    // the key itself has moved on to the saved value.
    QCOMPARE(store->getString(storedlist::unreadableKey(key)), std::optional<QString>(kBrokenText));
    QVERIFY(store->getString(key) != std::optional<QString>(kBrokenText));
}

void TestStorageQueuedSaves::unreadableTextThatCannotBeKeptIsNotSavedOver_data() { addKeyRows(); }

void TestStorageQueuedSaves::unreadableTextThatCannotBeKeptIsNotSavedOver() {
    QFETCH(QString, key);
    QFETCH(Load, load);
    QFETCH(Save, save);
    QTemporaryDir dir;
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    {
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        QVERIFY(store->setString(key, kBrokenText));
        // Put in place after the broken text is written. The pattern covers the copies only, so
        // the disk would still accept a write of the key itself: it is the storage that holds the
        // save back.
        QVERIFY(refuseWrites(store->path(), QStringLiteral("%_unreadable")));
        StorageService storage(store.get(), &clock);
        load(storage);
        QCOMPARE(storage.protectedKeys(), QStringList{key});
        QVERIFY(!save(storage));
        // Held back is as failed as refused by the disk: said, and nobody
        // waiting for the key is told it is stored.
        QVERIFY(store->health()->isFailing());
        std::optional<bool> stored;
        // The answer comes during the call, since it is compared on the next line without a turn
        // of the event loop.
        storage.whenStored(key, nullptr, [&stored](bool written) { stored = written; });
        QCOMPARE(stored, std::optional<bool>(false));
        // Another key is saved as ever.
        QVERIFY(storage.saveOwnedEquipment({QStringLiteral("rope")}));
    }
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(store->getString(key), std::optional<QString>(kBrokenText));
    QCOMPARE(store->getStringList(StorageService::kOwnedEquipmentKey),
             std::optional<QStringList>(QStringList{QStringLiteral("rope")}));
}

void TestStorageQueuedSaves::failedCommitIsReported() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    // No % is added to the key, so the other keys, such as the active orders below, still go
    // through.
    QVERIFY(refuseWrites(store->path(), StorageService::kUserStatsKey));
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    StorageService storage(store.get(), &clock);
    // The spy has to exist before the saves, as it records only signals sent after it was made.
    QSignalSpy failed(&storage, &StorageService::saveFailed);
    QVERIFY(storage.saveUserStats(UserStats{.tokens = 7}));
    QVERIFY(storage.saveActiveOrders({}));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), StorageService::kUserStatsKey);
    // First the writer is drained, then whatever it posted to this thread is delivered. A second
    // failure signal would have arrived by now, so the count of 1 is final.
    store->waitForQueuedWrites();
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(store->getString(StorageService::kActiveOrdersKey), std::optional<QString>(QStringLiteral("[]")));
    // The refused key was not there before, so it reads as missing rather than as an older value.
    QCOMPARE(store->getString(StorageService::kUserStatsKey), std::nullopt);
}

// An order list holding an entry that does not read, on a disk too full for
// its copy: the list is not saved over for the session, so an order received
// meanwhile is in memory only and must not be told stored.
void TestStorageQueuedSaves::orderHeldBackIsNotToldStored() {
    QTemporaryDir dir;
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    const QString damaged = QStringLiteral("[{\"id\": 5}]");
    {
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        QVERIFY(store->setString(StorageService::kActiveOrdersKey, damaged));
        // Only writes of the copy's key fail. The list's own key could be written, so the
        // protection below comes from the missing copy.
        store->simulateWriteFailure(QStringLiteral("database or disk is full"),
                                    {storedlist::unreadableKey(StorageService::kActiveOrdersKey)});
        StorageService storage(store.get(), &clock);
        OrderEngine engine(&storage, &clock);
        engine.init();
        runSaves();
        QCOMPARE(storage.protectedKeys(), QStringList{StorageService::kActiveOrdersKey});

        std::optional<bool> stored;
        // The engine takes the order in although its list is protected. Only the report about
        // storing it tells the difference.
        engine.assignOrder(directive(QStringLiteral("Kneel")), {.assignedByDirector = true});
        engine.whenActiveOrdersStored(&engine, [&stored](bool written) { stored = written; });
        // The engine may answer later than the call, so the test waits for any answer first and
        // then checks that it is false.
        QTRY_VERIFY(stored.has_value());
        QCOMPARE(*stored, false);
        QVERIFY(store->health()->isFailing());
        engine.dispose();
    }
    // What the file held is still there, and the order is not.
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(store->getString(StorageService::kActiveOrdersKey), std::optional<QString>(damaged));
}

QTEST_GUILESS_MAIN(TestStorageQueuedSaves)
#include "tst_storage_queued_saves.moc"
