// The order link of one installation, observed at the relay: what each
// operation publishes to which topic under which key, and what each received
// order, proof and state message changes here.

#include "core/notifications/notification_service.h"
#include "core/security/encryption_helper.h"
#include "core/sound/sound_service.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/background_loader.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_rig.h"
#include "support/nothing_happens.h"
#include "support/order_link_access.h"
#include "support/record_time.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

// Drives one OrderLink through a LinkRig, either by calling its operations or by feeding it
// messages with receive, and compares three results: the publications at the relay, the orders in
// the local engine and the mirror a Director keeps of each Player. Publishing runs asynchronously,
// so a test first settles on the number of publications it expects, counted as a total since the
// rig was made, and then waits a little longer for a surplus one to show. Time that matters to the
// rules comes from the rig's clock, which the tests move by hand. The two enums below are
// metatypes because the verdict table carries them as columns.
Q_DECLARE_METATYPE(SyncMessageType)
Q_DECLARE_METATYPE(OrderStatus)

namespace {

// The defaults are part of later expectations: the reward of 10 is what the approval row adds to
// the balance, and the description is the second line of the toast for a received order.
OrderItem directive(const QString& title, qint64 reward = 10) {
    return OrderItem{.title = title, .description = QStringLiteral("Do it."), .rewardTokens = reward};
}

// Returns the keys in the object's own iteration order. The expected lists are not alphabetical
// ("order" stands before "activeOrderId"), so a comparison pins the order of the fields as well as
// their names.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Builds what a Director's device would send. The sender's id and name are fixed to DIRDEV01 and
// Mistress, and only the code varies, because that is what ties the message to a contact.
Json dispatchPayload(const OrderItem& order, const QString& activeOrderId, const QString& senderCode,
                     const std::optional<QString>& targetCode = std::nullopt) {
    Json payload{{"order", order.toJson()},
                 {"activeOrderId", activeOrderId.toStdString()},
                 {"senderCode", senderCode.toStdString()},
                 {"senderId", "DIRDEV01"},
                 {"senderName", "Mistress"}};
    // The key is left out entirely when no target is given, so the same helper serves both an
    // unaddressed dispatch and one addressed to a certain device.
    if (targetCode)
        payload["targetCode"] = targetCode->toStdString();
    return payload;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once for each row, so the two names must change
// together.
class TestOrderLink : public QObject {
    Q_OBJECT

private slots:
    void dispatchGoesToTheTargetAndTheOwnTopicOnly();
    void dispatchToThisDeviceAssignsHere();
    void receivedDispatchIsAssignedAcknowledgedAndReported();
    void repeatedDispatch_data();
    void repeatedDispatch();
    void dispatchBeforeTheStoredOrdersArrive_data();
    void dispatchBeforeTheStoredOrdersArrive();
    void reportWaitsForTheStoredOrders();
    void dispatchAddressedElsewhereIsDropped();
    void recallWithdrawsOnlyUnfinishedOrders();
    void verdictsOnThePlayer_data();
    void verdictsOnThePlayer();
    void proofReachesTheReviewMirrorNamingThePlayer();
    void verdictAfterRestartFollowsTheReviewEntry();
    void stateReportsGoToDirectors_data();
    void stateReportsGoToDirectors();
    void stateRequestsAreThrottled();
    void reportsAskedForWhileOneIsMadeBecomeOneMore();
    void idlePlayerWithRunningOrdersKeepsWithinTheDailyBudget();
    void dayOfOrdinaryUseKeepsWithinTheDailyBudget();
    void unchangedReportGoesOnlyWhenAsked();
    void longReportGoesInPartsThatFitTheRelay();
    void packFromThePartnerIsAnImport();
    void proofRouting_data();
    void proofRouting();
    void recallOfAReportedOrderIsAddressedToItsPlayer();
    void cleanUpsReachTheLocalEngine();
    void resyncResendsOnlyUnconfirmedEntries();
    void questDispatchIsAddressed();
    void tokenAdjustmentAndPacksOnReceipt();
};

// Three Players are known, and the order is meant for the one that is neither the active partner
// nor a bystander. A copy on the topic of Active or Other would change the sorted topic list.
void TestOrderLink::dispatchGoesToTheTargetAndTheOwnTopicOnly() {
    LinkRig rig;
    const PartnerContact target = rig.addContact("Target", PartnerRole::submissive, "TTTT-1111");
    const PartnerContact active = rig.addContact("Active", PartnerRole::submissive, "AAAA-2222");
    rig.addContact("Other", PartnerRole::submissive, "OOOO-3333");
    // Making another contact active separates the two ways to pick a receiver: code that used the
    // active partner instead of the given target would fail both on the topics and on the mirror.
    rig.partners.setActivePartner(active.id);
    QSignalSpy changed(&rig.sync, &SyncService::changed);

    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(directive("Kneel"), target));
    rig.settle(3);
    // Settling only shows that three publications came. The extra 100 ms give a fourth one time to
    // appear before the exact count is taken.
    waitToShowNothingHappens(100);
    QCOMPARE(rig.publishedCount(), 3);
    const QList<LinkRig::Publication> sent = rig.publicationsOf(SyncMessageType::dispatchOrder);
    QCOMPARE(sent.size(), 3);
    // The same message id on two publications shows that they are copies of one envelope and not
    // separate dispatches.
    QCOMPARE(sent.at(0).message.id, sent.at(1).message.id);
    QStringList topics = rig.topicsOf(SyncMessageType::dispatchOrder);
    // Copies may reach the relay in either order, so both lists are sorted. The own topic is
    // expected twice and the target's once.
    topics.sort();
    QStringList expected = {SyncService::getHashedTopic(target.pairingCode), rig.ownTopic(), rig.ownTopic()};
    expected.sort();
    QCOMPARE(topics, expected);
    // The key follows the topic: the own topic is read with this device's pairing secret, the
    // target's topic with the secret shared with that contact.
    for (const LinkRig::Publication& publication : sent)
        QCOMPARE(publication.passphrase,
                 publication.topic == rig.ownTopic() ? rig.sync.pairingSecret() : target.pairingSecret);

    const Json& payload = sent.first().message.payload;
    // The target code comes last and is present because the dispatch was addressed. The receiver
    // uses it to tell whether the order is meant for its device.
    QCOMPARE(keysOf(payload),
             QStringList({"order", "activeOrderId", "senderCode", "senderId", "senderName", "targetCode"}));
    QCOMPARE(jsonread::text(payload, "targetCode"), target.pairingCode);
    QCOMPARE(jsonread::text(payload, "senderName"), QStringLiteral("Dominant"));

    // The entry is the target's, not the active partner's.
    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
    // The active partner's list, checked above, is empty, so the entry has to be looked up in the
    // mirror of the contact that was addressed.
    QCOMPARE(rig.sync.orderLink()->mirrorOf(target.id).activeOrders.size(), 1);
    const ActiveOrder entry = rig.sync.orderLink()->mirrorOf(target.id).activeOrders.first();
    QCOMPARE(entry.id, jsonread::text(payload, "activeOrderId"));
    // In a Director's mirror the assignedBy fields name the Player at the other end. In a Player's
    // engine the same fields name the Director, so an entry must not be copied from one side to
    // the other as it stands.
    QCOMPARE(entry.assignedByPartnerCode, std::optional<QString>(target.pairingCode));
    QCOMPARE(entry.assignedByPartnerName, std::optional<QString>("Target"));
    // Sending alone confirms nothing. An entry counts as confirmed once the Player's
    // acknowledgement or a state report that lists it has come in.
    QVERIFY(!rig.sync.orderLink()->mirrorOf(target.id).isConfirmed(entry));
    // One dispatch gives one change signal, although it leads to three publications.
    QCOMPARE(changed.size(), 1);
    QVERIFY(rig.engine.activeOrders().isEmpty());
}

// The self contact takes the order straight into the local engine. Assignment, mirror entry,
// confirmation, toast and alarm are there as soon as the call returns, with nothing sent to the
// relay.
void TestOrderLink::dispatchToThisDeviceAssignsHere() {
    LinkRig rig;
    rig.sync.setNickname("Boss");
    QVERIFY(rig.sync.orderLink()->dispatchOrderToPlayer(directive("Self care", 5), PartnerContact::self(recordTime())));
    QCOMPARE(rig.engine.activeOrders().size(), 1);
    const ActiveOrder assigned = rig.engine.activeOrders().first();
    // The name shown for the assigner is the nickname set above with "(Self)" added, and the id is
    // the fixed marker of the self contact.
    QCOMPARE(assigned.assignedByPartnerName, std::optional<QString>("Boss (Self)"));
    QCOMPARE(assigned.assignedByPartnerId, std::optional<QString>("__self__"));
    // Mirror and engine hold the order under one id. The recall further down depends on this,
    // since it removes the order from both by that id.
    QCOMPARE(rig.sync.orderLink()->remoteActiveOrders().first().id, assigned.id);
    // There is no other device to wait for, so the order is confirmed from the start.
    QVERIFY(rig.sync.orderLink()->isOrderConfirmedOnPlayer(assigned));
    QCOMPARE(rig.effects.toasts().size(), 1);
    QCOMPARE(rig.effects.toasts().first().title, QStringLiteral("\u26A1 New Directive from Boss (Self)"));
    QCOMPARE(rig.effects.alarms(), 1);
    // With zero publications expected there is no count to settle on, so the test can only give a
    // stray one time to show up.
    waitToShowNothingHappens(150);
    QCOMPARE(rig.publishedCount(), 0);

    // Its recall and re-send stay on this device too.
    QVERIFY(!QCoro::waitFor(rig.sync.orderLink()->resendDispatchedOrder(assigned)));
    // The recall succeeds although it publishes nothing: the own pairing code given as the target
    // makes it a local withdrawal. The re-send above returns false in the same situation.
    QVERIFY(QCoro::waitFor(rig.sync.orderLink()->recallDispatchedOrder(assigned.id, assigned.order.id,
                                                                       assigned.order.title, rig.sync.pairingCode())));
    QVERIFY(rig.engine.activeOrders().isEmpty());
    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
    waitToShowNothingHappens(150);
    QCOMPARE(rig.publishedCount(), 0);
}

// Follows one dispatch through the Player's side: the order enters the engine, the user is
// alerted, the Director gets an acknowledgement, and a state report carries the new order back.
void TestOrderLink::receivedDispatchIsAssignedAcknowledgedAndReported() {
    LinkRig rig;
    const PartnerContact director = rig.addContact("Mistress", PartnerRole::dominant, "DDDD-4444");
    QSignalSpy received(&rig.sync, &SyncService::orderReceived);
    rig.receive(SyncMessageType::dispatchOrder, dispatchPayload(directive("Kneel", 15), "AO-1", director.pairingCode),
                "DIRDEV01");

    QCOMPARE(rig.engine.activeOrders().size(), 1);
    const ActiveOrder assigned = rig.engine.activeOrders().first();
    // The active-order id is taken from the payload and not made anew. Acknowledgements, repeats,
    // verdicts and recalls refer to the order by it on both devices.
    QCOMPARE(assigned.id, QStringLiteral("AO-1"));
    QVERIFY(assigned.assignedByDirector);
    QCOMPARE(assigned.assignedByPartnerCode, std::optional<QString>(director.pairingCode));
    // The id kept here is the sending device's, while the code above it is the one of the known
    // contact.
    QCOMPARE(assigned.assignedByPartnerId, std::optional<QString>("DIRDEV01"));
    QCOMPARE(assigned.assignedByPartnerName, std::optional<QString>("Mistress"));
    QCOMPARE(received.size(), 1);
    // The body joins title, reward and description: a reward of 15 gives "Kneel (+15 tokens)", and
    // the description follows on a line of its own.
    QCOMPARE(rig.effects.toasts().first().body, QStringLiteral("Kneel (+15 tokens)\nDo it."));
    QCOMPARE(rig.effects.alarms(), 1);

    // The acknowledgement to the Director's topic and the report (own topic and the Director).
    rig.settle(3);
    const QList<LinkRig::Publication> acks = rig.publicationsOf(SyncMessageType::dispatchOrderAck);
    // Three publications were awaited, of which one is the acknowledgement. It goes to the
    // Director alone, under the Director's secret, without a copy on the own topic.
    QCOMPARE(acks.size(), 1);
    QCOMPARE(acks.first().topic, SyncService::getHashedTopic(director.pairingCode));
    QCOMPARE(acks.first().passphrase, director.pairingSecret);
    QCOMPARE(keysOf(acks.first().message.payload),
             QStringList({"activeOrderId", "orderId", "orderTitle", "senderCode", "senderName"}));
    QCOMPARE(jsonread::text(acks.first().message.payload, "activeOrderId"), QStringLiteral("AO-1"));
    // This test sets no nickname, and the acknowledgement then carries the word for the Player's
    // side. In the first test a dispatch carries "Dominant" in the same field.
    QCOMPARE(jsonread::text(acks.first().message.payload, "senderName"), QStringLiteral("Submissive"));
    QStringList reportTopics = rig.topicsOf(SyncMessageType::sendState);
    reportTopics.sort();
    QStringList expected = {rig.ownTopic(), SyncService::getHashedTopic(director.pairingCode)};
    expected.sort();
    QCOMPARE(reportTopics, expected);
    // Either copy of the report will do here, since both are the same envelope. It already lists
    // the order that caused it, so the report is made after the assignment.
    const Json report = rig.publicationsOf(SyncMessageType::sendState).first().message.payload;
    QCOMPARE(keysOf(report),
             QStringList({"tokens", "streak", "score", "activeOrders", "underReviewOrders", "pendingRedemptions"}));
    QCOMPARE(report["activeOrders"].size(), size_t(1));
}

// Each row sends a first dispatch with the id AO-1 and a second one after the given time. The last
// column is the number of orders the engine then holds, finished ones included.
void TestOrderLink::repeatedDispatch_data() {
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("secondId");
    QTest::addColumn<QString>("secondTitle");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("firstFinished");
    QTest::addColumn<int>("entries");
    // One order, one entry: the same active-order id is the same order, however late.
    QTest::newRow("same id a minute later") << "Kneel"
                                            << "AO-1"
                                            << "Kneel" << 60 << false << 1;
    QTest::newRow("same id, other title") << "Kneel"
                                          << "AO-1"
                                          << "Stand" << 60 << false << 1;
    // A new id with the same title is still taken for a repeat when it follows quickly. This row
    // and the next fix the limit: after 9 s there is one entry, after 10 s there are two.
    QTest::newRow("same title, new id, soon") << "Kneel"
                                              << "AO-2"
                                              << "Kneel" << 9 << false << 1;
    QTest::newRow("same title, new id, 10 s later") << "Kneel"
                                                    << "AO-2"
                                                    << "Kneel" << 10 << false << 2;
    // The comparison of titles for repeats minds the case, so "kneel" one second after "Kneel" is
    // a second order. A recall is looser and matches titles whatever their case.
    QTest::newRow("title differs in case") << "Kneel"
                                           << "AO-2"
                                           << "kneel" << 1 << false << 2;
    // A finished order no longer absorbs a dispatch with its id. The failed entry stays in the
    // list and the new one joins it, which makes two.
    QTest::newRow("same id after it finished") << "Kneel"
                                               << "AO-1"
                                               << "Kneel" << 60 << true << 2;
}

void TestOrderLink::repeatedDispatch() {
    QFETCH(QString, firstTitle);
    QFETCH(QString, secondId);
    QFETCH(QString, secondTitle);
    QFETCH(int, secondsLater);
    QFETCH(bool, firstFinished);
    QFETCH(int, entries);
    LinkRig rig;
    const PartnerContact director = rig.addContact("Mistress", PartnerRole::dominant, "DDDD-4444");
    OrderItem first = directive(firstTitle);
    rig.receive(SyncMessageType::dispatchOrder, dispatchPayload(first, "AO-1", director.pairingCode));
    // Failing the order does not remove it from the engine's list, so it still counts in the
    // number of entries checked below.
    if (firstFinished)
        rig.engine.failOrder("AO-1", "gave up");
    // Only the rig's clock moves, so the rows with 60 seconds cost no real time.
    rig.clock.advanceSeconds(secondsLater);
    OrderItem second = directive(secondTitle);
    rig.receive(SyncMessageType::dispatchOrder, dispatchPayload(second, secondId, director.pairingCode));
    QCOMPARE(rig.engine.activeOrders().size(), entries);
    // A repeat is acknowledged all the same; the two, received together, are
    // answered by one report (to the own topic and the Director's).
    rig.settle(4);
    waitToShowNothingHappens(rig.sync.orderLink()->stateBroadcastPacer()->burstGapMs * 2 + 100);
    // Four publications are two acknowledgements to the Director and one report on two topics. The
    // wait before this is twice the pacer's burst gap plus 100 ms, long enough for a second report
    // held back by the pacer to show itself.
    QCOMPARE(rig.publishedCount(), 4);
    QCOMPARE(rig.publicationsOf(SyncMessageType::sendState).size(), 2);
    QCOMPARE(rig.publicationsOf(SyncMessageType::dispatchOrderAck).size(), 2);
    // Each acknowledgement answers its own dispatch. The two travel on
    // connections of their own, so the relay may take them in either order.
    QStringList acknowledged;
    for (const LinkRig::Publication& ack : rig.publicationsOf(SyncMessageType::dispatchOrderAck))
        acknowledged.append(jsonread::text(ack.message.payload, "activeOrderId"));
    acknowledged.sort();
    // In the rows that repeat the id, the expected list is AO-1 twice, so the comparison also
    // shows that a repeat gets an acknowledgement of its own.
    QStringList expected{QStringLiteral("AO-1"), secondId};
    expected.sort();
    QCOMPARE(acknowledged, expected);
}

// Both rows start with 30 orders in the store that the engine has not loaded yet. A new order
// makes 31, while a repeat of a stored one leaves 30.
void TestOrderLink::dispatchBeforeTheStoredOrdersArrive_data() {
    QTest::addColumn<QString>("activeOrderId");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("ordersAfter");
    QTest::newRow("a new dispatch joins them") << QStringLiteral("AO-new") << 30 << 31;
    // The Director's repeat of what the store already holds is that order, once.
    QTest::newRow("a repeat of a stored one") << LinkRig::storedOrderId(4) << 30 << 30;
}

void TestOrderLink::dispatchBeforeTheStoredOrdersArrive() {
    QFETCH(QString, activeOrderId);
    QFETCH(int, stored);
    QFETCH(int, ordersAfter);
    // Given a number, the rig puts that many orders in the store and holds back their loading
    // until releaseStoredOrders is called.
    LinkRig rig(stored);
    const PartnerContact director = rig.addContact("Mistress", PartnerRole::dominant, "DDDD-4444");
    QVERIFY(!rig.engine.isActiveOrdersLoaded());
    // The row with a stored id also sends the directive that is stored under it, so the message is
    // a true repeat in both id and content.
    const OrderItem sent = activeOrderId == QLatin1String("AO-new") ? directive("Kneel") : LinkRig::storedDirective(4);
    rig.receive(SyncMessageType::dispatchOrder, dispatchPayload(sent, activeOrderId, director.pairingCode), "DIRDEV01");

    // The full count is there before the loader is released, so receiving the dispatch itself
    // brings in the stored orders first. Assigning to a list that is still empty would leave 1
    // here instead of 31 or 30.
    QCOMPARE(rig.engine.activeOrders().size(), ordersAfter);
    QCOMPARE(std::count_if(rig.engine.activeOrders().begin(), rig.engine.activeOrders().end(),
                           [&](const ActiveOrder& order) { return order.id == activeOrderId; }),
             1);
    // What the loader read meanwhile arrives late and changes nothing.
    rig.releaseStoredOrders();
    QCOMPARE(rig.engine.activeOrders().size(), ordersAfter);
    // The store is checked as well as the engine, because a save of an incomplete list would lose
    // orders at the next start without showing in memory.
    const QStringList storedIds = rig.storedOrderIds();
    QCOMPARE(storedIds.size(), ordersAfter);
    QCOMPARE(storedIds.count(activeOrderId), 1);
    QVERIFY(storedIds.contains(LinkRig::storedOrderId(stored - 1)));
}

void TestOrderLink::reportWaitsForTheStoredOrders() {
    // A report made before the stored orders are in would tell the Director
    // none runs; asking for one does not read them early either.
    constexpr int kStored = 30;
    // The one Director among the contacts makes each report two publications: one for the own
    // topic and one for the Director's.
    LinkRig rig(kStored);
    rig.addContact("Dom", PartnerRole::dominant, "DDDD-0001");
    // The call finishes without publishing and without loading the orders; both are checked right
    // after it.
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(rig.sync));
    QVERIFY(!rig.engine.isActiveOrdersLoaded());
    QCOMPARE(rig.publishedCount(), 0);

