// Queued writes of the preferences store: the order they reach the disk in,
// reads that see what was queued, failures that are reported, and what is on
// disk after a quit or a kill -9 of the writing process.
#include "platform/sqlite_preferences_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

const QString kChildFlag = QStringLiteral("--store-writer-child");

QByteArray numbered(int i) { return QByteArray::number(i); }

std::unique_ptr<SqlitePreferencesStore> openStore(const QString& kind, const QTemporaryDir& dir) {
    if (kind == QLatin1String("memory"))
        return SqlitePreferencesStore::openInMemory();
    return SqlitePreferencesStore::openProfile(dir.path());
}

// A trigger on a second connection that makes SQLite refuse every write of the
// keys matching `pattern` (an SQL LIKE pattern).
bool refuseWrites(const QString& path, const QString& pattern) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray sql = QStringLiteral(
                               "CREATE TRIGGER refuse_insert BEFORE INSERT ON preferences WHEN NEW.key LIKE '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                               "CREATE TRIGGER refuse_update BEFORE UPDATE ON preferences WHEN NEW.key LIKE '%1' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                               .arg(pattern)
                               .toUtf8();
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The child process: queues a value, and either waits for its commit and says
// so (the parent then kills it), or quits the application at once.
int runChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(2);
    const QString profile = args.value(3);
    auto store = SqlitePreferencesStore::openProfile(profile);
    if (!store)
        return 2;
    // A large value, so the write is still running while the process goes on.
    QByteArray big(4 << 20, 'x');
    if (mode == QLatin1String("kill")) {
        store->queueString(QStringLiteral("big"), [big] { return big; });
        store->queueString(
            QStringLiteral("answer"), [] { return QByteArrayLiteral("42"); }, nullptr,
            [](bool written) {
                std::printf(written ? "written\n" : "failed\n");
                std::fflush(stdout);
            });
        return app.exec();  // ended by SIGKILL
    }
    store->queueString(QStringLiteral("big"), [big] { return big; });
    store->queueString(QStringLiteral("answer"), [] { return QByteArrayLiteral("42"); });
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int code = app.exec();
    store.reset();  // as the application ends: the queued writes are committed here
    return code;
}

}  // namespace

class TestStoreWriter : public QObject {
    Q_OBJECT
private slots:
    void valuesReachTheDiskInOrderPerKey_data();
    void valuesReachTheDiskInOrderPerKey();
    void readsSeeWhatIsQueued_data();
    void readsSeeWhatIsQueued();
    void directWriteAfterQueuedOneWins();
    void failedWriteIsReportedAndSparesTheOthers();
    void closingTheStoreCommitsEverythingQueued();
    void heldWritesWaitForTheClose();
    void unitIsCommittedWholeOrNotAtAll_data();
    void unitIsCommittedWholeOrNotAtAll();
    void heldWriteKeepsItsUnitBack();
    void quitRightAfterSaveLeavesItOnDisk();
    void killRightAfterReturnedSaveLosesNothing();
};

void TestStoreWriter::valuesReachTheDiskInOrderPerKey_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("in memory") << QStringLiteral("memory");
}

void TestStoreWriter::valuesReachTheDiskInOrderPerKey() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    auto store = openStore(kind, dir);
    QVERIFY(store);

    // Reports arrive in commit order; per key they must never go back.
    const QStringList keys{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QHash<QString, QList<int>> committed;
    QObject context;
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) {
        for (const QString& key : keys) {
            store->queueString(
                key, [i] { return numbered(i); }, &context,
                [&committed, key, i](bool written) {
                    QVERIFY(written);
                    committed[key].append(i);
                });
        }
    }
    store->waitForQueuedWrites();
    QTRY_COMPARE(committed.value(QStringLiteral("c")).size(), kRounds);
    for (const QString& key : keys) {
        const QList<int> order = committed.value(key);
        QVERIFY2(std::is_sorted(order.begin(), order.end()), qPrintable(key));
        QCOMPARE(store->getString(key), std::optional<QString>(QString::number(kRounds - 1)));
    }
    if (kind == QLatin1String("file")) {
        store.reset();
        auto reopened = SqlitePreferencesStore::openProfile(dir.path());
        for (const QString& key : keys)
            QCOMPARE(reopened->getString(key), std::optional<QString>(QString::number(kRounds - 1)));
    }
}

