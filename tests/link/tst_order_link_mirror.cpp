/*
 * Drives DirectorMirror and StateBroadcastPacer through their public calls and compares the
 * resulting lists, keys and counters. The mirror tests feed one local DirectorMirror with
 * dispatches, acknowledgements, state reports, proofs and verdicts, then check ids in list order,
 * so position counts as well as membership. One test also passes the mirror through an in-memory
 * preferences store and damages what was stored. The pacer tests rely on two kinds of time: a
 * ManualClock that moves when the test advances it, and real time on the event loop for a waiting
 * report. Their send callbacks call markSent(), which ties each send to the start of a new window.
 */
#include "core/utils/json_read.h"
#include "link/director_mirror.h"
#include "link/state_broadcast_pacer.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/nothing_happens.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Entries differ only in what a test passes in. The shared default partner code gives them all the
// same target, so a test about separate targets has to name its codes.
ActiveOrder entry(const QString& id, const QString& orderId, const QString& title,
                  OrderStatus status = OrderStatus::active, const QString& assignerCode = QStringLiteral("PLAY-0001")) {
    ActiveOrder order{.id = id,
                      .order = OrderItem{.id = orderId, .title = title, .description = QStringLiteral("d")},
                      .status = status,
                      .assignedByDirector = true};
    order.assignedByPartnerCode = assignerCode;
    return order;
}

// Keeps list order, so comparing the result also checks where an entry was placed.
QStringList idsOf(const QList<ActiveOrder>& orders) {
    QStringList ids;
    for (const ActiveOrder& order : orders)
        ids.append(order.id);
    return ids;
}

// Starts from an explicit array, so an empty list becomes [] and not null; a report with an empty
// list stays distinct from one without the list.
Json ordersJson(const QList<ActiveOrder>& orders) {
    Json list = Json::array();
    for (const ActiveOrder& order : orders)
        list.push_back(order.toJson());
    return list;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and sameOrderMatch_data() supplies the rows
// for sameOrderMatch(). Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class TestOrderLinkMirror : public QObject {
    Q_OBJECT

private slots:
    void sameOrderMatch_data();
    void sameOrderMatch();
    void dispatchReplacesTheEntryForTheSameTarget();
    void confirmationIsSharedByTitleAndDirective();
    void stateReportMergesIntoTheMirror();
    void stateReportKeepsReviewOnlyAndMissingListsAlone();
    void stateReportOfTheWrongKindStopsWhereItFails();
    void verdictsLeaveTheMirror();
    void statusUpdatesMatchLowerCasedTitles();
    void storedFormsRoundTripAndKeepUnreadableEntries();
    void failedEntriesLeaveWithTheirKeys();

    void pacerSendsFirstRequestAtOnce();
    void pacerThrottlesWithinTheWindow();
    void pacerEngineChangesPutTheReportOff();
};

void TestOrderLinkMirror::sameOrderMatch_data() {
    QTest::addColumn<ActiveOrder>("a");
    QTest::addColumn<ActiveOrder>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("same id") << entry("1", "x", "A") << entry("1", "y", "B") << true;
    QTest::newRow("same directive id") << entry("1", "x", "A") << entry("2", "x", "B") << true;
    // Two missing directive ids are not a shared id; otherwise all orders without one would count
    // as the same order.
    QTest::newRow("empty directive ids differ") << entry("1", "", "A") << entry("2", "", "B") << false;
    QTest::newRow("title trimmed and lower-cased") << entry("1", "x", " Kneel ") << entry("2", "y", "kNEEL") << true;
    QTest::newRow("nothing shared") << entry("1", "x", "A") << entry("2", "y", "B") << false;
}

void TestOrderLinkMirror::sameOrderMatch() {
    QFETCH(ActiveOrder, a);
    QFETCH(ActiveOrder, b);
    QFETCH(bool, same);
    QCOMPARE(DirectorMirror::sameOrder(a, b), same);
    // The match must not depend on which entry is already in the mirror and which one arrives, so
    // each row is checked both ways.
    QCOMPARE(DirectorMirror::sameOrder(b, a), same);
}