    // No second request follows. Releasing the stored orders is enough to send the report that was
    // asked for earlier, and it then lists the 30 orders.
    rig.releaseStoredOrders();
    rig.settle(2);
    const QList<LinkRig::Publication> reports = rig.publicationsOf(SyncMessageType::sendState);
    QCOMPARE(reports.size(), 2);
    for (const LinkRig::Publication& report : reports)
        QCOMPARE(report.message.payload.at("activeOrders").size(), std::size_t(kStored));
}

void TestOrderLink::dispatchAddressedElsewhereIsDropped() {
    LinkRig rig;
    const PartnerContact director = rig.addContact("Mistress", PartnerRole::dominant, "DDDD-4444");
    // The target code differs from this device's code, so the message is meant for another
    // receiver. It gets no order, no acknowledgement and no report, hence zero publications.
    rig.receive(SyncMessageType::dispatchOrder,
                dispatchPayload(directive("Kneel"), "AO-1", director.pairingCode, QStringLiteral("ZZZZ-9999")));
    QVERIFY(rig.engine.activeOrders().isEmpty());
    waitToShowNothingHappens(200);
    QCOMPARE(rig.publishedCount(), 0);

    // The own code in another letter case is this device.
    rig.receive(SyncMessageType::dispatchOrder,
                dispatchPayload(directive("Kneel"), "AO-1", director.pairingCode, rig.sync.pairingCode().toLower()));
    // The id AO-1 is the one from the dropped dispatch. That it is assigned now shows the dropped
    // message left no trace that would make this one a repeat.
    QCOMPARE(rig.engine.activeOrders().size(), 1);

    // A dispatch without an order does nothing at all.
    Json empty = dispatchPayload(directive("x"), "AO-9", director.pairingCode);
    // Id, codes and sender stay valid and only the order is emptied, so nothing else in the
    // message can be the reason it is ignored.
    empty["order"] = Json::object();
    rig.receive(SyncMessageType::dispatchOrder, empty);
    QCOMPARE(rig.engine.activeOrders().size(), 1);
}

