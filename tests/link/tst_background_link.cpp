/*
 * Tests two sides of the background link: the battery saver switch, and the draining of payloads
 * that waited in the store. The switch is static state shared by the whole process, so it is reset
 * around every test. A drain test builds its own DrainRig, queues JSON payloads under one of
 * SyncService's pending keys and drains. It then checks what reached the order engine, the
 * partners or the chat, whether the queue's key is gone, and in most cases whether the state was
 * reported.
 */
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/background_link_service.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/drain_rig.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace {
// A store whose writes throw, to show the switch survives a broken store.
class ThrowingStore final : public PreferencesStore {
public:
    // Reads find nothing but do not throw, so a failure in a test with this store can only come
    // from a write.
    std::optional<QString> getString(const QString&) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    std::optional<qint64> getInt(const QString&) const override { return std::nullopt; }
    std::optional<QStringList> getStringList(const QString&) const override { return std::nullopt; }
    // The interface can report failure by returning false; throwing is the harsher case, which a
    // caller that only looks at the result would not survive.
    bool setString(const QString&, const QString&) override { throw std::runtime_error("disk"); }
    bool setBool(const QString&, bool) override { throw std::runtime_error("disk"); }
    bool setInt(const QString&, qint64) override { throw std::runtime_error("disk"); }
    bool setStringList(const QString&, const QStringList&) override { throw std::runtime_error("disk"); }
    bool remove(const QString&) override { return false; }
    bool contains(const QString&) const override { return false; }
    QStringList keys() const override { return {}; }
};

// Builds a queue entry as the drain reads it: the order as a nested object, with the sender's
// fields beside it. The assertions on the assigned order repeat these sender values, so change
// both together.
Json queuedOrder(const QString& title, const QString& activeOrderId = QStringLiteral("AO-queued")) {
    const OrderItem order{.title = title, .description = QStringLiteral("d"), .rewardTokens = 15};
    return Json{{"order", order.toJson()},
                {"activeOrderId", activeOrderId.toStdString()},
                {"senderCode", "DDDD-4444"},
                {"senderId", "DIRDEV01"},
                {"senderName", "Mistress"}};
}

}  // namespace

// Qt Test runs init and cleanup around each test function and around each data row, and feeds a
// function from the slot of the same name ending in _data.
class TestBackgroundLink : public QObject {
    Q_OBJECT

private slots:
    // Without this, a test that turned the saver off would leave it off for the tests that expect
    // the default.
    void init() { BackgroundLinkService::reset(); }
    // The service was handed the address of a store local to the test function, which is gone by
    // now, so it is reset here as well and not only before the next test.
    void cleanup() { BackgroundLinkService::reset(); }

    void desktopStartsWithBatterySaverAndNoService();
    void setBatterySaverStoresTheFlagOnly_data();
    void setBatterySaverStoresTheFlagOnly();
    void flagIsNotReadFromTheStore();
    void brokenOrMissingStoreIsHarmless();

    void drainWithoutQueuesChangesNothing();
    void drainedOrdersAreAssignedUnderNewIds();
    void drainedOrderRepeatWindow_data();
    void drainedOrderRepeatWindow();
    void drainedChatsReachKnownContactsOnly();
    void drainedPairingsAndReviews();
};

// On the desktop false is the expected answer from both start and stop: there is no service to
// run, and the saver is on from the outset.
void TestBackgroundLink::desktopStartsWithBatterySaverAndNoService() {
    QVERIFY(BackgroundLinkService::batterySaver());
    QVERIFY(!BackgroundLinkService::startService());
    QVERIFY(!BackgroundLinkService::stopService());
    QVERIFY(!BackgroundLinkService::isServiceRunning());
}

