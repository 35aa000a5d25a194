// The order engine's start-up, order lifecycle and one-second ticker.
#include "core/utils/dates.h"
#include "order_engine_fixture.h"

#include <QSignalSpy>
#include <QTest>

// Qt's meta-type system has to know these enums before addColumn and QFETCH can carry them through
// a test table.
Q_DECLARE_METATYPE(DurationType)
Q_DECLARE_METATYPE(VerificationType)
Q_DECLARE_METATYPE(OrderStatus)

class TestOrderEngine : public QObject {
    Q_OBJECT
private slots:
    // Each test builds its own EngineRig, so no list, clock or store carries over from one to the
    // next. Qt Test finds the tests as private slots, and runs a slot ending in _data first to
    // fill the table of the test it is named after.
    void initLoadsEverythingAndStartsTheTicker();
    void tickerFiresOnItsInterval();

    void assignSetsTheDeadline_data();
    void assignSetsTheDeadline();
    void assignKeepsAssignerAndGivenId();
    void deadlineFailsStrictlyAfterItPasses();
    void dailyWindowAssignedAfterItsDeadlineFailsAtOnce();
    void actionTimerReachesItsEndWithOneAlarm();
    void runningTimerAtZeroNeverCounts();
    void timerOnlyOrderAtItsDeadline_data();
    void timerOnlyOrderAtItsDeadline();
    void orderUnderReviewIsNotTicked();
    void tickAnnouncesOnlyWhenAnOrderIsActive_data();
    void tickAnnouncesOnlyWhenAnOrderIsActive();
    void tickWritesNothing();
    void tickActsOnTheEntryAtItsPosition();

    void submitCompletesOrGoesUnderReview_data();
    void submitCompletesOrGoesUnderReview();
    void approveProofCarriesTheNoteAndCompletes();
    void returnProofToQueueResetsTheOrder();
    void decidedOrdersAreFinal_data();
    void decidedOrdersAreFinal();
    void unknownIdChangesNothing();
    void removalsAlwaysSaveAndAnnounce();
    void clearFinishedKeepsUnfinishedOrders();
    void actionTimerControls();
    void viewsFilterByStatus();
    void replaceActiveOrderNamesAReviewer();

    void restartResumesARunningTimer();
    void completionWritesOnlyChangedKeysOncePerTurn();
};

void TestOrderEngine::initLoadsEverythingAndStartsTheTicker() {
    EngineRig rig;
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);
    QCOMPARE(rig.engine.tickerIntervalMs, 1000);
    QVERIFY(!rig.engine.isTickerRunning());
    QCOMPARE(rig.engine.stats().tokens, 50);

    // init() announces once for everything it loads, not once per kind of data. Until then the
    // engine has no ticker running but already answers with the starting 50 tokens.
    rig.engine.init();
    QCOMPARE(changed.count(), 1);
    QVERIFY(rig.engine.isTickerRunning());
    QCOMPARE(rig.engine.packs().size(), 2);
    QCOMPARE(rig.engine.rewardPacks().size(), 3);
    QVERIFY(rig.engine.activeOrders().isEmpty());
    QVERIFY(rig.engine.redemptions().isEmpty());
    QVERIFY(rig.engine.ownedEquipment().isEmpty());
    QCOMPARE(rig.engine.storage(), &rig.storage);

    rig.engine.assignOrder(directive(QStringLiteral("Pending save")));
    // The save that assignOrder() left pending would otherwise wait for a later turn of the event
    // loop. dispose() has to write it itself, or the last change before closing would be lost.
    rig.engine.dispose();
    QVERIFY(!rig.engine.isTickerRunning());
    QCOMPARE(rig.storage.loadActiveOrders().size(), 1);  // written at once, not on a later turn
    // A removal announces even for an unknown id, so it is a fair probe here: the count stays at
    // 2, one from init() and one from assignOrder(), because dispose() let the listeners go.
    rig.engine.removeActiveOrder(QStringLiteral("x"));
    QCOMPARE(changed.count(), 2);  // listeners released
}

void TestOrderEngine::tickerFiresOnItsInterval() {
    EngineRig rig;
    // Set before the rig starts, so the ticker runs at 5 ms from the outset and the test need not
    // wait whole seconds.
    rig.engine.tickerIntervalMs = 5;
    rig.start();
    rig.engine.assignOrder(directive(QStringLiteral("Hold")));
    // Spins the event loop until two ticks have come. Each adds one to timeSpentSeconds whatever
    // time really passed, and more may arrive between two looks, hence at least 2 and not exactly
    // 2.
    QTRY_VERIFY(rig.engine.activeOrders().first().timeSpentSeconds >= 2);
}