// Sets up one order in each state that matters: completed, failed, under review, running with the
// title in another spelling, and running with another title. The recall must take the third and
// the fourth and leave the rest.
void TestOrderLink::recallWithdrawsOnlyUnfinishedOrders() {
    LinkRig rig;
    const OrderItem order = directive("Kneel");
    rig.engine.assignOrder(order, {.id = QStringLiteral("done")});
    rig.engine.completeOrder("done");
    rig.engine.assignOrder(order, {.id = QStringLiteral("failed")});
    rig.engine.failOrder("failed", "late");
    rig.engine.assignOrder(order, {.id = QStringLiteral("review")});
    rig.engine.submitOrCompleteOrder("review", QString("proof"), QString("AAAA"));
    // Upper case and the spaces around the title check that the match by title ignores both: "
    // KNEEL " is to be found by "kneel".
    rig.engine.assignOrder(directive(" KNEEL "), {.id = QStringLiteral("running")});
    rig.engine.assignOrder(directive("Stand"), {.id = QStringLiteral("other")});
    QCOMPARE(rig.engine.activeOrders().size(), 5);

    // The active-order id matches nothing and the order id is empty, so the title is the only
    // thing left to find orders by.
    rig.receive(SyncMessageType::orderStatusUpdate, Json{{"activeOrderId", "none"},
                                                         {"orderId", ""},
                                                         {"orderTitle", "kneel"},
                                                         {"status", "recalled"},
                                                         {"senderName", "Mistress"}});
    QStringList left;
    for (const ActiveOrder& remaining : rig.engine.activeOrders())
        left.append(remaining.id);
    left.sort();
    // The order under review is gone along with the running one, so a proof that awaits its
    // verdict still counts as unfinished. Completed and failed orders with the same title stay as
    // a record.
    QCOMPARE(left, QStringList({"done", "failed", "other"}));
    // The last toast is looked at because the steps before the recall may have raised others. The
    // text for a rejection serves for a recall too, with the reason added to the sender's name.
    QCOMPARE(rig.effects.toasts().last().title,
             QStringLiteral("\u274C Directive Rejected (Mistress (Directive Recalled))"));
    // This rig has no contacts, so the report goes to the own topic only and makes one
    // publication.
    rig.settle(1);
    QCOMPARE(rig.publicationsOf(SyncMessageType::sendState).size(), 1);
}

// Each row sends one verdict for an order under review. An empty toast title means that no toast
// may appear.
void TestOrderLink::verdictsOnThePlayer_data() {
    QTest::addColumn<SyncMessageType>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("returnToQueue");
    QTest::addColumn<OrderStatus>("status");
    QTest::addColumn<QString>("toastTitle");
    QTest::addColumn<qint64>("tokens");
    // The rows are written relative to the balance of a new user, so they stay right if that
    // starting balance changes.
    const qint64 start = UserStats{}.tokens;
    // Approval pays the reward of the directive, which is the helper's default of 10.
    QTest::newRow("approve") << SyncMessageType::approveProof << "AO-1" << false << OrderStatus::completed
                             << "\u2705 Directive Approved (Mistress)" << start + 10;
    // An order returned to the queue is active again and costs nothing, so the balance stays at
    // its start.
    QTest::newRow("return to queue") << SyncMessageType::rejectProof << "AO-1" << true << OrderStatus::active
                                     << "\u274C Directive Rejected (Mistress (Returned to Queue - Try Again))" << start;
    // A final rejection fails the order and takes 20 tokens. The balance stops at zero, so a start
    // of 15 would end at 0 and not at -5.
    QTest::newRow("reject with penalty") << SyncMessageType::rejectProof << "AO-1" << false << OrderStatus::failed
                                         << "\u274C Directive Rejected (Mistress (Penalized -20 Tokens))"
                                         << qMax<qint64>(0, start - 20);
    // A verdict for an unknown id leaves the order under review, the balance unchanged and the
    // user undisturbed.
    QTest::newRow("unknown id") << SyncMessageType::approveProof << "nope" << false << OrderStatus::underReview << ""
                                << start;
}

