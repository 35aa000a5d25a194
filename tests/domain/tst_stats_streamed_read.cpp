// The statistics read from a profile's database as a stream, a piece at a time,
// off the main thread: the stream gives the stored text exactly whatever its
// length against the piece size, and the loaded statistics are the stored ones,
// a damaged entry costing that entry only and leaving the text kept aside.

#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "domain/storage_service.h"
#include "models/user_stats.h"
#include "platform/background_loader.h"
#include "platform/sqlite_preferences_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

const QString kKey = QStringLiteral("long_text");
const QDateTime kWhen(QDate(2026, 12, 1), QTime(9, 30));

// A text of about `bytes` UTF-8 bytes, with characters of two, three and four bytes.
QString textOfBytes(int bytes) {
    // One unit is 10 UTF-16 code units but 15 UTF-8 bytes: six of ASCII, then 2, 3 and 4 for the
    // other characters. Lengths here are counted in bytes.
    const QString unit = QStringLiteral("ab ë ✓ 🌙 ");
    const int unitBytes = int(unit.toUtf8().size());
    QString text;
    int size = 0;
    // Only whole units are added, so no character is cut in the middle.
    for (; size + unitBytes <= bytes; size += unitBytes)
        text += unit;
    // One-byte letters fill the rest, which makes the length exact: 40 bytes are two units and ten
    // x.
    text += QString(bytes - size, QLatin1Char('x'));
    return text;
}

// What the stream gives, read on another thread, and whether it failed.
std::optional<std::string> readElsewhere(const SqlitePreferencesStore& store, const QString& key,
                                         qsizetype* total = nullptr) {
    // Stays empty when the key gives no stream or when the stream fails part way, so callers see
    // both as nothing read.
    std::optional<std::string> read;
    // The lambda works on the caller's variables by reference. That holds because the thread is
    // joined before this function returns.
    std::thread reader([&] {
        std::unique_ptr<Utf8Stream> stream = store.openStringUtf8(key, total);
        if (!stream)
            return;
        std::string text{std::istreambuf_iterator<char>(stream.get()), std::istreambuf_iterator<char>()};
        // To the iterators a stream that stops on an error looks the same as one at its end, so
        // the text counts only after this check.
        if (!stream->failed())
            read = std::move(text);
    });
    reader.join();
    return read;
}

UserStats statsWithHistory(int entries) {
    UserStats stats;
    stats.tokens = 321;
    stats.totalCompleted = entries;
    // Entries run from newest to oldest, a minute apart. Number 1234, for example, has the title
    // number 1234 % 7 = 2 and the tier 1 + 1234 % 3 = 2.
    for (int i = 0; i < entries; ++i)
        stats.history.append(DisciplineLogEntry{.id = QStringLiteral("entry-%1").arg(i),
                                                .orderTitle = QStringLiteral("Title %1 ✓").arg(i % 7),
                                                .tier = 1 + i % 3,
                                                .tokenDelta = 5,
                                                .timestamp = kWhen.addSecs(-60 * i)});
    return stats;
}

}  // namespace

class TestStatsStreamedRead : public QObject {
    Q_OBJECT
private slots:
    void streamGivesTheStoredText_data();
    void streamGivesTheStoredText();
    void streamOfNothingOrAnotherKind();
    void backgroundLoadReadsTheStoredStats_data();
    void backgroundLoadReadsTheStoredStats();
};

void TestStatsStreamedRead::streamGivesTheStoredText_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("short") << 40;
    QTest::newRow("one byte under a piece") << 256 * 1024 - 1;
    QTest::newRow("exactly a piece") << 256 * 1024;
    QTest::newRow("one byte over a piece") << 256 * 1024 + 1;
    // With pieces of 256 KiB the cuts fall at 262144, 524288 and 786432, which are bytes 4, 8 and
    // 12 of a 15-byte unit: inside the two-, three- and four-byte character in turn. Decoding each
    // piece alone would garble them.
    QTest::newRow("several pieces") << 900 * 1024 + 17;
}

