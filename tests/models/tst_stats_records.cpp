/*
 * Checks how the user stats record and its log entries are read from JSON, written back, scored
 * and copied. Most tests parse a small JSON text, pass it to fromJson and compare fields, or write
 * the record with toJson and read it again to show that nothing is lost. Failure tests expect a
 * JsonReadError from the whole read, even when just one nested history entry is bad. The tests
 * share no mutable state, only the constant sample text, so they can run in any order.
 */
#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "models/discipline_log_entry.h"
#include "models/user_stats.h"

#include <QTest>
#include <QTimeZone>

namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Returns keys in the object's own iteration order, without sorting, so that a test can compare
// the order in which they were written.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Nearly every value differs from its default (137 tokens instead of 50, tier 3 instead of 1), so
// a field dropped in reading or writing shows up in a comparison. The second entry covers a
// negative delta, a failure and a timestamp finer than a millisecond.
const char* const kFullStats = R"({
  "tokens": 137,
  "currentStreakDays": 4,
  "bestStreakDays": 9,
  "totalCompleted": 31,
  "totalFailed": 6,
  "lastActiveDate": "2025-05-02T21:14:03.250",
  "history": [
    {"id": "order-9", "orderTitle": "Kneel", "category": "Posture", "tier": 3, "tokenDelta": 25,
     "isSuccess": true, "reason": "Completed", "timestamp": "2025-05-02T21:14:03.250"},
    {"id": "1746200000000", "orderTitle": "Manual Adjustment", "category": "Authority", "tier": 1,
     "tokenDelta": -15, "isSuccess": false, "reason": "Late", "timestamp": "2025-05-01T08:00:00.000999"}
  ]
})";

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row, so the two names must
// stay in step.
class TestStatsRecords : public QObject {
    Q_OBJECT
private slots:
    void defaultsOfEmptyObject();
    void entryDefaults();
    void entryWithoutTimestampTakesReadingTime();
    void fractionalNumbersTruncate();
    void wrongKindsFail_data();
    void wrongKindsFail();
    void malformedDatesFail_data();
    void malformedDatesFail();
    void roundTripKeepsEveryField();
    void datesWrittenAsLocalText_data();
    void datesWrittenAsLocalText();
    void keyOrder();
    void disciplineScore_data();
    void disciplineScore();
    void copyWithReplacesOnlyWhatIsGiven();
    void copyWithoutHistoryGivesSeparateList();
};

void TestStatsRecords::defaultsOfEmptyObject() {
    const UserStats stats = UserStats::fromJson(Json::object());
    // A missing token count gives the starting balance of 50, not zero.
    QCOMPARE(stats.tokens, 50);
    QCOMPARE(stats.currentStreakDays, 0);
    QCOMPARE(stats.bestStreakDays, 0);
    QCOMPARE(stats.totalCompleted, 0);
    QCOMPARE(stats.totalFailed, 0);
    QCOMPARE(stats.lastActiveDate, std::nullopt);
    QVERIFY(stats.history.isEmpty());
    // The same as a new record, and null counts as missing.
    QCOMPARE(stats, UserStats{});
    QCOMPARE(UserStats::fromJson(json(R"({"tokens": null, "lastActiveDate": null, "history": null})")), UserStats{});
}

void TestStatsRecords::entryDefaults() {
    // The timestamp is given because an entry without one takes the current time, which could not
    // be compared with a fixed value.
    const DisciplineLogEntry entry = DisciplineLogEntry::fromJson(json(R"({"timestamp": "2025-01-01T00:00:00.000"})"));
    QCOMPARE(entry.id, "");
    QCOMPARE(entry.orderTitle, "");
    QCOMPARE(entry.category, "General");
    QCOMPARE(entry.tier, 1);
    QCOMPARE(entry.tokenDelta, 0);
    QCOMPARE(entry.isSuccess, true);
    QCOMPARE(entry.reason, "");
    QCOMPARE(entry.timestamp, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime));
}

