// Two faults seen from the Player's statistics: history titles built from a
// quest whose texts hold "%" markers, and a streak whose last completion is
// dated ahead of the clock (the clock was set back since).

#include "domain/order_engine_fixture.h"
#include "domain/quest_service.h"
#include "support/record_time.h"

#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Two equal steps leave the quest with one still open after the test completes the first, and with
// the bonus at 0 only step rewards are in play.
Quest questTitled(const QString& title, const QString& stepTitle) {
    QuestStep step;
    step.title = stepTitle;
    step.rewardTokens = 5;
    step.durationType = DurationType::instant;
    Quest quest;
    quest.title = title;
    quest.category = QStringLiteral("Drills");
    quest.bonusTokensOnComplete = 0;
    quest.steps = {step, step};
    quest.createdAt = recordTime();
    return quest;
}

}  // namespace

// QTest pairs each "_data" slot with the test of the same name and runs that test once per row, so
// the two names must change together.
class TestHistoryTitlesAndStreak : public QObject {
    Q_OBJECT
private slots:
    void stepHistoryKeepsTitlesAsWritten_data();
    void stepHistoryKeepsTitlesAsWritten();
    void completionAfterOneDatedAheadOfTheClock_data();
    void completionAfterOneDatedAheadOfTheClock();
    void startUpKeepsAStreakDatedAheadOfTheClock_data();
    void startUpKeepsAStreakDatedAheadOfTheClock();
};

void TestHistoryTitlesAndStreak::stepHistoryKeepsTitlesAsWritten_data() {
    QTest::addColumn<QString>("questTitle");
    QTest::addColumn<QString>("stepTitle");

    // With chained QString::arg() calls, a title put in first would have its own "%1" filled by
    // the next argument: "Level %1 drill" could become "Level 1 drill".
    QTest::newRow("marker in the quest title") << QStringLiteral("Level %1 drill") << QStringLiteral("Kneel");
    QTest::newRow("markers in both") << QStringLiteral("%2 of %3") << QStringLiteral("Hold %1 minutes");
    // No numbered marker here: "%%" must stay two characters, where printf-style formatting would
    // reduce it to one.
    QTest::newRow("percent signs") << QStringLiteral("100% focus") << QStringLiteral("50%% %");
}

void TestHistoryTitlesAndStreak::stepHistoryKeepsTitlesAsWritten() {
    QFETCH(QString, questTitle);
    QFETCH(QString, stepTitle);

    EngineRig rig;
    rig.start();
    QuestService quests(&rig.store, &rig.engine, nullptr, &rig.clock);
    quests.startQuest(questTitled(questTitle, stepTitle));
    // Runs the event loop until the completion task has finished, so the history below is read
    // only after its entries are in.
    QCoro::waitFor(quests.completeCurrentStep(std::nullopt));

    const DisciplineHistory& history = rig.engine.stats().history;
    // One completed step gives two entries. The size is checked first because the indexing below
    // relies on it.
    QCOMPARE(history.size(), 2);
    // The expected text is joined with +, not arg(), so the titles' markers cannot be replaced on
    // this side of the comparison.
    QCOMPARE(history[0].orderTitle, QStringLiteral("[Quest: ") + questTitle + QStringLiteral("] Step 1: ") + stepTitle);
    QCOMPARE(history[1].reason, QStringLiteral("Completed Quest Step 1: \"") + stepTitle + QLatin1Char('"'));
}

// The previous completion was recorded while the clock ran ahead.
void TestHistoryTitlesAndStreak::completionAfterOneDatedAheadOfTheClock_data() {
    QTest::addColumn<QDateTime>("lastActive");
    QTest::addColumn<qint64>("streak");

    // Another calendar day, even though an earlier one: a day of its own.
    QTest::newRow("a day ahead") << localTime(2025, 6, 11, 9, 0) << qint64(5);
    QTest::newRow("three days ahead") << localTime(2025, 6, 13, 9, 0) << qint64(5);
    // Later on the same calendar day: already active that day.
    QTest::newRow("same day, hours ahead") << localTime(2025, 6, 10, 22, 0) << qint64(4);
}

void TestHistoryTitlesAndStreak::completionAfterOneDatedAheadOfTheClock() {
    QFETCH(QDateTime, lastActive);
    QFETCH(qint64, streak);

    EngineRig rig(localTime(2025, 6, 10, 12, 0));
    // Saved before start(), so the engine starts up on this streak.
    rig.storage.saveUserStats(
        UserStats{.tokens = 70, .currentStreakDays = 4, .bestStreakDays = 4, .lastActiveDate = lastActive});
    rig.start();
    // Start-up alone leaves the 4 days as they were, so a change seen below comes from the
    // completion.
    QCOMPARE(rig.engine.stats().currentStreakDays, 4);
    rig.engine.completeOrder(rig.engine.assignOrder(directive(QStringLiteral("Daily"))).id);
    QCOMPARE(rig.engine.stats().currentStreakDays, streak);
    // Best and current both begin at 4: a new day lifts both to 5, the same day leaves both at 4.
    QCOMPARE(rig.engine.stats().bestStreakDays, streak);
    // The completion replaces the date ahead with the rig's present, even though that moves it
    // backwards.
    QCOMPARE(rig.engine.stats().lastActiveDate, std::optional<QDateTime>(localTime(2025, 6, 10, 12, 0)));
}

void TestHistoryTitlesAndStreak::startUpKeepsAStreakDatedAheadOfTheClock_data() {
    QTest::addColumn<QDateTime>("lastActive");
    QTest::addColumn<qint64>("streak");

    QTest::newRow("a day ahead") << localTime(2025, 6, 11, 9, 0) << qint64(4);
    QTest::newRow("a week ahead") << localTime(2025, 6, 17, 9, 0) << qint64(4);
    // Behind the clock the gap still counts.
    QTest::newRow("two days behind") << localTime(2025, 6, 8, 9, 0) << qint64(0);
}

void TestHistoryTitlesAndStreak::startUpKeepsAStreakDatedAheadOfTheClock() {
    QFETCH(QDateTime, lastActive);
    QFETCH(qint64, streak);

    EngineRig rig(localTime(2025, 6, 10, 12, 0));
    // The best streak of 6 differs from the current 4, so the check below can tell that it is kept
    // when the current one drops to 0.
    rig.storage.saveUserStats(
        UserStats{.tokens = 70, .currentStreakDays = 4, .bestStreakDays = 6, .lastActiveDate = lastActive});
    rig.start();
    QCOMPARE(rig.engine.stats().currentStreakDays, streak);
    QCOMPARE(rig.engine.stats().bestStreakDays, 6);
}

// Needs no display: the tests run under a QCoreApplication, which also gives waitFor() its event
// loop.
QTEST_GUILESS_MAIN(TestHistoryTitlesAndStreak)
#include "tst_history_titles_and_streak.moc"
