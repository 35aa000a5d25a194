// A Player restarted against a relay that still holds what it published
// itself: none of its own state reports is downloaded or opened again, while
// what its Director sent in the meantime still arrives, once, attachment and
// all.

#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/order_link_access.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

using linktest::shortenReports;

namespace {

constexpr int kReports = 3;

// Long enough that a report of a few dozen of them, and a dispatch of one,
// goes up as an attachment.
QString longDescription(int number) {
    return QStringLiteral("Step %1: ").arg(number) + QStringLiteral("carefully and in order, ").repeated(220);
}

QStringList fileRequestsFor(const TestRelay& relay, const QStringList& ids) {
    QStringList found;
    for (const QString& request : relay.requestLog())
        for (const QString& id : ids)
            if (request.startsWith(QStringLiteral("GET /file/") + id))
                found.append(request);
    return found;
}

}  // namespace

class TestPlayerRestartReplay : public QObject {
    Q_OBJECT
private slots:
    void ownReportsAreNotFetchedAgainAfterARestart();
};

void TestPlayerRestartReplay::ownReportsAreNotFetchedAgainAfterARestart() {
    TestRelay relay;
    QVERIFY(relay.start());
    LinkEffects quiet;
    LinkStack director(relay.host(), ConnectionRole::director);
    LinkStack player(relay.host(), ConnectionRole::player);
    QVERIFY(startPairAndListen(director, player, PartnerRole::submissive));
    for (int i = 0; i < 30; ++i)
        player.engine->assignOrder(OrderItem{.id = QStringLiteral("directive-%1").arg(i),
                                             .title = QStringLiteral("Directive %1").arg(i),
                                             .description = longDescription(i).left(300)},
                                   {.assignedByDirector = true});
    // The reports of those changes are out before the ones counted below.
    QTRY_VERIFY_WITH_TIMEOUT(!player.sync->orderLink()->stateBroadcastPacer()->isPending() &&
                                 !player.sync->orderLink()->isStateReportInFlight() &&
                                 player.sync->publisher()->publicationsInFlight() == 0,
                             10000);
    const QString playerTopic = player.ownTopic();
    const QString directorTopic = director.ownTopic();
    const PartnerContact playerContact = *director.contactFor(player);

    // The Player's reports, each to its own topic and its Director's, as the relay took them.
    QStringList ownReports;
    {
        QObject context;
        connect(&relay, &TestRelay::messagePublished, &context, [&](const TestRelay::Published& published) {
            if (published.topic == playerTopic || published.topic == directorTopic)
                ownReports.append(published.id);
        });
        for (int i = 0; i < kReports; ++i) {
            const qsizetype before = player.sync->incoming()->ownPublicationIds().size();
            QCoro::waitFor(OrderLinkTestAccess::doBroadcastNowEvenIfUnchanged(*player.sync));
            QTRY_VERIFY_WITH_TIMEOUT(player.sync->incoming()->ownPublicationIds().size() >= before + 2, 5000);
        }
    }
    QVERIFY(ownReports.size() >= 2 * kReports);
    for (const TestRelay::Published& published : relay.published())
        if (ownReports.contains(published.id))
            QVERIFY2(published.isAttachment, "a report small enough to travel inline tests nothing here");

    // While the Player is away its Director dispatches a directive too long to travel inline.
    player.stop();
    const int onPlayerTopic = relay.publishedTo(playerTopic).size();
    QVERIFY(director.sync->orderLink()->dispatchOrderToPlayer(OrderItem{.id = QStringLiteral("while-away"),
                                                                        .title = QStringLiteral("While away"),
                                                                        .description = longDescription(99)},
                                                              playerContact));
    const QString activeId = director.sync->orderLink()->remoteActiveOrders().first().id;
    QTRY_COMPARE_WITH_TIMEOUT(relay.publishedTo(playerTopic).size(), onPlayerTopic + 1, 5000);
    const TestRelay::Published dispatch = relay.publishedTo(playerTopic).last();
    QVERIFY(dispatch.isAttachment);

    relay.clearRequestLog();
    QVERIFY(player.restart());
    shortenReports(*player.sync);
    QTRY_VERIFY_WITH_TIMEOUT(linktest::orderWithId(*player.engine, activeId).has_value(), 5000);
    // The poll brings everything of the last day once more.
    QCoro::waitFor(player.sync->pollMissedMessages());
    QTRY_COMPARE_WITH_TIMEOUT(player.sync->incoming()->pendingIncomingCount(), 0, 5000);

    QCOMPARE(fileRequestsFor(relay, ownReports), QStringList());
    QVERIFY(player.sync->incoming()->droppedUnopenedCount() >= ownReports.size());
    QCOMPARE(fileRequestsFor(relay, {dispatch.id}).size(), 1);
    const auto copies = std::count_if(player.engine->activeOrders().cbegin(), player.engine->activeOrders().cend(),
                                      [&](const ActiveOrder& order) { return order.id == activeId; });
    QCOMPARE(copies, 1);
}

QTEST_GUILESS_MAIN(TestPlayerRestartReplay)
#include "tst_player_restart_replay.moc"