void TestBackgroundLink::setBatterySaverStoresTheFlagOnly_data() {
    QTest::addColumn<bool>("enabled");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestBackgroundLink::setBatterySaverStoresTheFlagOnly() {
    QFETCH(bool, enabled);
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    // The store has to be set before the switch is changed, since setting a store does not write
    // the current flag to it.
    BackgroundLinkService::setStore(store.get());
    BackgroundLinkService::setBatterySaver(enabled);
    QCOMPARE(BackgroundLinkService::batterySaver(), enabled);
    QCOMPARE(store->getBool(BackgroundLinkService::kBatterySaverKey), std::optional<bool>(enabled));
    // Comparing the whole key list, not just the value, shows that the switch writes nothing else.
    QCOMPARE(store->keys(), QStringList({BackgroundLinkService::kBatterySaverKey}));
    // Turning the saver off asks for a start, which the desktop refuses.
    QVERIFY(!BackgroundLinkService::isServiceRunning());
}

void TestBackgroundLink::flagIsNotReadFromTheStore() {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    // Written straight to the store, past the service, with the opposite of the default, so that a
    // flag loaded by setStore would show as false.
    store->setBool(BackgroundLinkService::kBatterySaverKey, false);
    BackgroundLinkService::setStore(store.get());
    QVERIFY(BackgroundLinkService::batterySaver());
}

void TestBackgroundLink::brokenOrMissingStoreIsHarmless() {
    // No store is set at this point, which covers the missing one. Going to false first also
    // matters for the broken store below: the later true is then a real change and not the
    // default.
    BackgroundLinkService::setBatterySaver(false);
    QVERIFY(!BackgroundLinkService::batterySaver());
    ThrowingStore broken;
    BackgroundLinkService::setStore(&broken);
    BackgroundLinkService::setBatterySaver(true);
    QVERIFY(BackgroundLinkService::batterySaver());
}

void TestBackgroundLink::drainWithoutQueuesChangesNothing() {
    DrainRig rig;
    // Building the rig may already store keys, so the list is compared with this snapshot and not
    // with an empty one.
    const QStringList keys = rig.store->keys();
    rig.drain();
    QCOMPARE(rig.store->keys(), keys);
    QVERIFY(!rig.reported());
    // An empty queue is left as it is.
    rig.queuePayloads(SyncService::kPendingOrdersKey, {});
    rig.drain();
    // An empty queue differs from one holding only bad entries, which is removed and reported.
    QVERIFY(rig.store->contains(SyncService::kPendingOrdersKey));
    QVERIFY(!rig.reported());
}

void TestBackgroundLink::drainedOrdersAreAssignedUnderNewIds() {
    DrainRig rig;
    QSignalSpy received(&rig.sync, &SyncService::orderReceived);
    Json noOrder = queuedOrder("x");
    noOrder.erase("order");
    // One good entry and three bad ones: an object without its order, valid JSON that is not an
    // object, and text that does not parse. Each bad entry is skipped by itself, so exactly one
    // order and one signal come out.
    rig.queuePayloads(SyncService::kPendingOrdersKey, {queuedOrder("Kneel"), noOrder, Json::array({1})},
                      {QStringLiteral("{broken")});
    rig.drain();
    QCOMPARE(rig.engine.activeOrders().size(), 1);
    const ActiveOrder assigned = rig.engine.activeOrders().first();
    // The id in the queue entry is not taken over; the order gets a fresh one when it is assigned.
    QVERIFY(assigned.id != QStringLiteral("AO-queued"));
    QVERIFY(assigned.assignedByDirector);
    QCOMPARE(assigned.assignedByPartnerCode, std::optional<QString>("DDDD-4444"));
    QCOMPARE(assigned.assignedByPartnerId, std::optional<QString>("DIRDEV01"));
    QCOMPARE(assigned.assignedByPartnerName, std::optional<QString>("Mistress"));
    QCOMPARE(received.size(), 1);
    QVERIFY(!rig.store->contains(SyncService::kPendingOrdersKey));
    QVERIFY(rig.reported());

    // Only bad entries: the queue still goes and the state is still reported.
    DrainRig other;
    other.queuePayloads(SyncService::kPendingOrdersKey, {noOrder});
    other.drain();
    QVERIFY(other.engine.activeOrders().isEmpty());
    QVERIFY(!other.store->contains(SyncService::kPendingOrdersKey));
    QVERIFY(other.reported());
}

// The last column is the number of entries in activeOrders afterwards: 1 means the queued order
// was dropped as a repeat, 2 that it was added. The rows place the limit after 14 s and no later
// than 20 s, without fixing it exactly.
void TestBackgroundLink::drainedOrderRepeatWindow_data() {
    QTest::addColumn<int>("secondsSinceLive");
    QTest::addColumn<bool>("liveFinished");
    QTest::addColumn<int>("entries");
    QTest::newRow("14 s after the live one") << 14 << false << 1;
    QTest::newRow("20 s after the live one") << 20 << false << 2;
    QTest::newRow("the live one is completed") << 1 << true << 2;
}

void TestBackgroundLink::drainedOrderRepeatWindow() {
    QFETCH(int, secondsSinceLive);
    QFETCH(bool, liveFinished);
    QFETCH(int, entries);
    DrainRig rig;
    // A different directive with the same title counts as the same.
    rig.engine.assignOrder(OrderItem{.title = QStringLiteral("Kneel"), .description = QStringLiteral("live")},
                           {.id = QStringLiteral("live")});
    // A completed order stays in the list but no longer blocks a repeat, so even 1 s later the
    // count is 2.
    if (liveFinished)
        rig.engine.completeOrder("live");
    // The rig's clock is moved by hand, so the window is tested without waiting.
    rig.clock.advanceSeconds(secondsSinceLive);
    rig.queuePayloads(SyncService::kPendingOrdersKey, {queuedOrder("Kneel")});
    rig.drain();
    QCOMPARE(rig.engine.activeOrders().size(), entries);
}

void TestBackgroundLink::drainedChatsReachKnownContactsOnly() {
    DrainRig rig;
    const PartnerContact known{.displayName = "Known", .pairingCode = "KKKK-1111", .pairingSecret = "s1"};
    const PartnerContact blocked{
        .displayName = "Blocked", .pairingCode = "BBBB-2222", .pairingSecret = "s2", .isBlocked = true};
    rig.partners.addContact(known);
    rig.partners.addContact(blocked);
    // The chat entries carry no time. Moving the clock after the set-up shows that a message is
    // stamped with the moment of the drain.
    rig.clock.advanceSeconds(3600);
    // Three of the five entries arrive. The lower-case code still finds its contact, and the two
    // equal texts without an id both count; the blocked contact and the unknown sender are
    // dropped.
    rig.queuePayloads(
        SyncService::kPendingChatsKey,
        {Json{{"messageId", "m1"}, {"senderCode", "kkkk-1111"}, {"senderName", "Known"}, {"text", "hi"}},
         Json{{"senderCode", "KKKK-1111"}, {"text", "again"}}, Json{{"senderCode", "KKKK-1111"}, {"text", "again"}},
         Json{{"senderCode", "BBBB-2222"}, {"text", "blocked"}},
         Json{{"senderCode", "NOPE-0000"}, {"senderId", "nobody"}, {"text", "stranger"}}});
    rig.drain();
    const QList<ChatMessage> messages = rig.chat.getMessages(known.id);
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages.first().id, QStringLiteral("m1"));
    QCOMPARE(messages.first().timestamp, rig.clock.now());
    QVERIFY(!messages.first().isOutgoing);
    QVERIFY(!messages.first().isRead);
    // An entry without a sender name gets this fixed word, not the contact's display name, which
    // is "Known".
    QCOMPARE(messages.at(1).senderName, QStringLiteral("Partner"));
    // Entries without a messageId each get their own id, so the same text sent twice is not taken
    // for a duplicate.
    QVERIFY(messages.at(1).id != messages.at(2).id);
    QCOMPARE(rig.partners.findContactById(known.id)->unreadCount, 3);
    QVERIFY(rig.chat.getMessages(blocked.id).isEmpty());
    QVERIFY(!rig.store->contains(SyncService::kPendingChatsKey));
    // Unlike drained orders, drained chats do not cause a state report.
    QVERIFY(!rig.reported());
}