void TestStatsStreamedRead::streamGivesTheStoredText() {
    QFETCH(int, bytes);
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(store);
    const QString text = textOfBytes(bytes);
    store->setString(kKey, text);
    store->waitForQueuedWrites();
    // Starts at a value no text can have, so the comparison below shows that the call filled it
    // in.
    qsizetype total = -1;
    const std::optional<std::string> read = readElsewhere(*store, kKey, &total);
    QVERIFY(read);
    QCOMPARE(QString::fromStdString(*read), text);
    QCOMPARE(total, qsizetype(text.toUtf8().size()));
    // The main thread reads it too, whole.
    std::unique_ptr<Utf8Stream> here = store->openStringUtf8(kKey);
    QVERIFY(here);
    QCOMPARE(QString::fromStdString(std::string{std::istreambuf_iterator<char>(here.get()), {}}), text);

    // A newer value still on its way to the disk is the one read.
    const QString newer = textOfBytes(bytes / 2 + 3);
    store->setString(kKey, newer);
    QCOMPARE(QString::fromStdString(readElsewhere(*store, kKey).value_or(std::string())), newer);
}

void TestStatsStreamedRead::streamOfNothingOrAnotherKind() {
    QTemporaryDir dir;
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(store);
    store->setInt(QStringLiteral("number"), 5);
    store->waitForQueuedWrites();
    bool missing = true, number = true;
    // The results are carried out of the thread and checked after the join, since QVERIFY only
    // returns from the function it stands in.
    std::thread reader([&] {
        missing = store->openStringUtf8(QStringLiteral("missing")) == nullptr;
        number = store->openStringUtf8(QStringLiteral("number")) == nullptr;
    });
    reader.join();
    QVERIFY(missing);
    QVERIFY(number);
}

void TestStatsStreamedRead::backgroundLoadReadsTheStoredStats_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("damagedAt");  // -1: none
    QTest::newRow("a long history") << 3000 << -1;
    QTest::newRow("one entry damaged") << 3000 << 1234;
    // Indexes count from 0, so 2499 is the last of 2500 entries.
    QTest::newRow("the last entry damaged") << 2500 << 2499;
}

void TestStatsStreamedRead::backgroundLoadReadsTheStoredStats() {
    QFETCH(int, entries);
    QFETCH(int, damagedAt);
    QTemporaryDir dir;
    const UserStats stored = statsWithHistory(entries);
    Json json = stored.toJson();
    if (damagedAt >= 0)
        json["history"][std::size_t(damagedAt)]["tier"] = "not a number";
    const QString text = dumpJson(json);
    {
        // This store is closed at the end of the block and the file opened anew, so the load below
        // starts from what reached the disk.
        auto store = SqlitePreferencesStore::openProfile(dir.path());
        store->setString(StorageService::kUserStatsKey, text);
        store->waitForQueuedWrites();
    }
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    StorageService storage(store.get());
    BackgroundLoader loader;
    // The outer optional tells that the callback has run, the inner one whether it brought
    // statistics.
    std::optional<std::optional<UserStats>> arrived;
    const StorageService::StatsAtStart start = storage.loadUserStatsInBackground(
        &loader, this, [&arrived](std::optional<UserStats> stats) { arrived = std::move(stats); });
    // The call returns the plain figures at once, while the history is still to come through the
    // callback.
    QVERIFY(start.historyPending);
    QCOMPARE(start.stats.tokens, stored.tokens);
    // QTRY_VERIFY keeps the event loop turning while it waits, which lets the callback be
    // delivered to this thread.
    QTRY_VERIFY(arrived.has_value());
    QVERIFY(arrived->has_value());
    const UserStats& loaded = **arrived;
    QCOMPARE(loaded.tokens, stored.tokens);
    QCOMPARE(loaded.totalCompleted, stored.totalCompleted);
    // The expected history is the stored one without the damaged entry, with the order of the
    // others unchanged.
    QList<DisciplineLogEntry> expected = stored.history.toList();
    if (damagedAt >= 0)
        expected.removeAt(damagedAt);
    QCOMPARE(loaded.history.size(), expected.size());
    QVERIFY(loaded.history.toList() == expected);
    // The copy is the whole stored text, not just the bad entry, and with nothing damaged there
    // must be no copy at all.
    const std::optional<QString> copy = store->getString(storedlist::unreadableKey(StorageService::kUserStatsKey));
    if (damagedAt >= 0)
        QCOMPARE(copy, std::optional<QString>(text));
    else
        QVERIFY(!copy);
}

QTEST_MAIN(TestStatsStreamedRead)
#include "tst_stats_streamed_read.moc"
