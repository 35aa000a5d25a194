// What the schedule dialog says and builds without its widgets: the timestamp
// text, the status chip's rule and the rule a set of working values makes.

#include "core/utils/text_formats.h"
#include "support/record_time.h"
#include "views/schedules/schedule_draft.h"
#include "views/schedules/schedule_order_dialog.h"
#include "views/schedules/schedule_texts.h"

#include <QTest>

// Each _data() slot fills a table of named rows; Qt Test then runs the slot of the same name once
// per row, which fetches the columns by name and compares the produced text or accent with the
// expected one. The last two slots have no table and follow a draft from its initial values to a
// built rule and its notice. The current time is handed to the code under test as a fixed value,
// so expected words such as "Today" hold on whatever day the suite runs. Accent and
// ScheduledOrderRule are declared as metatypes because table columns are stored and fetched by
// type through Qt's meta-type system.
Q_DECLARE_METATYPE(Accent)
Q_DECLARE_METATYPE(ScheduledOrderRule)

namespace {

// Gives local time, since no time zone is passed. Seconds default to zero, so most rows can be
// written to the minute. An impossible date, such as 29 February 2026, would give an invalid
// QDateTime rather than an error.
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Sets just the four fields the status rows vary or need; everything else in the rule keeps its
// default value.
ScheduledOrderRule ruleAt(const QDateTime& next, bool enabled = true,
                          ScheduleTimingMode mode = ScheduleTimingMode::specificTime) {
    ScheduledOrderRule rule;
    rule.title = QStringLiteral("Rule");
    rule.timingMode = mode;
    rule.isEnabled = enabled;
    rule.nextTriggerTime = next;
    return rule;
}

}  // namespace

// Qt Test finds its tests through the private slots, so a new check must be declared there or it
// never runs.
class TestScheduleTexts : public QObject {
    Q_OBJECT
private slots:
    void timestamp_data();
    void timestamp();
    void timeOfDayOnTheButtons_data();
    void timeOfDayOnTheButtons();
    void statusChip_data();
    void statusChip();
    void defaultTitlesAndProtocolName_data();
    void defaultTitlesAndProtocolName();
    void scheduledTimeAndTriggerFromTheDraft();
    void savedNotice();
};

void TestScheduleTexts::timestamp_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    const QDateTime noon = at(2026, 6, 10, 12, 0);
    QTest::newRow("midnight five") << noon << at(2026, 6, 10, 0, 5) << "Today at 12:05 AM";
    QTest::newRow("half past midnight") << noon << at(2026, 6, 10, 0, 30) << "Today at 12:30 AM";
    QTest::newRow("noon") << noon << at(2026, 6, 10, 12, 0) << "Today at 12:00 PM";
    QTest::newRow("afternoon") << noon << at(2026, 6, 10, 13, 7) << "Today at 1:07 PM";
    QTest::newRow("last minute") << noon << at(2026, 6, 10, 23, 59) << "Today at 11:59 PM";
    // The wording follows calendar days, not elapsed hours: this is 21 hours ahead, and the "year
    // end" row is one hour ahead, yet both read "Tomorrow".
    QTest::newRow("tomorrow") << noon << at(2026, 6, 11, 9, 0) << "Tomorrow at 9:00 AM";
    // The day number drops from 30 to 1 here, so comparing days of the month would miss that the
    // dates are adjacent.
    QTest::newRow("month end") << at(2026, 4, 30, 22, 0) << at(2026, 5, 1, 0, 0) << "Tomorrow at 12:00 AM";
    QTest::newRow("february end") << at(2026, 2, 28, 8, 0) << at(2026, 3, 1, 7, 15) << "Tomorrow at 7:15 AM";
    QTest::newRow("leap day") << at(2028, 2, 28, 8, 0) << at(2028, 2, 29, 7, 15) << "Tomorrow at 7:15 AM";
    QTest::newRow("year end") << at(2026, 12, 31, 23, 30) << at(2027, 1, 1, 0, 30) << "Tomorrow at 12:30 AM";
    QTest::newRow("two days") << noon << at(2026, 6, 12, 9, 0) << "6/12 at 9:00 AM";
    // A past day gets no word of its own and falls back to month/day, without leading zeros.
    QTest::newRow("yesterday") << noon << at(2026, 6, 9, 18, 45) << "6/9 at 6:45 PM";
    // Month and day match "now" but the year doesn't, so "Today" must not appear. The fallback
    // text leaves the year out.
    QTest::newRow("same day other year") << noon << at(2027, 6, 10, 12, 0) << "6/10 at 12:00 PM";
    QTest::newRow("next day other year") << noon << at(2027, 6, 11, 12, 0) << "6/11 at 12:00 PM";
}

