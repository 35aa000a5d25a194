// Toasts as the Linux desktop shows them: two installations linked through
// the loopback relay, their toasts going to a real notification service
// (dunst, printing every notification it takes) on the session bus that
// run_with_notification_service.sh gives this process. Read back from the
// service's own output: a dispatch, a verdict and a chat message, with the
// texts the user reads; nothing while the calculator shows and no content
// while the lock shows; a frozen service that holds no caller; and a bus with
// no service at all, on which the link goes on as before.

#include "core/notifications/freedesktop_toast.h"
#include "core/notifications/notification_service.h"
#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <csignal>
#include <memory>

namespace {

// One notification as the service printed it.
struct Shown {
    QString appName;
    QString summary;
    QString body;
    QString icon;
    QString desktopEntry;
};

// A notification service of its own for the test: dunst with `-print`,
// reading markup in bodies or not as asked.
class NotificationDaemon {
public:
    explicit NotificationDaemon(bool readsMarkup) {
        const QString config = _dir.filePath(QStringLiteral("dunstrc"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write(readsMarkup ? "[global]\n    markup = full\n" : "[global]\n    markup = no\n");
        file.close();
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        _process.start(QStringLiteral("dunst"), {QStringLiteral("-print"), QStringLiteral("-conf"), config});
    }
    ~NotificationDaemon() { stop(); }

    // True once the service holds its name on the bus.
    bool waitUntilServing() {
        return _process.waitForStarted(5000) && QTest::qWaitFor([] { return serviceIsOnTheBus(); }, 10000);
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        resume();
        _process.terminate();
        if (!_process.waitForFinished(5000))
            _process.kill();
        _process.waitForFinished(5000);
    }
    void freeze() { ::kill(pid_t(_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(_process.processId()), SIGCONT); }

    // Every notification printed so far, in order.
    QList<Shown> shown() {
        _output += QString::fromUtf8(_process.readAllStandardOutput());
        static const QRegularExpression block(
            QStringLiteral("\\tappname: '(.*?)'\\n\\tsummary: '(.*?)'\\n\\tbody: '(.*?)'\\n"
                           "\\ticon: '(.*?)'\\n.*?\\tdesktop_entry: '(.*?)'\\n"),
            QRegularExpression::DotMatchesEverythingOption);
        QList<Shown> result;
        for (const QRegularExpressionMatch& match : block.globalMatch(_output))
            result.append(
                {match.captured(1), match.captured(2), match.captured(3), match.captured(4), match.captured(5)});
        return result;
    }
    QStringList summaries() {
        QStringList result;
        for (const Shown& one : shown())
            result.append(one.summary);
        return result;
    }

    static bool serviceIsOnTheBus() {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return bus && bus->isServiceRegistered(QString::fromLatin1(FreedesktopToast::kService)).value();
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
    QString _output;
};

OrderItem directive(const QString& title) {
    return OrderItem{.title = title,
                     .description = QStringLiteral("Water <every> plant & the fern."),
                     .verificationType = VerificationType::photoProof,
                     .rewardTokens = 15,
                     .penaltyTokens = 5};
}

}  // namespace

class TestDesktopToasts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dispatchVerdictAndChatReachTheService_data();
    void dispatchVerdictAndChatReachTheService();
    void nothingUnderTheDisguiseNoContentUnderTheLock();
    void aFrozenServiceHoldsNoCaller();
    void withoutAServiceTheLinkGoesOn();

private:
    // The Director "Mistress" and the Player "Pet", paired and listening.
    void linkPair();
    // The Director dispatches; the Player's id of the order once it has it.
    QString dispatchAndWait(const QString& title);
    // A toast sent after everything before it: once the service shows it, it
    // has taken whatever came earlier.
    bool marksTheEndOfWhatCameBefore(NotificationDaemon& daemon, const QString& marker);

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    NotificationService::Backend _recorder;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
};

void TestDesktopToasts::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the wrapper gives this test a session bus of its own");
    QVERIFY2(!NotificationDaemon::serviceIsOnTheBus(), "no notification service may run on the test's bus yet");
}

void TestDesktopToasts::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    // The stacks leave the toasts to the process; here they go to the bus.
    _effects = std::make_unique<LinkEffects>();
    _recorder = NotificationService::setBackend(&FreedesktopToast::show);
}

void TestDesktopToasts::cleanup() {
    _player.reset();
    _director.reset();
    NotificationService::setBackend(_recorder);
    NotificationService::setDisguiseShown(false);
    NotificationService::setLockShown(false);
    _effects.reset();
    _relay.reset();
    QTRY_COMPARE_WITH_TIMEOUT(FreedesktopToast::toastsInFlight(), 0, 30000);
}

void TestDesktopToasts::linkPair() {
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_director->start() && _player->start());
    _director->sync->setNickname(QStringLiteral("Mistress"));
    _player->sync->setNickname(QStringLiteral("Pet"));
    linktest::shortenReports(*_director->sync);
    linktest::shortenReports(*_player->sync);
    QVERIFY(pairStacks(*_director, *_player, PartnerRole::submissive));
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(_player->sync->resubscribeAllTopics());
}