void TestStatsRecords::entryWithoutTimestampTakesReadingTime() {
    // The clock is read on both sides of the call, so the default timestamp can be checked against
    // a range rather than an exact value.
    const QDateTime before = QDateTime::currentDateTime();
    const UserStats stats = UserStats::fromJson(json(R"({"history": [{"id": "a"}, {"id": "b", "timestamp": null}]})"));
    const QDateTime after = QDateTime::currentDateTime();
    // Checked before the loop, which would pass without testing anything if the list were empty.
    QCOMPARE(stats.history.size(), 2);
    for (const DisciplineLogEntry& entry : stats.history)
        QVERIFY(entry.timestamp >= before && entry.timestamp <= after);
}

// Fractions are cut towards zero, not floored or rounded: -1.7 becomes -1 and -7.9 becomes -7,
// where flooring would give -2 and -8.
void TestStatsRecords::fractionalNumbersTruncate() {
    const UserStats stats = UserStats::fromJson(
        json(R"({"tokens": 12.9, "currentStreakDays": 2.5, "totalFailed": -1.7, "history": [{"tokenDelta": -7.9}]})"));
    QCOMPARE(stats.tokens, 12);
    QCOMPARE(stats.currentStreakDays, 2);
    QCOMPARE(stats.totalFailed, -1);
    QCOMPARE(stats.history.first().tokenDelta, -7);
}

void TestStatsRecords::wrongKindsFail_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("tokens as text") << R"({"tokens": "50"})";
    QTest::newRow("streak as flag") << R"({"currentStreakDays": true})";
    QTest::newRow("history as object") << R"({"history": {}})";
    QTest::newRow("history entry as number") << R"({"history": [5]})";
    QTest::newRow("entry tier as text") << R"({"history": [{"tier": "1"}]})";
    QTest::newRow("entry success as text") << R"({"history": [{"isSuccess": "yes"}]})";
    QTest::newRow("entry title as number") << R"({"history": [{"orderTitle": 3}]})";
    // The same digits as text are accepted in kFullStats; a number is refused rather than
    // converted.
    QTest::newRow("entry id as number") << R"({"history": [{"id": 1746200000000}]})";
    QTest::newRow("date as number") << R"({"lastActiveDate": 1746200000000})";
    QTest::newRow("not an object") << R"([])";
}

void TestStatsRecords::wrongKindsFail() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, UserStats::fromJson(parseJson(text)));
}

void TestStatsRecords::malformedDatesFail_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("last active date") << R"({"lastActiveDate": "yesterday"})";
    // 2025 is not a leap year, so the text has the right shape but names a day that does not
    // exist.
    QTest::newRow("impossible date") << R"({"lastActiveDate": "2025-02-29T10:00:00.000"})";
    // The first entry is valid; the bad second one must fail the whole read instead of being
    // skipped.
    QTest::newRow("one entry's timestamp")
        << R"({"history": [{"timestamp": "2025-01-01T00:00:00.000"}, {"timestamp": "not a date"}]})";
    // Empty text is malformed, unlike a missing or null timestamp, which takes the reading time.
    QTest::newRow("empty timestamp") << R"({"history": [{"timestamp": ""}]})";
}

void TestStatsRecords::malformedDatesFail() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, UserStats::fromJson(parseJson(text)));
}

