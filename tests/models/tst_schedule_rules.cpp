/*
 * Fixes when a scheduled order rule fires, how it is stored as JSON and how it is described to the
 * user. The trigger slots pass in the current moment and a random source of their own, and compare
 * the earliest and the latest possible result instead of one random draw. Rows go from a _data
 * slot to the slot of the same name as plain columns, with small helpers turning -1 and invalid
 * dates into absent fields. The remaining slots cover create, copyWith, reading and writing, and
 * the display texts. Expected moments are built in one fixed zone, which makes the rows around
 * clock changes exact.
 */
#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "models/scheduled_order_rule.h"
#include "support/record_time.h"

#include <QTest>

#include <ctime>
#include <limits>

namespace {

// Every date below is wall-clock time in a zone with daylight saving; set
// before the first date is made.
const bool kBerlinTime = [] {
    // Runs during static initialization, before main. Objects of one source file are initialized
    // in the order they are defined, so a constant that holds a local date has to stand below this
    // one. tzset makes the C library take up the new value.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

// The assertion matters because an invalid date means "none" in the tables: a mistyped day such as
// 30 February would otherwise turn into a different test case without notice.
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0) {
    const QDateTime value(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::LocalTime);
    Q_ASSERT(value.isValid());
    return value;
}

// The two ends of every draw: the earliest and the latest moment a window can give.
const ScheduleRandomSource kLowest = [](quint32) { return 0u; };
// The bound is exclusive. A window of six hours is drawn with bound 21600, so the largest answer
// is 21599 seconds and 15:00 to 21:00 ends at 20:59:59.
const ScheduleRandomSource kHighest = [](quint32 bound) { return bound - 1; };

// The tables hold plain int, so -1 stands for a field that is not set. Negative window values that
// are really stored cannot go through here; storedWindowOutsideTheClockStaysValid sets them
// directly.
std::optional<int> field(int value) { return value < 0 ? std::nullopt : std::optional<int>(value); }
// An invalid QDateTime in a row means that no moment was chosen.
std::optional<QDateTime> optionalDate(const QDateTime& value) {
    return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
}

// The id is fixed, so two separate calls give orders that write the same JSON; the JSON slots rely
// on that.
OrderItem kneel() {
    return OrderItem{.id = QStringLiteral("kneel-1"),
                     .title = QStringLiteral("Kneel"),
                     .description = QStringLiteral("Kneel for ten minutes"),
                     .category = QStringLiteral("Posture"),
                     .tier = 2,
                     .durationType = DurationType::actionTimer,
                     .actionDurationSeconds = 600,
                     .verificationType = VerificationType::timerOnly,
                     .rewardTokens = 15,
                     .tags = {},
                     .requiredEquipment = {}};
}

// A rule with every field set to something other than its default.
ScheduledOrderRule fullRule() {
    // The moments carry milliseconds, so a reader or writer that drops the fraction fails the
    // comparison. Both specific and random settings are filled, whatever the timing mode uses.
    return ScheduledOrderRule{.id = QStringLiteral("rule-1"),
                              .title = QStringLiteral("Evening Drill"),
                              .targetType = ScheduleTargetType::directorDispatch,
                              .timingMode = ScheduleTimingMode::randomWindow,
                              .frequency = RepeatFrequency::weekly,
                              .specificScheduledTime = at(2025, 3, 7, 21, 5, 9, 120),
                              .windowStartHour = 22,
                              .windowStartMinute = 15,
                              .windowEndHour = 2,
                              .windowEndMinute = 45,
                              .nextTriggerTime = at(2025, 3, 8, 23, 1, 2, 3),
                              .isSpecificOrder = true,
                              .specificOrder = kneel(),
                              .categoryFilter = QStringLiteral("Posture"),
                              .minTier = 2,
                              .maxTier = 4,
                              .targetPartnerId = QStringLiteral("contact-7"),
                              .targetPartnerCode = QStringLiteral("ABCD-EFGH"),
                              .targetPartnerName = QStringLiteral("Alex"),
                              .isEnabled = false,
                              .createdAt = at(2025, 3, 1, 9, 0, 0, 1),
                              .lastTriggeredAt = at(2025, 3, 7, 23, 59, 59, 999)};
}

// Called last in each trigger table, because a row's values are matched to the columns in the
// order these were added. Where nothing is drawn, both columns hold the same moment.
void addTriggerColumns() {
    QTest::addColumn<QDateTime>("earliest");
    QTest::addColumn<QDateTime>("latest");
}

}  // namespace

// Qt Test finds the tables by name: a slot gets the rows of the slot with the same name plus
// _data, and the names and types given to QFETCH must match the columns.
class TestScheduleRules : public QObject {
    Q_OBJECT
private slots:
    void initialTrigger_data();
    void initialTrigger();
    void randomWindowTrigger_data();
    void randomWindowTrigger();
    void randomWindowDrawsWholeSeconds();
    void storedWindowOutsideTheClockStaysValid();
    void nextRecurrence_data();
    void nextRecurrence();

    void createComputesWhatIsNotGiven();
    void copyWithKeepsWhatIsNotGiven();

    void jsonKeysInOrder();
    void jsonRoundTripKeepsEveryField();
    void jsonDefaultsOfEmptyObject();
    void jsonLenientValues_data();
    void jsonLenientValues();
    void jsonWrongKindsFail_data();
    void jsonWrongKindsFail();

    void formatHourMinute_data();
    void formatHourMinute();
    void formattedTiming_data();
    void formattedTiming();
    void formattedTarget_data();
    void formattedTarget();
};

