// The Director's mirror kept per Player across an update: what an older build
// stored (one mirror for whoever reported) is read as the active Player's, so
// a review waiting before the update is still there, still that Player's and
// still approvable after another Player's report; once saved again, each
// entry names its Player, whichever Player is active at the next start.

#include "domain/order_engine.h"
#include "link/director_mirror.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/order_link_access.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using linktest::orderWithId;
using linktest::shortenReports;

class TestPlayerMirrors : public QObject {
    Q_OBJECT
private slots:
    void anOlderMirrorIsTheActivePlayers();
};

void TestPlayerMirrors::anOlderMirrorIsTheActivePlayers() {
    TestRelay relay;
    QVERIFY(relay.start());
    LinkEffects effects;
    LinkStack director(relay.host(), ConnectionRole::director);
    LinkStack sam(relay.host(), ConnectionRole::player);
    LinkStack kit(relay.host(), ConnectionRole::player);
    for (LinkStack* stack : {&director, &sam, &kit}) {
        QVERIFY(stack->start());
        shortenReports(*stack->sync);
    }
    QVERIFY(pairStacks(director, sam, PartnerRole::submissive));
    QVERIFY(pairStacks(director, kit, PartnerRole::submissive));
    for (LinkStack* stack : {&director, &sam, &kit})
        QCoro::waitFor(stack->sync->resubscribeAllTopics());
    const QString samId = director.contactFor(sam)->id;
    const QString kitId = director.contactFor(kit)->id;
    director.partners->setActivePartner(samId);

    // A proof of Sam's waits for review.
    OrderItem kneel;
    kneel.title = QStringLiteral("Kneel");
    QVERIFY(director.sync->orderLink()->dispatchOrderToPlayer(kneel, *director.contactFor(sam)));
    const QString id = director.sync->orderLink()->remoteActiveOrders().first().id;
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*sam.engine, id).has_value(), 5000);
    sam.engine->submitOrCompleteOrder(id, QStringLiteral("Done"), std::nullopt);
    sam.sync->orderLink()->sendProofForReview(*orderWithId(*sam.engine, id));
    QTRY_COMPARE_WITH_TIMEOUT(director.sync->orderLink()->remoteReviewOrders().size(), 1, 5000);

    // The store as an older build left it: one mirror, nothing naming its Player.
    DirectorMirror older;
    older.reviewOrders = director.sync->orderLink()->remoteReviewOrders();
    older.addConfirmedKey(id);
    director.stop();
    QVERIFY(older.saveOrders(*director.store));
    QVERIFY(older.saveConfirmedKeys(*director.store));
    QVERIFY(director.restart());
    shortenReports(*director.sync);
    QCOMPARE(director.sync->orderLink()->mirrorOf(samId).reviewOrders.size(), 1);
    QVERIFY(director.sync->orderLink()->mirrorOf(kitId).reviewOrders.isEmpty());
    QVERIFY(director.sync->orderLink()->confirmedOrderKeys().contains(id));

    // Kit's report leaves Sam's review; Sam's review is approved on Sam's device.
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*kit.sync));
    QTRY_COMPARE_WITH_TIMEOUT(director.sync->orderLink()->mirrorOf(kitId).remoteTokens, kit.engine->stats().tokens,
                              5000);
    waitToShowNothingHappens(200);
    QCOMPARE(director.sync->orderLink()->remoteReviewOrders().size(), 1);
    QCOMPARE(director.sync->orderLink()->remoteReviewOrders().first().id, id);

    // Saved again, the entry names Sam: a start with Kit active keeps it Sam's.
    director.partners->setActivePartner(kitId);
    QVERIFY(director.restart());
    QVERIFY(director.sync->orderLink()->remoteReviewOrders().isEmpty());
    QCOMPARE(director.sync->orderLink()->mirrorOf(samId).reviewOrders.size(), 1);
    QVERIFY(director.sync->orderLink()->mirrorOf(samId).confirmedKeys().contains(id));
    director.partners->setActivePartner(samId);
    QVERIFY(QCoro::waitFor(director.sync->orderLink()->approvePlayerProof(id)));
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*sam.engine, id)->status, OrderStatus::completed, 5000);
}

QTEST_MAIN(TestPlayerMirrors)
#include "tst_player_mirrors.moc"