void TestOrderEngine::assignSetsTheDeadline_data() {
    QTest::addColumn<DurationType>("type");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QDateTime>("assignedAt");
    QTest::addColumn<QDateTime>("deadline");  // invalid: no deadline

    const QDateTime noon = localTime(2025, 6, 10, 12, 0);
    // Zero minutes means no deadline at all, not one that is due at once.
    QTest::newRow("countdown, 0 minutes") << DurationType::deadlineCountdown << qint64(0) << noon << QDateTime();
    QTest::newRow("countdown, 1 minute") << DurationType::deadlineCountdown << qint64(1) << noon << noon.addSecs(60);
    QTest::newRow("action with deadline")
        << DurationType::actionWithDeadline << qint64(30) << noon << noon.addSecs(1800);
    QTest::newRow("action with deadline, 0 minutes")
        << DurationType::actionWithDeadline << qint64(0) << noon << QDateTime();
    // A daily window takes no notice of the minutes: it ends at 23:59:59.000 local time on the day
    // of assignment.
    QTest::newRow("daily window") << DurationType::dailyWindow << qint64(0) << noon
                                  << localTime(2025, 6, 10, 23, 59, 59, 0);
    // One second after midnight already belongs to the new day, so the window runs nearly 24 hours
    // instead of ending with the day before.
    QTest::newRow("daily window just after midnight")
        << DurationType::dailyWindow << qint64(0) << localTime(2025, 6, 11, 0, 0, 1)
        << localTime(2025, 6, 11, 23, 59, 59, 0);
    // These two types get no deadline even though minutes are given, so the type decides and not
    // the number.
    QTest::newRow("action timer has none") << DurationType::actionTimer << qint64(10) << noon << QDateTime();
    QTest::newRow("instant has none") << DurationType::instant << qint64(10) << noon << QDateTime();
    // Counted in elapsed time: across the spring-forward night the wall clock shows an hour more.
    QTest::newRow("countdown across a DST night") << DurationType::deadlineCountdown << qint64(120)
                                                  << localTime(2025, 3, 30, 1, 30) << localTime(2025, 3, 30, 4, 30);
}

void TestOrderEngine::assignSetsTheDeadline() {
    QFETCH(DurationType, type);
    QFETCH(qint64, minutes);
    QFETCH(QDateTime, assignedAt);
    QFETCH(QDateTime, deadline);

    // The rig's clock starts at the row's moment, which is where both assignedAt and the deadline
    // are taken from.
    EngineRig rig(assignedAt);
    rig.start();
    OrderItem order = directive(QStringLiteral("Timed"), VerificationType::honorCheck, type);
    order.durationMinutes = minutes;
    // Set for every type, so the check below shows that the remaining seconds are copied from the
    // directive even where the type has no action timer.
    order.actionDurationSeconds = 90;
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    const ActiveOrder assigned = rig.engine.assignOrder(order);
    QCOMPARE(changed.count(), 1);
    // An invalid QDateTime in the table stands for an empty expiresAt. This check comes first so
    // that the optional is only read when it holds a value.
    QCOMPARE(assigned.expiresAt.has_value(), deadline.isValid());
    if (deadline.isValid())
        QCOMPARE(*assigned.expiresAt, deadline);
    QCOMPARE(assigned.status, OrderStatus::active);
    QCOMPARE(assigned.assignedAt, assignedAt);
    QCOMPARE(assigned.actionSecondsRemaining, 90);
    QVERIFY(!assigned.isActionTimerRunning);
    QVERIFY(!assigned.isActionTimerFinished);
    QCOMPARE(rig.engine.activeOrders().first(), assigned);

    // Saves run on a later turn, so the write can only be counted after this. One assignment costs
    // one write of the active orders.
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kActiveOrdersKey), 1);
}

void TestOrderEngine::assignKeepsAssignerAndGivenId() {
    EngineRig rig;
    rig.start();
    // Without options the order counts as the Player's own: no Director, no partner code, and an
    // id made by the engine.
    const ActiveOrder first = rig.engine.assignOrder(directive(QStringLiteral("Own draw")));
    QVERIFY(!first.assignedByDirector);
    QVERIFY(!first.assignedByPartnerCode);
    QVERIFY(!first.id.isEmpty());

    // A dispatched order keeps the id it was sent with, along with the partner's code, id and
    // name.
    const ActiveOrder dispatched = rig.engine.assignOrder(directive(QStringLiteral("Dispatched")),
                                                          {.assignedByDirector = true,
                                                           .assignedByPartnerCode = QStringLiteral("ABCD-EFGH"),
                                                           .assignedByPartnerId = QStringLiteral("contact-1"),
                                                           .assignedByPartnerName = QStringLiteral("Sir"),
                                                           .id = QStringLiteral("chosen-id")});
    QCOMPARE(dispatched.id, QStringLiteral("chosen-id"));
    QVERIFY(dispatched.assignedByDirector);
    QCOMPARE(dispatched.assignedByPartnerCode, QStringLiteral("ABCD-EFGH"));
    QCOMPARE(dispatched.assignedByPartnerId, QStringLiteral("contact-1"));
    QCOMPARE(dispatched.assignedByPartnerName, QStringLiteral("Sir"));

    // Never refused: a repeated id is a second entry, newest first.
    rig.engine.assignOrder(directive(QStringLiteral("Again")), {.id = QStringLiteral("chosen-id")});
    QCOMPARE(rig.engine.activeOrders().size(), 3);
    QCOMPARE(rig.engine.activeOrders().at(0).order.title, QStringLiteral("Again"));
    QCOMPARE(rig.engine.activeOrders().at(1).order.title, QStringLiteral("Dispatched"));
}

