// A Player that comes back to a relay holding many directives from its
// Director: every one is assigned and acknowledged, and the whole burst is
// answered by one state report, of the state after its last directive,
// instead of one report per directive. (That no acknowledgement goes out
// for an order the store did not take, burst or not, is shown with a full
// disk in tst_store_failure_link.)

#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

constexpr int kBurst = 25;

OrderItem directive(int number) {
    return OrderItem{.id = QStringLiteral("burst-directive-%1").arg(number),
                     .title = QStringLiteral("Burst directive %1").arg(number),
                     .description = QStringLiteral("One of many.")};
}

QStringList reportedIds(const SyncMessage& report) {
    QStringList ids;
    const Json* orders = jsonread::find(report.payload, "activeOrders");
    if (orders && orders->is_array())
        for (const Json& order : *orders)
            ids.append(jsonread::text(order, "id"));
    return ids;
}

}  // namespace

class TestDispatchBurst : public QObject {
    Q_OBJECT
private slots:
    void replayedBurstIsAcknowledgedAfterStoringAndReportedOnce();
};

void TestDispatchBurst::replayedBurstIsAcknowledgedAfterStoringAndReportedOnce() {
    TestRelay relay;
    QVERIFY(relay.start());
    LinkEffects quiet;
    LinkStack director(relay.host(), ConnectionRole::director);
    LinkStack player(relay.host(), ConnectionRole::player);
    QVERIFY(startAndPair(director, player, PartnerRole::submissive));
    QCoro::waitFor(director.sync->resubscribeAllTopics());
    const PartnerContact target = *director.contactFor(player);
    const QString pairSecret = player.contactFor(director)->pairingSecret;
    const QString playerSecret = player.sync->pairingSecret();
    const QString playerDevice = player.sync->deviceId();
    const QString playerTopic = player.ownTopic();

    // The Player is away while its Director sends a burst of directives.
    player.stop();
    const int before = relay.published().size();
    const int onPlayerTopic = relay.publishedTo(playerTopic).size();
    QStringList activeIds;
    for (int i = 0; i < kBurst; ++i) {
        QVERIFY(director.sync->orderLink()->dispatchOrderToPlayer(directive(i), target));
        activeIds.append(director.sync->orderLink()->remoteActiveOrders().first().id);
    }
    QTRY_COMPARE_WITH_TIMEOUT(relay.publishedTo(playerTopic).size(), onPlayerTopic + kBurst, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(relay.published().size() > before + kBurst, 5000);

    // What the Player publishes from now on, opened as it reaches the relay.
    QList<SyncMessage> seen;
    connect(&relay, &TestRelay::messagePublished, this, [&](const TestRelay::Published& published) {
        for (const QString& key : {pairSecret, playerSecret}) {
            try {
                const QString text = EncryptionHelper::decryptString(QString::fromUtf8(published.body), key);
                const SyncMessage message = SyncMessage::fromJson(parseJson(text), recordTime());
                if (message.senderId == playerDevice)
                    seen.append(message);
                return;
            } catch (const std::exception&) {
            }
        }
    });
    const auto acknowledgements = [&] {
        QStringList ids;
        for (const SyncMessage& message : std::as_const(seen))
            if (message.type == SyncMessageType::dispatchOrderAck)
                ids.append(jsonread::text(message.payload, "activeOrderId"));
        return ids;
    };

    player.relaunch();
    QTRY_COMPARE_WITH_TIMEOUT(acknowledgements().size(), kBurst, 10000);
    waitToShowNothingHappens(player.sync->orderLink()->stateBroadcastPacer()->burstGapMs * 4 + 300);

    QStringList acknowledged = acknowledgements();
    acknowledged.sort();
    QStringList expected = activeIds;
    expected.sort();
    QCOMPARE(acknowledged, expected);
    QCOMPARE(player.engine->activeOrders().size(), kBurst);
    // When each was made, on the Player's clock: acknowledgements and reports
    // travel on connections of their own, so the order in which the relay
    // takes them says nothing of the order in which they were made.
    QDateTime lastAcknowledgement;
    for (const SyncMessage& message : std::as_const(seen))
        if (message.type == SyncMessageType::dispatchOrderAck &&
            (!lastAcknowledgement.isValid() || message.timestamp > lastAcknowledgement))
            lastAcknowledgement = message.timestamp;
    QVERIFY(lastAcknowledgement.isValid());

    // Every report that carries any of the burst is one envelope (a copy per
    // topic), made after the last acknowledgement, with the whole burst in it.
    QStringList reportsWithBurst;
    for (int i = 0; i < seen.size(); ++i) {
        const SyncMessage& message = seen[i];
        if (message.type != SyncMessageType::sendState)
            continue;
        const QStringList ids = reportedIds(message);
        const bool carriesBurst =
            std::any_of(activeIds.begin(), activeIds.end(), [&](const QString& id) { return ids.contains(id); });
        if (!carriesBurst)
            continue;
        if (!reportsWithBurst.contains(message.id))
            reportsWithBurst.append(message.id);
        QVERIFY2(message.timestamp >= lastAcknowledgement, "a report was made before the burst was acknowledged");
        for (const QString& id : std::as_const(activeIds))
            QVERIFY2(ids.contains(id), qPrintable(QStringLiteral("the report misses ") + id));
    }
    QCOMPARE(reportsWithBurst.size(), 1);
}

QTEST_GUILESS_MAIN(TestDispatchBurst)
#include "tst_dispatch_burst.moc"