void TestScheduleTexts::timestamp() {
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    // The moment to describe comes first and "now" second, the reverse of the column order. Both
    // are QDateTime, so a swap would still compile.
    QCOMPARE(ScheduleOrderDialog::_formatTimestampHuman(when, now), text);
}

void TestScheduleTexts::timeOfDayOnTheButtons_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    // Hours 0 and 12 both print as 12 and differ only in AM or PM. Minutes are padded to two
    // digits but hours are not, so 21:05 becomes "9:05 PM".
    QTest::newRow("midnight") << QTime(0, 0) << "12:00 AM";
    QTest::newRow("half past midnight") << QTime(0, 30) << "12:30 AM";
    QTest::newRow("before noon") << QTime(11, 59) << "11:59 AM";
    QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
    QTest::newRow("evening") << QTime(21, 5) << "9:05 PM";
}

// The dialog's buttons and default titles use the same words as the rule's
// own timing text, so a window saved as 3:00 PM is listed as 3:00 PM.
void TestScheduleTexts::timeOfDayOnTheButtons() {
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(TextFormats::timeOfDay(time), text);
    QCOMPARE(ScheduledOrderRule::_formatHourMinute(time.hour(), time.minute()), text);
}

void TestScheduleTexts::statusChip_data() {
    QTest::addColumn<ScheduledOrderRule>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Accent>("accent");
    // Must match the time statusChip() passes to ruleStatus(), because the rows' offsets are
    // counted from it.
    const QDateTime now = at(2026, 6, 10, 10, 0);
    QTest::newRow("1h59m ahead") << ruleAt(now.addSecs(2 * 3600 - 60)) << "Next: Today at 11:59 AM" << Accent::orange;
    // 7199 seconds ahead is 11:59:59; the text drops the seconds, and the chip is still orange.
    QTest::newRow("one second short of 2h")
        << ruleAt(now.addSecs(2 * 3600 - 1)) << "Next: Today at 11:59 AM" << Accent::orange;
    // The two-hour limit is exclusive: at exactly 7200 seconds the chip turns grey.
    QTest::newRow("exactly 2h") << ruleAt(now.addSecs(2 * 3600)) << "Next: Today at 12:00 PM" << Accent::grey;
    QTest::newRow("tomorrow") << ruleAt(at(2026, 6, 11, 8, 0)) << "Next: Tomorrow at 8:00 AM" << Accent::grey;
    QTest::newRow("just passed") << ruleAt(now.addSecs(-60)) << "Next: Today at 9:59 AM" << Accent::orange;
    // A passed trigger stays orange however old it is; this one is more than two days back.
    QTest::newRow("long passed") << ruleAt(at(2026, 6, 8, 7, 0)) << "Next: 6/8 at 7:00 AM" << Accent::orange;
    QTest::newRow("paused soon") << ruleAt(now.addSecs(60), false) << "Paused" << Accent::grey;
    // A window rule shows a fixed text instead of its trigger time, although that is only a minute
    // away.
    QTest::newRow("window") << ruleAt(now.addSecs(60), true, ScheduleTimingMode::randomWindow)
                            << "Surprise Window Active" << Accent::purple;
    // Being paused is decided before the timing mode, so a disabled window reads "Paused" like any
    // other disabled rule.
    QTest::newRow("window paused") << ruleAt(now.addSecs(60), false, ScheduleTimingMode::randomWindow) << "Paused"
                                   << Accent::grey;
}

void TestScheduleTexts::statusChip() {
    QFETCH(ScheduledOrderRule, rule);
    QFETCH(QString, text);
    QFETCH(Accent, accent);
    const ScheduleTexts::RuleStatus status = ScheduleTexts::ruleStatus(rule, at(2026, 6, 10, 10, 0));
    QCOMPARE(status.text, text);
    QCOMPARE(status.accent, accent);
}

void TestScheduleTexts::defaultTitlesAndProtocolName_data() {
    QTest::addColumn<bool>("director");
    QTest::addColumn<bool>("specific");
    QTest::addColumn<QString>("category");
    // The mode travels as an int and is cast back in the test, so the enum needs no metatype of
    // its own.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("title");
    const int time = int(ScheduleTimingMode::specificTime);
    const int window = int(ScheduleTimingMode::randomWindow);
    QTest::newRow("director random, all") << true << false << "" << time << ""
                                          << "Scheduled Random Directive";
    QTest::newRow("director random, category") << true << false << "Focus" << time << ""
                                               << "Scheduled Random Focus";
    QTest::newRow("director specific") << true << true << "" << time << ""
                                       << "Scheduled: Kneel";
    QTest::newRow("player time, all") << false << false << "" << time << ""
                                      << "Scheduled: Directive (7:30 PM)";
    QTest::newRow("player time, category") << false << false << "Fitness" << time << ""
                                           << "Scheduled: Fitness (7:30 PM)";
    // The category is set but doesn't show, as a window title names only its hours. Those hours
    // are the draft's initial ones, since the test never sets them.
    QTest::newRow("player window") << false << false << "Fitness" << window << ""
                                   << "Surprise Window (3:00 PM \u2013 9:00 PM)";
    // A name made only of spaces counts as no name, so the default title is used.
    QTest::newRow("blank protocol name") << false << false << "" << window << "   "
                                         << "Surprise Window (3:00 PM \u2013 9:00 PM)";
    QTest::newRow("protocol name trimmed") << true << false << "" << time << "  Evening Drill "
                                           << "Evening Drill";
}