void TestOrderEngine::deadlineFailsStrictlyAfterItPasses() {
    EngineRig rig;
    rig.start();
    OrderItem order =
        directive(QStringLiteral("Reset the desk"), VerificationType::honorCheck, DurationType::deadlineCountdown);
    order.durationMinutes = 1;
    order.penaltyTokens = 25;
    // Assigned at the rig's start time with one minute, so the deadline lies exactly 60 seconds
    // ahead.
    const ActiveOrder assigned = rig.engine.assignOrder(order);

    rig.clock.advanceSeconds(60);  // exactly at the deadline: not yet behind it
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::active);

    // One millisecond past the deadline is enough, so the comparison is not rounded to whole
    // seconds.
    rig.clock.advanceMSecs(1);
    rig.engine.tick();
    const ActiveOrder& failed = rig.engine.activeOrders().first();
    QCOMPARE(failed.status, OrderStatus::failed);
    QCOMPARE(failed.directorNote, QStringLiteral("Deadline expired"));
    QCOMPARE(failed.completedAt, rig.clock.now());
    // Time spent counts ticks, not clock time: just over 60 seconds passed but only two ticks ran,
    // and the tick that failed the order is counted too.
    QCOMPARE(failed.timeSpentSeconds, 2);
    // The 50 starting tokens less the penalty of 25. Failing also adds a history entry at the
    // front, carrying the order's id and the same reason as its note.
    QCOMPARE(rig.engine.stats().tokens, 25);
    QCOMPARE(rig.engine.stats().totalFailed, 1);
    QCOMPARE(rig.engine.stats().history.first().id, assigned.id);
    QCOMPARE(rig.engine.stats().history.first().reason, QStringLiteral("Deadline expired"));
}

void TestOrderEngine::dailyWindowAssignedAfterItsDeadlineFailsAtOnce() {
    // Half a second past the end of the daily window but still on the same day, so the deadline is
    // already behind when the order is assigned.
    EngineRig rig(localTime(2025, 6, 10, 23, 59, 59, 500));
    rig.start();
    const ActiveOrder assigned = rig.engine.assignOrder(
        directive(QStringLiteral("Report"), VerificationType::noteProof, DurationType::dailyWindow));
    // The window is not moved to the next day, and assigning does not fail the order: that is left
    // to the next tick.
    QCOMPARE(*assigned.expiresAt, localTime(2025, 6, 10, 23, 59, 59, 0));

    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::failed);
}

void TestOrderEngine::actionTimerReachesItsEndWithOneAlarm() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Wall stand"), VerificationType::honorCheck, DurationType::actionTimer);
    order.actionDurationSeconds = 3;
    const QString id = rig.engine.assignOrder(order).id;

    rig.engine.startActionTimer(id);
    // Starting the timer plays one tick sound.
    QCOMPARE(rig.sound.ticks, 1);
    // Created after the start so that it counts only what the ticks announce.
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);
    // Two ticks take the timer from 3 to 1. Counting down alone does not emit changed(); only
    // reaching zero does.
    for (int i = 0; i < 2; ++i)
        rig.engine.tick();
    QCOMPARE(changed.count(), 0);
    rig.engine.tick();
    QCOMPARE(changed.count(), 1);  // the timer ran out: what the order offers changed

    // A reference into the engine's list, read only until the next tick. The check after that tick
    // fetches the entry anew.
    const ActiveOrder& done = rig.engine.activeOrders().first();
    QCOMPARE(done.actionSecondsRemaining, 0);
    QVERIFY(done.isActionTimerFinished);
    QVERIFY(!done.isActionTimerRunning);
    QCOMPARE(done.status, OrderStatus::active);  // finishing the timer is not finishing the order
    QCOMPARE(rig.sound.completionAlarms, 1);

    // The order is still active, so its time goes on to 4 while the finished timer stays at zero
    // and gives no second alarm.
    rig.engine.tick();
    QCOMPARE(rig.sound.completionAlarms, 1);
    QCOMPARE(rig.engine.activeOrders().first().timeSpentSeconds, 4);
}

void TestOrderEngine::runningTimerAtZeroNeverCounts() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Sprint"), VerificationType::honorCheck, DurationType::actionTimer);
    order.actionDurationSeconds = 1;
    const QString id = rig.engine.assignOrder(order).id;
    rig.engine.startActionTimer(id);
    rig.engine.tick();
    QCOMPARE(rig.sound.completionAlarms, 1);

    // Starting a finished timer does not refill it: it is marked as running with 0 seconds left.
    // The ticks must then neither go below zero nor take it for another finish.
    rig.engine.startActionTimer(id);  // started again after it finished
    rig.engine.tick();
    rig.engine.tick();
    const ActiveOrder& order0 = rig.engine.activeOrders().first();
    QVERIFY(order0.isActionTimerRunning);
    QCOMPARE(order0.actionSecondsRemaining, 0);
    QCOMPARE(rig.sound.completionAlarms, 1);

    // Only a reset brings back the full duration, here 1 second.
    rig.engine.resetActionTimer(id);
    QCOMPARE(rig.engine.activeOrders().first().actionSecondsRemaining, 1);
}

