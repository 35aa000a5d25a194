// The store under faults: writes that do not reach the disk are told and
// waited for, values that cannot be read whole keep what can be read and are
// kept aside before they are replaced, and the modes of folders and files the
// user gave are left alone.

#include "core/utils/stored_list.h"
#include "domain/storage_service.h"
#include "platform/sqlite_preferences_store.h"
#include "platform/store_health.h"
#include "platform/unreadable_copies.h"
#include "views/shell/store_failure_banner.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>

namespace {

// Stores `json` under `key` as a list of texts, as a damaged file or an older
// build could have left it: straight into the table, past the store's writers.
void storeRawList(const QString& path, const QString& key, const QByteArray& json) {
    // A connection of its own lets this work while a store has the same file open, which several
    // tests rely on. The table must already be there, so a store has to have opened the profile
    // once before.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // The kind is written as a list of texts whatever the bytes hold, so the store takes its list
    // path and meets the damage there. REPLACE lets a test damage the same key again and again.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO preferences(key, kind, value) VALUES(?1, 'stringList', ?2)", -1,
                       &statement, nullptr);
    const QByteArray keyUtf8 = key.toUtf8();
    sqlite3_bind_text(statement, 1, keyUtf8.constData(), -1, SQLITE_TRANSIENT);
    // Bound with its length, so the text goes in byte for byte even when it is not JSON.
    // SQLITE_TRANSIENT has SQLite take its own copy of the bytes.
    sqlite3_bind_text(statement, 2, json.constData(), int(json.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(statement), SQLITE_DONE);
    // The statement goes before the connection, because sqlite3_close refuses to close one that
    // still has statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Keeps the permission bits together with set-user, set-group and sticky, and drops the file type:
// a folder with st_mode 041777 gives 01777. Masking with 0777 would lose the sticky bit that the
// folder test compares.
mode_t modeOf(const QString& path) {
    // Zeroed, so a path that cannot be looked up gives mode 0, which matches none of the modes
    // expected below.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}  // namespace

// Each test makes its own store, in memory or in a temporary folder, so the order of the tests
// does not matter. Write faults are set on one store object, but an open fault is set on the
// class, before there is an object, and so must be used up by the test that sets it.
class TestStoreFaults : public QObject {
    Q_OBJECT
private slots:
    void failedWritesAreToldUntilOneSucceeds();
    void whenWrittenWaitsForTheCommit();
    void bannerShowsAndGoes();
    void listOfTextsKeepsWhatReads_data();
    void listOfTextsKeepsWhatReads();
    void packsOfTheWrongKindAreKeptAside();
    void bannerStaysUntilEveryFailedWriteIsWrittenAgain();
    void everyDamagedTextIsKept();
    void damagedTextOfAnOrderListSurvivesTheNextDamage();
    void openTellsDamageFromAFullDisk_data();
    void openTellsDamageFromAFullDisk();
    void existingFolderAndFileKeepTheirModes();
    void newFolderAndFileAreOwnerOnly();
};

// Two keys fail here, one through the queue and one directly, and the health must go on failing
// until both have been written again.
void TestStoreFaults::failedWritesAreToldUntilOneSucceeds() {
    auto store = SqlitePreferencesStore::openInMemory();
    StoreHealth* health = store->health();
    QVERIFY(health);
    // Counts changes between failing and well, not failed writes: 1 after two failures, 2 once
    // both keys are written.
    QSignalSpy changes(health, &StoreHealth::changed);

    // The fault stays in force for every write until it is taken away with a null string, so the
    // queued and the direct write both meet it.
    store->simulateWriteFailure(QStringLiteral("database or disk is full"));
    QList<bool> reports;
    store->queueString(
        QStringLiteral("queued"), [] { return QByteArrayLiteral("a"); }, nullptr,
        [&reports](bool written) { reports.append(written); });
    // The answer to a queued write may come after queueString has returned, so the event loop has
    // to run until it is there.
    QTRY_COMPARE(reports, QList<bool>{false});
    QVERIFY(health->isFailing());
    QCOMPARE(health->reason(), QStringLiteral("database or disk is full"));
    const QDateTime since = health->failingSince();
    QVERIFY(since.isValid());
    // A direct write fails the same way and changes nothing about since when.
    QVERIFY(!store->setString(QStringLiteral("direct"), QStringLiteral("b")));
    QCOMPARE(health->failingSince(), since);
    QCOMPARE(changes.size(), 1);

    store->simulateWriteFailure(QString());
    store->queueString(
        QStringLiteral("queued"), [] { return QByteArrayLiteral("c"); }, nullptr,
        [&reports](bool written) { reports.append(written); });
    // Both answers are kept in order, so a callback that ran twice or not at all would show here
    // as well as a wrong answer.
    QTRY_COMPARE(reports, (QList<bool>{false, true}));
    // The direct write that failed is still not on disk.
    QVERIFY(health->isFailing());
    QVERIFY(store->setString(QStringLiteral("direct"), QStringLiteral("b")));
    QVERIFY(!health->isFailing());
    QCOMPARE(changes.size(), 2);
    // The first queued text, "a", was lost with its failed write; only the second one is in the
    // store.
    QCOMPARE(store->getString(QStringLiteral("queued")), std::optional<QString>(QStringLiteral("c")));
}

// Covers three states of a key: a write still queued, nothing queued but an earlier result known,
// and no write ever made.
void TestStoreFaults::whenWrittenWaitsForTheCommit() {
    auto store = SqlitePreferencesStore::openInMemory();
    QObject context;
    store->simulateWriteFailure(QStringLiteral("disk I/O error"));
    // Empty means not called yet, which a plain bool could not tell from an answer of false.
    std::optional<bool> outcome;
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("v"); });
    store->whenWritten(QStringLiteral("k"), &context, [&outcome](bool written) { outcome = written; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(*outcome, false);
    // Nothing queued: the key's last write tells.
    outcome.reset();
    store->whenWritten(QStringLiteral("k"), &context, [&outcome](bool written) { outcome = written; });
    // Compared without waiting: with nothing queued, the callback must have run before whenWritten
    // returned.
    QCOMPARE(outcome, std::optional<bool>(false));

    store->simulateWriteFailure(QString());
    // Emptied first, or the wait below would end at once on the false left from the step before.
    outcome.reset();
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("w"); });
    store->whenWritten(QStringLiteral("k"), &context, [&outcome](bool written) { outcome = written; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(*outcome, true);
    // A key never written has nothing to wait for.
    outcome.reset();
    store->whenWritten(QStringLiteral("never"), &context, [&outcome](bool written) { outcome = written; });
    QCOMPARE(outcome, std::optional<bool>(true));
}

void TestStoreFaults::bannerShowsAndGoes() {
    auto store = SqlitePreferencesStore::openInMemory();
    QWidget window;
    // The window owns the banner and is declared after the store, so both widgets are gone before
    // the store whose health the banner was given.
    auto* banner = new StoreFailureBanner(store->health(), &window);
    // A child of a hidden window is never visible, so the window is shown first; otherwise the
    // next check would pass whatever the banner did.
    window.show();
    QVERIFY(!banner->isVisible());

    store->simulateWriteFailure(QStringLiteral("database or disk is full"));
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("v"); });
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->text(),
             StoreFailureBanner::textFor(QStringLiteral("database or disk is full"), store->health()->failingSince()));
    // Only the fixed words around the time are spelled out; the time itself is covered by the
    // comparison with textFor above.
    QVERIFY(banner->text().startsWith(
        QStringLiteral("Quenvix could not save its data: database or disk is full. Free space or check the profile "
                       "folder; what changed since ")));
    QVERIFY(banner->text().endsWith(QStringLiteral(" is not on disk.")));