// A chosen moment still ahead is used as it is. One that has passed lends only its time of day,
// for today if that is still ahead and otherwise for tomorrow. Enumerations travel as int and are
// cast back in the slot.
void TestScheduleRules::initialTrigger_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("chosen");
    QTest::addColumn<int>("startHour");
    QTest::addColumn<int>("endHour");
    addTriggerColumns();
    const int specific = int(ScheduleTimingMode::specificTime);
    const int window = int(ScheduleTimingMode::randomWindow);
    const QDateTime none;

    // The hour is added to now itself, so the 250 ms stay.
    QTest::newRow("no chosen moment: one hour on") << at(2025, 1, 10, 10, 0, 0, 250) << specific << none << -1 << -1
                                                   << at(2025, 1, 10, 11, 0, 0, 250) << at(2025, 1, 10, 11, 0, 0, 250);
    // The seconds of the chosen moment are kept here; nextRecurrence drops them.
    QTest::newRow("chosen moment days ahead: exactly then")
        << at(2025, 1, 10, 10, 0) << specific << at(2025, 1, 15, 8, 30, 45) << -1 << -1 << at(2025, 1, 15, 8, 30, 45)
        << at(2025, 1, 15, 8, 30, 45);
    // Chosen for 1 January at 18:00:30, read on the 10th at 10:00: the date is over, but 18:00:30
    // is still to come on the 10th.
    QTest::newRow("past moment, time of day still ahead: today")
        << at(2025, 1, 10, 10, 0) << specific << at(2025, 1, 1, 18, 0, 30) << -1 << -1 << at(2025, 1, 10, 18, 0, 30)
        << at(2025, 1, 10, 18, 0, 30);
    QTest::newRow("past moment, time of day passed: tomorrow")
        << at(2025, 1, 10, 10, 0) << specific << at(2025, 1, 1, 8, 0) << -1 << -1 << at(2025, 1, 11, 8, 0)
        << at(2025, 1, 11, 8, 0);
    // Ahead means strictly later than now, so a moment equal to now has passed and moves on by a
    // day.
    QTest::newRow("moment equal to now: tomorrow") << at(2025, 1, 10, 10, 0) << specific << at(2025, 1, 10, 10, 0) << -1
                                                   << -1 << at(2025, 1, 11, 10, 0) << at(2025, 1, 11, 10, 0);
    // The next day has to come from calendar arithmetic: the 31st plus one is 1 February. The next
    // two rows do the same for the year end and for 29 February.
    QTest::newRow("month end") << at(2025, 1, 31, 22, 0) << specific << at(2025, 1, 3, 8, 0) << -1 << -1
                               << at(2025, 2, 1, 8, 0) << at(2025, 2, 1, 8, 0);
    QTest::newRow("year end") << at(2024, 12, 31, 23, 30) << specific << at(2024, 6, 1, 23, 0) << -1 << -1
                              << at(2025, 1, 1, 23, 0) << at(2025, 1, 1, 23, 0);
    QTest::newRow("leap day") << at(2024, 2, 28, 21, 0) << specific << at(2024, 2, 1, 20, 0) << -1 << -1
                              << at(2024, 2, 29, 20, 0) << at(2024, 2, 29, 20, 0);
    // Adding 24 hours to 08:00 on the 29th would give 09:00 on the 30th, as that night is an hour
    // short.
    QTest::newRow("into summer time: same hour, 23 h later")
        << at(2025, 3, 29, 20, 0) << specific << at(2025, 3, 1, 8, 0) << -1 << -1 << at(2025, 3, 30, 8, 0)
        << at(2025, 3, 30, 8, 0);
    // The opposite case: 24 hours from 08:00 on the 25th would end at 07:00 on the 26th.
    QTest::newRow("into winter time: same hour, 25 h later")
        << at(2025, 10, 25, 20, 0) << specific << at(2025, 10, 1, 8, 0) << -1 << -1 << at(2025, 10, 26, 8, 0)
        << at(2025, 10, 26, 8, 0);
    // On 30 March the clock jumps from 02:00 to 03:00, so 02:30 does not exist; the one-hour gap
    // is added, which gives 03:30 and not an invalid date.
    QTest::newRow("time of day skipped by the clock change moves on by the gap")
        << at(2025, 3, 29, 20, 0) << specific << at(2025, 3, 1, 2, 30) << -1 << -1 << at(2025, 3, 30, 3, 30)
        << at(2025, 3, 30, 3, 30);
    // The chosen 12:00 is still ahead and would win in the other mode. Here the absent window
    // fields count as 15:00 and 21:00.
    QTest::newRow("window ignores the chosen moment, defaults 15-21")
        << at(2025, 1, 10, 10, 0) << window << at(2025, 1, 10, 12, 0) << -1 << -1 << at(2025, 1, 10, 15, 0)
        << at(2025, 1, 10, 20, 59, 59);
    // One hour gives 3600 possible seconds, 0 to 3599, so 12:00 itself is never drawn.
    QTest::newRow("window given") << at(2025, 1, 10, 10, 0) << window << none << 11 << 12 << at(2025, 1, 10, 11, 0)
                                  << at(2025, 1, 10, 11, 59, 59);
}

void TestScheduleRules::initialTrigger() {
    QFETCH(QDateTime, now);
    QFETCH(int, mode);
    QFETCH(QDateTime, chosen);
    QFETCH(int, startHour);
    QFETCH(int, endHour);
    QFETCH(QDateTime, earliest);
    QFETCH(QDateTime, latest);
    // The rows hold hours only. Each minute follows its hour: absent when the hour is absent,
    // otherwise 0, so both parts of a bound are given or missing together.
    const auto compute = [&](const ScheduleRandomSource& random) {
        return ScheduledOrderRule::computeInitialTrigger(optionalDate(chosen), ScheduleTimingMode(mode),
                                                         field(startHour), field(startHour < 0 ? -1 : 0),
                                                         field(endHour), field(endHour < 0 ? -1 : 0), now, random);
    };
    // For a fixed moment both calls must agree, which also shows that the random source has no
    // influence there.
    QCOMPARE(compute(kLowest), earliest);
    QCOMPARE(compute(kHighest), latest);
}