void TestOrderEngine::timerOnlyOrderAtItsDeadline_data() {
    QTest::addColumn<bool>("timerFinished");
    QTest::addColumn<OrderStatus>("expected");
    QTest::newRow("timer finished: completed") << true << OrderStatus::completed;
    QTest::newRow("timer not finished: failed") << false << OrderStatus::failed;
}

void TestOrderEngine::timerOnlyOrderAtItsDeadline() {
    QFETCH(bool, timerFinished);
    QFETCH(OrderStatus, expected);

    EngineRig rig;
    rig.start();
    // This type has both an action timer and a deadline, and timerOnly lets the finished timer
    // stand as the proof once the deadline has passed.
    OrderItem order = directive(QStringLiteral("Plank"), VerificationType::timerOnly, DurationType::actionWithDeadline);
    order.actionDurationSeconds = 2;
    order.durationMinutes = 1;
    order.rewardTokens = 30;
    const QString id = rig.engine.assignOrder(order).id;
    if (timerFinished)
        rig.engine.startActionTimer(id);
    // Two ticks are exactly the action's 2 seconds, so a started timer ends here. In the other row
    // it was never started and the ticks only add to the time spent.
    rig.engine.tick();
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().isActionTimerFinished, timerFinished);
    // Until the deadline a finished timerOnly order waits for the Player.
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::active);

    // One second past the one-minute deadline.
    rig.clock.advanceSeconds(61);
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().status, expected);
    // Completed: 50 plus the reward of 30 is 80. Failed: 50 less the 20 tokens that the fixture's
    // directive carries as its penalty is 30.
    QCOMPARE(rig.engine.stats().tokens, timerFinished ? 80 : 30);
}

void TestOrderEngine::orderUnderReviewIsNotTicked() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Photo"), VerificationType::photoProof, DurationType::deadlineCountdown);
    order.durationMinutes = 5;
    const QString id = rig.engine.assignOrder(order).id;
    rig.engine.submitOrCompleteOrder(id, QStringLiteral("done"), QStringLiteral("aGVsbG8="));
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::underReview);

    // Twice the five-minute countdown. The deadline does not hold while a decision is awaited, and
    // no time is counted either.
    rig.clock.advanceSeconds(600);
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::underReview);
    QCOMPARE(rig.engine.activeOrders().first().timeSpentSeconds, 0);

    // Returned after its deadline, it fails on the next tick.
    rig.engine.returnProofToQueue(id, QStringLiteral("Blurry"));
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::active);
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::failed);
    QCOMPARE(rig.engine.activeOrders().first().directorNote, QStringLiteral("Deadline expired"));
}

void TestOrderEngine::tickAnnouncesOnlyWhenAnOrderIsActive_data() {
    QTest::addColumn<QList<OrderStatus>>("statuses");
    QTest::addColumn<int>("announcements");
    QTest::newRow("empty list") << QList<OrderStatus>{} << 0;
    QTest::newRow("under review and completed")
        << QList<OrderStatus>{OrderStatus::underReview, OrderStatus::completed} << 0;
    QTest::newRow("pending and paused are not ticked")
        << QList<OrderStatus>{OrderStatus::pending, OrderStatus::paused} << 0;
    // The announcement is made per tick, not per active order, and the failed one between them
    // does not count.
    QTest::newRow("two active: one announcement")
        << QList<OrderStatus>{OrderStatus::active, OrderStatus::failed, OrderStatus::active} << 1;
}

void TestOrderEngine::tickAnnouncesOnlyWhenAnOrderIsActive() {
    QFETCH(QList<OrderStatus>, statuses);
    QFETCH(int, announcements);

    EngineRig rig;
    rig.start();
    for (OrderStatus status : statuses) {
        const ActiveOrder assigned = rig.engine.assignOrder(directive(QStringLiteral("Any")));
        // Puts the wanted status straight onto the entry without going through completing, failing
        // or submitting, so each row reaches its mix of statuses directly.
        rig.engine.replaceActiveOrder(assigned.copyWith({.status = status}));
    }
    // Both spies come after the set-up, because assigning and replacing orders emit changed()
    // themselves.
    QSignalSpy ticked(&rig.engine, &OrderEngine::ticked);
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);
    rig.engine.tick();
    QCOMPARE(ticked.count(), announcements);
    // Counters moving is no change: nothing rebuilds or reports for it.
    QCOMPARE(changed.count(), 0);
}