void TestOrderLinkMirror::dispatchReplacesTheEntryForTheSameTarget() {
    DirectorMirror mirror;
    mirror.putDispatched(entry("1", "x", "Kneel", OrderStatus::active, "AAAA-1111"), false);
    mirror.putDispatched(entry("2", "x", "Kneel", OrderStatus::active, "AAAA-1111"), false);
    // Directive id, title and partner code agree, so the second dispatch takes the place of the
    // first although its active-order id is new.
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"2"}));
    // Another target keeps its own entry; a title in another case is another directive here.
    mirror.putDispatched(entry("3", "x", "Kneel", OrderStatus::active, "BBBB-2222"), false);
    mirror.putDispatched(entry("4", "x", "kneel", OrderStatus::active, "AAAA-1111"), false);
    // Newest dispatch first: 3 and then 4 went in front of 2, and none replaced another.
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"4", "3", "2"}));

    // The same directive given to oneself is a separate target. With the flag set to true, 6
    // replaces 5 and leaves the three partner entries alone.
    ActiveOrder self = entry("5", "x", "Kneel", OrderStatus::active, "OWN-CODE");
    self.assignedByPartnerId = QStringLiteral("__self__");
    mirror.putDispatched(self, true);
    ActiveOrder selfAgain = self;
    selfAgain.id = QStringLiteral("6");
    mirror.putDispatched(selfAgain, true);
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"6", "4", "3", "2"}));
}

void TestOrderLinkMirror::confirmationIsSharedByTitleAndDirective() {
    DirectorMirror mirror;
    mirror.applyAcknowledgement(Json{{"activeOrderId", "1"}, {"orderId", "x"}, {"orderTitle", "  Kneel Now "}});
    // One acknowledgement yields up to three keys: active-order id, directive id and the trimmed,
    // lower-cased title. Here "  Kneel Now " is kept as "kneel now".
    QCOMPARE(mirror.confirmedKeys(), QStringList({"1", "x", "kneel now"}));
    // One matching key is enough: this entry shares only the title, the next one only the
    // directive id.
    QVERIFY(mirror.isConfirmed(entry("9", "other", "KNEEL NOW")));
    QVERIFY(mirror.isConfirmed(entry("9", "x", "other")));
    QVERIFY(!mirror.isConfirmed(entry("9", "", "other")));
    // Empty values confirm nothing, so an untitled entry is not confirmed by accident.
    mirror.applyAcknowledgement(Json{{"activeOrderId", ""}, {"orderTitle", "  "}});
    QCOMPARE(mirror.confirmedKeys().size(), 3);
    QVERIFY(!mirror.isConfirmed(entry("9", "", "")));

    // A number where a text id belongs throws instead of being converted or ignored.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, mirror.applyAcknowledgement(Json{{"activeOrderId", 5}}));
}

void TestOrderLinkMirror::stateReportMergesIntoTheMirror() {
    DirectorMirror mirror;
    mirror.activeOrders = {entry("a", "da", "Alpha"), entry("b", "db", "Beta"), entry("c", "dc", "Gamma")};
    int confirmedSaves = 0;
    const ActiveOrder betaNow = entry("b", "db", "Beta", OrderStatus::pending);
    // The token count is fractional on purpose: 42.9 must arrive as 42, which shows truncation,
    // since rounding would give 43.
    const Json payload{{"tokens", 42.9},
                       {"streak", 3},
                       {"score", 80},
                       {"activeOrders", ordersJson({entry("new", "dn", "Delta"), betaNow})},
                       {"underReviewOrders", ordersJson({entry("c2", "dc", "Gamma", OrderStatus::underReview)})},
                       {"pendingRedemptions", Json::array()}};
    mirror.applyState(payload, [&] { ++confirmedSaves; });
    QCOMPARE(mirror.remoteTokens, 42);
    QCOMPARE(mirror.remoteStreak, 3);
    // c2 has another active-order id than c but the same directive id "dc", so taking it into
    // review also removes c from the active list checked below.
    QCOMPARE(idsOf(mirror.reviewOrders), QStringList({"c2"}));
    // Known ids keep their place and take the report; new ones go at the end.
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"a", "b", "new"}));
    QCOMPARE(mirror.activeOrders.at(1).status, OrderStatus::pending);
    QVERIFY(mirror.isConfirmed(entry("x", "", "delta")));
    QVERIFY(mirror.isConfirmed(entry("c2", "", "")));
    // Entry a was not in the report. It keeps its place in the mirror but gains no confirmation.
    QVERIFY(!mirror.isConfirmed(entry("a", "", "")));
    // The report carried three orders in two lists, and the save callback ran twice, so it does
    // not run once per order.
    QCOMPARE(confirmedSaves, 2);
}

