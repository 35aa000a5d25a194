/*
 * Runs LocalNetworkLink over real sockets on the loopback address, both as the host that accepts
 * connections and as the director that connects to one. Hosts are mostly started on port 0, so the
 * system picks a free port and hostPort() tells which. Among a host's connections one is the link
 * that send() writes to; the others wait, are read all the same, and can be promoted by the id
 * that comes with their frames. Signal spies are created before the action they observe, and the
 * QTRY_ macros keep the event loop running until the result arrives.
 */
#include "link/local_network_link.h"
#include "support/nothing_happens.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace {

// A partner's socket as the host sees it from outside, recording what it receives.
struct Peer {
    // Once open has run, the handler below holds this object's address, so a Peer must stay where
    // it was created.
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QStringList received;

    bool open(quint16 port) {
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.append(text); });
        // The spy has to exist before wait can see the signal. wait also runs the event loop, in
        // which a host on the same thread completes its half of the handshake.
        QSignalSpy connected(socket.get(), &QWebSocket::connected);
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return connected.wait(3000);
    }
};

// frameReceived carries the text first and the id of the connection second; these two helpers keep
// that order in one place.
QString frameText(const QSignalSpy& spy, int index) { return spy.at(index).at(0).toString(); }
quint64 frameConnection(const QSignalSpy& spy, int index) { return spy.at(index).at(1).toULongLong(); }

}  // namespace

class TestLocalNetworkLink : public QObject {
    Q_OBJECT
private slots:
    void framesTravelBothWays();
    void directorUrl_data();
    void directorUrl();
    void connectGivesUpWithinTheLimit_data();
    void connectGivesUpWithinTheLimit();
    void closeOrReconnectAbandonsAPendingConnect_data();
    void closeOrReconnectAbandonsAPendingConnect();
    void bindFailureAndRestartOnTheSamePort();
    void newConnectionDoesNotTakeOverUntilPromoted();
    void onlyTheLinkEndingIsSignalled();
    void repeatedUndecodableFramesCloseTheSocket();
    void binaryFramesCountAsUndecodable();
    void oldestWaitingConnectionMakesRoom();
    void directorSeesTheHostGoAway();
    void closeSilencesEverything();
};

void TestLocalNetworkLink::framesTravelBothWays() {
    LocalNetworkLink host;
    QVERIFY(host.startPlayerHost(0));
    QVERIFY(host.isHosting());
    QSignalSpy hostFrames(&host, &LocalNetworkLink::frameReceived);
    QSignalSpy opened(&host, &LocalNetworkLink::linkOpened);

    LocalNetworkLink director;
    QSignalSpy directorFrames(&director, &LocalNetworkLink::frameReceived);
    // waitFor keeps the event loop running, so host and director can complete the handshake on one
    // thread.
    QVERIFY(QCoro::waitFor(director.connectAsDirector(QStringLiteral("127.0.0.1"), host.hostPort())));
    QVERIFY(director.hasLink());
    // The director may know of the connection before the host has reported it, so the host's
    // signal is waited for.
    QTRY_COMPARE(opened.size(), 1);
    const quint64 atHost = opened.at(0).at(0).toULongLong();
    QCOMPARE(host.linkId(), atHost);

    QVERIFY(director.send(QStringLiteral("from director")));
    QTRY_COMPARE(hostFrames.size(), 1);
    QCOMPARE(frameText(hostFrames, 0), QStringLiteral("from director"));
    QCOMPARE(frameConnection(hostFrames, 0), atHost);

    // The check mark lies outside ASCII, so the comparison also shows that the text encoding
    // survives the trip.
    QVERIFY(host.send(QStringLiteral("from player ✓")));
    QTRY_COMPARE(directorFrames.size(), 1);
    QCOMPARE(frameText(directorFrames, 0), QStringLiteral("from player ✓"));
    // Compared with the director's own linkId(), not with atHost: each side identifies the
    // connection by its own id.
    QCOMPARE(frameConnection(directorFrames, 0), director.linkId());
}

// An IPv6 address contains colons, so it needs brackets to be told apart from the port. One that
// already has them must not get a second pair.
void TestLocalNetworkLink::directorUrl_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");
    QTest::newRow("ipv4") << "192.168.1.20"
                          << "ws://192.168.1.20:8899";
    QTest::newRow("name") << "player-pc.local"
                          << "ws://player-pc.local:8899";
    QTest::newRow("ipv6") << "fe80::1"
                          << "ws://[fe80::1]:8899";
    QTest::newRow("bracketed") << "[fe80::1]"
                               << "ws://[fe80::1]:8899";
}