// The window is laid on the day of the starting moment. Before it the whole window is open to the
// draw, inside it only the rest, and after it the next day's window is used. A rest of 60 seconds
// or less is not drawn: the trigger is then the window's end.
void TestScheduleRules::randomWindowTrigger_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    addTriggerColumns();

    QTest::newRow("before the window: all of today's") << at(2025, 1, 10, 10, 0) << QTime(15, 0) << QTime(21, 0)
                                                       << at(2025, 1, 10, 15, 0) << at(2025, 1, 10, 20, 59, 59);
    // Five hours are left at 16:00, so the offset runs from 0 to 17999 seconds, counted from the
    // starting moment and not from 15:00.
    QTest::newRow("inside the window: the rest of it") << at(2025, 1, 10, 16, 0) << QTime(15, 0) << QTime(21, 0)
                                                       << at(2025, 1, 10, 16, 0) << at(2025, 1, 10, 20, 59, 59);
    QTest::newRow("after the window: tomorrow's") << at(2025, 1, 10, 22, 0) << QTime(15, 0) << QTime(21, 0)
                                                  << at(2025, 1, 11, 15, 0) << at(2025, 1, 11, 20, 59, 59);
    // At exactly 21:00 the window still counts as open with nothing left, so the trigger is the
    // end itself; the row above, an hour later, moves to the next day.
    QTest::newRow("at the window's end: fires at the end")
        << at(2025, 1, 10, 21, 0) << QTime(15, 0) << QTime(21, 0) << at(2025, 1, 10, 21, 0) << at(2025, 1, 10, 21, 0);
    // An end that is not later than the start belongs to the following day: from 23:00 there are
    // three hours until 02:00.
    QTest::newRow("wrapping window, before midnight") << at(2025, 1, 10, 23, 0) << QTime(22, 0) << QTime(2, 0)
                                                      << at(2025, 1, 10, 23, 0) << at(2025, 1, 11, 1, 59, 59);
    // Only the window that begins on the current day is looked at. The one that began at 22:00 on
    // the 9th still runs until 02:00 but is left aside.
    QTest::newRow("wrapping window, after midnight: tonight's, not yesterday's rest")
        << at(2025, 1, 10, 1, 0) << QTime(22, 0) << QTime(2, 0) << at(2025, 1, 10, 22, 0) << at(2025, 1, 11, 1, 59, 59);
    QTest::newRow("wrapping window over the year end") << at(2024, 12, 31, 23, 0) << QTime(22, 0) << QTime(2, 0)
                                                       << at(2024, 12, 31, 23, 0) << at(2025, 1, 1, 1, 59, 59);
    QTest::newRow("closed window at the month end: the 1st's") << at(2025, 4, 30, 22, 0) << QTime(15, 0) << QTime(21, 0)
                                                               << at(2025, 5, 1, 15, 0) << at(2025, 5, 1, 20, 59, 59);
    // Equal bounds do not make an empty window: the end moves to the next day, which leaves 86400
    // seconds to draw from.
    QTest::newRow("start equal to end: a whole day") << at(2025, 1, 10, 9, 0) << QTime(10, 0) << QTime(10, 0)
                                                     << at(2025, 1, 10, 10, 0) << at(2025, 1, 11, 9, 59, 59);
    // Exactly 60 seconds is still too short to draw, so the lowest and the highest source both
    // give 10:01.
    QTest::newRow("window of 60 s: its end")
        << at(2025, 1, 10, 9, 0) << QTime(10, 0) << QTime(10, 1) << at(2025, 1, 10, 10, 1) << at(2025, 1, 10, 10, 1);
    QTest::newRow("60 s left of an open window: its end")
        << at(2025, 1, 10, 20, 59) << QTime(15, 0) << QTime(21, 0) << at(2025, 1, 10, 21, 0) << at(2025, 1, 10, 21, 0);
    QTest::newRow("30 s left of an open window: its end") << at(2025, 1, 10, 20, 59, 30) << QTime(15, 0) << QTime(21, 0)
                                                          << at(2025, 1, 10, 21, 0) << at(2025, 1, 10, 21, 0);
    // One second above the limit, so this is drawn with bound 61: the largest offset is 60, and
    // 20:58:59 plus 60 seconds is 20:59:59. Together with the 60 s rows it fixes where the limit
    // lies.
    QTest::newRow("61 s left: drawn") << at(2025, 1, 10, 20, 58, 59) << QTime(15, 0) << QTime(21, 0)
                                      << at(2025, 1, 10, 20, 58, 59) << at(2025, 1, 10, 20, 59, 59);
    // The window is built anew on the next calendar day; moving today's by 24 hours would give
    // 16:00 to 22:00.
    QTest::newRow("tomorrow's window after the switch to summer time keeps its hours")
        << at(2025, 3, 29, 22, 0) << QTime(15, 0) << QTime(21, 0) << at(2025, 3, 30, 15, 0)
        << at(2025, 3, 30, 20, 59, 59);
    // 02:00 does not exist that night: the window ends when it would have come, at 03:00.
    QTest::newRow("night window across the switch to summer time")
        << at(2025, 3, 29, 21, 0) << QTime(22, 0) << QTime(2, 0) << at(2025, 3, 29, 22, 0)
        << at(2025, 3, 29, 22, 0).addSecs(4 * 3600 - 1);
    // The hour from 02:00 to 03:00 comes twice that night, so 22:00 to 03:00 lasts six real hours.
    // The latest moment is given as an offset because the clock time 02:59:59 alone would fit two
    // moments.
    QTest::newRow("night window across the switch to winter time: an hour longer")
        << at(2025, 10, 25, 21, 0) << QTime(22, 0) << QTime(3, 0) << at(2025, 10, 25, 22, 0)
        << at(2025, 10, 25, 22, 0).addSecs(6 * 3600 - 1);
}

void TestScheduleRules::randomWindowTrigger() {
    QFETCH(QDateTime, from);
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(QDateTime, earliest);
    QFETCH(QDateTime, latest);
    // The columns hold QTime but only hour and minute are passed on, so seconds in a row's bounds
    // would have no effect.
    const auto compute = [&](const ScheduleRandomSource& random) {
        return ScheduledOrderRule::computeRandomWindowTrigger(start.hour(), start.minute(), end.hour(), end.minute(),
                                                              from, random);
    };
    QCOMPARE(compute(kLowest), earliest);
    QCOMPARE(compute(kHighest), latest);
}

void TestScheduleRules::randomWindowDrawsWholeSeconds() {
    // The fraction of the rest of an open window is dropped from the span, so
    // the draw never lands past the window's end.
    const QDateTime from = at(2025, 1, 10, 16, 0, 0, 500);
    // Starts at 0, a value the check below does not accept, so a source that was never called
    // would be noticed.
    quint32 seenBound = 0;
    const QDateTime latest = ScheduledOrderRule::computeRandomWindowTrigger(15, 0, 21, 0, from, [&](quint32 bound) {
        seenBound = bound;
        return bound - 1;
    });
    // From 16:00:00.500 to 21:00 there are 17999.5 seconds; the half is dropped and the bound is
    // 17999.
    QCOMPARE(seenBound, quint32(5 * 3600 - 1));
    // The largest offset, 17998 seconds, is added to the starting moment with its 500 ms. Rounding
    // the span up to 18000 would give 20:59:59.500, beyond the real span's last whole second.
    QCOMPARE(latest, at(2025, 1, 10, 20, 59, 58, 500));
    QVERIFY(latest < at(2025, 1, 10, 21, 0));

    // A source that answers out of range is held inside the window.
    const QDateTime wild = ScheduledOrderRule::computeRandomWindowTrigger(15, 0, 21, 0, at(2025, 1, 10, 10, 0),
                                                                          [](quint32 bound) { return bound + 7; });
    // The window has 21600 seconds and the source answers 21607. The answer wraps round by the
    // bound, which leaves 7 seconds after 15:00, and is not cut off at the end.
    QCOMPARE(wild, at(2025, 1, 10, 15, 0, 7));
}

