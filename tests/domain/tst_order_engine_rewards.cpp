// The order engine's economy: tokens, streaks, history, redemptions.
#include "core/utils/dates.h"
#include "order_engine_fixture.h"

#include <QSignalSpy>
#include <QTest>

// Moves tokens through the order engine and checks what each movement leaves behind: the balance,
// the streak, the newest history entry, the changed signal and the number of saves. A case builds
// its own EngineRig, seeds the store if it needs to, starts the engine, acts, and reads the result
// from the engine; runSaves() then lets pending saves happen before the store is inspected. A
// fresh rig holds 50 tokens, which is where the sums in the cases begin. History and redemptions
// are read newest first.
class TestOrderEngineRewards : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot first and skips the others when it fails. A slot ending in _data
    // supplies the rows for the slot it is named after, so the two have to be renamed together.
    void initTestCase();
    void completionGrowsTheStreakOncePerCalendarDay_data();
    void completionGrowsTheStreakOncePerCalendarDay();
    void startUpStreakCheck_data();
    void startUpStreakCheck();
    void completionWritesItsHistoryEntry();
    void negativeRewardIsNotFloored();
    void failureFloorsTheBalanceAndKeepsTheStreak();
    void adjustTokensFloorsTheBalanceAndKeepsTheFullDelta_data();
    void adjustTokensFloorsTheBalanceAndKeepsTheFullDelta();
    void redeemNeedsTheFullCost_data();
    void redeemNeedsTheFullCost();
    void rejectionRefundsOnce();
    void approvalOnlyOfPendingRedemptions();
    void rewardsListsEnabledItemsOfEnabledPacks();
    void questEntryJoinsTheAdjustmentsSave();
};

// The clocks go forward on 30 March 2025, so midnight to midnight is 82800 seconds. A zone without
// that change gives 86400, and the run stops here instead of passing for no reason.
void TestOrderEngineRewards::initTestCase() {
    // The daylight-saving cases mean nothing unless the zone really has them.
    QCOMPARE(localTime(2025, 3, 30, 0, 0).secsTo(localTime(2025, 3, 31, 0, 0)), 23 * 3600);
}

// Completions at the given times, one after the other; the streak after the last.
void TestOrderEngineRewards::completionGrowsTheStreakOncePerCalendarDay_data() {
    // The column types must match the values streamed into each row and the types fetched later,
    // which is why the numbers are written as qint64(1) and not as a plain 1.
    QTest::addColumn<QList<QDateTime>>("completions");
    QTest::addColumn<qint64>("streak");
    QTest::addColumn<qint64>("best");

    QTest::newRow("first ever") << QList<QDateTime>{localTime(2025, 6, 10, 9, 0)} << qint64(1) << qint64(1);
    QTest::newRow("same day twice") << QList<QDateTime>{localTime(2025, 6, 10, 9, 0), localTime(2025, 6, 10, 22, 0)}
                                    << qint64(1) << qint64(1);
    QTest::newRow("next day") << QList<QDateTime>{localTime(2025, 6, 10, 9, 0), localTime(2025, 6, 11, 9, 0)}
                              << qint64(2) << qint64(2);
    // The date decides, not the time elapsed: 20 seconds across midnight add a day, while the 13
    // hours between 9:00 and 22:00 of one date add none.
    QTest::newRow("across midnight, 20 seconds apart")
        << QList<QDateTime>{localTime(2025, 6, 10, 23, 59, 50), localTime(2025, 6, 11, 0, 0, 10)} << qint64(2)
        << qint64(2);
    // Only the start-up check breaks a streak; while running, a gap is not noticed.
    QTest::newRow("a skipped day while running")
        << QList<QDateTime>{localTime(2025, 6, 10, 9, 0), localTime(2025, 6, 12, 9, 0)} << qint64(2) << qint64(2);
    // The two midnights are 23 hours apart, yet one calendar day.
    QTest::newRow("spring-forward night")
        << QList<QDateTime>{localTime(2025, 3, 30, 10, 0), localTime(2025, 3, 31, 8, 0)} << qint64(2) << qint64(2);
    // 25 hours of elapsed time, one calendar day.
    QTest::newRow("fall-back night") << QList<QDateTime>{localTime(2025, 10, 25, 0, 30), localTime(2025, 10, 26, 0, 45)}
                                     << qint64(2) << qint64(2);
}