void TestLocalNetworkLink::directorUrl() {
    QFETCH(QString, address);
    QFETCH(QString, url);
    QCOMPARE(LocalNetworkLink::directorUrl(address, 8899), url);
}

// Two ways to fail: the port is closed and the connection is refused, or TCP connects but the
// WebSocket handshake is never answered, which only the time limit can end.
void TestLocalNetworkLink::connectGivesUpWithinTheLimit_data() {
    QTest::addColumn<bool>("listenerAccepts");
    QTest::newRow("nobody listens") << false;
    QTest::newRow("listener never answers the handshake") << true;
}

void TestLocalNetworkLink::connectGivesUpWithinTheLimit() {
    QFETCH(bool, listenerAccepts);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    // Read before the listener may be closed, because a closed server no longer reports its port.
    const quint16 port = listener.serverPort();
    if (!listenerAccepts)
        listener.close();

    LocalNetworkLink director;
    director.connectTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!QCoro::waitFor(director.connectAsDirector(QStringLiteral("127.0.0.1"), port)));
    // A wide margin over the limit of 300 ms, so that a slow machine does not fail the test.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // Only the silent listener has to use up the limit; a refusal may come at once. 250 rather
    // than 300 leaves room for a timer that fires slightly early.
    if (listenerAccepts)
        QVERIFY(clock.elapsed() >= 250);
    QVERIFY(!director.hasLink());
    QVERIFY(!director.send(QStringLiteral("nothing")));
}

void TestLocalNetworkLink::closeOrReconnectAbandonsAPendingConnect_data() {
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("close") << false;
    QTest::newRow("connect again") << true;
}

void TestLocalNetworkLink::closeOrReconnectAbandonsAPendingConnect() {
    QFETCH(bool, reconnect);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    LocalNetworkLink host;
    QVERIFY(host.startPlayerHost(0));

    LocalNetworkLink director;
    // Longer than the 3000 ms allowed below, so a first connect that ends in time was ended by the
    // close or the second connect and not by its own limit.
    director.connectTimeoutMs = 4000;
    std::optional<bool> first;
    const QString loopback = QStringLiteral("127.0.0.1");
    const int silentPort = silent.serverPort();
    // The coroutine uses the lambda's captures after it has been suspended, so the lambda is kept
    // in a named variable that outlives it.
    auto connectFirst = [&]() -> QCoro::Task<void> {
        auto connecting = director.connectAsDirector(loopback, silentPort);
        first = co_await connecting;
    };
    QElapsedTimer clock;
    clock.start();
    // The task starts running without being awaited. It is kept in a variable while the test goes
    // on to interrupt it.
    auto pending = connectFirst();
    QTRY_VERIFY(silent.hasPendingConnections());  // the connect is under way: the listener never answers
    if (reconnect)
        QVERIFY(QCoro::waitFor(director.connectAsDirector(QStringLiteral("127.0.0.1"), host.hostPort())));
    else
        QCoro::waitFor(director.close());
    // The abandoned call has to return false to its caller, not stay suspended.
    QTRY_VERIFY(first.has_value());
    QCOMPARE(*first, false);
    QVERIFY(clock.elapsed() < 3000);
    // After a reconnect only the second connection counts; the abandoned one leaves nothing
    // behind.
    QCOMPARE(director.hasLink(), reconnect);
    QCOMPARE(director.connectionCount(), reconnect ? 1 : 0);
}

void TestLocalNetworkLink::bindFailureAndRestartOnTheSamePort() {
    QTcpServer occupant;
    QVERIFY(occupant.listen(QHostAddress::AnyIPv4));
    LocalNetworkLink host;
    QVERIFY(!host.startPlayerHost(occupant.serverPort()));
    QVERIFY(!host.isHosting());
    // Above 65535, the highest port. Cut down to 16 bits it would become 4464 and might bind, so
    // it has to be rejected as it is.
    QVERIFY(!host.startPlayerHost(70000));

    // The same object is used again, which shows that failed starts do not spoil a later one.
    QVERIFY(host.startPlayerHost(0));
    const quint16 port = host.hostPort();
    Peer peer;
    QVERIFY(peer.open(port));
    QSignalSpy peerGone(peer.socket.get(), &QWebSocket::disconnected);
    // Starting again replaces the server and its connections.
    QVERIFY(host.startPlayerHost(port));
    QCOMPARE(host.hostPort(), port);
    QVERIFY(peerGone.wait(3000));
    // The earlier peer was not carried over to the new server.
    QCOMPARE(host.connectionCount(), 0);
    Peer second;
    QVERIFY(second.open(port));
}