void TestScheduleRules::storedWindowOutsideTheClockStaysValid() {
    // A stored rule may hold any whole numbers; they roll over like clock
    // arithmetic instead of giving an invalid moment that would be due forever.
    const QDateTime from = at(2025, 1, 10, 10, 0);
    // Hour 25 is 1:00 on the following day, the 11th, and the end at 2:00 comes one hour after it.
    QCOMPARE(ScheduledOrderRule::computeRandomWindowTrigger(25, 0, 2, 0, from, kLowest), at(2025, 1, 11, 1, 0));
    QCOMPARE(ScheduledOrderRule::computeRandomWindowTrigger(25, 0, 2, 0, from, kHighest), at(2025, 1, 11, 1, 59, 59));
    // Minutes roll over in both directions: 12:00 less 30 minutes is 11:30, and 12:00 plus 90
    // minutes is 13:30.
    QCOMPARE(ScheduledOrderRule::computeRandomWindowTrigger(12, -30, 12, 90, from, kLowest), at(2025, 1, 10, 11, 30));
    // Hours this large overflow int when multiplied into minutes, so the computation has to widen
    // or reduce them first. No source is passed, so the draw is not fixed and only the validity of
    // the result can be checked.
    const QDateTime far = ScheduledOrderRule::computeRandomWindowTrigger(std::numeric_limits<int>::max(), 0,
                                                                         std::numeric_limits<int>::min(), 0, from);
    QVERIFY(far.isValid());
    // The display text follows the same rolling over: 25 is shown as 1:00 AM and -1 as 23:00, that
    // is 11:00 PM.
    const ScheduledOrderRule rule{.timingMode = ScheduleTimingMode::randomWindow,
                                  .windowStartHour = 25,
                                  .windowStartMinute = 0,
                                  .windowEndHour = -1,
                                  .windowEndMinute = 0};
    QCOMPARE(rule.formattedTiming(), QStringLiteral("Random Window (1:00 AM \u2013 11:00 PM)"));
}

// A rule that fires once has no next moment, and an hourly one adds a real hour to the check,
// whatever its mode. Daily and weekly rules move by calendar days to their time or window, or by
// whole days of 24 hours if they have neither.
void TestScheduleRules::nextRecurrence_data() {
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDateTime>("chosen");
    QTest::addColumn<int>("startHour");
    QTest::addColumn<int>("endHour");
    QTest::addColumn<QDateTime>("from");
    addTriggerColumns();
    const int once = int(RepeatFrequency::once);
    const int hourly = int(RepeatFrequency::hourly);
    const int daily = int(RepeatFrequency::daily);
    const int weekly = int(RepeatFrequency::weekly);
    const int specific = int(ScheduleTimingMode::specificTime);
    const int window = int(ScheduleTimingMode::randomWindow);
    const QDateTime none;
    // The 40 seconds are there to be lost: the daily and weekly rows expect 08:30 with seconds 0.
    const QDateTime chosen = at(2025, 1, 1, 8, 30, 40);

    // An invalid date in the last two columns means that no next moment is expected.
    QTest::newRow("once, specific time: none")
        << once << specific << chosen << -1 << -1 << at(2025, 1, 10, 8, 30, 5) << none << none;
    QTest::newRow("once, window: none") << once << window << none << -1 << -1 << at(2025, 1, 10, 16, 0) << none << none;
    // The chosen 08:30:40 does not pull the rule back into line: the 7 seconds by which the check
    // was late are carried into the next hour.
    QTest::newRow("hourly: the check's drift accumulates")
        << hourly << specific << chosen << -1 << -1 << at(2025, 1, 10, 10, 0, 7) << at(2025, 1, 10, 11, 0, 7)
        << at(2025, 1, 10, 11, 0, 7);
    // An hourly rule does not look at its window: 11:00:07 lies outside the default 15:00 to
    // 21:00.
    QTest::newRow("hourly window rule: one hour too")
        << hourly << window << none << -1 << -1 << at(2025, 1, 10, 10, 0, 7) << at(2025, 1, 10, 11, 0, 7)
        << at(2025, 1, 10, 11, 0, 7);
    // 01:30 plus 3600 seconds crosses the jump from 02:00 to 03:00 and reads 03:30 on the clock.
    QTest::newRow("hourly over the switch to summer time is one real hour")
        << hourly << specific << none << -1 << -1 << at(2025, 3, 30, 1, 30) << at(2025, 3, 30, 3, 30)
        << at(2025, 3, 30, 3, 30);
    QTest::newRow("daily at its time: next day, seconds 0")
        << daily << specific << chosen << -1 << -1 << at(2025, 1, 10, 8, 30, 5) << at(2025, 1, 11, 8, 30)
        << at(2025, 1, 11, 8, 30);
    // Days are counted from the date of the check. 08:30 on the 11th is still ahead at 00:10 but
    // is passed over.
    QTest::newRow("daily fired late after midnight: the day after the check")
        << daily << specific << chosen << -1 << -1 << at(2025, 1, 11, 0, 10) << at(2025, 1, 12, 8, 30)
        << at(2025, 1, 12, 8, 30);
    QTest::newRow("daily over the month end") << daily << specific << chosen << -1 << -1 << at(2025, 1, 31, 8, 30, 5)
                                              << at(2025, 2, 1, 8, 30) << at(2025, 2, 1, 8, 30);
    QTest::newRow("daily over the year end") << daily << specific << chosen << -1 << -1 << at(2024, 12, 31, 8, 30, 5)
                                             << at(2025, 1, 1, 8, 30) << at(2025, 1, 1, 8, 30);
    // Only 23 hours lie between the two 08:30s; the daily step is a calendar day, so the clock
    // time stays. The next row has 25 hours between them.
    QTest::newRow("daily into summer time keeps the hour")
        << daily << specific << chosen << -1 << -1 << at(2025, 3, 29, 8, 30, 5) << at(2025, 3, 30, 8, 30)
        << at(2025, 3, 30, 8, 30);
    QTest::newRow("daily into winter time keeps the hour")
        << daily << specific << chosen << -1 << -1 << at(2025, 10, 25, 8, 30, 5) << at(2025, 10, 26, 8, 30)
        << at(2025, 10, 26, 8, 30);
    // With no time of day to return to, the step is added to the check itself, so the 7 seconds
    // remain.
    QTest::newRow("daily without a chosen time: 24 h on")
        << daily << specific << none << -1 << -1 << at(2025, 1, 10, 10, 0, 7) << at(2025, 1, 11, 10, 0, 7)
        << at(2025, 1, 11, 10, 0, 7);
    QTest::newRow("weekly at its time over the month end")
        << weekly << specific << chosen << -1 << -1 << at(2025, 1, 27, 8, 30, 5) << at(2025, 2, 3, 8, 30)
        << at(2025, 2, 3, 8, 30);
    QTest::newRow("weekly over the year end") << weekly << specific << chosen << -1 << -1 << at(2024, 12, 28, 8, 30, 5)
                                              << at(2025, 1, 4, 8, 30) << at(2025, 1, 4, 8, 30);
    QTest::newRow("weekly without a chosen time: 7 x 24 h on")
        << weekly << specific << none << -1 << -1 << at(2025, 1, 10, 10, 0, 7) << at(2025, 1, 17, 10, 0, 7)
        << at(2025, 1, 17, 10, 0, 7);
    // The check falls inside Monday's window, yet Tuesday's opens in full at 15:00 and not at
    // 16:00, so the search starts from before the window of the new day.
    QTest::newRow("daily window fired on Monday: all of Tuesday's window")
        << daily << window << none << -1 << -1 << at(2025, 1, 13, 16, 0) << at(2025, 1, 14, 15, 0)
        << at(2025, 1, 14, 20, 59, 59);
    QTest::newRow("weekly window: the same weekday a week on")
        << weekly << window << none << -1 << -1 << at(2025, 1, 13, 16, 0) << at(2025, 1, 20, 15, 0)
        << at(2025, 1, 20, 20, 59, 59);
    // The window belongs to the day it starts on: fired on the 13th, the next one starts on the
    // 14th at 22:00 and reaches into the 15th.
    QTest::newRow("daily wrapping window: from the next evening into the night after")
        << daily << window << none << 22 << 2 << at(2025, 1, 13, 23, 0) << at(2025, 1, 14, 22, 0)
        << at(2025, 1, 15, 1, 59, 59);
    QTest::newRow("daily window over the year end") << daily << window << none << -1 << -1 << at(2024, 12, 31, 18, 0)
                                                    << at(2025, 1, 1, 15, 0) << at(2025, 1, 1, 20, 59, 59);
    // Adding 24 hours to 23:30 would give 00:30 on the 31st, as the night is an hour short, and
    // the 30th would be skipped.
    QTest::newRow("daily window late on the eve of summer time: the next day, not the one after")
        << daily << window << none << -1 << -1 << at(2025, 3, 29, 23, 30) << at(2025, 3, 30, 15, 0)
        << at(2025, 3, 30, 20, 59, 59);
    // Seven times 24 hours from 23:30 on the 20th ends at 22:30 on the 27th, when that day's
    // window is over; the calendar step still has to give the 27th.
    QTest::newRow("weekly window over the switch to winter time")
        << weekly << window << none << -1 << -1 << at(2025, 10, 20, 23, 30) << at(2025, 10, 27, 15, 0)
        << at(2025, 10, 27, 20, 59, 59);
}