void TestStatsRecords::roundTripKeepsEveryField() {
    const UserStats first = UserStats::fromJson(json(kFullStats));
    QCOMPARE(first.tokens, 137);
    QCOMPARE(first.history.size(), 2);
    QCOMPARE(first.history[1].tokenDelta, -15);
    QCOMPARE(first.history[1].isSuccess, false);
    // Microseconds are truncated on reading: Qt holds milliseconds.
    QCOMPARE(first.history[1].timestamp, QDateTime(QDate(2025, 5, 1), QTime(8, 0, 0, 0), Qt::LocalTime));
    const Json written = first.toJson();
    const UserStats second = UserStats::fromJson(written);
    QCOMPARE(second, first);
    // Comparing the JSON as well as the records shows that a second write changes nothing.
    QVERIFY(second.toJson() == written);
    QCOMPARE(QString::fromStdString(written["lastActiveDate"].get<std::string>()), "2025-05-02T21:14:03.250");

    // A date with a zone designator is read as the same instant in local time.
    const UserStats zoned = UserStats::fromJson(json(R"({"lastActiveDate": "2025-03-01T09:05:07.123Z"})"));
    // QDateTime compares instants, so this passes whatever the time zone of either side; the next
    // check is what proves the conversion to local time.
    QCOMPARE(*zoned.lastActiveDate, QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7, 123), QTimeZone::utc()));
    QCOMPARE(zoned.lastActiveDate->timeSpec(), Qt::LocalTime);

    // The entry sets no timestamp, so the default one must also survive being written and read
    // back.
    const UserStats constructed{
        .tokens = 3,
        .lastActiveDate = QDateTime::currentDateTime(),
        .history = {DisciplineLogEntry{.id = "x", .orderTitle = "T", .tokenDelta = 4, .reason = "r"}}};
    QCOMPARE(UserStats::fromJson(constructed.toJson()), constructed);
}

void TestStatsRecords::datesWrittenAsLocalText_data() {
    QTest::addColumn<QDateTime>("timestamp");
    // 7 milliseconds must be padded to three digits, or the fraction would be read back as 700.
    QTest::newRow("local") << QDateTime(QDate(2025, 7, 9), QTime(23, 59, 59, 7), Qt::LocalTime);
    QTest::newRow("utc") << QDateTime(QDate(2025, 1, 31), QTime(0, 0, 0, 999), QTimeZone::utc());
    // The offset is in seconds: 5 hours 30 minutes is 19800, which makes this instant 20:00 UTC on
    // the previous day.
    QTest::newRow("offset") << QDateTime(QDate(2025, 3, 30), QTime(1, 30), QTimeZone(5 * 3600 + 1800));
    QTest::newRow("early year") << QDateTime(QDate(812, 2, 3), QTime(4, 5, 6), Qt::LocalTime);
}

void TestStatsRecords::datesWrittenAsLocalText() {
    QFETCH(QDateTime, timestamp);
    const DisciplineLogEntry entry{.id = "x", .timestamp = timestamp};
    const Json written = entry.toJson();
    const QString text = QString::fromStdString(written["timestamp"].get<std::string>());
    QCOMPARE(text, dates::toIsoLocal(timestamp));
    const DisciplineLogEntry reread = DisciplineLogEntry::fromJson(written);
    // Compares the instant itself, so an error in the text helper used above for the expected
    // value would still be noticed.
    QCOMPARE(reread.timestamp.toMSecsSinceEpoch(), timestamp.toMSecsSinceEpoch());
    QCOMPARE(reread.timestamp.timeSpec(), Qt::LocalTime);
}

void TestStatsRecords::keyOrder() {
    // One default entry is enough to give the history an element whose keys can be listed.
    const UserStats stats{.history = {DisciplineLogEntry{}}};
    const Json written = stats.toJson();
    // The expected order is not alphabetical, so this fails if Json ever becomes a type that sorts
    // its keys.
    QCOMPARE(keysOf(written), (QStringList{"tokens", "currentStreakDays", "bestStreakDays", "totalCompleted",
                                           "totalFailed", "lastActiveDate", "history"}));
    // An unset date is still written, as null, rather than leaving the key out.
    QVERIFY(written["lastActiveDate"].is_null());
    QCOMPARE(keysOf(written["history"][0]),
             (QStringList{"id", "orderTitle", "category", "tier", "tokenDelta", "isSuccess", "reason", "timestamp"}));
}