    store->simulateWriteFailure(QString());
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("w"); });
    QTRY_VERIFY(!banner->isVisible());
}

void TestStoreFaults::listOfTextsKeepsWhatReads_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("readable");
    // The second text never closes, so this is not valid JSON as a whole, yet the finished first
    // entry must be read. Its inner quotes are escaped in the stored bytes and come back plain:
    // {"id":"a1"}.
    QTest::newRow("breaks off") << QByteArray(R"(["{\"id\":\"a1\"}", "broken)") << QStringList{R"({"id":"a1"})"};
    QTest::newRow("one entry not text") << QByteArray(R"(["cuffs", 2, "rope"])") << QStringList{"cuffs", "rope"};
    QTest::newRow("an object among texts") << QByteArray(R"(["a", {"b": "c"}, "d"])") << QStringList{"a", "d"};
    // Nothing can be read from this row or the next, and the expected answer is an empty list, not
    // a missing value.
    QTest::newRow("not a list") << QByteArray(R"({"a": "b"})") << QStringList{};
    QTest::newRow("not JSON") << QByteArray("cuffs, rope") << QStringList{};
}

void TestStoreFaults::listOfTextsKeepsWhatReads() {
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, readable);
    QTemporaryDir dir;
    const QString key = QStringLiteral("storage_owned_equipment");
    const QString copyKey = key + QStringLiteral("_unreadable");
    { QVERIFY(SqlitePreferencesStore::openProfile(dir.path())); }
    // The store opened and closed in the block above has created the file and its table, which the
    // raw insert needs.
    storeRawList(dir.filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName)), key, stored);

    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(readable));
    // Reading is what makes the copy, and the copy is the whole stored text, including the part
    // that could not be read.
    QCOMPARE(store->getString(copyKey), std::optional<QString>(QString::fromUtf8(stored)));
    // Reading it again keeps nothing twice.
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(readable));
    QVERIFY(!store->contains(copyKey + QStringLiteral("_2")));
    // The next save replaces the list; a later, different damage is kept
    // beside the first one's copy.
    QVERIFY(store->setStringList(key, readable + QStringList{QStringLiteral("new")}));
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(readable + QStringList{QStringLiteral("new")}));
    // The store is open this time, so its next read must see text that another connection has put
    // under the key.
    storeRawList(store->path(), key, QByteArrayLiteral("[1]"));
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(QStringList{}));
    // The newest damage takes the plain copy key and the older copy moves on to "_2": "[1]" is now
    // first and the row's own text second.
    QCOMPARE(store->getString(copyKey), std::optional<QString>(QStringLiteral("[1]")));
    QCOMPARE(store->getString(copyKey + QStringLiteral("_2")), std::optional<QString>(QString::fromUtf8(stored)));

    // Through the order engine's store: the readable equipment survives its next save.
    StorageService storage(store.get());
    storeRawList(store->path(), key, QByteArrayLiteral(R"(["Cuffs", 2, "rope"])"));
    // The entry 2 is dropped as not a text, and "Cuffs" comes back in lower case from the storage
    // service.
    QCOMPARE(storage.loadOwnedEquipment(), (QStringList{QStringLiteral("cuffs"), QStringLiteral("rope")}));
}