void TestScheduleRules::nextRecurrence() {
    QFETCH(int, frequency);
    QFETCH(int, mode);
    QFETCH(QDateTime, chosen);
    QFETCH(int, startHour);
    QFETCH(int, endHour);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, earliest);
    QFETCH(QDateTime, latest);
    // As in initialTrigger, the rows hold only hours, and each minute is 0 or absent along with
    // its hour.
    const ScheduledOrderRule rule{.timingMode = ScheduleTimingMode(mode),
                                  .frequency = RepeatFrequency(frequency),
                                  .specificScheduledTime = optionalDate(chosen),
                                  .windowStartHour = field(startHour),
                                  .windowStartMinute = field(startHour < 0 ? -1 : 0),
                                  .windowEndHour = field(endHour),
                                  .windowEndMinute = field(endHour < 0 ? -1 : 0)};
    const std::optional<QDateTime> low = rule.computeNextRecurrence(from, kLowest);
    const std::optional<QDateTime> high = rule.computeNextRecurrence(from, kHighest);
    // Compared before anything is dereferenced: the rows for a rule that fires once end here, as
    // they have no moment to compare.
    QCOMPARE(low.has_value(), earliest.isValid());
    if (!earliest.isValid())
        return;
    QCOMPARE(*low, earliest);
    QCOMPARE(*high, latest);
}

// create fills in what the caller leaves out, and a trigger that is left out is worked out as in
// computeInitialTrigger. Values that are given are taken over without a check against the rest.
void TestScheduleRules::createComputesWhatIsNotGiven() {
    const QDateTime now = at(2025, 1, 10, 10, 0);
    const ScheduledOrderRule made = ScheduledOrderRule::create({.title = QStringLiteral("Morning"),
                                                                .frequency = RepeatFrequency::daily,
                                                                .specificScheduledTime = at(2025, 1, 10, 8, 0)},
                                                               now);
    // 08:00 on the 10th has passed at 10:00, so the first trigger is the same time on the 11th.
    QCOMPARE(made.nextTriggerTime, at(2025, 1, 11, 8, 0));
    QCOMPARE(made.createdAt, now);
    QVERIFY(made.isEnabled);
    QVERIFY(!made.lastTriggeredAt);
    QVERIFY(!QUuid::fromString(made.id).isNull());
    QCOMPARE(QUuid::fromString(made.id).version(), QUuid::Random);
    // Two rules made without an id must not share one.
    QVERIFY(made.id != ScheduledOrderRule::create({}, now).id);

    // Here the trigger, the creation time and the disabled flag are all given, so neither now nor
    // a default may replace them.
    const ScheduledOrderRule given = ScheduledOrderRule::create({.id = QStringLiteral("kept"),
                                                                 .nextTriggerTime = at(2030, 1, 1, 0, 0),
                                                                 .isEnabled = false,
                                                                 .createdAt = at(2020, 1, 1, 0, 0)},
                                                                now);
    QCOMPARE(given.id, QStringLiteral("kept"));
    QCOMPARE(given.nextTriggerTime, at(2030, 1, 1, 0, 0));
    QCOMPARE(given.createdAt, at(2020, 1, 1, 0, 0));
    QVERIFY(!given.isEnabled);

    const ScheduledOrderRule windowed = ScheduledOrderRule::create({.timingMode = ScheduleTimingMode::randomWindow,
                                                                    .windowStartHour = 12,
                                                                    .windowStartMinute = 30,
                                                                    .windowEndHour = 12,
                                                                    .windowEndMinute = 31},
                                                                   now);
    // The window is exactly 60 seconds long, so its end is taken and nothing is drawn. That makes
    // the result exact although create is given no random source here.
    QCOMPARE(windowed.nextTriggerTime, at(2025, 1, 10, 12, 31));
}