// The expected scores fit a sum of three parts: 60 times the share of completed orders, rounded
// (the full 60 when there are no orders), two points per streak day up to 20, and one point per
// completed order up to 20.
void TestStatsRecords::disciplineScore_data() {
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<qint64>("streak");
    QTest::addColumn<int>("score");
    QTest::newRow("new player") << qint64(0) << qint64(0) << qint64(0) << 60;
    // 3/4 of 60 is 45, plus 4 for the streak and 3 for the completed orders.
    QTest::newRow("3 of 4, streak 2") << qint64(3) << qint64(1) << qint64(2) << 52;
    QTest::newRow("1 of 3 rounds up") << qint64(1) << qint64(2) << qint64(0) << 21;
    // 60 for the share, with the streak's 24 and the 25 completed orders each cut to 20.
    QTest::newRow("capped at 100") << qint64(25) << qint64(0) << qint64(12) << 100;
    QTest::newRow("all failed") << qint64(0) << qint64(5) << qint64(0) << 0;
    QTest::newRow("half rounds away from zero") << qint64(1) << qint64(7) << qint64(0) << 9;  // 7.5 -> 8, +1
    QTest::newRow("streak part capped") << qint64(0) << qint64(1) << qint64(50) << 20;
    QTest::newRow("streak without totals") << qint64(0) << qint64(0) << qint64(3) << 66;
    // A damaged store must not push the score out of its range or overflow.
    QTest::newRow("negative streak") << qint64(0) << qint64(1) << qint64(-40) << 0;
    // The total is -2, so the share is 1.5 and gives 90, less 3 for the completed count.
    QTest::newRow("negative totals") << qint64(-3) << qint64(1) << qint64(0) << 87;
    // Adding the two totals or doubling the streak in qint64 would overflow. Half completed gives
    // 30, and both capped parts add 20.
    QTest::newRow("huge totals") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max()
                                 << std::numeric_limits<qint64>::max() << 70;
}

void TestStatsRecords::disciplineScore() {
    QFETCH(qint64, completed);
    QFETCH(qint64, failed);
    QFETCH(qint64, streak);
    QFETCH(int, score);
    // Brace initialisation refuses narrowing, so these fields must be able to hold any qint64 for
    // this to compile.
    const UserStats stats{.currentStreakDays = streak, .totalCompleted = completed, .totalFailed = failed};
    QCOMPARE(stats.disciplineScore(), score);
}

void TestStatsRecords::copyWithReplacesOnlyWhatIsGiven() {
    const UserStats original = UserStats::fromJson(json(kFullStats));
    QCOMPARE(original.copyWith({}), original);
    const QDateTime later = original.lastActiveDate->addDays(1);
    // Zero tokens is a given value and must replace the 137; only a field left out keeps the
    // original's value.
    const UserStats changed = original.copyWith({.tokens = 0, .currentStreakDays = 5, .lastActiveDate = later});
    QCOMPARE(changed.tokens, 0);
    QCOMPARE(changed.currentStreakDays, 5);
    QCOMPARE(changed.lastActiveDate, later);
    QCOMPARE(changed.bestStreakDays, original.bestStreakDays);
    QCOMPARE(changed.totalCompleted, original.totalCompleted);
    QCOMPARE(changed.totalFailed, original.totalFailed);
    QCOMPARE(changed.history, original.history);

    DisciplineHistory history = original.history;
    history.prepend(DisciplineLogEntry{.id = "new", .orderTitle = "Redeemed: Break", .category = "Reward"});
    // A given history replaces the whole list, so the caller adds to a copy of the old one first.
    const UserStats grown = original.copyWith({.history = history});
    QCOMPARE(grown.history.size(), 3);
    QCOMPARE(grown.history.first().id, "new");
    QCOMPARE(original.history.size(), 2);
}

void TestStatsRecords::copyWithoutHistoryGivesSeparateList() {
    const UserStats original = UserStats::fromJson(json(kFullStats));
    UserStats copy = original.copyWith({.tokens = 1});
    copy.history.prepend(DisciplineLogEntry{.id = "only in the copy"});
    // After the prepend, index 1 holds the entry that is still first in the original, so this
    // detects entries shared between the two lists as well as a shared list.
    copy.history[1].reason = "changed in the copy";
    QCOMPARE(original.history.size(), 2);
    QCOMPARE(original.history.first().reason, "Completed");
}

// Supplies main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestStatsRecords)
#include "tst_stats_records.moc"