void TestOrderEngineRewards::completionGrowsTheStreakOncePerCalendarDay() {
    QFETCH(QList<QDateTime>, completions);
    QFETCH(qint64, streak);
    QFETCH(qint64, best);

    EngineRig rig(completions.first());
    rig.start();
    for (const QDateTime& at : completions) {
        // The clock is set before the order is assigned and completed, because the engine takes
        // the time of completion from it.
        rig.clock.set(at);
        rig.engine.completeOrder(rig.engine.assignOrder(directive(QStringLiteral("Daily"))).id);
    }
    QCOMPARE(rig.engine.stats().currentStreakDays, streak);
    QCOMPARE(rig.engine.stats().bestStreakDays, best);
    // The last completion is kept with its full time, not just its date. The total counts both
    // completions of one day although the streak counts that day once.
    QCOMPARE(rig.engine.stats().lastActiveDate, completions.last());
    QCOMPARE(rig.engine.stats().totalCompleted, completions.size());
}

void TestOrderEngineRewards::startUpStreakCheck_data() {
    QTest::addColumn<QDateTime>("lastActive");
    QTest::addColumn<QDateTime>("startedAt");
    QTest::addColumn<qint64>("streak");

    // The stored streak is 4. From 8:00 on the 9th to 23:00 on the 10th is 39 hours but one
    // calendar day, so it is kept; the 26 hours of the next row span two calendar days and reset
    // it.
    QTest::newRow("yesterday keeps it") << localTime(2025, 6, 9, 8, 0) << localTime(2025, 6, 10, 23, 0) << qint64(4);
    QTest::newRow("two days ago resets it")
        << localTime(2025, 6, 8, 23, 0) << localTime(2025, 6, 10, 1, 0) << qint64(0);
    // 47 hours 40 minutes of elapsed time across the spring-forward night, yet two calendar days.
    QTest::newRow("two days across a DST night")
        << localTime(2025, 3, 29, 0, 30) << localTime(2025, 3, 31, 0, 10) << qint64(0);
    QTest::newRow("same day") << localTime(2025, 6, 10, 8, 0) << localTime(2025, 6, 10, 9, 0) << qint64(4);
}

void TestOrderEngineRewards::startUpStreakCheck() {
    QFETCH(QDateTime, lastActive);
    QFETCH(QDateTime, startedAt);
    QFETCH(qint64, streak);

    EngineRig rig(startedAt);
    const UserStats stored{.tokens = 70, .currentStreakDays = 4, .bestStreakDays = 6, .lastActiveDate = lastActive};
    // Stored before init(), which is where the engine reads it. The write count is cleared
    // afterwards so that this save is not taken for one of the engine's.
    rig.storage.saveUserStats(stored);
    rig.store.writes.clear();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.init();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.engine.stats().currentStreakDays, streak);
    QCOMPARE(rig.engine.stats().bestStreakDays, 6);
    runSaves();
    // A reset has to be written, or the store would go on holding the old streak of 4. An
    // unchanged streak costs no write.
    QCOMPARE(rig.store.writes.value(StorageService::kUserStatsKey), streak == 0 ? 1 : 0);
    QCOMPARE(rig.storage.loadUserStats().currentStreakDays, streak);

    // After a reset, the next completion starts again at 1.
    rig.engine.completeOrder(rig.engine.assignOrder(directive(QStringLiteral("Back"))).id);
    // Only the reset rows have one common answer. A kept streak would grow to 5 in the row that
    // was last active yesterday and stay at 4 in the same-day row.
    if (streak == 0)
        QCOMPARE(rig.engine.stats().currentStreakDays, 1);
}

