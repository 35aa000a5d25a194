// The local-network link of SyncService on 127.0.0.1: the Player hosting, the
// Director connecting, envelopes both ways, the status texts, the 5-second
// limit, the relay taking over a lost link, and a new connection that does
// not take the link over until it speaks under a known key.

#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <QCoro/QCoroTask>

using namespace syncfixture;

namespace {

// Builds the plain message. The tests find it again by its id, so two messages with the same text
// are still counted apart.
SyncMessage chatFrom(const QString& senderId, const QString& text = QStringLiteral("hi")) {
    SyncMessage message{.type = SyncMessageType::chatMessage, .senderId = senderId, .timestamp = recordTime()};
    message.payload = Json{{"text", text.toStdString()}};
    return message;
}

// A raw socket on the Player's server, as any device on the network could open.
struct Stranger {
    QWebSocket socket;
    // Frames exactly as they came over the wire, so those sent by the Player are still sealed.
    QStringList received;

    // The handler is attached before the socket opens, so no early frame is missed. It captures
    // this, so a Stranger has to stay where it was created. Returns false if the connection does
    // not stand within 3 seconds.
    bool open(quint16 port) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { received.append(text); });
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return connected.wait(3000);
    }
};

}  // namespace

// Two complete nodes in one process, each with its own store. Their relay is a closed host and
// SyncService::init is not called, so unless a test names a working relay, whatever arrives came
// over the local link.
class TestSyncLocal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void envelopesTravelBothWays();
    void partnerLeavingAndComingBack();
    void directorSeesTheHostGo();
    void bindFailure();
    void hostingTwiceRebindsTheSamePort();
    void directorGivesUp_data();
    void directorGivesUp();
    void foreignPassphraseConnectsButIsNotHeard();
    void newConnectionTakesOverOnlyUnderAKnownKey();
    void undecodableConnectionIsClosed();
    void nothingIsSentWithoutALink();
    void lostDirectorLinkComesBackThroughTheRelay();

private:
    // Pairs the two: each holds the other as a contact with the other's passphrase.
    void pair();
    // Tests host on port 0, where the system picks the number, so the port is only known from the
    // link once hosting has begun.
    quint16 hostPort() const { return _player->sync->localLink()->hostPort(); }
    bool hostAndConnect();

    std::unique_ptr<Node> _player;
    std::unique_ptr<Node> _director;
};

// The passphrases are fixed so that tests can seal and open frames by hand. The nodes do not know
// each other yet; tests that need that call pair.
void TestSyncLocal::init() {
    _player = std::make_unique<Node>(kClosedHost);
    _director = std::make_unique<Node>(kClosedHost);
    _player->sync->setPairingSecret(QStringLiteral("player-pass"));
    _director->sync->setPairingSecret(QStringLiteral("director-pass"));
}

// The connecting side goes first, so it is not left to react to its host vanishing.
void TestSyncLocal::cleanup() {
    _director.reset();
    _player.reset();
}

// A sender seals with its own passphrase and the receiver opens with the one kept for that
// contact. Each side must therefore hold the other's, and pairing only one way would leave one
// direction unread.
void TestSyncLocal::pair() {
    _player->addContact(QStringLiteral("Director"), _director->sync->pairingCode(), QStringLiteral("director-pass"));
    _director->addContact(QStringLiteral("Player"), _player->sync->pairingCode(), QStringLiteral("player-pass"));
}

// Hosting has to be finished first, because the port handed to the Director exists only after the
// bind. Returns false if either step fails.
bool TestSyncLocal::hostAndConnect() {
    if (!QCoro::waitFor(_player->sync->startPlayerHost(0)))
        return false;
    return QCoro::waitFor(_director->sync->connectAsDirector(QStringLiteral("127.0.0.1"), hostPort()));
}