// Both values are sound in themselves but of a kind the pack loaders do not expect. Loading must
// fall back to the built-in packs and still keep what was stored.
void TestStoreFaults::packsOfTheWrongKindAreKeptAside() {
    auto store = SqlitePreferencesStore::openInMemory();
    const QStringList stored{QStringLiteral(R"({"id":"mine","title":"My pack"})")};
    QVERIFY(store->setStringList(StorageService::kOrderPacksKey, stored));
    QVERIFY(store->setInt(StorageService::kRewardPacksKey, 7));
    StorageService storage(store.get());
    QCOMPARE(storage.loadPacks().size(), 2);  // the built-in packs
    QCOMPARE(storage.loadRewardPacks().size(), 3);
    // Only the title is looked for, so the test does not fix how a list of texts is written out as
    // one copy.
    const std::optional<QString> packsCopy = store->getString(StorageService::kOrderPacksKey + "_unreadable");
    QVERIFY(packsCopy && packsCopy->contains(QStringLiteral("My pack")));
    QCOMPARE(store->getString(StorageService::kRewardPacksKey + "_unreadable"),
             std::optional<QString>(QStringLiteral("7")));
}

void TestStoreFaults::existingFolderAndFileKeepTheirModes() {
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    // chmod is not subject to the umask, so the folder has exactly this mode before the store sees
    // it.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    { QVERIFY(SqlitePreferencesStore::openProfile(shared)); }
    QCOMPARE(modeOf(shared), mode_t(01777));

    const QString file = QDir(shared).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
    // The first open created the file; it is given a mode wider than the store's own 0600, which
    // the second open must not tighten.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    { QVERIFY(SqlitePreferencesStore::openProfile(shared)); }
    QCOMPARE(modeOf(file), mode_t(0640));
    QCOMPARE(modeOf(shared), mode_t(01777));
}

void TestStoreFaults::newFolderAndFileAreOwnerOnly() {
    QTemporaryDir dir;
    // Neither of the two levels exists yet, so the store has to make the path itself. Only the
    // inner folder's mode is checked.
    const QString made = dir.filePath(QStringLiteral("made/here"));
    { QVERIFY(SqlitePreferencesStore::openProfile(made)); }
    QCOMPARE(modeOf(made), mode_t(0700));
    // With a common umask of 022, plain creation would give 0755 and 0644, so owner-only modes do
    // not come about by themselves.
    QCOMPARE(modeOf(QDir(made).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName))), mode_t(0600));
}