// The entry takes its id, title, category, tier and tokens from the order, so it can be traced
// back to it. The reward of 35 on top of 50 gives 85.
void TestOrderEngineRewards::completionWritesItsHistoryEntry() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Deep work"));
    order.category = QStringLiteral("Focus");
    order.tier = 3;
    order.rewardTokens = 35;
    const QString id = rig.engine.assignOrder(order).id;
    // Separates completion from assignment; without it, a timestamp taken when the order was
    // assigned would pass as well.
    rig.clock.advanceSeconds(30);
    rig.engine.completeOrder(id, QStringLiteral("done"));

    const DisciplineLogEntry entry = rig.engine.stats().history.first();
    QCOMPARE(entry.id, id);
    QCOMPARE(entry.orderTitle, QStringLiteral("Deep work"));
    QCOMPARE(entry.category, QStringLiteral("Focus"));
    QCOMPARE(entry.tier, 3);
    QCOMPARE(entry.tokenDelta, 35);
    QVERIFY(entry.isSuccess);
    QCOMPARE(entry.reason, QStringLiteral("Order completed successfully"));
    QCOMPARE(entry.timestamp, rig.clock.now());
    QCOMPARE(rig.engine.stats().tokens, 85);
    // A completed order stays in activeOrders() and now carries the proof text and the time of
    // completion.
    QCOMPARE(rig.engine.activeOrders().first().submissionProof, QStringLiteral("done"));
    QCOMPARE(rig.engine.activeOrders().first().completedAt, rig.clock.now());
}

// Completing adds the reward with its sign and without a floor: 50 - 45 = 5, then 5 - 10 = -5. A
// deduction through adjustTokens or failOrder stops at 0, so one shared floored helper for all
// three would change this result.
void TestOrderEngineRewards::negativeRewardIsNotFloored() {
    EngineRig rig;
    rig.start();
    rig.engine.adjustTokens(-45, QStringLiteral("down to 5"));
    OrderItem order = directive(QStringLiteral("Costly"));
    order.rewardTokens = -10;
    rig.engine.completeOrder(rig.engine.assignOrder(order).id);
    QCOMPARE(rig.engine.stats().tokens, -5);
}

// The order completed first brings the streak to 1; without it, a kept streak could not be told
// from one that was reset to 0.
void TestOrderEngineRewards::failureFloorsTheBalanceAndKeepsTheStreak() {
    EngineRig rig;
    rig.start();
    rig.engine.completeOrder(rig.engine.assignOrder(directive(QStringLiteral("Streak"))).id);
    // By its text this leaves 5, that is 50 plus a reward of 10 less 55. The balance has to be
    // below the penalty of 20 for the failure to run into the floor.
    rig.engine.adjustTokens(-55, QStringLiteral("down to 5"));
    const QDateTime lastActive = *rig.engine.stats().lastActiveDate;

    OrderItem order = directive(QStringLiteral("Hard"));
    order.penaltyTokens = 20;
    const QString id = rig.engine.assignOrder(order).id;
    // Five seconds later, a failure that counted as activity would move lastActiveDate and be
    // caught.
    rig.clock.advanceSeconds(5);
    rig.engine.failOrder(id, QStringLiteral("Voluntarily forfeited"));

    const UserStats& stats = rig.engine.stats();
    QCOMPARE(stats.tokens, 0);
    QCOMPARE(stats.totalFailed, 1);
    QCOMPARE(stats.currentStreakDays, 1);
    QCOMPARE(stats.lastActiveDate, lastActive);
    const DisciplineLogEntry entry = stats.history.first();
    QCOMPARE(entry.id, id);
    // The entry keeps the whole penalty although only 5 tokens were there to take, so the deltas
    // in the history need not add up to the balance.
    QCOMPARE(entry.tokenDelta, -20);
    QVERIFY(!entry.isSuccess);
    QCOMPARE(entry.reason, QStringLiteral("Voluntarily forfeited"));
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::failed);
    QCOMPARE(rig.engine.activeOrders().first().directorNote, QStringLiteral("Voluntarily forfeited"));
}

void TestOrderEngineRewards::adjustTokensFloorsTheBalanceAndKeepsTheFullDelta_data() {
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("delta");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("success");
    // 10 - 30 would be -20. The balance stops at 0 while the entry still says -30.
    QTest::newRow("deduction below zero") << qint64(10) << qint64(-30) << qint64(0) << false;
    // Only a negative delta marks the entry as unsuccessful. A delta of 0 still makes an entry, a
    // signal and a save.
    QTest::newRow("zero is a success") << qint64(50) << qint64(0) << qint64(50) << true;
    QTest::newRow("bonus") << qint64(50) << qint64(25) << qint64(75) << true;
    // 50 plus the largest qint64 does not fit, and signed overflow is undefined in C++, so the
    // engine has to cap the sum without ever forming it in that type.
    QTest::newRow("no overflow") << qint64(50) << std::numeric_limits<qint64>::max()
                                 << std::numeric_limits<qint64>::max() << true;
}