QString TestDesktopToasts::dispatchAndWait(const QString& title) {
    const qsizetype before = _player->engine->activeOrders().size();
    if (!_director->sync->orderLink()->dispatchOrderToPlayer(directive(title), *_director->contactFor(*_player)))
        return {};
    if (!QTest::qWaitFor([&] { return _player->engine->activeOrders().size() > before; }, 5000))
        return {};
    return _player->engine->activeOrders().first().id;
}

bool TestDesktopToasts::marksTheEndOfWhatCameBefore(NotificationDaemon& daemon, const QString& marker) {
    NotificationService::showGenericNotification(marker, QStringLiteral("end"));
    return QTest::qWaitFor([&] { return daemon.summaries().contains(marker); }, 10000);
}

void TestDesktopToasts::dispatchVerdictAndChatReachTheService_data() {
    QTest::addColumn<bool>("readsMarkup");
    QTest::newRow("service reads markup") << true;
    QTest::newRow("service reads plain text") << false;
}

void TestDesktopToasts::dispatchVerdictAndChatReachTheService() {
    QFETCH(bool, readsMarkup);
    NotificationDaemon daemon(readsMarkup);
    QVERIFY(daemon.waitUntilServing());
    linkPair();
    const auto asSent = [readsMarkup](const QString& body) { return FreedesktopToast::bodyFor(body, readsMarkup); };

    const QString id = dispatchAndWait(QStringLiteral("Plants"));
    QVERIFY(!id.isEmpty());
    const QString dispatched = QStringLiteral("\u26A1 New Directive from Mistress");
    QTRY_VERIFY_WITH_TIMEOUT(daemon.summaries().contains(dispatched), 10000);
    const Shown order = daemon.shown().at(daemon.summaries().indexOf(dispatched));
    QCOMPARE(order.body, asSent(QStringLiteral("Plants (+15 tokens)\nWater <every> plant & the fern.")));
    QCOMPARE(order.appName, QStringLiteral("Quenvix"));
    QCOMPARE(order.icon, QStringLiteral("quenvix"));
    QCOMPARE(order.desktopEntry, QStringLiteral("quenvix"));

    _player->engine->submitOrCompleteOrder(id, QStringLiteral("Done"), QStringLiteral("cGhvdG8="));
    _player->sync->orderLink()->sendProofForReview(*linktest::orderWithId(*_player->engine, id));
    QTRY_VERIFY_WITH_TIMEOUT(!_director->sync->orderLink()->remoteReviewOrders().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(daemon.summaries().contains(QStringLiteral("\U0001F4E5  Proof from Pet")), 10000);
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->approvePlayerProof(id)));
    const QString approved = QStringLiteral("\u2705 Directive Approved (Mistress)");
    QTRY_VERIFY_WITH_TIMEOUT(daemon.summaries().contains(approved), 10000);
    QCOMPARE(daemon.shown().at(daemon.summaries().indexOf(approved)).body,
             asSent(QStringLiteral("\"Plants\" has been Verified & Approved (+15 tokens).")));

    const QString text = QStringLiteral("See you at <8> & don't be late");
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(*_director->contactFor(*_player), text)));
    const QString chat = QStringLiteral("\U0001F4AC Message from Mistress");
    QTRY_VERIFY_WITH_TIMEOUT(daemon.summaries().contains(chat), 10000);
    QCOMPARE(daemon.shown().at(daemon.summaries().indexOf(chat)).body, asSent(text));
}