void TestScheduleTexts::defaultTitlesAndProtocolName() {
    QFETCH(bool, director);
    QFETCH(bool, specific);
    QFETCH(QString, category);
    QFETCH(int, mode);
    QFETCH(QString, protocol);
    QFETCH(QString, title);
    // The default time is an hour after the given now, so 18:30 yields the 7:30 PM in the expected
    // titles.
    ScheduleDraft draft =
        ScheduleDraft::initial(director, {}, PartnerContact::self(recordTime()), at(2026, 6, 10, 18, 30));
    draft.specificOrderSource = specific;
    if (specific)
        draft.chosenDirective = OrderItem{.title = QStringLiteral("Kneel")};
    // Rows with an empty category leave the filter as initial() set it, which is the "all" case.
    if (!category.isEmpty())
        draft.categoryFilter = category;
    draft.timingMode = ScheduleTimingMode(mode);
    draft.protocolName = protocol;
    QCOMPARE(draft.title(), title);
}

// Shortly before midnight the default time, an hour ahead, is in the small
// hours while the date is still today: the trigger lands on the next day.
void TestScheduleTexts::scheduledTimeAndTriggerFromTheDraft() {
    // The 17 seconds check that the default time is cut to the whole minute: 23:40:17 plus an hour
    // becomes 0:40.
    const QDateTime now = at(2026, 12, 31, 23, 40, 17);
    ScheduleDraft draft = ScheduleDraft::initial(false, {}, PartnerContact::self(recordTime()), now);
    QCOMPARE(draft.date, QDate(2026, 12, 31));
    QCOMPARE(draft.timeOfDay, QTime(0, 40));
    // scheduledTime() joins date and time as they stand, so it lies 23 hours before now;
    // buildRule() is what moves the trigger a day on.
    QCOMPARE(draft.scheduledTime(), at(2026, 12, 31, 0, 40));
    const std::optional<ScheduledOrderRule> rule = draft.buildRule(now);
    // QVERIFY leaves the slot on failure, so the optional is not dereferenced when empty.
    QVERIFY(rule);
    QCOMPARE(rule->nextTriggerTime, at(2027, 1, 1, 0, 40));
    QCOMPARE(ScheduleTexts::timestampHuman(rule->nextTriggerTime, now), QStringLiteral("Tomorrow at 12:40 AM"));

    // A specific order without its directive builds nothing.
    ScheduleDraft director = ScheduleDraft::initial(true, {}, PartnerContact::self(recordTime()), now);
    director.specificOrderSource = true;
    QVERIFY(director.lacksDirective());
    QVERIFY(!director.buildRule(now));
}

void TestScheduleTexts::savedNotice() {
    const QDateTime now = at(2026, 6, 10, 10, 0);
    ScheduleDraft draft = ScheduleDraft::initial(false, {}, PartnerContact::self(recordTime()), now);
    std::optional<ScheduledOrderRule> rule = draft.buildRule(now);
    QVERIFY(rule);
    QCOMPARE(ScheduleDraft::savedNotice(*rule, now),
             QStringLiteral("Saved schedule \"Scheduled: Directive (11:00 AM)\"! Next trigger: Today at 11:00 AM"));
    draft.timingMode = ScheduleTimingMode::randomWindow;
    // At 10:00 now lies inside this window, and its ends cover both hours that print as 12.
    draft.windowStart = QTime(0, 30);
    draft.windowEnd = QTime(12, 0);
    // The lambda ignores its argument and returns 0, so the rule's random choice is the same on
    // each run. The notice gives the window's hours, not the chosen trigger time.
    rule = draft.buildRule(now, [](quint32) { return 0u; });
    QVERIFY(rule);
    QCOMPARE(ScheduleDraft::savedNotice(*rule, now),
             QStringLiteral("Saved schedule \"Surprise Window (12:30 AM \u2013 12:00 PM)\"! Surprise window active "
                            "(12:30 AM \u2013 12:00 PM)"));
}

// Supplies main(). The moc output is included below it because the Q_OBJECT class is defined in
// this .cpp rather than in a header.
QTEST_MAIN(TestScheduleTexts)
#include "tst_schedule_texts.moc"
