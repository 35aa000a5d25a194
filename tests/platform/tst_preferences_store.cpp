/*
 * Checks a key-value preferences store kept in an SQLite file, and the choice of the profile
 * directory that holds it. Most tests write through one store object and then read back through
 * the same one, a second one open beside it, or one opened after the first is gone, so that
 * caching in an object can be told from what reached the disk. Getters return optionals, and the
 * checks lean on that to tell a missing value from an empty or false one. Tests about the file use
 * a temporary directory each, while those about kinds and overwriting use a database in memory.
 */
#include "platform/profile.h"
#include "platform/sqlite_preferences_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots in the order declared here, and a slot whose name ends in _data
// supplies the rows for the slot it is named after. Each test opens its own stores, so none relies
// on what an earlier one wrote.
class TestPreferencesStore : public QObject {
    Q_OBJECT
private slots:
    void valuesOfEveryKindSurviveReopening();
    void wrongKindReadsAsMissing();
    void overwriteChangesKindAndRemoveWorks();
    void profilesAreSeparate();
    void fileIsReadableByOwnerOnly();
    void newStoreIsMadeAsideAndMovedIntoPlace_data();
    void newStoreIsMadeAsideAndMovedIntoPlace();
    void startUpWritesSurviveReopening();
    void profileOption_data();
    void profileOption();
};

void TestPreferencesStore::valuesOfEveryKindSurviveReopening() {
    // The directory is declared before any store so that it is destroyed last, after the stores
    // that have files open in it.
    QTemporaryDir dir;
    {
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        QVERIFY(store);
        QVERIFY(store->setString(QStringLiteral("text"), QStringLiteral("Grüße \"quoted\"\n")));
        // QString treats null and empty as equal, so this pair of write and read shows that the
        // key is present with no text, not that nullness itself survives.
        QVERIFY(store->setString(QStringLiteral("empty"), QString()));
        QVERIFY(store->setBool(QStringLiteral("flag"), false));
        // This is one above the lowest qint64. A detour through a double would round it to
        // -9223372036854775808, so the comparison below also proves that integers keep their full
        // precision.
        QVERIFY(store->setInt(QStringLiteral("count"), -9223372036854775807LL));
        // The empty middle element, the comma and the quote would break a list stored by simply
        // joining its elements with commas.
        QVERIFY(store->setStringList(QStringLiteral("list"), {QStringLiteral("a"), QString(), QStringLiteral("ü,\"")}));
        QVERIFY(store->setStringList(QStringLiteral("emptyList"), {}));
    }
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(store);
    QCOMPARE(store->getString(QStringLiteral("text")), std::optional<QString>(QStringLiteral("Grüße \"quoted\"\n")));
    QCOMPARE(store->getString(QStringLiteral("empty")), std::optional<QString>(QString()));
    QCOMPARE(store->getBool(QStringLiteral("flag")), std::optional<bool>(false));
    QCOMPARE(store->getInt(QStringLiteral("count")), std::optional<qint64>(-9223372036854775807LL));
    QCOMPARE(store->getStringList(QStringLiteral("list")),
             std::optional<QStringList>(QStringList{QStringLiteral("a"), QString(), QStringLiteral("ü,\"")}));
    // An empty list must come back as a list with no elements, not as nullopt, which stands for a
    // key that was never set.
    QCOMPARE(store->getStringList(QStringLiteral("emptyList")), std::optional<QStringList>(QStringList{}));
    QCOMPARE(store->getString(QStringLiteral("absent")), std::nullopt);
}

// A getter answers only for the kind that was written and converts nothing: the text "true" is no
// bool, and the integer 7 is no string. contains() ignores the kind, so a key can be present while
// a getter returns nullopt.
void TestPreferencesStore::wrongKindReadsAsMissing() {
    auto store = SqlitePreferencesStore::openInMemory();
    store->setString(QStringLiteral("k"), QStringLiteral("true"));
    QCOMPARE(store->getBool(QStringLiteral("k")), std::nullopt);
    QCOMPARE(store->getInt(QStringLiteral("k")), std::nullopt);
    QCOMPARE(store->getStringList(QStringLiteral("k")), std::nullopt);
    store->setInt(QStringLiteral("n"), 7);
    QCOMPARE(store->getString(QStringLiteral("n")), std::nullopt);
    QVERIFY(store->contains(QStringLiteral("n")));
}

void TestPreferencesStore::overwriteChangesKindAndRemoveWorks() {
    auto store = SqlitePreferencesStore::openInMemory();
    store->setString(QStringLiteral("k"), QStringLiteral("x"));
    // Writing another kind under the same key replaces the old value instead of adding a second
    // one beside it, so the string getter finds nothing afterwards.
    store->setInt(QStringLiteral("k"), 3);
    QCOMPARE(store->getInt(QStringLiteral("k")), std::optional<qint64>(3));
    QCOMPARE(store->getString(QStringLiteral("k")), std::nullopt);
    QVERIFY(store->remove(QStringLiteral("k")));
    QVERIFY(!store->contains(QStringLiteral("k")));
    // Removing a key that does not exist also returns true, so the result can't be used to learn
    // whether the key was there.
    QVERIFY(store->remove(QStringLiteral("never-set")));
    QCOMPARE(store->keys(), QStringList{});
}

void TestPreferencesStore::profilesAreSeparate() {
    QTemporaryDir dir;
    // Neither subdirectory exists yet, so openProfile has to create it. Both stores stay open
    // together, which also rules out state shared between them within the process.
    auto first = SqlitePreferencesStore::openProfile(dir.filePath(QStringLiteral("director")));
    auto second = SqlitePreferencesStore::openProfile(dir.filePath(QStringLiteral("player")));
    QVERIFY(first && second);
    first->setString(QStringLiteral("app_active_role"), QStringLiteral("director"));
    QCOMPARE(second->getString(QStringLiteral("app_active_role")), std::nullopt);
    QCOMPARE(first->getString(QStringLiteral("app_active_role")), std::optional<QString>(QStringLiteral("director")));
}