void TestDesktopToasts::nothingUnderTheDisguiseNoContentUnderTheLock() {
    NotificationDaemon daemon(true);
    QVERIFY(daemon.waitUntilServing());
    linkPair();
    QVERIFY(marksTheEndOfWhatCameBefore(daemon, QStringLiteral("paired")));
    const qsizetype before = daemon.shown().size();

    NotificationService::setLockShown(true);
    QVERIFY(!dispatchAndWait(QStringLiteral("Behind the lock")).isEmpty());
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(*_director->contactFor(*_player), "whisper")));
    QTRY_COMPARE_WITH_TIMEOUT(daemon.summaries().count(QString::fromUtf8(NotificationService::kLockedTitle)), 2, 10000);
    NotificationService::setLockShown(false);

    NotificationService::setDisguiseShown(true);
    QVERIFY(!dispatchAndWait(QStringLiteral("Behind the calculator")).isEmpty());
    NotificationService::setDisguiseShown(false);
    QVERIFY(marksTheEndOfWhatCameBefore(daemon, QStringLiteral("after the disguise")));

    const QString locked = QString::fromUtf8(NotificationService::kLockedTitle);
    for (const Shown& one : daemon.shown().mid(before)) {
        QVERIFY2(one.summary == locked || one.summary == QStringLiteral("after the disguise"), qPrintable(one.summary));
        QVERIFY2(one.summary != locked || one.body.isEmpty(), qPrintable(one.body));
    }
}

// While the service is stopped no answer can come: a toast raised then has
// left the caller before its answer, and arrives once the service runs again.
void TestDesktopToasts::aFrozenServiceHoldsNoCaller() {
    NotificationDaemon daemon(true);
    QVERIFY(daemon.waitUntilServing());
    daemon.freeze();
    NotificationService::showChatMessageNotification(QStringLiteral("still there?"), QStringLiteral("Sam"));
    QCOMPARE(FreedesktopToast::toastsInFlight(), 1);
    for (int i = 0; i < FreedesktopToast::kMostToastsInFlight + 4; ++i)
        NotificationService::showGenericNotification(QStringLiteral("pile %1").arg(i), QStringLiteral("up"));
    QCOMPARE(FreedesktopToast::toastsInFlight(), FreedesktopToast::kMostToastsInFlight);
    daemon.resume();
    QTRY_COMPARE_WITH_TIMEOUT(FreedesktopToast::toastsInFlight(), 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(daemon.summaries().contains(QStringLiteral("\U0001F4AC Message from Sam")), 10000);
    QCOMPARE(daemon.shown().size(), FreedesktopToast::kMostToastsInFlight);
}

void TestDesktopToasts::withoutAServiceTheLinkGoesOn() {
    QTRY_VERIFY(!NotificationDaemon::serviceIsOnTheBus());
    linkPair();
    const QString id = dispatchAndWait(QStringLiteral("Unheard"));
    QVERIFY(!id.isEmpty());
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(*_director->contactFor(*_player), "anyone?")));
    QTRY_COMPARE_WITH_TIMEOUT(_player->chat->getMessages(_player->contactFor(*_director)->id).size(), 1, 10000);
    // Every toast got its answer (that nobody serves the name) and holds nothing.
    QTRY_COMPARE_WITH_TIMEOUT(FreedesktopToast::toastsInFlight(), 0, 10000);
    QVERIFY(_director->sync->orderLink()->remoteActiveOrders().size() == 1);
}

QTEST_GUILESS_MAIN(TestDesktopToasts)
#include "desktop_toasts_main.moc"