// An empty set of changes has to give back an equal rule, id and creation time included.
void TestScheduleRules::copyWithKeepsWhatIsNotGiven() {
    const ScheduledOrderRule rule = fullRule();
    QCOMPARE(rule.copyWith({}), rule);

    const ScheduledOrderRule fired = rule.copyWith(
        {.isEnabled = true, .lastTriggeredAt = at(2026, 1, 1, 0, 0), .nextTriggerTime = at(2026, 1, 2, 0, 0)});
    QVERIFY(fired.isEnabled);
    QCOMPARE(*fired.lastTriggeredAt, at(2026, 1, 1, 0, 0));
    QCOMPARE(fired.nextTriggerTime, at(2026, 1, 2, 0, 0));
    // Setting the same three fields by hand and comparing whole rules shows that copyWith changed
    // nothing else.
    ScheduledOrderRule expected = rule;
    expected.isEnabled = true;
    expected.lastTriggeredAt = at(2026, 1, 1, 0, 0);
    expected.nextTriggerTime = at(2026, 1, 2, 0, 0);
    QCOMPARE(fired, expected);

    // Not given, or none, keeps the old value: a last trigger cannot be cleared.
    QCOMPARE(rule.copyWith({.lastTriggeredAt = std::nullopt}).lastTriggeredAt, rule.lastTriggeredAt);
}

// The written keys and their order are fixed here, so adding, removing or moving a field in toJson
// means changing this list and the count of 22 below.
void TestScheduleRules::jsonKeysInOrder() {
    const Json json = fullRule().toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    const QStringList expected = {"id",
                                  "title",
                                  "targetType",
                                  "timingMode",
                                  "frequency",
                                  "specificScheduledTime",
                                  "windowStartHour",
                                  "windowStartMinute",
                                  "windowEndHour",
                                  "windowEndMinute",
                                  "nextTriggerTime",
                                  "isSpecificOrder",
                                  "specificOrder",
                                  "categoryFilter",
                                  "minTier",
                                  "maxTier",
                                  "targetPartnerId",
                                  "targetPartnerCode",
                                  "targetPartnerName",
                                  "isEnabled",
                                  "createdAt",
                                  "lastTriggeredAt"};
    QCOMPARE(keys, expected);
    // The dumps include the quotes, which shows that enumerations are written as names and not as
    // numbers.
    QCOMPARE(dumpJson(json["targetType"]), QStringLiteral("\"directorDispatch\""));
    QCOMPARE(dumpJson(json["timingMode"]), QStringLiteral("\"randomWindow\""));
    QCOMPARE(dumpJson(json["frequency"]), QStringLiteral("\"weekly\""));
    // Moments are written as local time with milliseconds and without a zone.
    QCOMPARE(dumpJson(json["specificScheduledTime"]), QStringLiteral("\"2025-03-07T21:05:09.120\""));
    // Window fields are bare numbers, the form that the reader insists on.
    QCOMPARE(dumpJson(json["windowEndHour"]), QStringLiteral("2"));
    QCOMPARE(dumpJson(json["specificOrder"]), dumpJson(kneel().toJson()));

    // What is none is written as null, not left out.
    const Json sparse = ScheduledOrderRule::create({}, at(2025, 1, 1, 0, 0)).toJson();
    // The same 22 keys as for the full rule, although this one was created from nothing but a
    // moment.
    QCOMPARE(sparse.size(), size_t(22));
    for (const char* key : {"specificScheduledTime", "windowStartHour", "specificOrder", "categoryFilter",
                            "targetPartnerId", "targetPartnerCode", "targetPartnerName", "lastTriggeredAt"})
        QVERIFY2(sparse.at(key).is_null(), key);
}

void TestScheduleRules::jsonRoundTripKeepsEveryField() {
    const ScheduledOrderRule rule = fullRule();
    // Goes through text and not only through the Json object, so a loss in dumping or parsing
    // shows too. The moment passed in serves only as the fallback for missing dates.
    const ScheduledOrderRule read = ScheduledOrderRule::fromJson(parseJson(dumpJson(rule.toJson())), recordTime());
    QCOMPARE(read, rule);
    QCOMPARE(dumpJson(read.specificOrder->toJson()), dumpJson(kneel().toJson()));

    const ScheduledOrderRule sparse = ScheduledOrderRule::create({.title = QStringLiteral("t")}, at(2025, 1, 1, 0, 0));
    // The absent fields of this rule are written as null and must come back as none, not as
    // defaults.
    QCOMPARE(ScheduledOrderRule::fromJson(sparse.toJson(), recordTime()), sparse);
}

void TestScheduleRules::jsonDefaultsOfEmptyObject() {
    // Every part down to the milliseconds is set, so a fallback that drops the fraction would be
    // noticed.
    const QDateTime now = at(2025, 5, 5, 5, 5, 5, 5);
    const ScheduledOrderRule rule = ScheduledOrderRule::fromJson(Json::object(), now);
    QCOMPARE(QUuid::fromString(rule.id).version(), QUuid::Random);
    QCOMPARE(rule.title, QStringLiteral("Scheduled Protocol"));
    QCOMPARE(rule.targetType, ScheduleTargetType::playerSelfDraw);
    QCOMPARE(rule.timingMode, ScheduleTimingMode::specificTime);
    QCOMPARE(rule.frequency, RepeatFrequency::once);
    QVERIFY(!rule.specificScheduledTime);
    // The absent window stays absent in the record; 15:00 to 21:00 is applied only when a trigger
    // or a text is worked out.
    QVERIFY(!rule.windowStartHour && !rule.windowStartMinute && !rule.windowEndHour && !rule.windowEndMinute);
    // Due at once: its trigger is the moment of reading, not a recomputed one.
    QCOMPARE(rule.nextTriggerTime, now);
    QVERIFY(!rule.isSpecificOrder);
    QVERIFY(!rule.specificOrder);
    QVERIFY(!rule.categoryFilter);
    QCOMPARE(rule.minTier, qint64(1));
    QCOMPARE(rule.maxTier, qint64(5));
    QVERIFY(!rule.targetPartnerId && !rule.targetPartnerCode && !rule.targetPartnerName);
    QVERIFY(rule.isEnabled);
    QCOMPARE(rule.createdAt, now);
    QVERIFY(!rule.lastTriggeredAt);

    // Null counts as missing.
    Json nulls = Json::object();
    // A null id is replaced by a generated one, a null flag by true and a null trigger by the
    // moment of reading.
    for (const char* key : {"id", "title", "targetType", "nextTriggerTime", "minTier", "isEnabled", "specificOrder"})
        nulls[key] = nullptr;
    const ScheduledOrderRule fromNulls = ScheduledOrderRule::fromJson(nulls, now);
    QCOMPARE(fromNulls.title, QStringLiteral("Scheduled Protocol"));
    QCOMPARE(fromNulls.nextTriggerTime, now);
    QVERIFY(fromNulls.isEnabled);
    QVERIFY(!fromNulls.id.isEmpty());
}

