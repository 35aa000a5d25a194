// The root's foreground hook on a profile linked to the loopback relay: every
// return to the foreground catches up on the link and the rules, but the
// relay is polled at most once in 30 seconds from it, so switching windows
// back and forth cannot empty the relay's request bucket.

#include "link/sync_service.h"
#include "support/live_relay_screen.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "views/shell/quenvix_root.h"
#include "widgets/first_paint.h"

#include <QGuiApplication>
#include <QTest>

#include <QCoro/QCoroTask>

class TestResumePoll : public QObject {
    Q_OBJECT
private slots:
    void pollsAtMostOnceInThirtySeconds();
    void aFullBucketIsNotEmptiedBySwitchingWindows();

private:
    struct Rig {
        LiveRelayScreen live;
        std::unique_ptr<Quenvix> root;
        QString ownPoll;
    };
    static bool setUp(Rig& rig);
    static int polls(const Rig& rig) { return static_cast<int>(rig.live.relay.requestLog().count(rig.ownPoll)); }
    // As the window system says it when the user switches back to the window.
    static void comeBack() {
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QApplication::processEvents();
    }
};

bool TestResumePoll::setUp(Rig& rig) {
    if (!rig.live.start(ConnectionRole::none))
        return false;
    AppServices* services = rig.live.services;
    rig.root = std::make_unique<Quenvix>(services);
    ScreenFixture::showAt(rig.root.get(), 900, 700);
    if (!QTest::qWaitFor([&] { return firstpaint::windowPainted(rig.root.get()); }, 3000))
        return false;
    rig.ownPoll = QStringLiteral("GET /") + SyncService::getHashedTopic(services->sync()->pairingCode()) +
                  QStringLiteral("/json?poll=1&since=24h");
    // The poll of the start has reached the relay; no other poll of the start
    // (the window's first activation) is still on its way.
    if (!QTest::qWaitFor([&] { return polls(rig) >= 1; }, 5000))
        return false;
    waitToShowNothingHappens(200);
    rig.live.relay.clearRequestLog();
    rig.live.screen.clock.advanceSeconds(31);
    return true;
}

void TestResumePoll::pollsAtMostOnceInThirtySeconds() {
    Rig rig;
    QVERIFY(setUp(rig));
    comeBack();
    QTRY_COMPARE(polls(rig), 1);
    for (int i = 0; i < 5; ++i)
        comeBack();
    waitToShowNothingHappens(300);
    QCOMPARE(polls(rig), 1);

    rig.live.screen.clock.advanceSeconds(29);
    comeBack();
    waitToShowNothingHappens(200);
    QCOMPARE(polls(rig), 1);
    rig.live.screen.clock.advanceSeconds(1);
    comeBack();
    QTRY_COMPARE(polls(rig), 2);
    // A clock set back does not hold the poll off.
    rig.live.screen.clock.advanceSeconds(-60);
    comeBack();
    QTRY_COMPARE(polls(rig), 3);
}

void TestResumePoll::aFullBucketIsNotEmptiedBySwitchingWindows() {
    Rig rig;
    QVERIFY(setUp(rig));
    rig.live.relay.setRateLimitEnabled(true);
    // Two minutes of Alt-Tab, every second.
    for (int second = 0; second < 120; ++second) {
        comeBack();
        rig.live.screen.clock.advanceSeconds(1);
    }
    waitToShowNothingHappens(300);
    QVERIFY2(polls(rig) <= 5, qPrintable(QString::number(polls(rig))));
    // The relay still takes a publication.
    SyncMessage ping{
        .type = SyncMessageType::ping, .senderId = rig.live.services->sync()->deviceId(), .timestamp = recordTime()};
    QVERIFY(QCoro::waitFor(rig.live.services->sync()->sendMessageAsync(ping)));
}

QTEST_MAIN(TestResumePoll)
#include "tst_resume_poll.moc"