void TestStoreWriter::readsSeeWhatIsQueued_data() { valuesReachTheDiskInOrderPerKey_data(); }

void TestStoreWriter::readsSeeWhatIsQueued() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    auto store = openStore(kind, dir);
    store->setInt(QStringLiteral("k"), 1);
    for (int i = 0; i < 50; ++i) {
        store->queueString(QStringLiteral("k"), [i] { return "v" + numbered(i); });
        // Right after queueing, before the writer may have run.
        QCOMPARE(store->getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v%1").arg(i)));
        QCOMPARE(store->getInt(QStringLiteral("k")), std::nullopt);  // the queued kind counts
        QVERIFY(store->contains(QStringLiteral("k")));
    }
    store->queueStringList(QStringLiteral("list"), {QStringLiteral("ä"), QStringLiteral("b")});
    QCOMPARE(store->getStringList(QStringLiteral("list")),
             std::optional<QStringList>(QStringList{QStringLiteral("ä"), QStringLiteral("b")}));
    store->queueString(QStringLiteral("new"), [] { return QByteArrayLiteral("x"); });
    QVERIFY(store->keys().contains(QStringLiteral("new")));
    QVERIFY(store->keys().contains(QStringLiteral("list")));
    store->queueString(QStringLiteral("gone"), [] { return QByteArrayLiteral("x"); });
    QVERIFY(store->remove(QStringLiteral("gone")));
    store->waitForQueuedWrites();
    QVERIFY(!store->contains(QStringLiteral("gone")));
}

void TestStoreWriter::directWriteAfterQueuedOneWins() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QByteArray big(2 << 20, 'q');
    for (int i = 0; i < 20; ++i) {
        store->queueString(QStringLiteral("k"), [big] { return big; });
        QVERIFY(store->setString(QStringLiteral("k"), QStringLiteral("direct %1").arg(i)));
    }
    store.reset();
    auto reopened = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(reopened->getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("direct 19")));
}

void TestStoreWriter::failedWriteIsReportedAndSparesTheOthers() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(refuseWrites(store->path(), QStringLiteral("refused%")));

    QHash<QString, bool> reports;
    QObject context;
    for (const QString& key : {QStringLiteral("before"), QStringLiteral("refused"), QStringLiteral("after")}) {
        store->queueString(
            key, [] { return QByteArrayLiteral("value"); }, &context,
            [&reports, key](bool written) { reports.insert(key, written); });
    }
    // An encoder that throws is a failed write too, and costs no other key.
    store->queueString(
        QStringLiteral("throws"), []() -> QByteArray { throw std::runtime_error("no"); }, &context,
        [&reports](bool written) { reports.insert(QStringLiteral("throws"), written); });
    QTRY_COMPARE(reports.size(), 4);
    QCOMPARE(reports.value(QStringLiteral("refused")), false);
    QCOMPARE(reports.value(QStringLiteral("throws")), false);
    QCOMPARE(reports.value(QStringLiteral("before")), true);
    QCOMPARE(reports.value(QStringLiteral("after")), true);
    QCOMPARE(store->getString(QStringLiteral("refused")), std::nullopt);
    QCOMPARE(store->getString(QStringLiteral("after")), std::optional<QString>(QStringLiteral("value")));

    // A report whose context is gone is dropped, not delivered to a dead object.
    bool lateReport = false;
    {
        QObject shortLived;
        store->queueString(
            QStringLiteral("late"), [] { return QByteArrayLiteral("v"); }, &shortLived,
            [&lateReport](bool) { lateReport = true; });
        store->waitForQueuedWrites();
    }
    QCoreApplication::processEvents();
    QVERIFY(!lateReport);
}