// On a full disk small writes often still fit in the log: one that fits
// says nothing about the large one that did not.
void TestStoreFaults::bannerStaysUntilEveryFailedWriteIsWrittenAgain() {
    auto store = SqlitePreferencesStore::openInMemory();
    QWidget window;
    auto* banner = new StoreFailureBanner(store->health(), &window);
    window.show();
    const QString orders = StorageService::kActiveOrdersKey;
    const QString small = QStringLiteral("processed_sync_message_ids");

    // The fault is limited to the listed keys: writes of the orders fail while all other keys go
    // through, as when only small writes still fit.
    store->simulateWriteFailure(QStringLiteral("database or disk is full"), {orders});
    store->queueString(orders, [] { return QByteArrayLiteral("[{\"id\":\"new\"}]"); });
    QTRY_VERIFY(banner->isVisible());
    const QString text = banner->text();

    std::optional<bool> smallWritten;
    store->queueString(
        small, [] { return QByteArrayLiteral("[]"); }, nullptr,
        [&smallWritten](bool written) { smallWritten = written; });
    QTRY_VERIFY(smallWritten.has_value());
    QVERIFY(*smallWritten);
    // A direct write and a removal succeed as well, on keys that never failed. Neither may clear
    // the failure of the orders.
    QVERIFY(store->setString(QStringLiteral("selected_theme_preset"), QStringLiteral("midnight")));
    QVERIFY(store->remove(QStringLiteral("app_pin_hash")));
    QVERIFY(banner->isVisible());
    // The same text means the same reason and the same starting time, so the successes in between
    // did not restart the failure.
    QCOMPARE(banner->text(), text);
    QVERIFY(store->health()->hasFailed(orders));

    // Room again: once the orders are written, everything is on disk.
    store->simulateWriteFailure(QString());
    store->queueString(orders, [] { return QByteArrayLiteral("[{\"id\":\"new\"}]"); });
    QTRY_VERIFY(!banner->isVisible());
}

// Each different damaged text of a key is kept, the latest five at most,
// newest first; one already kept is not kept twice.
void TestStoreFaults::everyDamagedTextIsKept() {
    QTemporaryDir dir;
    const QString key = QStringLiteral("storage_owned_equipment");
    { QVERIFY(SqlitePreferencesStore::openProfile(dir.path())); }
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    // Each number gives a different damaged text with the same readable part, "rope".
    const auto damage = [](int n) { return QStringLiteral(R"(["rope", %1])").arg(n); };
    for (int n = 1; n <= 7; ++n) {
        storeRawList(store->path(), key, damage(n).toUtf8());
        QCOMPARE(store->getStringList(key), std::optional<QStringList>(QStringList{QStringLiteral("rope")}));
        // The second read meets the same damage. If it were kept again, doubles would take up the
        // five places and push out older texts.
        QCOMPARE(store->getStringList(key), std::optional<QStringList>(QStringList{QStringLiteral("rope")}));
    }
    // After seven rounds, place 1 holds damage(7) and place 5 holds damage(3); damage(1) and
    // damage(2) have dropped out.
    for (int nth = 1; nth <= 5; ++nth)
        QCOMPARE(store->getString(unreadablecopies::copyKey(key, nth)), std::optional<QString>(damage(8 - nth)));
    QVERIFY(!store->contains(unreadablecopies::copyKey(key, 6)));
    const QStringList keys = store->keys();
    // Counted over all keys of the store, so a copy left behind under any other number would show
    // too.
    QCOMPARE(keys.filter(QStringLiteral("_unreadable")).size(), 5);
}