void TestOrderEngine::tickWritesNothing() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Timer"), VerificationType::honorCheck, DurationType::actionTimer);
    order.actionDurationSeconds = 100;
    rig.engine.startActionTimer(rig.engine.assignOrder(order).id);
    // Writes out what assigning and starting left pending, then clears the counters, so that any
    // write seen later comes from the ticks.
    runSaves();
    rig.store.writes.clear();

    for (int i = 0; i < 5; ++i)
        rig.engine.tick();
    runSaves();
    // The countdown moved from 100 to 95 in memory only. A write each second would cost far more
    // than it is worth, so a change to ticks must not schedule a save.
    QCOMPARE(rig.store.totalWrites(), 0);
    QCOMPARE(rig.engine.activeOrders().first().actionSecondsRemaining, 95);
}

void TestOrderEngine::tickActsOnTheEntryAtItsPosition() {
    // Two entries share an id: the newer one, first on the list, is under
    // review; the older one is active and its deadline passes. The tick must
    // fail the entry it is looking at, not the first entry with that id.
    EngineRig rig;
    rig.start();
    OrderItem timed =
        directive(QStringLiteral("Expiring"), VerificationType::honorCheck, DurationType::deadlineCountdown);
    timed.durationMinutes = 1;
    rig.engine.assignOrder(timed, {.id = QStringLiteral("shared")});
    rig.engine.assignOrder(directive(QStringLiteral("Under review"), VerificationType::photoProof),
                           {.id = QStringLiteral("shared")});
    // Submitting goes by id and reaches the first entry that has it, the newer one. That leaves
    // the older one active behind it.
    rig.engine.submitOrCompleteOrder(QStringLiteral("shared"), QStringLiteral("proof"), QStringLiteral("cGhvdG8="));
    QCOMPARE(rig.engine.activeOrders().at(0).status, OrderStatus::underReview);
    QCOMPARE(rig.engine.activeOrders().at(1).status, OrderStatus::active);

    // Past the older entry's one-minute deadline. A tick that failed orders by looking up their id
    // would hit the entry under review.
    rig.clock.advanceSeconds(61);
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().at(0).status, OrderStatus::underReview);
    QCOMPARE(rig.engine.activeOrders().at(1).status, OrderStatus::failed);
    QCOMPARE(rig.engine.activeOrders().at(1).order.title, QStringLiteral("Expiring"));
    QCOMPARE(rig.engine.stats().history.first().orderTitle, QStringLiteral("Expiring"));
}

void TestOrderEngine::submitCompletesOrGoesUnderReview_data() {
    QTest::addColumn<VerificationType>("verification");
    QTest::addColumn<bool>("byDirector");
    QTest::addColumn<bool>("withPhoto");
    QTest::addColumn<OrderStatus>("expected");
    // An order completes on submission only if all three hold: it is the Player's own, it asks for
    // an honor check or timer only, and no photo comes with it. Each other row breaks one of
    // these.
    QTest::newRow("own honor check completes")
        << VerificationType::honorCheck << false << false << OrderStatus::completed;
    QTest::newRow("own timer-only completes")
        << VerificationType::timerOnly << false << false << OrderStatus::completed;
    QTest::newRow("own honor check with photo")
        << VerificationType::honorCheck << false << true << OrderStatus::underReview;
    QTest::newRow("own note proof") << VerificationType::noteProof << false << false << OrderStatus::underReview;
    // No photo is attached in this row, yet the submission is not refused: the verification type
    // alone sends it to review.
    QTest::newRow("own photo proof") << VerificationType::photoProof << false << false << OrderStatus::underReview;
    QTest::newRow("Director's honor check")
        << VerificationType::honorCheck << true << false << OrderStatus::underReview;
}

void TestOrderEngine::submitCompletesOrGoesUnderReview() {
    QFETCH(VerificationType, verification);
    QFETCH(bool, byDirector);
    QFETCH(bool, withPhoto);
    QFETCH(OrderStatus, expected);

    EngineRig rig;
    rig.start();
    const QString id =
        rig.engine.assignOrder(directive(QStringLiteral("Task"), verification), {.assignedByDirector = byDirector}).id;
    // nullopt and a given photo are different cases to the engine, so the row without one passes
    // no value instead of an empty string.
    const std::optional<QString> photo = withPhoto ? std::optional(QStringLiteral("cGhvdG8=")) : std::nullopt;
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.submitOrCompleteOrder(id, QStringLiteral("my note"), photo);
    const ActiveOrder& order = rig.engine.activeOrders().first();
    QCOMPARE(order.status, expected);
    QCOMPARE(order.submissionProof, QStringLiteral("my note"));
    // One announcement on either path, although completing changes both the order and the stats.
    QCOMPARE(changed.count(), 1);
    if (expected == OrderStatus::completed) {
        // 50 plus the 10 tokens the fixture's directive pays.
        QCOMPARE(rig.engine.stats().tokens, 60);
        QVERIFY(!order.proofImageBase64);
    } else {
        // Nothing is paid until the proof is approved.
        QCOMPARE(rig.engine.stats().tokens, 50);
        QCOMPARE(order.proofImageBase64, photo);
        QVERIFY(rig.engine.underReviewOrders().size() == 1);
    }
}