void TestOrderLink::verdictsOnThePlayer() {
    QFETCH(SyncMessageType, type);
    QFETCH(QString, id);
    QFETCH(bool, returnToQueue);
    QFETCH(OrderStatus, status);
    QFETCH(QString, toastTitle);
    QFETCH(qint64, tokens);
    LinkRig rig;
    rig.engine.assignOrder(directive("Kneel"), {.assignedByDirector = true,
                                                .assignedByPartnerCode = QStringLiteral("DDDD-4444"),
                                                .assignedByPartnerName = QStringLiteral("Mistress"),
                                                .id = QStringLiteral("AO-1")});
    // The submission puts the order under review, the state each verdict starts from. The row with
    // the unknown id expects to find it there unchanged.
    rig.engine.submitOrCompleteOrder("AO-1", QString("done"));
    // Drops what assignment and submission may have raised, so the counts below concern the
    // verdict alone.
    rig.effects.clear();
    // The two verdicts carry different fields. The approval sends its note as an explicit null,
    // which must be accepted like an absent one.
    Json payload = type == SyncMessageType::approveProof
                       ? Json{{"activeOrderId", id.toStdString()}, {"directorNote", nullptr}}
                       : Json{{"activeOrderId", id.toStdString()},
                              {"reason", "Not enough"},
                              {"returnToQueue", returnToQueue},
                              {"orderTitle", "Kneel"}};
    rig.receive(type, payload);
    QCOMPARE(rig.engine.activeOrders().first().status, status);
    QCOMPARE(rig.engine.stats().tokens, tokens);
    QCOMPARE(rig.effects.toasts().size(), toastTitle.isEmpty() ? 0 : 1);
    if (!toastTitle.isEmpty())
        QCOMPARE(rig.effects.toasts().first().title, toastTitle);
    rig.settle(1);
    // The report is expected in each row, also for the unknown id: the Director then sees the
    // state this device really has.
    QCOMPARE(rig.publicationsOf(SyncMessageType::sendState).size(), 1);
}

void TestOrderLink::proofReachesTheReviewMirrorNamingThePlayer() {
    LinkRig rig;
    const PartnerContact player = rig.addContact("Pet", PartnerRole::submissive, "PPPP-5555");
    rig.addContact("Other", PartnerRole::submissive, "OOOO-3333");
    // The order is built as the Player holds it, with this Director in the assignedBy fields. Its
    // timer of 300 seconds is not finished, which makes the proof an early one.
    ActiveOrder order{
        .id = "AO-1",
        .order = OrderItem{.title = "Hold", .durationType = DurationType::actionTimer, .actionDurationSeconds = 300},
        .status = OrderStatus::underReview,
        .assignedByDirector = true};
    // 125 seconds are left, two full minutes and 5 seconds, which the toast has to show as "2m
    // 5s".
    order.actionSecondsRemaining = 125;
    order.assignedByPartnerCode = rig.sync.pairingCode();
    order.assignedByPartnerId = rig.sync.deviceId();
    order.assignedByPartnerName = QStringLiteral("Dominant");
    // An image text of 6000 characters shows that the proof reaches the mirror in full length.
    order.proofImageBase64 = QString(6000, QLatin1Char('A'));
    rig.receive(SyncMessageType::submitProof,
                Json{{"activeOrder", order.toJson()},
                     {"senderCode", player.pairingCode.toStdString()},
                     {"senderId", "PETDEV01"}},
                "PETDEV01");
    // The entry can be read as soon as the message is processed; it does not wait for the state
    // report that is requested afterwards.
    QCOMPARE(rig.sync.orderLink()->remoteReviewOrders().size(), 1);
    const ActiveOrder review = rig.sync.orderLink()->remoteReviewOrders().first();
    QCOMPARE(review.proofImageBase64, order.proofImageBase64);
    // On the way into the mirror the assigner's code and name are replaced by those of the Player
    // who sent the proof. Left as they were, they would name this Director, and the list could not
    // say whose proof it is.
    QCOMPARE(review.assignedByPartnerCode, std::optional<QString>(player.pairingCode));
    QCOMPARE(review.assignedByPartnerName, std::optional<QString>("Pet"));
    QCOMPARE(rig.effects.toasts().first().title, QStringLiteral("\u26A0\uFE0F [EARLY SUBMISSION]  Proof from Pet"));
    QVERIFY(rig.effects.toasts().first().body.endsWith("2m 5s left on timer!"));
    // The state request goes to every Player.
    rig.settle(2);
    QCOMPARE(rig.topicsOf(SyncMessageType::requestState).size(), 2);

    // The verdict goes to the proof's sender only.
    QVERIFY(QCoro::waitFor(rig.sync.orderLink()->approvePlayerProof("AO-1")));
    // The total of three is the two state requests from before and the one verdict.
    rig.settle(3);
    QCOMPARE(rig.topicsOf(SyncMessageType::approveProof),
             QStringList({SyncService::getHashedTopic(player.pairingCode)}));
    QVERIFY(rig.sync.orderLink()->remoteReviewOrders().isEmpty());
}

void TestOrderLink::verdictAfterRestartFollowsTheReviewEntry() {
    LinkRig rig;
    const PartnerContact player = rig.addContact("Pet", PartnerRole::submissive, "PPPP-5555");
    rig.addContact("Other", PartnerRole::submissive, "OOOO-3333");
    // The entry is written as the mirror stores it, with the Player in the assignedBy fields.
    // After a restart these fields are the only hint to where the verdict must go.
    ActiveOrder order{.id = "AO-1", .order = directive("Hold"), .status = OrderStatus::underReview};
    order.assignedByPartnerCode = player.pairingCode;
    order.assignedByPartnerId = player.id;
    // Writing straight to the store stands for an earlier run of the program, so the link has not
    // seen the proof arrive.
    rig.store->setStringList(DirectorMirror::kReviewOrdersKey, {dumpJson(order.toJson())});
    // What init() reads at start-up; the senders of earlier proofs are not kept.
    QCoro::waitFor(rig.sync.init());
    // The last argument returns the order to the queue. The entry therefore moves from the review
    // list to the active one and takes the reason along as its note, as the final checks show.
    QVERIFY(QCoro::waitFor(rig.sync.orderLink()->rejectPlayerProof("AO-1", "Again", true)));
    // Start-up publishes reports of its own; only the verdict is looked at.
    QTRY_COMPARE_WITH_TIMEOUT(rig.publicationsOf(SyncMessageType::rejectProof).size(), 1, 5000);
    waitToShowNothingHappens(100);
    const QList<LinkRig::Publication> verdicts = rig.publicationsOf(SyncMessageType::rejectProof);
    QCOMPARE(verdicts.size(), 1);
    // The second Player among the contacts gets nothing, so the verdict is addressed from the
    // stored entry and not sent to everyone.
    QCOMPARE(verdicts.first().topic, SyncService::getHashedTopic(player.pairingCode));
    QCOMPARE(keysOf(verdicts.first().message.payload),
             QStringList({"activeOrderId", "reason", "returnToQueue", "orderTitle"}));
    QCOMPARE(rig.sync.orderLink()->remoteActiveOrders().first().status, OrderStatus::active);
    QCOMPARE(rig.sync.orderLink()->remoteActiveOrders().first().directorNote, std::optional<QString>("Again"));
}

// The number in each row counts the topics besides the own one. The own topic gets a copy in each
// case, so the totals are 3, 2 and 1.
void TestOrderLink::stateReportsGoToDirectors_data() {
    QTest::addColumn<QStringList>("dominants");
    QTest::addColumn<QStringList>("submissives");
    QTest::addColumn<int>("directTopics");
    // A Player among the contacts gets no report as long as there is a Director, so the third
    // contact adds no topic.
    QTest::newRow("two directors") << QStringList{"DDDD-0001", "DDDD-0002"} << QStringList{"SSSS-0001"} << 2;
    // The test never sets an active partner, yet the only contact gets the report and so acts as
    // one.
    QTest::newRow("no director: the active partner") << QStringList{} << QStringList{"SSSS-0001"} << 1;
    QTest::newRow("no contacts: own topic only") << QStringList{} << QStringList{} << 0;
}