void TestOrderEngineRewards::adjustTokensFloorsTheBalanceAndKeepsTheFullDelta() {
    QFETCH(qint64, balance);
    QFETCH(qint64, delta);
    QFETCH(qint64, expected);
    QFETCH(bool, success);

    EngineRig rig;
    rig.storage.saveUserStats(UserStats{.tokens = balance});
    rig.start();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);
    rig.engine.adjustTokens(delta, QStringLiteral("Director bonus"));

    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.engine.stats().tokens, expected);
    const DisciplineLogEntry entry = rig.engine.stats().history.first();
    // An adjustment has no order to borrow an id from, so its id is the clock's time in epoch
    // milliseconds, as text.
    QCOMPARE(entry.id, dates::epochMillisText(rig.clock.now()));
    QCOMPARE(entry.orderTitle, QStringLiteral("Manual Adjustment"));
    QCOMPARE(entry.category, QStringLiteral("Authority"));
    QCOMPARE(entry.tier, 1);
    QCOMPARE(entry.tokenDelta, delta);
    QCOMPARE(entry.isSuccess, success);
    QCOMPARE(entry.reason, QStringLiteral("Director bonus"));
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kUserStatsKey), 1);
    QCOMPARE(rig.storage.loadUserStats(), rig.engine.stats());
}

void TestOrderEngineRewards::redeemNeedsTheFullCost_data() {
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<bool>("needsApproval");
    QTest::addColumn<bool>("redeemed");
    // The cost is 50 in every row. 40 is refused and exactly 50 is enough, so the balance may fall
    // to 0 but a redemption never takes it below.
    QTest::newRow("40 of 50") << qint64(40) << false << false;
    QTest::newRow("exactly 50, claimed") << qint64(50) << false << true;
    QTest::newRow("exactly 50, pending") << qint64(50) << true << true;
}

void TestOrderEngineRewards::redeemNeedsTheFullCost() {
    QFETCH(qint64, balance);
    QFETCH(bool, needsApproval);
    QFETCH(bool, redeemed);

    EngineRig rig;
    rig.storage.saveUserStats(UserStats{.tokens = balance});
    rig.start();
    const RewardItem reward{.id = QStringLiteral("reward-outfit-pick"),
                            .title = QStringLiteral("Wardrobe / Attire Choice"),
                            .description = QStringLiteral("Pick."),
                            .cost = 50,
                            .category = QStringLiteral("Privilege"),
                            .requiresDirectorApproval = needsApproval};
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    QCOMPARE(rig.engine.redeemReward(reward, QStringLiteral("for Friday")), redeemed);
    runSaves();
    // A refusal leaves no trace. runSaves() has already run at this point, so a save wrongly asked
    // for would show up in the count.
    if (!redeemed) {
        QCOMPARE(rig.engine.stats().tokens, balance);
        QVERIFY(rig.engine.stats().history.isEmpty());
        QVERIFY(rig.engine.redemptions().isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rig.store.totalWrites(), 0);
        return;
    }
    QCOMPARE(changed.count(), 1);
    // The tokens are taken at once, even when approval is still to come. A rejection gives them
    // back later; an approval takes nothing more.
    QCOMPARE(rig.engine.stats().tokens, 0);
    const DisciplineLogEntry entry = rig.engine.stats().history.first();
    QCOMPARE(entry.id, dates::epochMillisText(rig.clock.now()));
    QCOMPARE(entry.orderTitle, QStringLiteral("Redeemed: Wardrobe / Attire Choice"));
    QCOMPARE(entry.category, QStringLiteral("Reward"));
    QCOMPARE(entry.tokenDelta, -50);
    QVERIFY(entry.isSuccess);
    QCOMPARE(entry.reason, needsApproval ? QStringLiteral("Privilege requested (Pending approval)")
                                         : QStringLiteral("Privilege claimed"));

    const ActiveRedemption redemption = rig.engine.redemptions().first();
    QCOMPARE(redemption.reward, reward);
    QCOMPARE(redemption.status, needsApproval ? RedemptionStatus::pending : RedemptionStatus::claimed);
    QCOMPARE(redemption.note, QStringLiteral("for Friday"));
    QCOMPARE(redemption.requestedAt, rig.clock.now());
    // A claimed redemption has no resolvedAt either, since nobody had to decide on it. Whether one
    // is still open can therefore be told only from its status.
    QVERIFY(!redemption.resolvedAt);
    QVERIFY(!redemption.directorNote);
    QCOMPARE(rig.engine.pendingRedemptions().size(), needsApproval ? 1 : 0);
    QCOMPARE(rig.store.writes.value(StorageService::kUserStatsKey), 1);
    QCOMPARE(rig.store.writes.value(StorageService::kRedemptionsKey), 1);
    QCOMPARE(rig.storage.loadRedemptions(), rig.engine.redemptions());
}