void TestOrderLinkMirror::stateReportKeepsReviewOnlyAndMissingListsAlone() {
    DirectorMirror mirror;
    mirror.activeOrders = {entry("a", "da", "Alpha"), entry("b", "db", "Beta")};
    mirror.reviewOrders = {entry("r", "dr", "Review")};
    // An order reported both running and under review stays only in the review mirror.
    const ActiveOrder both = entry("a", "da", "Alpha", OrderStatus::underReview);
    mirror.applyState(
        Json{{"activeOrders", ordersJson({entry("a", "da", "Alpha")})}, {"underReviewOrders", ordersJson({both})}},
        [] {});
    // A reported review list replaces the old one whole, so r is gone. The active list is merged
    // instead, which is why b survives without being reported.
    QCOMPARE(idsOf(mirror.reviewOrders), QStringList({"a"}));
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"b"}));

    // Without the lists, both mirrors stay as they are.
    mirror.applyState(Json{{"tokens", 1}}, [] {});
    QCOMPARE(idsOf(mirror.reviewOrders), QStringList({"a"}));
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"b"}));
    // Without activeOrders the active mirror only loses what the new reviews match.
    mirror.applyState(Json{{"underReviewOrders", ordersJson({entry("b2", "db", "x", OrderStatus::underReview)})}},
                      [] {});
    // b2 matches b through the directive id "db" alone; the id and title differ.
    QVERIFY(mirror.activeOrders.isEmpty());
}

void TestOrderLinkMirror::stateReportOfTheWrongKindStopsWhereItFails() {
    DirectorMirror mirror;
    mirror.activeOrders = {entry("a", "da", "Alpha")};
    // The review entry has no order object, so reading it fails after the token count has been
    // taken.
    Json payload{{"tokens", 7}, {"streak", 2}, {"underReviewOrders", Json::array({Json{{"id", "no order"}}})}};
    QVERIFY_THROWS_EXCEPTION(JsonReadError, mirror.applyState(payload, [] {}));
    // A failed report is not rolled back: values applied before the error stay, while the active
    // list is untouched.
    QCOMPARE(mirror.remoteTokens, 7);
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"a"}));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, mirror.applyState(Json{{"tokens", "many"}}, [] {}));
    // Text in place of a number throws before the assignment, so the earlier 7 remains.
    QCOMPARE(mirror.remoteTokens, 7);
}

void TestOrderLinkMirror::verdictsLeaveTheMirror() {
    DirectorMirror mirror;
    // Filled with proof, an elapsed timer and a 60 second duration, so that the rejection further
    // down has something to reset.
    ActiveOrder review = entry("r", "dr", "Run", OrderStatus::underReview);
    review.submissionProof = QStringLiteral("done");
    review.proofImageBase64 = QStringLiteral("AAAA");
    review.actionSecondsRemaining = 0;
    review.order.actionDurationSeconds = 60;
    mirror.takeProof(review, "PLAY-1", "dev-1");
    mirror.takeProof(entry("r2", "dx", "run", OrderStatus::underReview), "", "");
    // A proof replaces only the entry with its own active-order id: another
    // order of the same title stays beside it.
    QCOMPARE(idsOf(mirror.reviewOrders), QStringList({"r2", "r"}));
    mirror.takeProof(entry("r2", "dx", "run again", OrderStatus::underReview), "", "");
    QCOMPARE(idsOf(mirror.reviewOrders), QStringList({"r2", "r"}));
    QCOMPARE(mirror.reviewOrders.first().order.title, QStringLiteral("run again"));
    QCOMPARE(mirror.proofSenderCodes.value("r"), QStringLiteral("PLAY-1"));
    // An empty sender code is not stored, so a lookup can tell "no sender known" from a real code.
    QVERIFY(!mirror.proofSenderCodes.contains("r2"));

    mirror.removeApproved("r2");
    QCOMPARE(idsOf(mirror.reviewOrders), QStringList({"r"}));

    // "other" shares the directive id "dr" with the review entry r, which makes it the entry that
    // the returned order replaces.
    mirror.activeOrders = {entry("other", "dr", "Other"), entry("keep", "dk", "Keep")};
    mirror.removeRejected("r", true, "Try again");
    // The rejected order comes back at the front, takes the place of "other" and leaves "keep"
    // behind it.
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"r", "keep"}));
    const ActiveOrder returned = mirror.activeOrders.first();
    // A returned order starts afresh: active again, with the note attached, both proofs cleared
    // and the remaining time reset from 0 to the full 60 seconds.
    QCOMPARE(returned.status, OrderStatus::active);
    QCOMPARE(returned.directorNote, std::optional<QString>("Try again"));
    QCOMPARE(returned.submissionProof, std::nullopt);
    QCOMPARE(returned.proofImageBase64, std::nullopt);
    QCOMPARE(returned.actionSecondsRemaining, 60);
    QVERIFY(!mirror.proofSenderCodes.contains("r"));

    // Returned without a review entry: the directive leaves the active mirror instead.
    mirror.removeRejected("keep", true, "x");
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"r"}));
}

