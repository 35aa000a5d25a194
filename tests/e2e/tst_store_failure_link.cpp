// A Player whose disk is full: directives that arrive cannot be stored, so
// the Director is not told they arrived, the window says what is wrong, and the
// Director's repeat is stored and acknowledged once the disk has room again.
// And an identity stored under the wrong kind is kept aside, not lost.

#include "core/utils/stored_list.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "platform/store_health.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/test_relay.h"
#include "views/shell/store_failure_banner.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

const QString kDiskFull = QStringLiteral("database or disk is full");

bool storedActiveOrdersHold(PreferencesStore& store, const QString& id) {
    return store.getString(StorageService::kActiveOrdersKey).value_or(QString()).contains(id);
}

}  // namespace

class TestStoreFailureLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void orderIsAcknowledgedOnlyOnceStored();
    void chatMessageIsTakenAgainWhenItWasNotStored();
    void identityOfTheWrongKindIsKeptAside();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
};

void TestStoreFailureLink::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
}

void TestStoreFailureLink::cleanup() {
    _effects.reset();
    _relay.reset();
}

void TestStoreFailureLink::orderIsAcknowledgedOnlyOnceStored() {
    LinkStack director(_relay->host(), ConnectionRole::director);
    LinkStack player(_relay->host(), ConnectionRole::player);
    QVERIFY(startAndPair(director, player, PartnerRole::submissive));
    QCoro::waitFor(director.sync->resubscribeAllTopics());
    QCoro::waitFor(player.sync->resubscribeAllTopics());

    int acknowledgements = 0;
    director.sync->onMessageForProcessing = [&acknowledgements](const SyncMessage& message, const MessageOrigin&) {
        if (message.type == SyncMessageType::dispatchOrderAck)
            ++acknowledgements;
    };
    QWidget window;
    auto* banner = new StoreFailureBanner(player.store->health(), &window);
    window.show();
    QVERIFY(!banner->isVisible());

    // A burst of directives lands in one write of the orders: none of them
    // is acknowledged when that write fails.
    player.store->simulateWriteFailure(kDiskFull);
    constexpr int kBurst = 3;
    for (int i = 0; i < kBurst; ++i) {
        const OrderItem order{.title = QStringLiteral("Kneel %1").arg(i), .description = QStringLiteral("Now.")};
        QVERIFY(director.sync->orderLink()->dispatchOrderToPlayer(order, *director.contactFor(player)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(player.engine->activeOrders().size(), kBurst, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 5000);
    QVERIFY(banner->text().contains(kDiskFull));
    // Long enough for an acknowledgement to come back over the relay.
    waitToShowNothingHappens(800);
    QCOMPARE(acknowledgements, 0);
    for (const ActiveOrder& order : player.engine->activeOrders())
        QVERIFY(!storedActiveOrdersHold(*player.store, order.id));

    // The disk has room again; the Director repeats the dispatches.
    player.store->simulateWriteFailure(QString());
    const QList<ActiveOrder> entries = director.sync->orderLink()->remoteActiveOrders();
    QCOMPARE(entries.size(), kBurst);
    for (const ActiveOrder& entry : entries)
        QCoro::waitFor(director.sync->orderLink()->resendDispatchedOrder(entry));
    QTRY_VERIFY_WITH_TIMEOUT(acknowledgements >= kBurst, 5000);
    for (const ActiveOrder& entry : entries) {
        QVERIFY(storedActiveOrdersHold(*player.store, entry.id));
        QTRY_VERIFY_WITH_TIMEOUT(director.sync->orderLink()->isOrderConfirmedOnPlayer(entry), 5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 5000);
    QCOMPARE(player.engine->activeOrders().size(), kBurst);
    director.sync->onMessageForProcessing = nullptr;
}

void TestStoreFailureLink::chatMessageIsTakenAgainWhenItWasNotStored() {
    LinkStack director(_relay->host(), ConnectionRole::director);
    LinkStack player(_relay->host(), ConnectionRole::player);
    QVERIFY(startAndPair(director, player, PartnerRole::submissive));
    QCoro::waitFor(director.sync->resubscribeAllTopics());
    QCoro::waitFor(player.sync->resubscribeAllTopics());
    const QString text = QStringLiteral("Kept only in memory");
    const auto stored = [&player, &text] {
        return player.store->getString(ChatService::kStoreKey).value_or(QString()).contains(text);
    };

    player.store->simulateWriteFailure(kDiskFull);
    QVERIFY(QCoro::waitFor(director.sync->chatLink()->send(*director.contactFor(player), text)));
    QTRY_VERIFY_WITH_TIMEOUT(player.store->health()->isFailing(), 5000);
    waitToShowNothingHappens(300);
    QVERIFY(!stored());

    // The relay still holds the envelope: the next poll brings it again, and
    // this time it is stored.
    player.store->simulateWriteFailure(QString());
    QCoro::waitFor(player.sync->pollMissedMessages());
    QTRY_VERIFY_WITH_TIMEOUT(stored(), 5000);
}

void TestStoreFailureLink::identityOfTheWrongKindIsKeptAside() {
    LinkStack player(_relay->host(), ConnectionRole::player);
    QVERIFY(player.store->setInt(QStringLiteral("pairing_code"), 12345678));
    QVERIFY(player.store->setStringList(QStringLiteral("pairing_secret"), {QStringLiteral("old-secret")}));
    QVERIFY(player.start());
    QVERIFY(!player.sync->pairingCode().isEmpty());
    QCOMPARE(player.store->getString(QStringLiteral("pairing_code_unreadable")),
             std::optional<QString>(QStringLiteral("12345678")));
    QVERIFY(player.store->getString(QStringLiteral("pairing_secret_unreadable"))
                .value_or(QString())
                .contains(QStringLiteral("old-secret")));
    // The new identity is stored in their place.
    QCOMPARE(player.store->getString(QStringLiteral("pairing_code")),
             std::optional<QString>(player.sync->pairingCode()));
}

QTEST_MAIN(TestStoreFailureLink)
#include "tst_store_failure_link.moc"