void TestLocalNetworkLink::newConnectionDoesNotTakeOverUntilPromoted() {
    LocalNetworkLink host;
    QVERIFY(host.startPlayerHost(0));
    QSignalSpy opened(&host, &LocalNetworkLink::linkOpened);
    QSignalSpy frames(&host, &LocalNetworkLink::frameReceived);

    Peer first;
    QVERIFY(first.open(host.hostPort()));
    QTRY_COMPARE(opened.size(), 1);
    const quint64 firstId = host.linkId();

    Peer second;
    QVERIFY(second.open(host.hostPort()));
    // The second connection is accepted and counted, yet linkOpened was not emitted again and the
    // link id is unchanged.
    QTRY_COMPARE(host.connectionCount(), 2);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(host.linkId(), firstId);

    second.socket->sendTextMessage(QStringLiteral("knock"));
    QTRY_COMPARE(frames.size(), 1);
    // No signal announces a waiting connection, so its id is learned from the first frame it
    // sends.
    const quint64 secondId = frameConnection(frames, 0);
    QVERIFY(secondId != firstId);

    QVERIFY(host.send(QStringLiteral("to the link")));
    QTRY_COMPARE(first.received, QStringList{QStringLiteral("to the link")});
    // The first peer already has the text; the pause gives a stray copy time to reach the second.
    waitToShowNothingHappens(50);
    QVERIFY(second.received.isEmpty());

    host.promote(secondId);
    // Compared without waiting: promote emits linkOpened before it returns.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(1).at(0).toULongLong(), secondId);
    QVERIFY(host.send(QStringLiteral("to the new link")));
    QTRY_COMPARE(second.received, QStringList{QStringLiteral("to the new link")});
    QCOMPARE(first.received.size(), 1);

    // The earlier link is still read.
    first.socket->sendTextMessage(QStringLiteral("still here"));
    QTRY_COMPARE(frames.size(), 2);
    QCOMPARE(frameText(frames, 1), QStringLiteral("still here"));
    QCOMPARE(frameConnection(frames, 1), firstId);
}

void TestLocalNetworkLink::onlyTheLinkEndingIsSignalled() {
    LocalNetworkLink host;
    QVERIFY(host.startPlayerHost(0));
    QSignalSpy ended(&host, &LocalNetworkLink::linkEnded);
    QSignalSpy failed(&host, &LocalNetworkLink::linkFailed);
    QSignalSpy opened(&host, &LocalNetworkLink::linkOpened);

    Peer link;
    QVERIFY(link.open(host.hostPort()));
    QTRY_COMPARE(opened.size(), 1);
    Peer waiting;
    QVERIFY(waiting.open(host.hostPort()));
    QTRY_COMPARE(host.connectionCount(), 2);

    // Closing a waiting connection lowers the count but must not look like the loss of the link.
    waiting.socket->close();
    QTRY_COMPARE(host.connectionCount(), 1);
    waitToShowNothingHappens(50);
    QCOMPARE(ended.size() + failed.size(), 0);
    QVERIFY(host.hasLink());

    link.socket->close();
    // An orderly close by the partner is reported as linkEnded and not as linkFailed.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!host.hasLink());
    QVERIFY(!host.send(QStringLiteral("nobody")));

    // The server keeps accepting, and the next partner is the link again.
    Peer next;
    QVERIFY(next.open(host.hostPort()));
    QTRY_COMPARE(opened.size(), 2);
    QVERIFY(host.send(QStringLiteral("welcome back")));
    QTRY_COMPARE(next.received, QStringList{QStringLiteral("welcome back")});
}

void TestLocalNetworkLink::repeatedUndecodableFramesCloseTheSocket() {
    LocalNetworkLink host;
    // With a limit of 3 the count runs 1, 2, back to 0 at promote, then 1, 2, and the last report
    // makes it 3 and closes the socket. Without the reset the third report would already have
    // closed it.
    host.maxUndecodableFrames = 3;
    QVERIFY(host.startPlayerHost(0));
    QSignalSpy ended(&host, &LocalNetworkLink::linkEnded);
    Peer peer;
    QVERIFY(peer.open(host.hostPort()));
    QTRY_VERIFY(host.hasLink());
    const quint64 id = host.linkId();
    QSignalSpy peerGone(peer.socket.get(), &QWebSocket::disconnected);

    host.reportUndecodable(id);
    host.reportUndecodable(id);
    host.promote(id);  // a good frame in between: the count starts again
    host.reportUndecodable(id);
    host.reportUndecodable(id);
    waitToShowNothingHappens(50);
    QCOMPARE(peerGone.size(), 0);
    QCOMPARE(host.connectionCount(), 1);

    host.reportUndecodable(id);
    // The connection is dropped and linkEnded emitted within the call; the peer notices later, so
    // only that is waited for.
    QCOMPARE(host.connectionCount(), 0);
    QCOMPARE(ended.size(), 1);
    QVERIFY(peerGone.wait(3000));
    host.reportUndecodable(id);  // an id that is gone is ignored
}