void TestStoreWriter::closingTheStoreCommitsEverythingQueued() {
    QTemporaryDir dir;
    {
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        for (int i = 0; i < 100; ++i)
            store->queueString(QStringLiteral("key %1").arg(i % 7), [i] { return numbered(i); });
    }
    auto reopened = SqlitePreferencesStore::openProfile(dir.path());
    for (int k = 0; k < 7; ++k) {
        const int last = 99 - ((99 - k) % 7);
        QCOMPARE(reopened->getString(QStringLiteral("key %1").arg(k)), std::optional<QString>(QString::number(last)));
    }
}

namespace {

// What another connection finds on disk for `key`.
std::optional<QByteArray> onDisk(const QString& path, const QString& key) {
    sqlite3* db = nullptr;
    std::optional<QByteArray> value;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        const QByteArray utf8 = key.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &select, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(select, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
            if (sqlite3_step(select) == SQLITE_ROW)
                value = QByteArray(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                                   sqlite3_column_bytes(select, 0));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return value;
}

}  // namespace

// The seam a test of the application uses to have a save certainly pending:
// the held key's writes stay readable, reach the disk only at the close, the
// newest last, and hold up no other key.
void TestStoreWriter::heldWritesWaitForTheClose() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(store);
    std::atomic<int> held = 0;
    store->holdQueuedWritesUntilClose(QStringLiteral("held"), [&held] { ++held; });
    bool otherWritten = false;
    QObject context;
    store->queueString(QStringLiteral("held"), [] { return QByteArrayLiteral("first"); });
    QTRY_COMPARE(held.load(), 1);
    store->queueString(QStringLiteral("held"), [] { return QByteArrayLiteral("second"); });
    store->queueString(
        QStringLiteral("other"), [] { return QByteArrayLiteral("free"); }, &context,
        [&otherWritten](bool written) { otherWritten = written; });
    QTRY_VERIFY(otherWritten);
    QTRY_COMPARE(held.load(), 2);
    QCOMPARE(onDisk(path, QStringLiteral("other")), std::optional<QByteArray>("free"));
    QCOMPARE(onDisk(path, QStringLiteral("held")), std::nullopt);
    QCOMPARE(store->getString(QStringLiteral("held")), std::optional<QString>(QStringLiteral("second")));
    store.reset();
    QCOMPARE(onDisk(path, QStringLiteral("held")), std::optional<QByteArray>("second"));
}

// What one turn of the services queued together (a balance and the mark of
// the message that changed it) reaches the disk whole or not at all; a write
// queued beside it is not taken along.
void TestStoreWriter::unitIsCommittedWholeOrNotAtAll_data() {
    QTest::addColumn<QString>("breaking");
    QTest::newRow("a refused key in it") << QStringLiteral("refused");
    QTest::newRow("an encoder in it that throws") << QStringLiteral("throws");
    // The later unit's value of a shared key rides in the earlier one's
    // waiting write: the later one is refused, so neither holds.
    QTest::newRow("a later unit that took over its waiting write") << QStringLiteral("joined");
}