void TestPreferencesStore::fileIsReadableByOwnerOnly() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.filePath(QStringLiteral("p")));
    QVERIFY(store);
    const QFileInfo file(store->path());
    QVERIFY(file.exists());
    QCOMPARE(file.fileName(), QStringLiteral("preferences.sqlite3"));
    // The mask holds the read and write bits of group and others. Mode 0600 gives 0 and passes,
    // while 0640 leaves ReadGroup set and fails.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY((file.permissions() & others) == 0);
}

// A new store is made under another name and moved into place whole; what a
// start that stopped halfway left there is made again. The file is in the
// write-ahead-log format (bytes 18 and 19 of the header are 2) with no log
// left beside it.
void TestPreferencesStore::newStoreIsMadeAsideAndMovedIntoPlace_data() {
    QTest::addColumn<QStringList>("leftOver");
    QTest::newRow("a first start") << QStringList{};
    QTest::newRow("after a start that stopped halfway")
        << QStringList{QStringLiteral(".new"), QStringLiteral(".new-wal"), QStringLiteral(".new-journal")};
}

void TestPreferencesStore::newStoreIsMadeAsideAndMovedIntoPlace() {
    QFETCH(QStringList, leftOver);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.sqlite3"));
    // The suffixes are appended to the full file name, giving for example
    // preferences.sqlite3.new-wal. The first row has an empty list and plants nothing.
    for (const QString& suffix : leftOver) {
        QFile junk(path + suffix);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database, half written");
    }
    {
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        QVERIFY(store);
        QCOMPARE(store->getString(QStringLiteral("missing")), std::nullopt);
        QVERIFY(store->setString(QStringLiteral("kept"), QStringLiteral("yes")));
    }
    // This has to run after the block above has closed the store and before the reopening below,
    // because an open database in write-ahead-log mode can have a -wal file beside it.
    for (const char* suffix : {".new", ".new-wal", ".new-shm", ".new-journal", "-wal", "-journal"})
        QVERIFY2(!QFileInfo::exists(path + QLatin1String(suffix)), suffix);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Twenty bytes reach just as far as offset 19, the last one examined.
    const QByteArray header = file.read(20);
    QVERIFY(header.startsWith("SQLite format 3"));
    QCOMPARE(int(header.at(18)), 2);
    QCOMPARE(int(header.at(19)), 2);
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY((QFileInfo(path).permissions() & others) == 0);
    auto again = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(again);
    QCOMPARE(again->getString(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("yes")));
}

// Start-up's commits are synced together at its end; what it wrote must be
// there for every reader and after reopening, and the store must commit as
// before afterwards, also when the end is announced twice (a quit during
// start-up) or for a database without a file.
void TestPreferencesStore::startUpWritesSurviveReopening() {
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("p"));
    {
        auto store = SqlitePreferencesStore::openProfile(profile);
        QVERIFY(store);
        store->beginStartUp();
        for (int i = 0; i < 12; ++i)
            QVERIFY(store->setString(QStringLiteral("default_%1").arg(i), QString::number(i)));
        // This second store opens while start-up is still under way, so it sees default_11 only if
        // that write is already committed and not held back until endStartUp().
        auto reader = SqlitePreferencesStore::openProfile(profile);
        QCOMPARE(reader->getString(QStringLiteral("default_11")), std::optional<QString>(QStringLiteral("11")));
        store->endStartUp();
        store->endStartUp();
        QVERIFY(store->setBool(QStringLiteral("after"), true));
    }
    auto reopened = SqlitePreferencesStore::openProfile(profile);
    // The twelve keys default_0 to default_11 plus "after" make 13, so the count also shows that
    // the store lists no keys of its own.
    QCOMPARE(reopened->keys().size(), 13);
    QCOMPARE(reopened->getString(QStringLiteral("default_0")), std::optional<QString>(QStringLiteral("0")));
    QCOMPARE(reopened->getBool(QStringLiteral("after")), std::optional<bool>(true));

    auto memory = SqlitePreferencesStore::openInMemory();
    memory->beginStartUp();
    QVERIFY(memory->setInt(QStringLiteral("k"), 7));
    memory->endStartUp();
    QCOMPARE(memory->getInt(QStringLiteral("k")), std::optional<qint64>(7));
}

void TestPreferencesStore::profileOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected");
    // Both sources are set here and differ, which fixes the precedence: the command line wins over
    // the environment.
    QTest::newRow("option") << QStringList{"app", "--profile", "/tmp/a"} << "/tmp/env"
                            << "/tmp/a";
    QTest::newRow("option=") << QStringList{"app", "--profile=/tmp/b"} << ""
                             << "/tmp/b";
    QTest::newRow("environment") << QStringList{"app"} << "/tmp/env"
                                 << "/tmp/env";
}

void TestPreferencesStore::profileOption() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, expected);
    qputenv("QUENVIX_PROFILE", environment.toUtf8());
    QCOMPARE(resolveProfileDir(arguments), expected);
    qunsetenv("QUENVIX_PROFILE");
    // With neither option nor variable there must still be some directory. Only non-emptiness is
    // checked, since the fallback may differ between machines. The variable has to be unset first,
    // or it would answer instead.
    QVERIFY(!resolveProfileDir({QStringLiteral("app")}).isEmpty());
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