// The order list damaged twice, saved over in between: both damaged texts
// are there after the second save.
void TestStoreFaults::damagedTextOfAnOrderListSurvivesTheNextDamage() {
    auto store = SqlitePreferencesStore::openInMemory();
    const QString first = QStringLiteral(R"([{"id": 1}])");
    const QString second = QStringLiteral(R"([{"id": 2}, "x"])");
    for (const QString& damaged : {first, second}) {
        QVERIFY(store->setString(StorageService::kActiveOrdersKey, damaged));
        StorageService storage(store.get());
        QVERIFY(storage.loadActiveOrders().isEmpty());
        QVERIFY(storage.saveActiveOrders({}));
        // The save may still be in the queue when it returns. It has to be written before the next
        // round puts damaged text under the same key, or it could land on top of it.
        store->waitForQueuedWrites();
    }
    QCOMPARE(store->getString(StorageService::kActiveOrdersKey), std::optional<QString>(QStringLiteral("[]")));
    // The first copy's name comes from the list helper and the second's from the copy rule, so the
    // two helpers must agree on how copies are named.
    QCOMPARE(store->getString(storedlist::unreadableKey(StorageService::kActiveOrdersKey)),
             std::optional<QString>(second));
    QCOMPARE(store->getString(unreadablecopies::copyKey(StorageService::kActiveOrdersKey, 2)),
             std::optional<QString>(first));
}

namespace {
using OpenFailure = SqlitePreferencesStore::OpenFailure;

// A store with a few pages of orders, closed so everything is in the file.
QString writeStoreWithOrders(const QTemporaryDir& dir) {
    // The store is local, so it closes when the function returns, after its path has been taken
    // for the caller.
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QString orders = QStringLiteral("[");
    // 1000 entries of about 47 bytes make some 47 KB, enough to take the file past the size the
    // damage test needs.
    for (int i = 0; i < 1000; ++i)
        orders += QStringLiteral("{\"id\":\"order-%1\",\"title\":\"Kneel for a while\"},").arg(i);
    // The empty object follows the last comma, which keeps the text valid JSON.
    orders += QStringLiteral("{}]");
    store->setString(StorageService::kActiveOrdersKey, orders);
    for (int i = 0; i < 200; ++i)
        store->setString(QStringLiteral("key_%1").arg(i), QStringLiteral("value %1").arg(i));
    return store->path();
}
}  // namespace

void TestStoreFaults::openTellsDamageFromAFullDisk_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure");
    QTest::newRow("not a database") << "garbage" << int(OpenFailure::damaged);
    QTest::newRow("damaged bytes inside") << "8 KB overwritten" << int(OpenFailure::damaged);
    QTest::newRow("disk full") << "SQLITE_FULL" << int(OpenFailure::diskFull);
    // An I/O error is expected as diskFull too: what matters is that it is not taken for a damaged
    // file.
    QTest::newRow("I/O error") << "SQLITE_IOERR" << int(OpenFailure::diskFull);
}

void TestStoreFaults::openTellsDamageFromAFullDisk() {
    QFETCH(QString, fault);
    QFETCH(int, failure);
    QTemporaryDir dir;
    const QString path = writeStoreWithOrders(dir);
    const qint64 size = QFileInfo(path).size();
    // The overwritten stretch runs from 16 KB to 24 KB, so a file above 32 KB is sure to hold all
    // of it, and the write changes bytes inside instead of making the file longer.
    QVERIFY2(size > 32 * 1024, qPrintable(QString::number(size)));
    if (fault == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    } else if (fault == QLatin1String("8 KB overwritten")) {
        QFile file(path);
        // ReadWrite keeps the remaining bytes, where WriteOnly would empty the file. The header at
        // the start stays valid, so the damage lies deeper than a look at the first page.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(16 * 1024));
        file.write(QByteArray(8 * 1024, 'x'));
    } else {
        // The file itself stays whole; only the next open is told to fail with this code.
        SqlitePreferencesStore::simulateOpenFailure(fault == QLatin1String("SQLITE_FULL") ? SQLITE_FULL : SQLITE_IOERR);
    }
    // Read after the fault was made, so for the damaged rows this holds the damaged bytes, and a
    // repair during the open would count as a change.
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    QString error;
    // Starts as none, which no row expects, so the comparison passes only if the open reported its
    // reason.
    OpenFailure found = OpenFailure::none;
    QVERIFY(!SqlitePreferencesStore::openProfile(dir.path(), &error, &found));
    QCOMPARE(int(found), failure);
    QVERIFY(!error.isEmpty());
    // Only looked at: the file is as it was.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // A simulated fault lasts for one open.
    if (fault.startsWith(QLatin1String("SQLITE_")))
        QVERIFY(SqlitePreferencesStore::openProfile(dir.path()));
}

// The banner tests build widgets, which need more than the core application that
// QTEST_GUILESS_MAIN would start.
QTEST_MAIN(TestStoreFaults)
#include "tst_store_faults.moc"