void TestOrderLink::stateReportsGoToDirectors() {
    QFETCH(QStringList, dominants);
    QFETCH(QStringList, submissives);
    QFETCH(int, directTopics);
    LinkRig rig;
    for (const QString& code : dominants)
        rig.addContact(code, PartnerRole::dominant, code);
    for (const QString& code : submissives)
        rig.addContact(code, PartnerRole::submissive, code);
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(rig.sync));
    rig.settle(1 + directTopics);
    waitToShowNothingHappens(100);
    QStringList topics = rig.topicsOf(SyncMessageType::sendState);
    QCOMPARE(topics.size(), 1 + directTopics);
    QCOMPARE(topics.count(rig.ownTopic()), 1);
    // One report, made once: every copy is the same envelope under its own key.
    const QList<LinkRig::Publication> reports = rig.publicationsOf(SyncMessageType::sendState);
    for (const LinkRig::Publication& report : reports) {
        QCOMPARE(report.message.id, reports.first().message.id);
        // Equal ids alone would not show equal content, so the payloads are compared too. Only the
        // key may differ from copy to copy.
        QVERIFY(report.message.payload == reports.first().message.payload);
        const bool ownTopic = report.topic == rig.ownTopic();
        // Compares two truths: the own secret is used exactly when the topic is the own one, so
        // using it on a contact's topic fails just like a contact's key on the own topic.
        QCOMPARE(report.passphrase == rig.sync.pairingSecret(), ownTopic);
    }
}

// With one report in the making, the other 19 requests collapse into a single follow-up. Two
// reports on two topics make the four publications expected below.
void TestOrderLink::reportsAskedForWhileOneIsMadeBecomeOneMore() {
    // A replay of many dispatches asks for a report after each: while one is
    // being made the others become one more, of the state as it is by then.
    LinkRig rig;
    rig.addContact("Dom", PartnerRole::dominant, "DDDD-0001");
    // The first report stays in the making until every request is in: a
    // body made before the next request (a busy machine) would end it early.
    QSemaphore making;
    // The job keeps the pool busy until the semaphore is released. It holds a reference to a local
    // variable, so nothing that could leave the function early belongs between this line and the
    // release.
    rig.sync.orderLink()->stateReportPool()->start([&making] { making.acquire(); });
    for (int i = 0; i < 20; ++i) {
        // The returned task is not awaited. Waiting here would never end, because the report
        // cannot be made before the release after the loop.
        OrderLinkTestAccess::doBroadcastNow(rig.sync);
        // The balance changes after each request, so a follow-up taken too early would carry fewer
        // tokens than the engine ends with.
        rig.engine.adjustTokens(1, QStringLiteral("step"));
    }
    making.release();
    const qint64 finalTokens = rig.engine.stats().tokens;
    rig.settle(4);
    waitToShowNothingHappens(200);
    QCOMPARE(rig.publishedCount(), 4);
    const QList<LinkRig::Publication> reports = rig.publicationsOf(SyncMessageType::sendState);
    QCOMPARE(reports.size(), 4);
    qint64 latest = 0;
    // The two reports may arrive in either order, so the highest balance stands for the newer one.
    // It must equal the final balance, or the last changes were never reported.
    for (const LinkRig::Publication& report : reports)
        latest = std::max(latest, jsonread::integer(report.message.payload, "tokens"));
    QCOMPARE(latest, finalTokens);
}

namespace {

// The ordinary day has to stay below the first figure and the idle one may just reach the second.
// A heartbeat every 90 seconds beats 960 times a day, so most beats have to pass without a
// publication.
constexpr int kRelayMessagesPerDay = 250;
constexpr int kIdlePlayerMessagesPerDay = 100;
constexpr qint64 kHeartbeatSeconds = 90;

// A Player linked over the loopback relay, with one Director among its
// contacts, whose day is played on the rig's clock: the engine ticks every
// second and the heartbeat beats every 90 seconds, as their timers would.
class LinkedPlayer {
public:
    // Prepares the contact and the timing but does not connect, so a test can assign orders first.
    // The rig is kept by reference and has to outlive this object.
    explicit LinkedPlayer(LinkRig& rig) : _rig(rig) {
        rig.addContact("Dom", PartnerRole::dominant, "DDDD-0001");
        // The real timer is put off by a whole day so it cannot beat during the test. The beats
        // come from live instead, in step with the rig's clock.
        rig.sync.heartbeatIntervalMs = 24 * 3600 * 1000;  // beaten by hand
        // The engine's changes are reported after a turn, not 10 s of real time.
        rig.sync.orderLink()->stateBroadcastPacer()->engineChangeDelayMs = 1;
    }
    bool connect() {
        const bool connected = QCoro::waitFor(
            _rig.sync.connectViaCloudRelay(ConnectionRole::player, QStringLiteral("PPPP-0001"), QStringLiteral("pp")));
        // Start-up may publish by itself. Settling here gives the caller a stable count to measure
        // from.
        settle();
        return connected;
    }
    // Until nothing is waiting, being made or on its way to the relay.
    void settle() {
        // A report passes through three stages: waiting in the pacer, being made, and being
        // published. All three have to be empty together, since checking one alone could hit the
        // moment between two stages.
        OrderLink* link = _rig.sync.orderLink();
        QTRY_VERIFY_WITH_TIMEOUT(!link->stateBroadcastPacer()->isPending() && !link->isStateReportInFlight() &&
                                     _rig.sync.publisher()->publicationsInFlight() == 0,
                                 10000);
    }
    // Plays the time second by second instead of in one jump, since timers run out and beats fall
    // due on certain seconds. The clock moves before the tick, so the engine sees the new time.
    void live(qint64 seconds) {
        for (qint64 second = 0; second < seconds; ++second) {
            _rig.clock.advanceSeconds(1);
            _rig.engine.tick();
            // The count is a member and carries over between calls. After live(600) there have
            // been 6 beats and 60 seconds are left over, so the next beat comes 30 seconds into
            // the following call.
            if (++_sinceBeat == kHeartbeatSeconds) {
                _sinceBeat = 0;
                SyncServiceTestAccess::heartbeat(_rig.sync);
            }
            // Settling within the second makes each publication belong to the clock time that
            // caused it. Without this, reports could pile up and merge, and the daily count would
            // come out too low.
            settle();
        }
    }

private:
    LinkRig& _rig;
    qint64 _sinceBeat = 0;
};

// The minutes and the action time are set whatever the duration type, and each type uses what it
// needs. The 600 seconds are chosen to match the ten minutes that the idle day plays first.
ActiveOrder runningOrder(LinkRig& rig, const QString& title, DurationType duration, qint64 minutes) {
    OrderItem order = directive(title);
    order.durationType = duration;
    order.durationMinutes = minutes;
    order.actionDurationSeconds = 600;
    return rig.engine.assignOrder(order);
}

}  // namespace

void TestOrderLink::idlePlayerWithRunningOrdersKeepsWithinTheDailyBudget() {
    LinkRig rig;
    LinkedPlayer player(rig);
    // Orders that run all day, one with an action timer that runs out.
    runningOrder(rig, "Posture", DurationType::dailyWindow, 0);
    runningOrder(rig, "Journal", DurationType::deadlineCountdown, 48 * 60);
    const ActiveOrder timed = runningOrder(rig, "Plank", DurationType::actionTimer, 0);
    // The timer starts before the connection is made, so its start belongs to the publications of
    // the start-up and not to the ten minutes measured below.
    rig.engine.startActionTimer(timed.id);
    QVERIFY(player.connect());
    const int atStart = rig.publishedCount();
    QVERIFY(atStart > 0);

    // Ten minutes of ticks: the running timer is no news, nothing goes out
    // but the one report its running out is.
    player.live(10 * 60);
    QCOMPARE(rig.publishedCount() - atStart, 2);  // the own topic and the Director's
    // Plays the rest of the 24 hours. The figure taken next is the total since the rig was made,
    // so the publications of the start-up count against the budget as well.
    player.live(24 * 3600 - 10 * 60);
    const int perDay = rig.publishedCount();
    qInfo("an idle Player's day: %d publications", perDay);
    // Together with the check that follows, this limits the heartbeat's reports from both sides:
    // at least 80 of at most 100 publications go to the Director, so the own topic cannot get a
    // copy of each.
    QVERIFY2(perDay <= kIdlePlayerMessagesPerDay, qPrintable(QString::number(perDay)));
    // The heartbeat still says, about every quarter hour, that the Player is there.
    QVERIFY2(rig.topicsOf(SyncMessageType::sendState).count(SyncService::getHashedTopic("DDDD-0001")) >= 80,
             qPrintable(QString::number(perDay)));
}