void TestOrderEngine::approveProofCarriesTheNoteAndCompletes() {
    EngineRig rig;
    rig.start();
    const QString id = rig.engine.assignOrder(directive(QStringLiteral("Essay"), VerificationType::noteProof)).id;
    rig.engine.submitOrCompleteOrder(id, QStringLiteral("essay text"));
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    rig.engine.approveProof(id, QStringLiteral("Well done"));
    // The note, the status and the stats all change, but listeners hear of it once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rig.engine.completedOrders().size(), 1);
    const ActiveOrder order = rig.engine.completedOrders().first();
    // The Director's note is stored beside the Player's submission and does not overwrite it.
    QCOMPARE(order.directorNote, QStringLiteral("Well done"));
    QCOMPARE(order.submissionProof, QStringLiteral("essay text"));
    QCOMPARE(order.completedAt, rig.clock.now());
    QCOMPARE(rig.engine.stats().tokens, 60);
    QCOMPARE(rig.engine.stats().totalCompleted, 1);
    // The history gives the fixed reason for a completion, not the note from the approval.
    QCOMPARE(rig.engine.stats().history.first().reason, QStringLiteral("Order completed successfully"));
}

void TestOrderEngine::returnProofToQueueResetsTheOrder() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Timer"), VerificationType::photoProof, DurationType::actionTimer);
    order.actionDurationSeconds = 10;
    const QString id = rig.engine.assignOrder(order).id;
    rig.engine.startActionTimer(id);
    // One tick leaves 9 of 10 seconds and a time spent of 1, so a reset can be told from an
    // untouched order below.
    rig.engine.tick();
    rig.engine.submitOrCompleteOrder(id, QStringLiteral("note"), QStringLiteral("cGhvdG8="));

    // Returning gives the order a fresh start: the timer is full and stopped, and note and photo
    // are gone. Only the time already spent is kept, and no tokens are taken.
    rig.engine.returnProofToQueue(id, QStringLiteral("Try again"));
    const ActiveOrder& back = rig.engine.activeOrders().first();
    QCOMPARE(back.status, OrderStatus::active);
    QCOMPARE(back.actionSecondsRemaining, 10);
    QVERIFY(!back.isActionTimerRunning);
    QVERIFY(!back.submissionProof);
    QVERIFY(!back.proofImageBase64);
    QCOMPARE(back.directorNote, QStringLiteral("Try again"));
    QCOMPARE(back.timeSpentSeconds, 1);
    QCOMPARE(rig.engine.stats().tokens, 50);
}

void TestOrderEngine::decidedOrdersAreFinal_data() {
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<QString>("operation");
    // Three decided statuses by five operations make 15 rows.
    for (OrderStatus status : {OrderStatus::completed, OrderStatus::failed, OrderStatus::cancelled}) {
        const QByteArray name = valueName(status).toLatin1();
        for (const char* operation : {"complete", "fail", "approve", "return", "submit"})
            QTest::newRow((name + ", " + operation).constData()) << status << QString::fromLatin1(operation);
    }
}

void TestOrderEngine::decidedOrdersAreFinal() {
    QFETCH(OrderStatus, status);
    QFETCH(QString, operation);

    EngineRig rig;
    rig.start();
    const ActiveOrder assigned = rig.engine.assignOrder(directive(QStringLiteral("Decided")));
    // Sets the status directly, so no reward, penalty or history entry comes with it and the stats
    // are still those of a new rig.
    rig.engine.replaceActiveOrder(assigned.copyWith({.status = status, .completedAt = rig.clock.now()}));
    runSaves();
    rig.store.writes.clear();
    // Copies, not references: a reference into the engine would follow a wrong change and the
    // comparison below would then still hold.
    const ActiveOrder before = rig.engine.activeOrders().first();
    const UserStats statsBefore = rig.engine.stats();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    if (operation == QLatin1String("complete"))
        rig.engine.completeOrder(assigned.id, QStringLiteral("again"));
    else if (operation == QLatin1String("fail"))
        rig.engine.failOrder(assigned.id, QStringLiteral("late rejection"));
    else if (operation == QLatin1String("approve"))
        rig.engine.approveProof(assigned.id, QStringLiteral("late approval"));
    else if (operation == QLatin1String("return"))
        rig.engine.returnProofToQueue(assigned.id, QStringLiteral("late return"));
    else
        rig.engine.submitOrCompleteOrder(assigned.id, QStringLiteral("again"), QStringLiteral("cGhvdG8="));
    // Runs before the checks so that a save wrongly scheduled by the operation would show up in
    // the write count.
    runSaves();

    // Neither status, note nor proof may change, and the stats must be equal too: a late approval
    // must not pay twice, nor a late rejection take tokens for an order already decided.
    QCOMPARE(rig.engine.activeOrders().first(), before);
    QCOMPARE(rig.engine.stats(), statsBefore);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.store.totalWrites(), 0);
}