void TestSyncLocal::envelopesTravelBothWays() {
    pair();
    QVERIFY(QCoro::waitFor(_player->sync->startPlayerHost(0)));
    QCOMPARE(_player->sync->status(), ConnectionStatus::listening);
    QCOMPARE(_player->sync->statusMessage(), QStringLiteral("Listening for Director on local network..."));
    QCOMPARE(_player->sync->role(), ConnectionRole::player);
    QCOMPARE(_player->sync->transport(), ConnectionTransport::localWifi);
    QVERIFY(SyncServiceTestAccess::autoConnect(*_player->sync));
    QVERIFY(SyncServiceTestAccess::isReconnectWatchdogActive(*_player->sync));
    const quint16 port = hostPort();

    QVERIFY(QCoro::waitFor(_director->sync->connectAsDirector(QStringLiteral("127.0.0.1"), port)));
    const QString target = QStringLiteral("127.0.0.1:%1").arg(port);
    QVERIFY(_director->statusTexts.contains(QStringLiteral("Connecting to ") + target + QStringLiteral("...")));
    QCOMPARE(_director->sync->statusMessage(), QStringLiteral("Connected to 127.0.0.1"));
    QCOMPARE(_director->sync->status(), ConnectionStatus::connected);
    // The two ends name the same link differently: directIp for the Director, who dialled an
    // address, and localWifi for the Player, who hosts.
    QCOMPARE(_director->sync->transport(), ConnectionTransport::directIp);
    QCOMPARE(SyncServiceTestAccess::hostIp(*_director->sync), QStringLiteral("127.0.0.1"));
    QCOMPARE(_director->store->getString(QStringLiteral("pairing_host_ip")), QStringLiteral("127.0.0.1"));
    QCOMPARE(_director->store->getInt(QStringLiteral("pairing_port")), qint64(port));
    // The Director can be done before the Player has handled the new socket, so the Player's side
    // is polled for.
    QTRY_COMPARE(_player->sync->statusMessage(), QStringLiteral("Connected via Local Wi-Fi"));
    QCOMPARE(_player->sync->status(), ConnectionStatus::connected);

    const SyncMessage toPlayer = chatFrom(_director->sync->deviceId(), QStringLiteral("to player"));
    QVERIFY(QCoro::waitFor(_director->sync->sendMessageAsync(toPlayer)));
    // The count must be exactly 1, which also rules out that one envelope is delivered twice.
    QTRY_COMPARE(_player->countReceived(toPlayer.id), 1);
    const Received& atPlayer = _player->received.last();
    QCOMPARE(atPlayer.origin.via, QStringLiteral("local"));
    // The key that opened the frame identifies the sender: it was the passphrase kept for a
    // contact, and the contact named is the only one the Player has.
    QCOMPARE(atPlayer.origin.key, MessageOrigin::Key::contactSecret);
    QCOMPARE(atPlayer.origin.contactId, _player->partners->contacts().first().id);

    const SyncMessage toDirector = chatFrom(_player->sync->deviceId(), QStringLiteral("to director"));
    QVERIFY(QCoro::waitFor(_player->sync->sendMessageAsync(toDirector)));
    QTRY_COMPARE(_director->countReceived(toDirector.id), 1);
    QCOMPARE(_director->received.last().origin.via, QStringLiteral("local"));
}

void TestSyncLocal::partnerLeavingAndComingBack() {
    pair();
    QVERIFY(hostAndConnect());
    QTRY_COMPARE(_player->sync->status(), ConnectionStatus::connected);

    QCoro::waitFor(_director->sync->disconnect());
    QCOMPARE(_director->sync->statusMessage(), QStringLiteral("Disconnected"));
    // Losing the partner takes the Player back to listening and not to disconnected, as its server
    // is still open.
    QTRY_COMPARE(_player->sync->statusMessage(), QStringLiteral("Partner disconnected. Listening..."));
    QCOMPARE(_player->sync->status(), ConnectionStatus::listening);
    // The watchdog leaves a listening Player alone, and the server keeps accepting.
    waitToShowNothingHappens(3 * _player->sync->reconnectWatchdogIntervalMs);
    QCOMPARE(_player->sync->status(), ConnectionStatus::listening);

    // Uses the port of the running server. Hosting is not started again, so the connection
    // succeeds only if the server outlived its first partner.
    QVERIFY(QCoro::waitFor(_director->sync->connectAsDirector(QStringLiteral("127.0.0.1"), hostPort())));
    QTRY_COMPARE(_player->sync->statusMessage(), QStringLiteral("Connected via Local Wi-Fi"));
    const SyncMessage message = chatFrom(_director->sync->deviceId());
    QVERIFY(QCoro::waitFor(_director->sync->sendMessageAsync(message)));
    QTRY_COMPARE(_player->countReceived(message.id), 1);
}

void TestSyncLocal::directorSeesTheHostGo() {
    pair();
    QVERIFY(hostAndConnect());
    // Keep the Director's watchdog from taking over while this is watched.
    _director->sync->reconnectWatchdogIntervalMs = 60000;
    QVERIFY(QCoro::waitFor(_director->sync->connectAsDirector(QStringLiteral("127.0.0.1"), hostPort())));
    QCoro::waitFor(_player->sync->disconnect());
    QTRY_COMPARE(_director->sync->status(), ConnectionStatus::disconnected);
    // A vanishing host can reach the socket as an orderly close or as an error, depending on
    // timing, so either text is accepted.
    QVERIFY(_director->sync->statusMessage() == QStringLiteral("Host disconnected (Reconnecting...)") ||
            _director->sync->statusMessage() == QStringLiteral("Connection error (Reconnecting...)"));
}