void TestBackgroundLink::drainedPairingsAndReviews() {
    DrainRig rig;
    // The payment is checked as a difference, so the test does not depend on the balance a new
    // engine starts with.
    const qint64 tokens = rig.engine.stats().tokens;
    // The second entry has no name, role or shared secret and produces no request, yet the queue
    // is removed all the same.
    rig.queuePayloads(SyncService::kPendingPairingsKey, {Json{{"senderId", "DEV1"},
                                                              {"senderCode", "AAAA-1111"},
                                                              {"senderName", "Ann"},
                                                              {"senderRole", "submissive"},
                                                              {"sharedSecret", "xyz"}},
                                                         Json{{"senderId", "DEV2"}, {"senderCode", "CCCC-3333"}}});
    rig.queuePayloads(SyncService::kPendingReviewsKey,
                      {Json{{"activeOrderId", "AO-1"}, {"directorNote", nullptr}},
                       Json{{"approved", true}, {"rewardTokens", 12}, {"orderTitle", "Kneel"}}});
    rig.drain();
    QCOMPARE(rig.partners.pendingRequests().size(), 1);
    const IncomingPairingRequest request = rig.partners.pendingRequests().first();
    QCOMPARE(request.senderCode, QStringLiteral("AAAA-1111"));
    // The role is turned round: the sender calls itself submissive, and the request holds
    // dominant.
    QCOMPARE(request.role, PartnerRole::dominant);
    QCOMPARE(request.sharedSecret, QStringLiteral("xyz"));
    // A live verdict's payload changes nothing; one that names its reward pays it.
    QCOMPARE(rig.engine.stats().tokens, tokens + 12);
    // The newest entry stands first in the history, and its reason is built from the payload's
    // orderTitle.
    QCOMPARE(rig.engine.stats().history.first().reason, QStringLiteral("Approved directive: Kneel"));
    QVERIFY(!rig.store->contains(SyncService::kPendingPairingsKey));
    QVERIFY(!rig.store->contains(SyncService::kPendingReviewsKey));
}

QTEST_GUILESS_MAIN(TestBackgroundLink)
#include "tst_background_link.moc"