// The test never calls reportUndecodable: the host counts binary frames by itself. The second one
// would be valid JSON as text, so it is the kind of frame that counts and not its content.
void TestLocalNetworkLink::binaryFramesCountAsUndecodable() {
    LocalNetworkLink host;
    host.maxUndecodableFrames = 2;
    QVERIFY(host.startPlayerHost(0));
    QSignalSpy frames(&host, &LocalNetworkLink::frameReceived);
    Peer peer;
    QVERIFY(peer.open(host.hostPort()));
    QSignalSpy peerGone(peer.socket.get(), &QWebSocket::disconnected);
    peer.socket->sendBinaryMessage(QByteArray("\x01\x02", 2));
    peer.socket->sendBinaryMessage(QByteArray("{}"));
    QVERIFY(peerGone.wait(3000));
    QCOMPARE(frames.size(), 0);
}

void TestLocalNetworkLink::oldestWaitingConnectionMakesRoom() {
    LocalNetworkLink host;
    // Room for the link and one waiting connection. When a third arrives, the waiting one is
    // closed and the link is kept although it is the oldest of all, so the count stays at 2.
    host.maxConnections = 2;
    QVERIFY(host.startPlayerHost(0));
    Peer link;
    QVERIFY(link.open(host.hostPort()));
    QTRY_VERIFY(host.hasLink());
    Peer older;
    QVERIFY(older.open(host.hostPort()));
    QTRY_COMPARE(host.connectionCount(), 2);
    QSignalSpy olderGone(older.socket.get(), &QWebSocket::disconnected);
    QSignalSpy linkGone(link.socket.get(), &QWebSocket::disconnected);

    Peer newest;
    QVERIFY(newest.open(host.hostPort()));
    QTRY_COMPARE(olderGone.size(), 1);
    QCOMPARE(host.connectionCount(), 2);
    QCOMPARE(linkGone.size(), 0);
    QVERIFY(host.send(QStringLiteral("kept")));
    QTRY_COMPARE(link.received, QStringList{QStringLiteral("kept")});
}

void TestLocalNetworkLink::directorSeesTheHostGoAway() {
    auto host = std::make_unique<LocalNetworkLink>();
    QVERIFY(host->startPlayerHost(0));
    LocalNetworkLink director;
    QVERIFY(QCoro::waitFor(director.connectAsDirector(QStringLiteral("127.0.0.1"), host->hostPort())));
    QSignalSpy ended(&director, &LocalNetworkLink::linkEnded);
    QSignalSpy failed(&director, &LocalNetworkLink::linkFailed);
    QCoro::waitFor(host->close());
    // Waiting for either signal lets the test go on even if the wrong one arrives; the next line
    // then tells which it was.
    QTRY_COMPARE(ended.size() + failed.size(), 1);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!director.hasLink());
}

void TestLocalNetworkLink::closeSilencesEverything() {
    LocalNetworkLink host;
    QVERIFY(host.startPlayerHost(0));
    const quint16 port = host.hostPort();
    Peer peer;
    QVERIFY(peer.open(port));
    QTRY_VERIFY(host.hasLink());
    QSignalSpy frames(&host, &LocalNetworkLink::frameReceived);
    QSignalSpy ended(&host, &LocalNetworkLink::linkEnded);
    QSignalSpy failed(&host, &LocalNetworkLink::linkFailed);
    QSignalSpy peerGone(peer.socket.get(), &QWebSocket::disconnected);
    // Sent just before the close, so the frame may still be on its way when the host shuts down.
    // It must not surface as frameReceived afterwards.
    peer.socket->sendTextMessage(QStringLiteral("in flight"));

    QCoro::waitFor(host.close());
    QVERIFY(!host.isHosting());
    QVERIFY(!host.hasLink());
    QTRY_COMPARE(peerGone.size(), 1);
    waitToShowNothingHappens(50);
    QCOMPARE(frames.size(), 0);
    // The side that closes gets neither signal for its own link, unlike the director in the test
    // above, whose host went away.
    QCOMPARE(ended.size() + failed.size(), 0);

    QWebSocket refused;
    QSignalSpy refusedGone(&refused, &QWebSocket::disconnected);
    // The port that served the peer must no longer accept anyone, so this attempt is expected to
    // end in disconnected.
    refused.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    QVERIFY(refusedGone.wait(3000));
}

QTEST_GUILESS_MAIN(TestLocalNetworkLink)
#include "tst_local_network_link.moc"