// The port is held by another server, so binding must fail, return false and leave the Player
// disconnected and not listening.
void TestSyncLocal::bindFailure() {
    QTcpServer occupier;
    QVERIFY(occupier.listen(QHostAddress::AnyIPv4, 0));
    const int port = occupier.serverPort();
    QVERIFY(!QCoro::waitFor(_player->sync->startPlayerHost(port)));
    QCOMPARE(_player->sync->status(), ConnectionStatus::disconnected);
    QCOMPARE(_player->sync->statusMessage(), QStringLiteral("Failed to bind local port %1").arg(port));
    // The last two texts fix the order: listening is announced before the outcome of the bind is
    // known, and the failure then replaces it.
    QCOMPARE(_player->statusTexts.mid(_player->statusTexts.size() - 2),
             (QStringList{QStringLiteral("Listening for Director on local network..."),
                          QStringLiteral("Failed to bind local port %1").arg(port)}));
}

void TestSyncLocal::hostingTwiceRebindsTheSamePort() {
    QVERIFY(QCoro::waitFor(_player->sync->startPlayerHost(0)));
    const quint16 port = hostPort();
    // Passes the actual port, since 0 could yield another one. The first server has to let go of
    // it before the second binds, or this would end like bindFailure.
    QVERIFY(QCoro::waitFor(_player->sync->startPlayerHost(port)));
    QCOMPARE(hostPort(), port);
    QCOMPARE(_player->sync->status(), ConnectionStatus::listening);
}

void TestSyncLocal::directorGivesUp_data() {
    QTest::addColumn<bool>("silentServer");
    QTest::newRow("nothing listens") << false;
    QTest::newRow("the handshake never comes") << true;
}

// The two rows fail in different ways: a closed port refuses at once, while a silent server lets
// the TCP connection stand and can only be left through the time limit.
void TestSyncLocal::directorGivesUp() {
    QFETCH(bool, silentServer);
    QTcpServer silent;  // accepts the connection, answers nothing
    QTcpServer probe;
    quint16 port = 0;
    if (silentServer) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        port = silent.serverPort();
    } else {
        // Listening for a moment is how a free port is found. After the close nothing answers on
        // it, so connecting there is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
    }
    // Shortened from the default of 5000 ms. The bound of 3000 ms below lies between the two, so
    // waiting out the default would fail the test.
    _director->sync->localLink()->connectTimeoutMs = 400;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!QCoro::waitFor(_director->sync->connectAsDirector(QStringLiteral("127.0.0.1"), port)));
    QVERIFY(elapsed.elapsed() < 3000);
    QCOMPARE(_director->sync->status(), ConnectionStatus::disconnected);
    QCOMPARE(_director->sync->statusMessage(), QStringLiteral("Could not connect to 127.0.0.1:%1").arg(port));
}

// Connecting needs no shared passphrase, but being heard does. A link can thus read connected on
// both sides while no message gets through.
void TestSyncLocal::foreignPassphraseConnectsButIsNotHeard() {
    // No pairing: neither holds the other's passphrase.
    QVERIFY(hostAndConnect());
    QCOMPARE(_director->sync->status(), ConnectionStatus::connected);
    const SyncMessage message = chatFrom(_director->sync->deviceId());
    // True means only that the frame went to the socket, not that the other side could open it.
    QVERIFY(QCoro::waitFor(_director->sync->sendMessageAsync(message)));
    const SyncMessage back = chatFrom(_player->sync->deviceId());
    QVERIFY(QCoro::waitFor(_player->sync->sendMessageAsync(back)));
    waitToShowNothingHappens(200);
    QVERIFY(_player->received.isEmpty());
    QVERIFY(_director->received.isEmpty());
}