void TestOrderEngine::unknownIdChangesNothing() {
    EngineRig rig;
    rig.start();
    // A known order is on the list, so an operation that fell back to some other entry would be
    // noticed.
    rig.engine.assignOrder(directive(QStringLiteral("Known")));
    runSaves();
    rig.store.writes.clear();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);
    const QString unknown = QStringLiteral("no-such-id");

    rig.engine.submitOrCompleteOrder(unknown, QStringLiteral("x"));
    rig.engine.completeOrder(unknown);
    rig.engine.approveProof(unknown, QStringLiteral("x"));
    rig.engine.returnProofToQueue(unknown, QStringLiteral("x"));
    rig.engine.failOrder(unknown, QStringLiteral("x"));
    rig.engine.startActionTimer(unknown);
    rig.engine.pauseActionTimer(unknown);
    rig.engine.resetActionTimer(unknown);
    // replaceActiveOrder() reports an unknown id by returning false. It does not add the order to
    // the list.
    QVERIFY(!rig.engine.replaceActiveOrder(ActiveOrder{.id = unknown, .order = directive(QStringLiteral("x"))}));
    runSaves();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(rig.store.totalWrites(), 0);
    // Starting the timer of an unknown order must stay silent as well.
    QCOMPARE(rig.sound.ticks, 0);
}

void TestOrderEngine::removalsAlwaysSaveAndAnnounce() {
    EngineRig rig;
    rig.start();
    rig.engine.assignOrder(directive(QStringLiteral("One")), {.id = QStringLiteral("twice")});
    rig.engine.assignOrder(directive(QStringLiteral("Two")), {.id = QStringLiteral("twice")});
    rig.engine.assignOrder(directive(QStringLiteral("Other")));
    runSaves();
    rig.store.writes.clear();
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);

    // Unlike the operations on a single order, a removal saves and announces without checking
    // whether anything matched.
    rig.engine.removeActiveOrder(QStringLiteral("unknown"));
    QCOMPARE(changed.count(), 1);
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kActiveOrdersKey), 1);

    rig.engine.removeActiveOrder(QStringLiteral("twice"));  // every entry with the id
    QCOMPARE(rig.engine.activeOrders().size(), 1);
    rig.engine.dismissOrDeleteOrder(rig.engine.activeOrders().first().id);
    QVERIFY(rig.engine.activeOrders().isEmpty());
    rig.engine.clearAllActiveOrders();
    // Four removals, four announcements: the unknown id, the shared id, the dismissal and the
    // clearing of a list that was already empty.
    QCOMPARE(changed.count(), 4);
    // Removing an unfinished order carries no penalty.
    QCOMPARE(rig.engine.stats().tokens, 50);
}

void TestOrderEngine::clearFinishedKeepsUnfinishedOrders() {
    EngineRig rig;
    rig.start();
    // Every status appears once, and each order is titled after its status so that the survivors
    // can be read off by title.
    const QList<OrderStatus> statuses{OrderStatus::pending,     OrderStatus::active,    OrderStatus::paused,
                                      OrderStatus::underReview, OrderStatus::completed, OrderStatus::failed,
                                      OrderStatus::cancelled};
    for (OrderStatus status : statuses) {
        const ActiveOrder assigned = rig.engine.assignOrder(directive(valueName(status)));
        rig.engine.replaceActiveOrder(assigned.copyWith({.status = status}));
    }
    rig.engine.clearAllFinishedAndFailedOrders();
    QStringList kept;
    for (const ActiveOrder& order : rig.engine.activeOrders())
        kept.append(order.order.title);
    // Newest first, so the order of assignment is reversed. Cancelled orders are cleared along
    // with completed and failed ones, while paused ones and those under review stay.
    QCOMPARE(kept, (QStringList{"underReview", "paused", "active", "pending"}));
}

void TestOrderEngine::actionTimerControls() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Timer"), VerificationType::honorCheck, DurationType::actionTimer);
    order.actionDurationSeconds = 10;
    const QString id = rig.engine.assignOrder(order).id;
    rig.engine.startActionTimer(id);
    rig.engine.tick();
    rig.engine.tick();
    // After two ticks 8 seconds are left, and the tick that follows the pause must not take
    // another.
    rig.engine.pauseActionTimer(id);
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().actionSecondsRemaining, 8);
    QVERIFY(!rig.engine.activeOrders().first().isActionTimerRunning);
    rig.engine.startActionTimer(id);  // resumes where it stood
    rig.engine.tick();
    QCOMPARE(rig.engine.activeOrders().first().actionSecondsRemaining, 7);
    // A reset both refills the timer and stops it; it has to be started again to count.
    rig.engine.resetActionTimer(id);
    QCOMPARE(rig.engine.activeOrders().first().actionSecondsRemaining, 10);
    QVERIFY(!rig.engine.activeOrders().first().isActionTimerRunning);
    // One tick sound for each of the two starts, none for pausing or resetting.
    QCOMPARE(rig.sound.ticks, 2);
}