// These values are put right instead of refused. Each row names the field to look at and its text
// after the rule has been read and written again; "none" means null and "now" the moment of
// reading.
void TestScheduleRules::jsonLenientValues_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unknown target type") << R"({"targetType":"broadcast"})"
                                         << "targetType"
                                         << "playerSelfDraw";
    // An enumeration falls back to its default for another kind of value as well as for an unknown
    // name, unlike the text and flag fields in jsonWrongKindsFail.
    QTest::newRow("target type of another kind") << R"({"targetType":1})"
                                                 << "targetType"
                                                 << "playerSelfDraw";
    QTest::newRow("unknown timing mode") << R"({"timingMode":"Random"})"
                                         << "timingMode"
                                         << "specificTime";
    QTest::newRow("unknown frequency") << R"({"frequency":"monthly"})"
                                       << "frequency"
                                       << "once";
    QTest::newRow("frequency of another kind") << R"({"frequency":[]})"
                                               << "frequency"
                                               << "once";
    // Tiers are cut towards zero, 2.9 to 2 and -3.7 to -3, and the negative result is kept without
    // being limited to 1 to 5.
    QTest::newRow("fractional tier") << R"({"minTier":2.9})"
                                     << "minTier"
                                     << "2";
    QTest::newRow("negative fractional tier") << R"({"maxTier":-3.7})"
                                              << "maxTier"
                                              << "-3";
    // An unreadable optional moment becomes none, whereas the trigger and the creation time, which
    // must have a value, become the moment of reading.
    QTest::newRow("unparsable chosen time") << R"({"specificScheduledTime":"soon"})"
                                            << "specificScheduledTime"
                                            << "none";
    QTest::newRow("unparsable trigger") << R"({"nextTriggerTime":"2025-13-40"})"
                                        << "nextTriggerTime"
                                        << "now";
    QTest::newRow("unparsable creation") << R"({"createdAt":""})"
                                         << "createdAt"
                                         << "now";
    QTest::newRow("unparsable last trigger") << R"({"lastTriggeredAt":"x"})"
                                             << "lastTriggeredAt"
                                             << "none";
    // A stored zone is honoured: 09:00 UTC in January is 10:00 in Berlin, and it is written back
    // as local time without the zone.
    QTest::newRow("trigger with a zone") << R"({"nextTriggerTime":"2025-01-10T09:00:00Z"})"
                                         << "nextTriggerTime"
                                         << "2025-01-10T10:00:00.000";
    // An empty id is a given value; only a missing or null one is replaced by a generated id.
    QTest::newRow("empty id stays empty") << R"({"id":""})"
                                          << "id"
                                          << "";
}

void TestScheduleRules::jsonLenientValues() {
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const QDateTime now = at(2025, 1, 1, 12, 0);
    const ScheduledOrderRule rule = ScheduledOrderRule::fromJson(parseJson(json), now);
    // Kept in a variable because the reference on the next line points into it; taken from a
    // temporary, the reference would dangle.
    const Json written = rule.toJson();
    const Json& value = written.at(field.toStdString());
    QString actual;
    if (value.is_null())
        actual = QStringLiteral("none");
    else if (value.is_string())
        actual = QString::fromStdString(value.get<std::string>());
    else
        actual = QString::fromStdString(value.dump());
    // Compares with the written form of now, since the rule's dates are already text at this
    // point.
    if (actual == dates::toIsoLocal(now))
        actual = QStringLiteral("now");
    QCOMPARE(actual, expected);
}

// Apart from enumerations and fractional tiers, a value of the wrong kind fails the whole rule.
// Dates have both sides: text that cannot be parsed is replaced, but a number or an object is an
// error.
void TestScheduleRules::jsonWrongKindsFail_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("title a number") << R"({"title":5})";
    QTest::newRow("id a number") << R"({"id":7})";
    QTest::newRow("window hour as text") << R"({"windowStartHour":"15"})";
    // Window fields must be whole numbers: 30.5 is refused, although a tier of 2.9 is cut to 2.
    QTest::newRow("window minute fractional") << R"({"windowEndMinute":30.5})";
    QTest::newRow("window hour a flag") << R"({"windowEndHour":true})";
    QTest::newRow("chosen time a number") << R"({"specificScheduledTime":1700000000})";
    QTest::newRow("trigger an object") << R"({"nextTriggerTime":{}})";
    QTest::newRow("specific order as text") << R"({"specificOrder":"Kneel"})";
    // The order's own reader fails here, and its error has to stop the reading of the rule and not
    // leave it without an order.
    QTest::newRow("specific order unreadable") << R"({"specificOrder":{"tier":"high"}})";
    QTest::newRow("flag as text") << R"({"isEnabled":"true"})";
    QTest::newRow("specific flag a number") << R"({"isSpecificOrder":1})";
    QTest::newRow("tier as text") << R"({"minTier":"1"})";
    QTest::newRow("category a number") << R"({"categoryFilter":3})";
    QTest::newRow("partner code a list") << R"({"targetPartnerCode":["A"]})";
    QTest::newRow("not an object") << R"([1,2])";
}

void TestScheduleRules::jsonWrongKindsFail() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, ScheduledOrderRule::fromJson(parseJson(json), recordTime()));
}

// The rows stand on both sides of the two turning points of the 12-hour clock: hour 0 and hour 12
// are both shown as 12, and 13 as 1. Minutes are padded to two digits, hours are not.
void TestScheduleRules::formatHourMinute_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("expected");
    QTest::newRow("midnight") << 0 << 5 << "12:05 AM";
    QTest::newRow("morning") << 9 << 0 << "9:00 AM";
    QTest::newRow("before noon") << 11 << 59 << "11:59 AM";
    QTest::newRow("noon") << 12 << 0 << "12:00 PM";
    QTest::newRow("afternoon") << 13 << 7 << "1:07 PM";
    QTest::newRow("evening") << 21 << 30 << "9:30 PM";
    QTest::newRow("last minute") << 23 << 59 << "11:59 PM";
}