void TestStoreWriter::unitIsCommittedWholeOrNotAtAll() {
    QFETCH(QString, breaking);
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(refuseWrites(store->path(), QStringLiteral("refused%")));
    const QString path = store->path();

    // The writer is kept on a first value until everything is queued, so the
    // units wait behind it together.
    std::atomic<bool> entered = false;
    std::atomic<bool> released = false;
    store->queueString(QStringLiteral("first"), [&] {
        entered = true;
        while (!released)
            std::this_thread::yield();
        return QByteArrayLiteral("1");
    });
    QTRY_VERIFY(entered.load());

    QHash<QString, bool> reports;
    QObject context;
    const auto queue = [&](const QString& key, PreferencesStore::Utf8Encoder encode) {
        store->queueString(key, std::move(encode), &context,
                           [&reports, key](bool written) { reports.insert(key, written); });
    };
    const auto value = [] { return QByteArrayLiteral("value"); };
    const auto throwing = []() -> QByteArray { throw std::runtime_error("no"); };
    store->queueTogether([&] {
        queue(QStringLiteral("balance"), value);
        if (breaking == QLatin1String("refused"))
            queue(QStringLiteral("refused mark"), value);
        else if (breaking == QLatin1String("throws"))
            queue(QStringLiteral("mark"), throwing);
        else
            queue(QStringLiteral("shared"), value);
    });
    if (breaking == QLatin1String("joined"))
        store->queueTogether([&] {
            queue(QStringLiteral("shared"), value);
            queue(QStringLiteral("refused later"), value);
        });
    queue(QStringLiteral("beside"), value);
    released = true;

    QTRY_VERIFY(reports.contains(QStringLiteral("balance")) && reports.contains(QStringLiteral("beside")));
    store->waitForQueuedWrites();
    QCOMPARE(reports.value(QStringLiteral("balance")), false);
    QCOMPARE(onDisk(path, QStringLiteral("balance")), std::nullopt);
    QCOMPARE(onDisk(path, QStringLiteral("shared")), std::nullopt);
    QCOMPARE(reports.value(QStringLiteral("beside")), true);
    QCOMPARE(onDisk(path, QStringLiteral("beside")), std::optional<QByteArray>("value"));
    QCOMPARE(onDisk(path, QStringLiteral("first")), std::optional<QByteArray>("1"));
}

// A test that has a write certainly pending at a kill holds back the rest of
// its commit too: a kill never leaves half of it.
void TestStoreWriter::heldWriteKeepsItsUnitBack() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    const QString path = store->path();
    std::atomic<int> held = 0;
    store->holdQueuedWritesUntilClose(QStringLiteral("held"), [&held] { ++held; });
    store->queueTogether([&] {
        store->queueString(QStringLiteral("held"), [] { return QByteArrayLiteral("h"); });
        store->queueString(QStringLiteral("partner"), [] { return QByteArrayLiteral("p"); });
    });
    bool besideWritten = false;
    QObject context;
    store->queueString(
        QStringLiteral("beside"), [] { return QByteArrayLiteral("b"); }, &context,
        [&besideWritten](bool written) { besideWritten = written; });
    QTRY_VERIFY(besideWritten);
    QTRY_COMPARE(held.load(), 1);
    QCOMPARE(onDisk(path, QStringLiteral("partner")), std::nullopt);
    store.reset();
    QCOMPARE(onDisk(path, QStringLiteral("partner")), std::optional<QByteArray>("p"));
    QCOMPARE(onDisk(path, QStringLiteral("held")), std::optional<QByteArray>("h"));
}

void TestStoreWriter::quitRightAfterSaveLeavesItOnDisk() {
    QTemporaryDir dir;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {kChildFlag, QStringLiteral("quit"), dir.path()});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(store->getString(QStringLiteral("answer")), std::optional<QString>(QStringLiteral("42")));
    QCOMPARE(store->getString(QStringLiteral("big")).value_or(QString()).size(), 4 << 20);
}

void TestStoreWriter::killRightAfterReturnedSaveLosesNothing() {
    QTemporaryDir dir;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {kChildFlag, QStringLiteral("kill"), dir.path()});
    QVERIFY(child.waitForStarted(10000));
    QByteArray said;
    while (!said.contains('\n') && child.waitForReadyRead(20000))
        said += child.readAllStandardOutput();
    QCOMPARE(said.trimmed(), QByteArrayLiteral("written"));
    child.kill();  // SIGKILL: nothing of the child's shutdown runs
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QCOMPARE(store->getString(QStringLiteral("answer")), std::optional<QString>(QStringLiteral("42")));
    QCOMPARE(store->getString(QStringLiteral("big")).value_or(QString()).size(), 4 << 20);
}

int main(int argc, char** argv) {
    if (argc >= 4 && kChildFlag == QLatin1String(argv[1]))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestStoreWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_writer.moc"