void TestOrderEngine::viewsFilterByStatus() {
    EngineRig rig;
    rig.start();
    for (OrderStatus status : {OrderStatus::pending, OrderStatus::active, OrderStatus::underReview,
                               OrderStatus::completed, OrderStatus::active}) {
        const ActiveOrder assigned = rig.engine.assignOrder(directive(valueName(status)));
        rig.engine.replaceActiveOrder(assigned.copyWith({.status = status}));
    }
    // Reads the views by title, as each order is titled after its status. This checks which
    // entries are in a view and also their sequence.
    auto titles = [](const QList<ActiveOrder>& orders) {
        QStringList result;
        for (const ActiveOrder& order : orders)
            result.append(order.order.title);
        return result;
    };
    // Pending counts as running here. The views keep the list's newest-first sequence, so the
    // active order assigned last leads and the pending one assigned first comes last.
    QCOMPARE(titles(rig.engine.currentRunningOrders()), (QStringList{"active", "active", "pending"}));
    QCOMPARE(titles(rig.engine.underReviewOrders()), QStringList{"underReview"});
    QCOMPARE(titles(rig.engine.completedOrders()), QStringList{"completed"});
}

void TestOrderEngine::replaceActiveOrderNamesAReviewer() {
    EngineRig rig;
    rig.start();
    const ActiveOrder own = rig.engine.assignOrder(directive(QStringLiteral("Own"), VerificationType::honorCheck));
    QSignalSpy changed(&rig.engine, &OrderEngine::changed);
    // copyWith() changes only the named fields, so the id stays the same and the engine can find
    // the entry to replace.
    QVERIFY(rig.engine.replaceActiveOrder(
        own.copyWith({.assignedByDirector = true, .assignedByPartnerCode = QStringLiteral("WXYZ-1234")})));
    QCOMPARE(changed.count(), 1);
    // Named a reviewer, the self-drawn order now goes under review instead of completing.
    rig.engine.submitOrCompleteOrder(own.id, QStringLiteral("note"));
    QCOMPARE(rig.engine.activeOrders().first().status, OrderStatus::underReview);
}

void TestOrderEngine::restartResumesARunningTimer() {
    EngineRig rig;
    rig.start();
    OrderItem order = directive(QStringLiteral("Long"), VerificationType::honorCheck, DurationType::actionTimer);
    order.actionDurationSeconds = 120;
    const QString id = rig.engine.assignOrder(order).id;
    rig.engine.startActionTimer(id);
    // Twenty ticks take 120 down to 100 without scheduling a save of their own.
    for (int i = 0; i < 20; ++i)
        rig.engine.tick();
    rig.engine.pauseActionTimer(id);
    rig.engine.startActionTimer(id);  // saved while running with 100 seconds left
    // Writes the pending save now, so the second engine below finds it without a turn of the event
    // loop.
    rig.engine.dispose();

    // A new storage service and engine over the same store and clock play the next run of the app;
    // nothing is shared but what was written.
    StorageService storage(&rig.store, &rig.clock);
    OrderEngine restarted(&storage, &rig.clock);
    restarted.init();
    const ActiveOrder& resumed = restarted.activeOrders().first();
    QCOMPARE(resumed.actionSecondsRemaining, 100);
    // The timer comes back running, so the next tick counts on from 100 to 99 without the Player
    // starting it again.
    QVERIFY(resumed.isActionTimerRunning);
    restarted.tick();
    QCOMPARE(restarted.activeOrders().first().actionSecondsRemaining, 99);
}

void TestOrderEngine::completionWritesOnlyChangedKeysOncePerTurn() {
    EngineRig rig;
    rig.start();
    // Each adjustment adds a history entry, which makes the stats large enough for needless writes
    // to be costly.
    for (int i = 0; i < 10000; ++i)
        rig.engine.adjustTokens(1, QStringLiteral("seed"));
    const QString first = rig.engine.assignOrder(directive(QStringLiteral("First"))).id;
    const QString second = rig.engine.assignOrder(directive(QStringLiteral("Second"))).id;
    runSaves();
    rig.store.writes.clear();

    // Both completions fall in the same turn, before any save has run, so they have to share one
    // write per key.
    rig.engine.completeOrder(first);
    rig.engine.completeOrder(second);
    QCOMPARE(rig.store.totalWrites(), 0);  // started, not waited for
    runSaves();
    QCOMPARE(rig.store.writes.value(StorageService::kActiveOrdersKey), 1);
    QCOMPARE(rig.store.writes.value(StorageService::kUserStatsKey), 1);
    // The active orders and the stats are the only keys written: packs, rewards and the rest did
    // not change and must not be saved along.
    QCOMPARE(rig.store.totalWrites(), 2);

    // The write encoded the state as it stood when it ran: both completions.
    StorageService reader(&rig.store, &rig.clock);
    // Read through a fresh service, so the values come from the store and not from the engine's
    // memory.
    const UserStats stored = reader.loadUserStats();
    // 10000 adjustments and 2 completions: the whole history is stored, without trimming.
    QCOMPARE(stored.history.size(), 10002);
    QCOMPARE(stored.totalCompleted, 2);
    QCOMPARE(stored, rig.engine.stats());
}

// Needs no display but still sets up a QCoreApplication, whose event loop the ticker test depends
// on.
QTEST_GUILESS_MAIN(TestOrderEngine)
#include "tst_order_engine.moc"