void TestOrderLinkMirror::statusUpdatesMatchLowerCasedTitles() {
    DirectorMirror mirror;
    mirror.activeOrders = {entry("a", "da", " Alpha"), entry("b", "db", "BETA"), entry("c", "dc", "beta")};
    const QDateTime now = QDateTime::currentDateTime();
    // Lower-cased but not trimmed: " Alpha" is not "alpha".
    QVERIFY(!mirror.markFailed(std::nullopt, "", "alpha", "n", now));
    // With no id and an empty directive id, the title alone decides. Both b and c match "beta"
    // once lower-cased, but only the first is marked failed.
    QVERIFY(mirror.markFailed(std::nullopt, "", "beta", "Gave up", now));
    QCOMPARE(mirror.activeOrders.at(1).status, OrderStatus::failed);
    QCOMPARE(mirror.activeOrders.at(1).directorNote, std::optional<QString>("Gave up"));
    QCOMPARE(mirror.activeOrders.at(1).completedAt, std::optional<QDateTime>(now));
    QCOMPARE(mirror.activeOrders.at(2).status, OrderStatus::active);

    // Removal takes every match, unlike marking: a goes by its id, b and c both by title. The
    // given title is lower-cased too, and the failed status of b does not protect it.
    mirror.removeCompleted(QString("a"), "", "Beta");
    QVERIFY(mirror.activeOrders.isEmpty());
}

void TestOrderLinkMirror::storedFormsRoundTripAndKeepUnreadableEntries() {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    DirectorMirror mirror;
    mirror.activeOrders = {entry("a", "da", "Alpha"), entry("b", "db", "Beta")};
    mirror.reviewOrders = {entry("r", "dr", "Review", OrderStatus::underReview)};
    mirror.confirm(mirror.activeOrders.first());
    QVERIFY(mirror.saveOrders(*store));
    QVERIFY(mirror.saveConfirmedKeys(*store));

    // A fresh mirror shows that everything compared below came from the store and not from memory.
    DirectorMirror loaded;
    loaded.load(*store);
    QCOMPARE(loaded.activeOrders, mirror.activeOrders);
    QCOMPARE(loaded.reviewOrders, mirror.reviewOrders);
    QCOMPARE(loaded.confirmedKeys(), QStringList({"a", "da", "alpha"}));

    // The stored list becomes a, broken text, b, and valid JSON that lacks an order, so both ways
    // of being unreadable are covered.
    QStringList stored = *store->getStringList(DirectorMirror::kActiveOrdersKey);
    stored.insert(1, QStringLiteral("{not json"));
    stored.append(QStringLiteral("{\"id\":\"no order\"}"));
    store->setStringList(DirectorMirror::kActiveOrdersKey, stored);
    // A plain string under a key that is read as a list covers damage to the value as a whole.
    store->setString(DirectorMirror::kReviewOrdersKey, QStringLiteral("wrong kind"));
    DirectorMirror damaged;
    damaged.load(*store);
    // One bad entry does not cost the readable ones; they load in their old order.
    QCOMPARE(idsOf(damaged.activeOrders), QStringList({"a", "b"}));
    QVERIFY(damaged.reviewOrders.isEmpty());
    const Json kept = parseJson(*store->getString(QStringLiteral("director_remote_active_orders_v1_unreadable")));
    // The copy holds the whole stored list of four, not just the two bad entries. The size_t cast
    // is there because QCOMPARE wants the same type on both sides.
    QCOMPARE(kept.size(), size_t(4));
    QCOMPARE(store->getString(QStringLiteral("director_remote_review_orders_v1_unreadable")),
             std::optional<QString>("wrong kind"));
}