void TestOrderLink::dayOfOrdinaryUseKeepsWithinTheDailyBudget() {
    LinkRig rig;
    LinkedPlayer player(rig);
    QVERIFY(player.connect());
    // The 8 hours of night, the 20 rounds of 45 minutes and the remainder played at the end add up
    // to 24 hours: 8 + 15 + 1.
    player.live(8 * 3600);  // the night
    // Sixteen waking hours: a directive every 45 minutes, done 20 minutes
    // later (every fourth with a proof the Director approves), and a chat
    // message every 19 minutes or so.
    int chats = 0;
    for (int k = 0; k < 20; ++k) {
        const QString id = QStringLiteral("AO-%1").arg(k);
        rig.receive(SyncMessageType::dispatchOrder,
                    dispatchPayload(directive(QStringLiteral("Task %1").arg(k)), id, "DDDD-0001"));
        player.settle();
        // Two steps of ten minutes make the 20 minutes before the order is done, with a chat
        // message after each step until 50 are sent.
        for (int minutes = 0; minutes < 20; minutes += 10) {
            player.live(10 * 60);
            if (chats < 50) {
                ++chats;
                QCoro::waitFor(rig.sync.sendMessageAsync(SyncMessage{.type = SyncMessageType::chatMessage,
                                                                     .senderId = rig.sync.deviceId(),
                                                                     .timestamp = rig.clock.now(),
                                                                     .payload = Json{{"text", "hi"}}}));
            }
        }
        // Holds for the rounds 0, 4, 8, 12 and 16, which gives the five proofs counted at the end.
        if (k % 4 == 0) {
            rig.engine.submitOrCompleteOrder(id, QStringLiteral("done"));
            // Submitting in the engine only changes the order; handing it to the link is a
            // separate step. The search result is used without a check because the order was
            // assigned earlier in this round.
            rig.sync.orderLink()->sendProofForReview(
                *std::find_if(rig.engine.activeOrders().begin(), rig.engine.activeOrders().end(),
                              [&id](const ActiveOrder& order) { return order.id == id; }));
            player.settle();
            player.live(5 * 60);
            rig.receive(SyncMessageType::approveProof, Json{{"activeOrderId", id.toStdString()}});
        } else {
            rig.engine.completeOrder(id, QStringLiteral("done"));
        }
        player.settle();
        // Rounds with a proof have already spent 5 of the 25 minutes waiting for the verdict, so
        // they play 20 here. Each round lasts 45 minutes either way.
        player.live(25 * 60 - (k % 4 == 0 ? 5 * 60 : 0));
        for (int more = 0; more < 2 && chats < 50; ++more, ++chats)
            QCoro::waitFor(rig.sync.sendMessageAsync(SyncMessage{.type = SyncMessageType::chatMessage,
                                                                 .senderId = rig.sync.deviceId(),
                                                                 .timestamp = rig.clock.now(),
                                                                 .payload = Json{{"text", "hi"}}}));
    }
    // Each round sends up to four messages, so the limit of 50 is reached in the thirteenth round
    // (12 rounds of 4, then 2). The check makes sure the budget was measured with the full load.
    QCOMPARE(chats, 50);
    // What is left of the day after the night and the rounds is 86400 - 28800 - 54000 = 3600
    // seconds.
    player.live(24 * 3600 - 8 * 3600 - 20 * 45 * 60);
    const int perDay = rig.publishedCount();
    qInfo("a day of ordinary use: %d publications", perDay);
    QVERIFY2(perDay < kRelayMessagesPerDay, qPrintable(QString::number(perDay)));
    // The total includes a proof for every fourth order. Checking their number shows that the day
    // really contained the costly path.
    QCOMPARE(rig.publicationsOf(SyncMessageType::submitProof).size(), 5);
}

void TestOrderLink::unchangedReportGoesOnlyWhenAsked() {
    LinkRig rig;
    rig.addContact("Dom", PartnerRole::dominant, "DDDD-0001");
    // A running order whose counters move with each tick makes the next report differ in its
    // figures without holding any news.
    runningOrder(rig, "Posture", DurationType::dailyWindow, 0);
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(rig.sync));
    rig.settle(2);
    // Counters moved and the pace allows a report: it holds nothing new.
    for (int second = 0; second < 30; ++second) {
        // Thirty seconds on the rig's clock take the pacer past its interval, so it is the
        // unchanged content and not the pace that stops the report.
        rig.clock.advanceSeconds(1);
        rig.engine.tick();
    }
    rig.sync.orderLink()->broadcastPlayerState();
    // The report has to be made before it can be compared with the last one. Checking the count
    // before that is finished would prove nothing.
    QTRY_VERIFY(!rig.sync.orderLink()->isStateReportInFlight());
    waitToShowNothingHappens(100);
    QCOMPARE(rig.publishedCount(), 2);
    // A Director that asks gets it all the same, where it went before.
    rig.clock.advanceSeconds(10);
    // The request changes nothing in the state, and still the report goes out again on both
    // topics, which raises the total from 2 to 4.
    rig.receive(SyncMessageType::requestState, Json::object());
    rig.settle(4);
    // A real change goes out.
    rig.clock.advanceSeconds(10);
    // The changed balance is news, so the ordinary path publishes again and the total reaches 6.
    rig.engine.adjustTokens(5, QStringLiteral("bonus"));
    rig.sync.orderLink()->broadcastPlayerState();
    rig.settle(6);
    QCOMPARE(rig.publicationsOf(SyncMessageType::sendState).size(), 6);
}

// Plays both ends: one rig makes the report as a Player, and a second rig reads the parts as the
// Director. Splitting is right only if the reader ends up with the whole list.
void TestOrderLink::longReportGoesInPartsThatFitTheRelay() {
    // Thirty running orders of 100 kB each, one too long for any report, and
    // a review: about three megabytes of report.
    LinkRig player;
    player.addContact("Dom", PartnerRole::dominant, "DDDD-0001");
    QStringList running;
    for (int i = 0; i < 30; ++i) {
        OrderItem order = directive(QStringLiteral("Long %1").arg(i));
        // The letter changes with the index, so neighbouring orders do not have the same text.
        order.description = QString(100 * 1000, QChar(u'a' + i % 26));
        running.append(player.engine.assignOrder(order).id);
    }
    OrderItem huge = directive(QStringLiteral("Huge"));
    // At 1.2 million characters this order alone is too long for a part. It must be left out
    // without holding up the orders around it.
    huge.description = QString(1200 * 1000, u'h');
    const QString hugeId = player.engine.assignOrder(huge).id;
    const ActiveOrder review = player.engine.assignOrder(directive(QStringLiteral("Proof")));
    player.engine.submitOrCompleteOrder(review.id, QStringLiteral("done"), QStringLiteral("cGhvdG8="));
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(player.sync));
    QTRY_VERIFY_WITH_TIMEOUT(
        !player.sync.orderLink()->isStateReportInFlight() && player.sync.publisher()->publicationsInFlight() == 0,
        10000);

    // Checks each publication at the relay and not only the reports, so the limit of 1,900,000
    // bytes holds for the copies on the own topic too.
    for (const TestRelay::Published& published : player.relay.published())
        QVERIFY2(published.body.size() <= 1'900'000, qPrintable(QString::number(published.body.size())));
    const QString directorTopic = SyncService::getHashedTopic("DDDD-0001");
    QList<LinkRig::Publication> parts;
    // Each part is also published on the own topic. Counting only the Director's copies avoids
    // seeing the parts twice.
    for (const LinkRig::Publication& report : player.publicationsOf(SyncMessageType::sendState))
        if (report.topic == directorTopic)
            parts.append(report);
    QVERIFY(parts.size() >= 3);
    // One part holds the review; the others leave the review list as it is.
    QCOMPARE(std::count_if(parts.begin(), parts.end(),
                           [](const LinkRig::Publication& part) {
                               // Looks for the key itself and not for its content, so a part that
                               // carried an empty review list would be counted too and fail the
                               // test.
                               return jsonread::find(part.message.payload, "underReviewOrders") != nullptr;
                           }),
             1);

    // A Director that reads every part holds every running order that fits, and the review.
    LinkRig director;
    const PartnerContact pet = director.addContact("Pet", PartnerRole::submissive, "PPPP-5555");
    // The remote lists show the active partner's mirror, so the sender of the parts is made active
    // before they are read.
    director.partners.setActivePartner(pet.id);
    // States that the message was opened with the secret shared with this contact. That ties each
    // part to the Player's mirror.
    const MessageOrigin fromPet{.key = MessageOrigin::Key::contactSecret, .contactId = pet.id};
    // Each part names only some of the orders. The mirror has to add them up, so a later part must
    // not drop what an earlier one brought.
    for (const LinkRig::Publication& part : parts)
        director.receive(SyncMessageType::sendState, part.message.payload, "PETDEV01", fromPet);
    QSet<QString> mirrored;
    for (const ActiveOrder& order : director.sync.orderLink()->remoteActiveOrders())
        mirrored.insert(order.id);
    for (const QString& id : running)
        QVERIFY(mirrored.contains(id));
    // The order that fits no part stays unknown to the Director, while the thirty others are
    // there.
    QVERIFY(!mirrored.contains(hugeId));
    QCOMPARE(director.sync.orderLink()->remoteReviewOrders().size(), 1);
    QCOMPARE(director.sync.orderLink()->remoteReviewOrders().first().id, review.id);
}

