// The store under faults: writes that do not reach the disk are told and
// waited for, values that cannot be read whole keep what can be read and are
// kept aside before they are replaced, and the modes of folders and files the
// user gave are left alone.

#include "domain/storage_service.h"
#include "platform/sqlite_preferences_store.h"
#include "platform/store_health.h"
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
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO preferences(key, kind, value) VALUES(?1, 'stringList', ?2)", -1,
                       &statement, nullptr);
    const QByteArray keyUtf8 = key.toUtf8();
    sqlite3_bind_text(statement, 1, keyUtf8.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, json.constData(), int(json.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}  // namespace

class TestStoreFaults : public QObject {
    Q_OBJECT
private slots:
    void failedWritesAreToldUntilOneSucceeds();
    void whenWrittenWaitsForTheCommit();
    void bannerShowsAndGoes();
    void listOfTextsKeepsWhatReads_data();
    void listOfTextsKeepsWhatReads();
    void packsOfTheWrongKindAreKeptAside();
    void existingFolderAndFileKeepTheirModes();
    void newFolderAndFileAreOwnerOnly();
};

void TestStoreFaults::failedWritesAreToldUntilOneSucceeds() {
    auto store = SqlitePreferencesStore::openInMemory();
    StoreHealth* health = store->health();
    QVERIFY(health);
    QSignalSpy changes(health, &StoreHealth::changed);

    store->simulateWriteFailure(QStringLiteral("database or disk is full"));
    QList<bool> reports;
    store->queueString(QStringLiteral("queued"), [] { return QByteArrayLiteral("a"); }, nullptr,
                       [&reports](bool written) { reports.append(written); });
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
    store->queueString(QStringLiteral("queued"), [] { return QByteArrayLiteral("c"); }, nullptr,
                       [&reports](bool written) { reports.append(written); });
    QTRY_COMPARE(reports, (QList<bool>{false, true}));
    QVERIFY(!health->isFailing());
    QCOMPARE(changes.size(), 2);
    QCOMPARE(store->getString(QStringLiteral("queued")), std::optional<QString>(QStringLiteral("c")));
}

void TestStoreFaults::whenWrittenWaitsForTheCommit() {
    auto store = SqlitePreferencesStore::openInMemory();
    QObject context;
    store->simulateWriteFailure(QStringLiteral("disk I/O error"));
    std::optional<bool> outcome;
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("v"); });
    store->whenWritten(QStringLiteral("k"), &context, [&outcome](bool written) { outcome = written; });
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(*outcome, false);
    // Nothing queued: the key's last write tells.
    outcome.reset();
    store->whenWritten(QStringLiteral("k"), &context, [&outcome](bool written) { outcome = written; });
    QCOMPARE(outcome, std::optional<bool>(false));

    store->simulateWriteFailure(QString());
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
    auto* banner = new StoreFailureBanner(store->health(), &window);
    window.show();
    QVERIFY(!banner->isVisible());

    store->simulateWriteFailure(QStringLiteral("database or disk is full"));
    store->queueString(QStringLiteral("k"), [] { return QByteArrayLiteral("v"); });
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->text(),
             StoreFailureBanner::textFor(QStringLiteral("database or disk is full"), store->health()->failingSince()));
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
    QTest::newRow("breaks off") << QByteArray(R"(["{\"id\":\"a1\"}", "broken)") << QStringList{R"({"id":"a1"})"};
    QTest::newRow("one entry not text") << QByteArray(R"(["cuffs", 2, "rope"])") << QStringList{"cuffs", "rope"};
    QTest::newRow("an object among texts") << QByteArray(R"(["a", {"b": "c"}, "d"])") << QStringList{"a", "d"};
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
    storeRawList(dir.filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName)), key, stored);

    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(readable));
    QCOMPARE(store->getString(copyKey), std::optional<QString>(QString::fromUtf8(stored)));
    // The next save replaces the list; the copy stays as it was, once.
    QVERIFY(store->setStringList(key, readable + QStringList{QStringLiteral("new")}));
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(readable + QStringList{QStringLiteral("new")}));
    storeRawList(store->path(), key, QByteArrayLiteral("[1]"));
    QCOMPARE(store->getStringList(key), std::optional<QStringList>(QStringList{}));
    QCOMPARE(store->getString(copyKey), std::optional<QString>(QString::fromUtf8(stored)));

    // Through the order engine's store: the readable equipment survives its next save.
    StorageService storage(store.get());
    storeRawList(store->path(), key, QByteArrayLiteral(R"(["Cuffs", 2, "rope"])"));
    QCOMPARE(storage.loadOwnedEquipment(), (QStringList{QStringLiteral("cuffs"), QStringLiteral("rope")}));
}

void TestStoreFaults::packsOfTheWrongKindAreKeptAside() {
    auto store = SqlitePreferencesStore::openInMemory();
    const QStringList stored{QStringLiteral(R"({"id":"mine","title":"My pack"})")};
    QVERIFY(store->setStringList(StorageService::kOrderPacksKey, stored));
    QVERIFY(store->setInt(StorageService::kRewardPacksKey, 7));
    StorageService storage(store.get());
    QCOMPARE(storage.loadPacks().size(), 2);  // the built-in packs
    QCOMPARE(storage.loadRewardPacks().size(), 3);
    const std::optional<QString> packsCopy = store->getString(StorageService::kOrderPacksKey + "_unreadable");
    QVERIFY(packsCopy && packsCopy->contains(QStringLiteral("My pack")));
    QCOMPARE(store->getString(StorageService::kRewardPacksKey + "_unreadable"),
             std::optional<QString>(QStringLiteral("7")));
}

void TestStoreFaults::existingFolderAndFileKeepTheirModes() {
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    { QVERIFY(SqlitePreferencesStore::openProfile(shared)); }
    QCOMPARE(modeOf(shared), mode_t(01777));

    const QString file = QDir(shared).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    { QVERIFY(SqlitePreferencesStore::openProfile(shared)); }
    QCOMPARE(modeOf(file), mode_t(0640));
    QCOMPARE(modeOf(shared), mode_t(01777));
}

void TestStoreFaults::newFolderAndFileAreOwnerOnly() {
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("made/here"));
    { QVERIFY(SqlitePreferencesStore::openProfile(made)); }
    QCOMPARE(modeOf(made), mode_t(0700));
    QCOMPARE(modeOf(QDir(made).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName))), mode_t(0600));
}

QTEST_MAIN(TestStoreFaults)
#include "tst_store_faults.moc"