void TestOrderLinkMirror::failedEntriesLeaveWithTheirKeys() {
    DirectorMirror mirror;
    mirror.activeOrders = {entry("a", "da", "Alpha", OrderStatus::failed), entry("b", "db", "Beta")};
    mirror.confirm(mirror.activeOrders.at(0));
    mirror.confirm(mirror.activeOrders.at(1));
    mirror.removeFailed();
    QCOMPARE(idsOf(mirror.activeOrders), QStringList({"b"}));
    // Removing the failed entry also drops its three keys "a", "da" and "alpha", so they cannot
    // confirm a later order; those of b stay.
    QCOMPARE(mirror.confirmedKeys(), QStringList({"b", "db", "beta"}));
}

void TestOrderLinkMirror::pacerSendsFirstRequestAtOnce() {
    ManualClock clock;
    int sent = 0;
    // The callback needs the pacer, which does not exist yet while the lambda is being written.
    // The pointer must be set before the first request, as the callback dereferences it.
    StateBroadcastPacer* pacerPtr = nullptr;
    StateBroadcastPacer pacer(
        [&] {
            ++sent;
            pacerPtr->markSent();
        },
        &clock);
    pacerPtr = &pacer;
    pacer.request();
    QCOMPARE(sent, 1);
    QVERIFY(!pacer.isPending());
    // This test keeps the default throttle; 8000 ms after the last send, a request goes out
    // directly again.
    clock.advanceMSecs(8000);
    pacer.request();
    QCOMPARE(sent, 2);
}

void TestOrderLinkMirror::pacerThrottlesWithinTheWindow() {
    ManualClock clock;
    int sent = 0;
    StateBroadcastPacer* pacerPtr = nullptr;
    StateBroadcastPacer pacer(
        [&] {
            ++sent;
            pacerPtr->markSent();
        },
        &clock);
    pacerPtr = &pacer;
    pacer.throttleMs = 300;
    pacer.request();
    clock.advanceMSecs(100);
    pacer.request();
    QCOMPARE(sent, 1);
    QVERIFY(pacer.isPending());
    // The waiting report gets the full 300 ms, not the 200 ms left of the window after the clock
    // moved by 100.
    QCOMPARE(pacer.pendingIntervalMs(), 300);
    // A further request does not put the waiting report off.
    waitToShowNothingHappens(200);
    pacer.request();
    QCOMPARE(pacer.pendingIntervalMs(), 300);
    // The manual clock is not moved here: the waiting report goes out in real time while this
    // macro runs the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(sent, 2, 2000);
    QVERIFY(!pacer.isPending());
    // A direct report cancels a waiting one and starts a new window.
    clock.advanceMSecs(100);
    pacer.request();
    QVERIFY(pacer.isPending());
    pacer.markSent();
    QVERIFY(!pacer.isPending());
}

void TestOrderLinkMirror::pacerEngineChangesPutTheReportOff() {
    ManualClock clock;
    int sent = 0;
    StateBroadcastPacer* pacerPtr = nullptr;
    StateBroadcastPacer pacer(
        [&] {
            ++sent;
            pacerPtr->markSent();
        },
        &clock);
    pacerPtr = &pacer;
    // The two delays differ so that pendingIntervalMs() shows which rule set the waiting report.
    pacer.throttleMs = 150;
    pacer.engineChangeDelayMs = 250;
    pacer.request();
    // The first request is sent at once and opens the window; the second falls inside it and waits
    // 150 ms.
    pacer.request();
    QCOMPARE(pacer.pendingIntervalMs(), 150);
    // An engine change never puts a waiting report off: the throttled one keeps its time.
    pacer.engineChanged();
    QCOMPARE(pacer.pendingIntervalMs(), 150);
    QTRY_COMPARE_WITH_TIMEOUT(sent, 2, 2000);
    // Engine changes every 100 ms (an order ticking) still let a report out
    // within the engine-change delay of the first of them.
    pacer.engineChanged();
    // With nothing waiting, an engine change sets its own delay of 250 ms.
    QCOMPARE(pacer.pendingIntervalMs(), 250);
    // The loop stops as soon as the report is out; a further engine change after that would
    // schedule another one and upset the counts below.
    for (int i = 0; i < 3 && sent == 2; ++i) {
        pacer.engineChanged();
        waitToShowNothingHappens(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sent, 3, 2000);
    // Past the window, the next request goes at once.
    clock.advanceMSecs(150);
    pacer.request();
    QCOMPARE(sent, 4);
}

// Creates an application object without a GUI, which still provides the event loop that the
// waiting reports need.
QTEST_GUILESS_MAIN(TestOrderLinkMirror)
#include "tst_order_link_mirror.moc"