// Follows one request through its rejection: 50 - 30 = 20, then 20 + 30 = 50. The second half
// makes sure that the refund is paid a single time.
void TestOrderEngineRewards::rejectionRefundsOnce() {
    EngineRig rig;
    rig.start();
    const RewardItem reward{.title = QStringLiteral("Movie pick"),
                            .description = QStringLiteral("Pick."),
                            .cost = 30,
                            .category = QStringLiteral("Entertainment"),
                            .requiresDirectorApproval = true};
    QVERIFY(rig.engine.redeemReward(reward));
    const QString id = rig.engine.redemptions().first().id;
    QCOMPARE(rig.engine.stats().tokens, 20);
    // Moves the verdict away from the request, so that resolvedAt cannot pass by merely repeating
    // requestedAt.
    rig.clock.advanceSeconds(60);
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.rejectRedemption(id);
    QCOMPARE(rig.engine.stats().tokens, 50);
    const ActiveRedemption rejected = rig.engine.redemptions().first();
    QCOMPARE(rejected.status, RedemptionStatus::rejected);
    QCOMPARE(rejected.resolvedAt, rig.clock.now());
    QCOMPARE(rejected.directorNote, QStringLiteral("Declined by Director"));
    const DisciplineHistory& history = rig.engine.stats().history;
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.at(0).reason, QStringLiteral("Refund for declined: Movie pick"));
    QCOMPARE(history.at(0).tokenDelta, 30);
    QCOMPARE(history.at(1).orderTitle, QStringLiteral("Redeemed: Movie pick"));
    // The request's own entry says it waits no longer.
    QCOMPARE(history.at(1).reason, OrderEngine::kRequestDeclinedReason);
    QCOMPARE(changed.count(), 2);  // the refund's own announcement, then the rejection's

    // Decided: a second rejection would refund again, an approval would undo the verdict.
    rig.engine.rejectRedemption(id, QStringLiteral("again"));
    rig.engine.approveRedemption(id);
    QCOMPARE(rig.engine.stats().tokens, 50);
    QCOMPARE(rig.engine.stats().history.size(), 2);
    // Compared as a whole with the copy taken after the first verdict: neither the status, the
    // time nor the note may change, so "again" must not have replaced the default text.
    QCOMPARE(rig.engine.redemptions().first(), rejected);
    QCOMPARE(changed.count(), 2);
}

// Two redemptions of 10 tokens leave 30 of the 50. Only the pending one is open to a verdict; one
// on a claimed redemption or an unknown id is ignored.
void TestOrderEngineRewards::approvalOnlyOfPendingRedemptions() {
    EngineRig rig;
    rig.start();
    const RewardItem pendingReward{.title = QStringLiteral("Dinner"),
                                   .description = QStringLiteral("Pick."),
                                   .cost = 10,
                                   .category = QStringLiteral("Privilege"),
                                   .requiresDirectorApproval = true};
    const RewardItem claimedReward{.title = QStringLiteral("Break"),
                                   .description = QStringLiteral("Rest."),
                                   .cost = 10,
                                   .category = QStringLiteral("Break"),
                                   .requiresDirectorApproval = false};
    rig.engine.redeemReward(pendingReward);
    rig.engine.redeemReward(claimedReward);
    // The claimed one was redeemed second and so comes first. The clock did not move between the
    // two, so their ids have to differ by more than the time.
    const QString claimedId = rig.engine.redemptions().at(0).id;
    const QString pendingId = rig.engine.redemptions().at(1).id;
    runSaves();
    // The writes of the set-up are flushed and then forgotten, and the spy starts only now, so
    // whatever is counted next comes from the four ignored calls.
    rig.store.writes.clear();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.approveRedemption(claimedId);
    rig.engine.rejectRedemption(claimedId);
    rig.engine.approveRedemption(QStringLiteral("unknown"));
    rig.engine.rejectRedemption(QStringLiteral("unknown"));
    runSaves();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.store.totalWrites(), 0);
    QCOMPARE(rig.engine.stats().tokens, 30);

    rig.clock.advanceSeconds(10);
    rig.engine.approveRedemption(pendingId);
    const ActiveRedemption approved = rig.engine.redemptions().at(1);
    QCOMPARE(approved.status, RedemptionStatus::approved);
    QCOMPARE(approved.resolvedAt, rig.clock.now());
    QCOMPARE(rig.engine.stats().tokens, 30);
    QVERIFY(rig.engine.pendingRedemptions().isEmpty());
    QCOMPARE(changed.count(), 1);
    // The request's entry says it was granted; the claimed one's is as it was.
    const DisciplineHistory& history = rig.engine.stats().history;
    // Approval adds no entry. It rewrites the reason of the one the request made, and has to find
    // that one without touching the newer entry above it.
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.at(1).orderTitle, QStringLiteral("Redeemed: Dinner"));
    QCOMPARE(history.at(1).reason, OrderEngine::kRequestGrantedReason);
    QCOMPARE(history.at(0).reason, QStringLiteral("Privilege claimed"));
}

