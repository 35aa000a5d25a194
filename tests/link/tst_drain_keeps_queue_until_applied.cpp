// The drain of the background queues takes a queue off the store only once its
// entries were applied: an application that ends half-way through a drain
// finds the queue again at the next start, and what the background task adds
// while a drain runs is not lost with it.

#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/drain_rig.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Builds one entry as the orders queue stores it: the order nested as JSON beside the fields
// naming its sender. Callers vary only the title, which keeps two entries distinct when whole
// lists are compared.
QString queuedOrder(const QString& title) {
    const OrderItem order{.title = title, .description = QStringLiteral("d"), .rewardTokens = 15};
    return dumpJson(Json{
        {"order", order.toJson()}, {"senderCode", "DDDD-4444"}, {"senderId", "DIRDEV01"}, {"senderName", "Mistress"}});
}

QString queuedChat(const QString& text) {
    return dumpJson(Json{{"text", text.toStdString()}, {"senderName", "Mistress"}, {"senderCode", "DDDD-4444"}});
}

}  // namespace

// Each test fills the stored queues through a fresh DrainRig, then looks at or changes the store
// from inside a signal the drain raises. The slots run directly within the drain, so they see the
// store halfway through it.
class TestDrainKeepsQueueUntilApplied : public QObject {
    Q_OBJECT
private slots:
    void queueStaysWhileItsEntriesAreApplied();
    void entriesAddedDuringTheDrainStayQueued();
    void drainCalledFromAnEntryAppliesNothingTwice();
};

void TestDrainKeepsQueueUntilApplied::queueStaysWhileItsEntriesAreApplied() {
    DrainRig rig;
    PartnerContact director;
    director.displayName = QStringLiteral("Mistress");
    director.pairingCode = QStringLiteral("DDDD-4444");
    director.pairingSecret = QStringLiteral("pair-secret");
    director.role = PartnerRole::dominant;
    // The queued entries carry this contact's pairing code as their senderCode. It is the one
    // contact the test adds, so contacts().first() below finds it again.
    rig.partners.addContact(director);
    const QStringList orders{queuedOrder("Kneel"), queuedOrder("Stand")};
    const QStringList chats{queuedChat("Hello")};
    rig.setQueue(SyncService::kPendingOrdersKey, orders);
    rig.setQueue(SyncService::kPendingChatsKey, chats);

    // What the store holds at the moment each entry takes effect.
    QList<std::optional<QStringList>> ordersSeen;
    QList<std::optional<QStringList>> chatsSeen;
    connect(&rig.sync, &SyncService::orderReceived, this,
            [&] { ordersSeen.append(rig.queued(SyncService::kPendingOrdersKey)); });
    connect(&rig.chat, &ChatService::changed, this,
            [&] { chatsSeen.append(rig.queued(SyncService::kPendingChatsKey)); });
    rig.drain();

    // Checked before the loop, which would pass on an empty list without comparing anything.
    QCOMPARE(ordersSeen.size(), 2);
    // Both snapshots must equal the full list: the first order is not taken off the store before
    // the second is applied.
    for (const auto& seen : ordersSeen)
        QCOMPARE(seen, std::optional<QStringList>(orders));
    QVERIFY(!chatsSeen.isEmpty());
    // The number of change signals is left open, so only the first snapshot is held against the
    // full queue.
    QCOMPARE(chatsSeen.first(), std::optional<QStringList>(chats));
    // Applied, then removed.
    QCOMPARE(rig.engine.currentRunningOrders().size(), 2);
    QCOMPARE(rig.chat.getMessages(rig.partners.contacts().first().id).size(), 1);
    // The key itself has to be gone; an empty list left under it would fail here.
    QVERIFY(!rig.store->contains(QString::fromLatin1(SyncService::kPendingOrdersKey)));
    QVERIFY(!rig.store->contains(QString::fromLatin1(SyncService::kPendingChatsKey)));
}

void TestDrainKeepsQueueUntilApplied::entriesAddedDuringTheDrainStayQueued() {
    DrainRig rig;
    const QString first = queuedOrder("Kneel");
    const QString late = queuedOrder("Arrived while draining");
    rig.setQueue(SyncService::kPendingOrdersKey, {first});
    bool appended = false;
    connect(&rig.sync, &SyncService::orderReceived, this, [&] {
        // Adds the late entry once. Without the guard the second drain would queue it again and
        // the key would never disappear.
        if (std::exchange(appended, true))
            return;
        // The background task appends to the same key meanwhile.
        QStringList now = rig.queued(SyncService::kPendingOrdersKey).value_or(QStringList());
        now.append(late);
        rig.setQueue(SyncService::kPendingOrdersKey, now);
    });
    rig.drain();
    QCOMPARE(rig.engine.currentRunningOrders().size(), 1);
    // The drain takes off what it applied, not the whole key: of first and late, only late
    // remains.
    QCOMPARE(rig.queued(SyncService::kPendingOrdersKey), std::optional<QStringList>(QStringList{late}));

    // The leftover entry is applied by the next drain, taking the running orders from 1 to 2.
    rig.drain();
    QCOMPARE(rig.engine.currentRunningOrders().size(), 2);
    QVERIFY(!rig.store->contains(QString::fromLatin1(SyncService::kPendingOrdersKey)));
}

void TestDrainKeepsQueueUntilApplied::drainCalledFromAnEntryAppliesNothingTwice() {
    DrainRig rig;
    rig.sync.drainedRepeatSeconds = 0;  // the repeat window would hide a second assignment
    rig.setQueue(SyncService::kPendingOrdersKey, {queuedOrder("Kneel"), queuedOrder("Stand")});
    int nested = 0;
    connect(&rig.sync, &SyncService::orderReceived, this, [&] {
        // Only the first signal starts an inner drain, so the nesting stops at one level even if
        // that drain raises the signal again.
        if (nested++ == 0)
            rig.drain();
    });
    rig.drain();
    // The inner drain starts while the outer one is still at its first entry. Were both to apply
    // the same entries, more than two orders would be running.
    QCOMPARE(rig.engine.currentRunningOrders().size(), 2);
    QVERIFY(!rig.store->contains(QString::fromLatin1(SyncService::kPendingOrdersKey)));
}

QTEST_GUILESS_MAIN(TestDrainKeepsQueueUntilApplied)
#include "tst_drain_keeps_queue_until_applied.moc"