// The Player writes to one connection at a time. These steps show which newcomer may become that
// one: proof is a frame that opens under a known key, not the mere connection or a readable
// message.
void TestSyncLocal::newConnectionTakesOverOnlyUnderAKnownKey() {
    pair();
    QVERIFY(hostAndConnect());
    QTRY_COMPARE(_player->sync->status(), ConnectionStatus::connected);

    // A stranger connects and sends an unencrypted pairing request, which is
    // processed but opens under no key: the link stays with the Director.
    Stranger stranger;
    QVERIFY(stranger.open(hostPort()));
    SyncMessage request{
        .type = SyncMessageType::pairingRequest, .senderId = QStringLiteral("STRANGER"), .timestamp = recordTime()};
    stranger.socket.sendTextMessage(request.encode());
    // Waits until the Player has processed the request. Only then does its next message show
    // whether the request moved the link.
    QTRY_COMPARE(_player->countReceived(request.id), 1);
    const SyncMessage state = chatFrom(_player->sync->deviceId(), QStringLiteral("for the director"));
    QVERIFY(QCoro::waitFor(_player->sync->sendMessageAsync(state)));
    QTRY_COMPARE(_director->countReceived(state.id), 1);
    // Gives a copy sent to the stranger by mistake time to arrive before its list is checked.
    waitToShowNothingHappens(100);
    QVERIFY(stranger.received.isEmpty());

    // A second device that holds a known key takes over with its first good frame.
    Stranger known;
    QVERIFY(known.open(hostPort()));
    const SyncMessage hello = chatFrom(QStringLiteral("SECONDDV"));
    // The id "SECONDDV" is unknown to the Player, yet the passphrase is the one pair stored for
    // the Director. The key alone decides who may take over.
    known.socket.sendTextMessage(sealed(hello, QStringLiteral("director-pass")));
    QTRY_COMPARE(_player->countReceived(hello.id), 1);
    const SyncMessage next = chatFrom(_player->sync->deviceId(), QStringLiteral("for the second"));
    QVERIFY(QCoro::waitFor(_player->sync->sendMessageAsync(next)));
    QTRY_COMPARE(known.received.size(), 1);
    // The Player seals with its own passphrase, so the raw frame is opened with "player-pass".
    // Comparing ids shows that it is the message just sent and not some other frame.
    QCOMPARE(SyncMessage::fromJson(
                 parseJson(EncryptionHelper::decryptString(known.received.first(), QStringLiteral("player-pass"))),
                 recordTime())
                 .id,
             next.id);
}

void TestSyncLocal::undecodableConnectionIsClosed() {
    pair();
    QVERIFY(hostAndConnect());
    QTRY_COMPARE(_player->sync->status(), ConnectionStatus::connected);
    Stranger stranger;
    QVERIFY(stranger.open(hostPort()));
    QSignalSpy closed(&stranger.socket, &QWebSocket::disconnected);
    // Read from the link so that the test follows the setting. Exactly this many bad frames are
    // sent, so the last of them must already bring the close.
    const int limit = _player->sync->localLink()->maxUndecodableFrames;
    // Every frame is sealed under another wrong passphrase, "guess-0", "guess-1" and so on, so
    // none can be opened and each counts towards the limit.
    for (int i = 0; i < limit; ++i)
        stranger.socket.sendTextMessage(sealed(chatFrom(QStringLiteral("X")), QStringLiteral("guess-%1").arg(i)));
    QVERIFY(closed.wait(3000));
    // The Director's link is untouched.
    QCOMPARE(_player->sync->status(), ConnectionStatus::connected);
    // An unchanged status alone would not show that the link still works, so a message is sent
    // through it as well.
    const SyncMessage message = chatFrom(_director->sync->deviceId());
    QVERIFY(QCoro::waitFor(_director->sync->sendMessageAsync(message)));
    QTRY_COMPARE(_player->countReceived(message.id), 1);
}

void TestSyncLocal::nothingIsSentWithoutALink() {
    pair();
    QVERIFY(QCoro::waitFor(_player->sync->startPlayerHost(0)));
    // Listening, nobody connected: no socket to write to, and the relay is not used instead.
    QVERIFY(!QCoro::waitFor(_player->sync->sendMessageAsync(chatFrom(_player->sync->deviceId()))));
}

void TestSyncLocal::lostDirectorLinkComesBackThroughTheRelay() {
    TestRelay relay;
    QVERIFY(relay.start());
    // Only the Director gets a working relay, and it is set before the link breaks, so the
    // watchdog finds it when it looks for another way.
    _director->sync->setRelayHostNames(relay.host(), kClosedHost);
    pair();
    QVERIFY(hostAndConnect());
    QCOMPARE(_director->sync->transport(), ConnectionTransport::directIp);
    QCoro::waitFor(_player->sync->disconnect());
    QTRY_COMPARE(_director->sync->status(), ConnectionStatus::disconnected);
    // The next watchdog tick connects through the relay.
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync->statusMessage(),
                              QStringLiteral("Connected via Global Cloud Link (E2EE)"), 5000);
    QCOMPARE(_director->sync->transport(), ConnectionTransport::cloudRelay);
    // The role outlives the change of transport: the Director returns as Director, and the relay
    // is saved as the transport in place of directIp.
    QCOMPARE(_director->sync->role(), ConnectionRole::director);
    QCOMPARE(_director->store->getString(QStringLiteral("pairing_transport")), QStringLiteral("cloudRelay"));
}

QTEST_GUILESS_MAIN(TestSyncLocal)
#include "tst_sync_local.moc"