// The rig has no contacts, so each report is one publication and the totals 1, 2 and 3 count
// reports directly.
void TestOrderLink::stateRequestsAreThrottled() {
    LinkRig rig;
    StateBroadcastPacer* pacer = rig.sync.orderLink()->stateBroadcastPacer();
    // A short interval keeps the real waiting small. The first report below still goes out at
    // once, as nothing came before it.
    pacer->throttleMs = 300;
    rig.sync.orderLink()->broadcastPlayerState();
    rig.settle(1);
    // Of the 300 ms, 100 have passed when the requests come, so about 200 remain. The 150 ms
    // waited below end before that.
    rig.clock.advanceMSecs(100);
    rig.receive(SyncMessageType::requestState, Json::object());
    rig.receive(SyncMessageType::requestState, Json::object());
    // Both requests wait together in the pacer. They become the one report that the total of two
    // stands for.
    QVERIFY(pacer->isPending());
    waitToShowNothingHappens(150);
    QCOMPARE(rig.publishedCount(), 1);
    rig.settle(2);
    // A received dispatch reports at once, whatever the pace.
    rig.clock.advanceMSecs(10);
    rig.receive(SyncMessageType::dispatchOrder, dispatchPayload(directive("Now"), "AO-7", ""));
    rig.settle(3);
}

// The word "contact" in the first column is a marker that the test replaces by the id of the
// contact it creates. An empty expected code means that nothing may be sent.
void TestOrderLink::proofRouting_data() {
    QTest::addColumn<QString>("assignerId");
    QTest::addColumn<QString>("assignerCode");
    QTest::addColumn<QString>("expectedTopicCode");
    QTest::addColumn<bool>("ownKey");
    QTest::newRow("the assigning contact") << "contact"
                                           << ""
                                           << "DDDD-4444" << false;
    // No shared secret exists for a code without a contact, so the proof goes to that code's topic
    // under this device's own secret.
    QTest::newRow("a code that is no contact") << ""
                                               << "XXXX-7777"
                                               << "XXXX-7777" << true;
    // The marker for this device wins over the code beside it: the order is local, so its proof
    // needs no relay. The last column plays no part in this row.
    QTest::newRow("this device itself") << "__self__"
                                        << "ANY0-CODE"
                                        << "" << false;
}

void TestOrderLink::proofRouting() {
    QFETCH(QString, assignerId);
    QFETCH(QString, assignerCode);
    QFETCH(QString, expectedTopicCode);
    QFETCH(bool, ownKey);
    LinkRig rig;
    const PartnerContact director = rig.addContact("Mistress", PartnerRole::dominant, "DDDD-4444");
    ActiveOrder order{.id = "AO-1", .order = directive("Kneel"), .status = OrderStatus::underReview};
    // The id of a contact is known only once the rig has created it, so the marker is resolved
    // here. The other rows use their value as it stands.
    order.assignedByPartnerId = assignerId == QLatin1String("contact") ? director.id : assignerId;
    order.assignedByPartnerCode = assignerCode;
    rig.sync.orderLink()->sendProofForReview(order);
    if (expectedTopicCode.isEmpty()) {
        waitToShowNothingHappens(200);
        QCOMPARE(rig.publishedCount(), 0);
        return;
    }
    rig.settle(1);
    const QList<LinkRig::Publication> sent = rig.publicationsOf(SyncMessageType::submitProof);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().topic, SyncService::getHashedTopic(expectedTopicCode));
    // The topic and the key are decided separately: the topic follows the assigner's code, the key
    // depends on whether that code belongs to a contact.
    QCOMPARE(sent.first().passphrase, ownKey ? rig.sync.pairingSecret() : director.pairingSecret);
    QCOMPARE(keysOf(sent.first().message.payload), QStringList({"activeOrder", "senderCode", "senderId"}));
}

void TestOrderLink::recallOfAReportedOrderIsAddressedToItsPlayer() {
    LinkRig rig;
    const PartnerContact player = rig.addContact("Pet", PartnerRole::submissive, "PPPP-5555");
    rig.addContact("Other", PartnerRole::submissive, "OOOO-3333");
    ActiveOrder reported{.id = "AO-1", .order = directive("Kneel"), .status = OrderStatus::active};
    // As the Player reports it, the order names this device as its assigner. A recall sent to that
    // code would reach this device and not the Player.
    reported.assignedByPartnerCode = rig.sync.pairingCode();
    reported.assignedByPartnerId = rig.sync.deviceId();
    // The origin tells which contact's secret opened the message, and through it the report is
    // filed under that Player.
    const MessageOrigin fromPlayer{.key = MessageOrigin::Key::contactSecret, .contactId = player.id};
    rig.receive(SyncMessageType::sendState,
                Json{{"tokens", 70},
                     {"streak", 2},
                     {"activeOrders", Json::array({reported.toJson()})},
                     {"underReviewOrders", Json::array()},
                     {"pendingRedemptions", Json::array()}},
                "PETDEV01", fromPlayer);
    // The report leaves out the score and is accepted all the same. The test sets no active
    // partner, yet the lists show the Player that was added first.
    QCOMPARE(rig.sync.orderLink()->remoteTokens(), 70);
    const ActiveOrder entry = rig.sync.orderLink()->remoteActiveOrders().first();
    // Filing the report replaces the Director's own code by the Player's, which makes the entry
    // usable as an address for the recall below.
    QCOMPARE(entry.assignedByPartnerCode, std::optional<QString>(player.pairingCode));
    // A report that lists an order confirms it just as an acknowledgement does: the Player
    // evidently has it.
    QVERIFY(rig.sync.orderLink()->isOrderConfirmedOnPlayer(entry));

    QVERIFY(QCoro::waitFor(rig.sync.orderLink()->recallDispatchedOrder(entry.id, entry.order.id, entry.order.title,
                                                                       entry.assignedByPartnerCode)));
    rig.settle(3);
    const QList<LinkRig::Publication> recalls = rig.publicationsOf(SyncMessageType::orderStatusUpdate);
    QCOMPARE(recalls.size(), 3);
    QCOMPARE(jsonread::text(recalls.first().message.payload, "targetCode"), player.pairingCode);
    QStringList topics = rig.topicsOf(SyncMessageType::orderStatusUpdate);
    QCOMPARE(topics.count(SyncService::getHashedTopic(player.pairingCode)), 1);
    // As with a dispatch, the recall is published once to the Player and twice to the own topic.
    // The other Player gets none.
    QCOMPARE(topics.count(rig.ownTopic()), 2);
    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
    // The confirmation goes together with the entry.
    QVERIFY(!rig.sync.orderLink()->isOrderConfirmedOnPlayer(entry));
}

void TestOrderLink::cleanUpsReachTheLocalEngine() {
    LinkRig rig;
    rig.engine.assignOrder(directive("A"), {.id = QStringLiteral("a")});
    rig.engine.assignOrder(directive("B"), {.id = QStringLiteral("b")});
    rig.engine.failOrder("b", "late");
    // The third order goes through the link, so it stands in the mirror and among the
    // confirmations as well as in the engine. The first two exist in the engine only.
    rig.sync.orderLink()->dispatchOrderToPlayer(directive("Self"), PartnerContact::self(recordTime()));
    QCOMPARE(rig.engine.activeOrders().size(), 3);

    rig.sync.orderLink()->clearAllFailedRemoteOrders();
    // Only the failed order b is removed; the running orders a and Self remain.
    QCOMPARE(rig.engine.activeOrders().size(), 2);
    // Taken before the purge, because the purge empties the lists but has to leave the
    // confirmations as they are.
    const QStringList confirmedBefore = rig.sync.orderLink()->confirmedOrderKeys();
    rig.sync.orderLink()->purgeAllDirectivesAndReviews();
    QVERIFY(rig.engine.activeOrders().isEmpty());
    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
    QCOMPARE(rig.sync.orderLink()->confirmedOrderKeys(), confirmedBefore);

    rig.sync.orderLink()->dispatchOrderToPlayer(directive("Again"), PartnerContact::self(recordTime()));
    rig.sync.orderLink()->clearAllRemoteOrders();
    QVERIFY(rig.engine.activeOrders().isEmpty());
    // This is the difference between the two clean-ups: clearing the remote orders also forgets
    // the confirmations, which the purge keeps.
    QVERIFY(rig.sync.orderLink()->confirmedOrderKeys().isEmpty());
    // The store holds an empty list and not an absent value, so the emptied mirror has been saved
    // and cleared orders do not come back at the next start.
    QCOMPARE(rig.store->getStringList(DirectorMirror::kActiveOrdersKey), std::optional<QStringList>(QStringList()));
}