// The result follows the order in which the packs were added and the order of items inside each.
// "b" is switched off itself; "d" is on, but its pack is not.
void TestOrderEngineRewards::rewardsListsEnabledItemsOfEnabledPacks() {
    EngineRig rig;
    // An explicitly empty list, so that only the packs added below are offered and the titles can
    // be compared exactly.
    rig.store.setString(StorageService::kRewardPacksKey, QStringLiteral("[]"));
    rig.start();
    auto item = [](const char* title, bool enabled) {
        return RewardItem{.title = QString::fromLatin1(title),
                          .description = {},
                          .cost = 5,
                          .category = QStringLiteral("Privilege"),
                          .isEnabled = enabled};
    };
    rig.engine.addRewardPack(RewardPack{.title = QStringLiteral("On"),
                                        .author = QStringLiteral("Me"),
                                        .rewards = {item("a", true), item("b", false), item("c", true)}});
    rig.engine.addRewardPack(RewardPack{.title = QStringLiteral("Off"),
                                        .author = QStringLiteral("Me"),
                                        .isEnabled = false,
                                        .rewards = {item("d", true)}});
    rig.engine.addRewardPack(
        RewardPack{.title = QStringLiteral("Later"), .author = QStringLiteral("Me"), .rewards = {item("e", true)}});
    QStringList titles;
    for (const RewardItem& reward : rig.engine.rewards())
        titles.append(reward.title);
    QCOMPARE(titles, (QStringList{"a", "c", "e"}));
}

void TestOrderEngineRewards::questEntryJoinsTheAdjustmentsSave() {
    // The quest service pays a step through adjustTokens and puts its own
    // entry above the adjustment's in the same turn; one write carries both.
    EngineRig rig;
    rig.start();
    // 50 + 15 = 65. Both entries carry a delta of 15, but only adjustTokens moves the balance; if
    // prependHistoryEntry did so too, it would be 80.
    rig.engine.adjustTokens(15, QStringLiteral("Completed Quest Step 1: \"Kneel\""));
    rig.engine.prependHistoryEntry(DisciplineLogEntry{.id = QStringLiteral("quest-entry"),
                                                      .orderTitle = QStringLiteral("[Quest: Trial] Step 1: Kneel"),
                                                      .category = QStringLiteral("Quest"),
                                                      .tier = 1,
                                                      .tokenDelta = 15,
                                                      .isSuccess = true,
                                                      .reason = QStringLiteral("Quest step verified"),
                                                      .timestamp = rig.clock.now()});
    // Called once, after both changes. Another call between them would give the adjustment a write
    // of its own.
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kUserStatsKey), 1);
    const UserStats stored = rig.storage.loadUserStats();
    QCOMPARE(stored.history.size(), 2);
    QCOMPARE(stored.history.at(0).id, QStringLiteral("quest-entry"));
    QCOMPARE(stored.history.at(1).orderTitle, QStringLiteral("Manual Adjustment"));
    QCOMPARE(stored.tokens, 65);
}

// No case shows a window, so a QCoreApplication is enough. The .moc include below is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestOrderEngineRewards)
#include "tst_order_engine_rewards.moc"