void TestScheduleRules::formatHourMinute() {
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, expected);
    QCOMPARE(ScheduledOrderRule::_formatHourMinute(hour, minute), expected);
    // The 59 seconds must be dropped and not rounded, or 11:59 PM would turn into 12:00 AM.
    QCOMPARE(ScheduledOrderRule::_formatTimeOfDay(QTime(hour, minute, 59)), expected);
}

// A specific time is shown with its date only for a rule that fires once; a repeating one shows
// the time of day alone. The start hour doubles as a switch, and -1 leaves the whole window unset.
void TestScheduleRules::formattedTiming_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QDateTime>("chosen");
    QTest::addColumn<int>("startHour");
    QTest::addColumn<QString>("expected");
    const int specific = int(ScheduleTimingMode::specificTime);
    const int window = int(ScheduleTimingMode::randomWindow);
    QTest::newRow("no chosen time") << specific << int(RepeatFrequency::daily) << QDateTime() << -1 << "Scheduled Time";
    // Month comes before day, neither is padded, and the year is left out.
    QTest::newRow("once: date and time") << specific << int(RepeatFrequency::once) << at(2025, 3, 7, 21, 5) << -1
                                         << "3/7 at 9:05 PM";
    QTest::newRow("once in December") << specific << int(RepeatFrequency::once) << at(2025, 12, 25, 0, 0) << -1
                                      << "12/25 at 12:00 AM";
    QTest::newRow("repeating at midnight: time only")
        << specific << int(RepeatFrequency::daily) << at(2025, 3, 7, 0, 0) << -1 << "12:00 AM";
    QTest::newRow("hourly: time only") << specific << int(RepeatFrequency::hourly) << at(2025, 3, 7, 14, 45) << -1
                                       << "2:45 PM";
    // The chosen 08:00 plays no part in window mode, and the absent fields are shown as the same
    // 15:00 to 21:00 that the trigger uses.
    QTest::newRow("window without fields") << window << int(RepeatFrequency::once) << at(2025, 3, 7, 8, 0) << -1
                                           << "Random Window (3:00 PM \u2013 9:00 PM)";
    QTest::newRow("window with fields") << window << int(RepeatFrequency::weekly) << QDateTime() << 22
                                        << "Random Window (10:00 PM \u2013 2:45 AM)";
}

void TestScheduleRules::formattedTiming() {
    QFETCH(int, mode);
    QFETCH(int, frequency);
    QFETCH(QDateTime, chosen);
    QFETCH(int, startHour);
    QFETCH(QString, expected);
    ScheduledOrderRule rule{.timingMode = ScheduleTimingMode(mode),
                            .frequency = RepeatFrequency(frequency),
                            .specificScheduledTime = optionalDate(chosen)};
    // One column fills all four fields, so every row with a start hour ends at 02:45 on the
    // following night.
    if (startHour >= 0) {
        rule.windowStartHour = startHour;
        rule.windowStartMinute = 0;
        rule.windowEndHour = 2;
        rule.windowEndMinute = 45;
    }
    QCOMPARE(rule.formattedTiming(), expected);
}

// The text is built from the kind of target, the order or the category with its tiers, and for a
// dispatch the recipient: the partner's name if there is one, then the code, then a fixed word.
void TestScheduleRules::formattedTarget_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("minTier");
    QTest::addColumn<int>("maxTier");
    QTest::addColumn<bool>("specific");
    QTest::addColumn<bool>("withOrder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    const int self = int(ScheduleTargetType::playerSelfDraw);
    const int dispatch = int(ScheduleTargetType::directorDispatch);
    // A null QString means that the field is absent; the last row uses "" for a code that is given
    // but empty.
    const QString none;
    QTest::newRow("self-draw, any category")
        << self << none << 1 << 5 << false << false << none << none << "Self-Draw Random Tier 1\u20135";
    QTest::newRow("self-draw, Fitness 2-4")
        << self << "Fitness" << 2 << 4 << false << false << none << none << "Self-Draw Random Fitness Tier 2\u20134";
    // A self-draw shows neither the order nor the partner, and equal tiers are still written as a
    // range.
    QTest::newRow("self-draw ignores a specific order")
        << self << none << 3 << 3 << true << true << "Alex" << none << "Self-Draw Random Tier 3\u20133";
    // Name and code are both given, and the name wins.
    QTest::newRow("dispatch random to a name") << dispatch << "Posture" << 1 << 2 << false << false << "Alex"
                                               << "ABCD-EFGH"
                                               << "Dispatch Random Posture Tier 1\u20132 to Alex";
    QTest::newRow("dispatch random to a code") << dispatch << none << 1 << 5 << false << false << none << "ABCD-EFGH"
                                               << "Dispatch Random Tier 1\u20135 to ABCD-EFGH";
    QTest::newRow("dispatch with no name or code") << dispatch << none << 1 << 5 << false << false << none << none
                                                   << "Dispatch Random Tier 1\u20135 to Submissive";
    // With a specific order its title replaces the category and tiers, which are set in the row
    // but not shown.
    QTest::newRow("dispatch specific") << dispatch << "Posture" << 1 << 5 << true << true << "Alex" << none
                                       << "Dispatch \"Kneel\" to Alex";
    // The flag alone is not enough: with no order to name, the text falls back to the random draw.
    QTest::newRow("specific flag without an order draws")
        << dispatch << none << 1 << 5 << true << false << "Myself (This Device)"
        << ""
        << "Dispatch Random Tier 1\u20135 to Myself (This Device)";
}

void TestScheduleRules::formattedTarget() {
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(int, minTier);
    QFETCH(int, maxTier);
    QFETCH(bool, specific);
    QFETCH(bool, withOrder);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // Asks for null and not for empty, so that an empty text reaches the rule as a value that is
    // set.
    const auto optionalText = [](const QString& text) {
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    };
    const ScheduledOrderRule rule{.targetType = ScheduleTargetType(type),
                                  .isSpecificOrder = specific,
                                  .specificOrder = withOrder ? std::optional<OrderItem>(kneel()) : std::nullopt,
                                  .categoryFilter = optionalText(category),
                                  .minTier = minTier,
                                  .maxTier = maxTier,
                                  .targetPartnerCode = optionalText(code),
                                  .targetPartnerName = optionalText(name)};
    QCOMPARE(rule.formattedTarget(), expected);
}

// No window is opened here, so a QCoreApplication is enough to run the slots.
QTEST_GUILESS_MAIN(TestScheduleRules)
#include "tst_schedule_rules.moc"