// Brings three entries into the three states a resync tells apart: confirmed, still open and
// failed. Only the open one may be dispatched again.
void TestOrderLink::resyncResendsOnlyUnconfirmedEntries() {
    LinkRig rig;
    const PartnerContact player = rig.addContact("Pet", PartnerRole::submissive, "PPPP-5555");
    rig.sync.orderLink()->dispatchOrderToPlayer(directive("Confirmed"), player);
    rig.sync.orderLink()->dispatchOrderToPlayer(directive("Open"), player);
    rig.sync.orderLink()->dispatchOrderToPlayer(directive("Failed"), player);
    // Three dispatches of three publications each.
    rig.settle(9);
    // New entries are put at the front of the mirror, so the order sent first is at index 2, Open
    // at 1 and Failed at 0.
    const ActiveOrder confirmed = rig.sync.orderLink()->remoteActiveOrders().at(2);
    rig.receive(SyncMessageType::dispatchOrderAck, Json{{"activeOrderId", confirmed.id.toStdString()}}, player.id);
    // The update names no id, so the entry is found by its title. Its failed state then keeps it
    // out of the re-send.
    rig.receive(SyncMessageType::orderStatusUpdate, Json{{"status", "failed"}, {"orderTitle", "Failed"}}, player.id);
    QCOMPARE(rig.sync.orderLink()->remoteActiveOrders().first().status, OrderStatus::failed);

    QCoro::waitFor(rig.sync.orderLink()->forceResyncDashboard());
    // The nine from before, three for the order sent again, and two single publications of the
    // resync that are not dispatches.
    rig.settle(9 + 1 + 3 + 1);
    waitToShowNothingHappens(100);
    const QList<LinkRig::Publication> dispatches = rig.publicationsOf(SyncMessageType::dispatchOrder);
    // Nine dispatch publications came before the resync and three with it, so exactly one order
    // was sent again.
    QCOMPARE(dispatches.size(), 12);
    QCOMPARE(jsonread::text(dispatches.last().message.payload["order"], "title"), QStringLiteral("Open"));
    // A re-send keeps the entry's active-order id.
    QCOMPARE(jsonread::text(dispatches.last().message.payload, "activeOrderId"),
             rig.sync.orderLink()->remoteActiveOrders().at(1).id);
    // The re-send reuses its entry and does not add a fourth.
    QCOMPARE(rig.sync.orderLink()->remoteActiveOrders().size(), 3);
}

// A quest travels like an addressed order, once to the target and twice to the own topic. It
// differs in that the Director keeps no entry of it to confirm or recall.
void TestOrderLink::questDispatchIsAddressed() {
    LinkRig rig;
    const PartnerContact target = rig.addContact("Target", PartnerRole::submissive, "TTTT-1111");
    rig.addContact("Other", PartnerRole::submissive, "OOOO-3333");
    const Quest quest{.title = QStringLiteral("Chain"),
                      .steps = {QuestStep{.title = QStringLiteral("One")}},
                      .createdAt = recordTime()};
    QVERIFY(rig.sync.orderLink()->dispatchQuestToPlayer(quest, target));
    rig.settle(3);
    waitToShowNothingHappens(100);
    const QList<LinkRig::Publication> sent = rig.publicationsOf(SyncMessageType::dispatchQuest);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(keysOf(sent.first().message.payload),
             QStringList({"quest", "senderCode", "senderId", "senderName", "targetCode"}));
    QCOMPARE(rig.topicsOf(SyncMessageType::dispatchQuest).count(SyncService::getHashedTopic(target.pairingCode)), 1);
    QCOMPARE(rig.topicsOf(SyncMessageType::dispatchQuest).count(rig.ownTopic()), 2);
    // No mirror entry for a quest.
    QVERIFY(rig.sync.orderLink()->remoteActiveOrders().isEmpty());
}

void TestOrderLink::tokenAdjustmentAndPacksOnReceipt() {
    LinkRig rig;
    const qint64 before = rig.engine.stats().tokens;
    // The fraction is cut off and not rounded: 5.9 adds 5 tokens.
    rig.receive(SyncMessageType::adjustTokens, Json{{"delta", 5.9}, {"reason", "Bonus"}});
    QCOMPARE(rig.engine.stats().tokens, before + 5);
    // Without a delta the change is zero and the balance stays, but an entry with a default reason
    // is still written to the history, whose newest entry comes first.
    rig.receive(SyncMessageType::adjustTokens, Json::object());
    QCOMPARE(rig.engine.stats().history.first().reason, QStringLiteral("Director Adjustment"));
    QCOMPARE(rig.engine.stats().tokens, before + 5);
    // A wrong kind ends the processing without a change.
    rig.receive(SyncMessageType::adjustTokens, Json{{"delta", "ten"}});
    QCOMPARE(rig.engine.stats().tokens, before + 5);

    const qsizetype packs = rig.engine.packs().size();
    // A text in place of the pack object is ignored, and the number of packs stays the same.
    rig.receive(SyncMessageType::syncPacks, Json{{"pack", "not a pack"}});
    QCOMPARE(rig.engine.packs().size(), packs);
    const OrderPack pack{
        .title = QStringLiteral("Shared"), .createdAt = recordTime(), .orders = {directive("From the pack")}};
    rig.receive(SyncMessageType::syncPacks, Json{{"pack", pack.toJson()}});
    QCOMPARE(rig.engine.packs().size(), packs + 1);
}

// A partner's pack passes the rules of a file import: its size, ids and
// figures bounded, and a new version replaces the installed pack with its id.
void TestOrderLink::packFromThePartnerIsAnImport() {
    LinkRig rig;
    // Builds a pack whose directives break the bounds on purpose: they share one id, have a
    // negative reward and a tier of 9. The pack id is fixed, so each call makes another version of
    // the same pack.
    const auto packOf = [](qsizetype directives, const QString& title) {
        OrderPack pack{.id = QStringLiteral("shared-pack"), .title = title, .createdAt = recordTime()};
        for (qsizetype i = 0; i < directives; ++i) {
            OrderItem item = directive(QStringLiteral("Same %1").arg(i), -40);
            item.id = QStringLiteral("same");
            item.tier = 9;
            pack.orders.append(item);
        }
        return pack;
    };
    const qsizetype packs = rig.engine.packs().size();
    // 1500 directives are too many, and the pack is refused as a whole. It is not cut down to an
    // allowed size, so the number of packs does not change.
    rig.receive(SyncMessageType::syncPacks, Json{{"pack", packOf(1500, QStringLiteral("Flood")).toJson()}});
    QCOMPARE(rig.engine.packs().size(), packs);

    rig.receive(SyncMessageType::syncPacks, Json{{"pack", packOf(40, QStringLiteral("First")).toJson()}});
    QCOMPARE(rig.engine.packs().size(), packs + 1);
    const OrderPack installed = rig.engine.packs().last();
    QSet<QString> ids;
    for (const OrderItem& item : installed.orders) {
        ids.insert(item.id);
        // Figures out of range are moved to the nearest bound and the directive is kept: the
        // reward of -40 becomes 0 and the tier of 9 becomes 5.
        QCOMPARE(item.rewardTokens, 0);
        QCOMPARE(item.tier, 5);
    }
    // The 40 directives came with the same id. Distinct ids afterwards show that the duplicates
    // were given new ones and none was dropped.
    QCOMPARE(ids.size(), 40);

    rig.receive(SyncMessageType::syncPacks, Json{{"pack", packOf(3, QStringLiteral("Second")).toJson()}});
    // The count stays at one more than at the start, because the second version takes the place of
    // the first.
    QCOMPARE(rig.engine.packs().size(), packs + 1);
    const QList<OrderPack>& installedPacks = rig.engine.packs();
    const auto withId = std::count_if(installedPacks.begin(), installedPacks.end(),
                                      [](const OrderPack& pack) { return pack.id == QStringLiteral("shared-pack"); });
    QCOMPARE(withId, 1);
    QCOMPARE(rig.engine.packs().last().title, QStringLiteral("Second"));
    // Three directives and not 43: the new version replaces the content and is not merged into it.
    QCOMPARE(rig.engine.packs().last().orders.size(), 3);
}

// Runs the tests with a core application only. They need its event loop for timers, signals and
// coroutines, but no display. The include after it is needed because the class with Q_OBJECT is
// declared in a source file.
QTEST_GUILESS_MAIN(TestOrderLink)
#include "tst_order_link.moc"
