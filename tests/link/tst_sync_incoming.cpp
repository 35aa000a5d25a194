// The relay subscription and the incoming path of SyncService against the
// loopback relay: WebSocket and event-stream subscriptions, polls, attachment
// delivery, the keys an envelope opens under, own envelopes and repeats.

#include "support/closed_port.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <openssl/err.h>

using namespace syncfixture;

// Registers the nested enum with Qt's meta type system so that it can be the type of the "key"
// column: decoding_data() adds it with addColumn and decoding() reads it with QFETCH. The macro
// has to stand at global scope, which is why it comes before the anonymous namespace.
Q_DECLARE_METATYPE(MessageOrigin::Key)

namespace {

// Matches a part of a logged request line, so a caller may give a whole "GET /topic/..." or just
// "/file/". The log also holds what came before the step under test; a test that must tell the two
// apart calls clearRequestLog() first.
bool anyRequestContains(const TestRelay& relay, const QString& part) {
    for (const QString& line : relay.requestLog())
        if (line.contains(part))
            return true;
    return false;
}

// Keeps the log's order and its repeats, so size() counts requests. The lines come back whole:
// contains() on the result compares a full line, while `part` here needs to match just a piece of
// it.
QStringList requestsContaining(const TestRelay& relay, const QString& part) {
    QStringList matching;
    for (const QString& line : relay.requestLog())
        if (line.contains(part))
            matching.append(line);
    return matching;
}

// Sets no id; the tests read message.id back from the result and count arrivals by it. The sender
// id decides the outcome: with the node's own deviceId() the message is one the incoming path must
// drop.
SyncMessage chatFrom(const QString& senderId, const QString& text = QStringLiteral("hello")) {
    SyncMessage message{.type = SyncMessageType::chatMessage, .senderId = senderId, .timestamp = recordTime()};
    message.payload = Json{{"text", text.toStdString()}};
    return message;
}

}  // namespace

// Drives a SyncService against a relay on the loopback interface. A test injects sealed envelopes
// into a topic and looks at what the node received, or reads the relay's request log to see what
// the node asked for. Absence is shown by waiting a while, often after a marker message sent later
// has come through.
class TestSyncIncoming : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void subscribesOverOneWebSocket();
    void fallsBackToServerSentEvents();
    void bothPathsFailingIsRetriedByTheWatchdog();
    void blankIdentityIsNotAdopted();
    void watchdogReconnectsAfterTheRelayDrops();
    // QTest pairs this with heartbeat() by the _data suffix and runs that test once for each row.
    void heartbeat_data();
    void heartbeat();
    void heartbeatPingCarriesTheLinksTime();
    void heartbeatWaitsForAQuietQuarterHour();
    void messageReplayedByRelayArrivesOnce();
    void liveDuplicatesArriveOnce();
    void attachmentDeliveredMessage();
    void attachmentFromAnotherHostIsIgnored();
    void anAttachmentHeardAgainIsDownloadedOnce();
    void ownLongPublicationsAreNotDownloadedBack();
    void resubscriptionJoinsNewContacts();
    void lostResubscribedSocketIsReconnected();
    void explicitDisconnectDuringResubscriptionStaysDown();

    void decoding_data();
    void decoding();
    void contactSharingTheOwnPassphraseIsNotTriedTwice();
    void ownMessagesComingBackAreDropped();

    void processedIdsKeptTwoDaysNotCappedByCount();
    void processedIdsSurviveARestart();
    void legacyProcessedIdListIsRead();

private:
    // Declared before the node, so that it is also destroyed after it when cleanup() has not run:
    // members go in reverse order.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<Node> _node;
};

// QTest calls this before each test function and again before each data row, so no log,
// publication or processed id passes from one case to the next. The relay has to be started first
// because the node is given its host.
void TestSyncIncoming::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _node = std::make_unique<Node>(_relay->host());
}

// The node goes first, while the relay it is connected to still exists. The other order would turn
// the teardown into a lost connection for a node that is still running.
void TestSyncIncoming::cleanup() {
    _node.reset();
    _relay.reset();
}

// Follows a first connection from init() to live delivery: which topics are joined, over which
// path, what is saved, and under which key messages open.
void TestSyncIncoming::subscribesOverOneWebSocket() {
    const PartnerContact first =
        _node->addContact(QStringLiteral("First"), QStringLiteral("AAAA-BBBB"), QStringLiteral("s1"));
    // The same code twice, and the own code held by a contact, add no topic.
    _node->addContact(QStringLiteral("Again"), QStringLiteral("aaaa-bbbb"), QStringLiteral("s2"));
    // A blocked contact keeps its topic in the subscription, as expectedTopics below shows.
    // Blocking works at the key instead: decoding() has a row where an envelope sealed with a
    // blocked contact's secret is dropped.
    _node->addContact(QStringLiteral("Blocked"), QStringLiteral("CCCC-DDDD"), QStringLiteral("s3"), true);
    // Without a pairing code there is no topic to join. An empty code must not be hashed into one,
    // or the topic list below would have a fourth entry.
    _node->addContact(QStringLiteral("No code"), QString(), QStringLiteral("s4"));
    // Must be in place before init(), since a spy records just the signals sent after it was made.
    QSignalSpy opened(_relay.get(), &TestRelay::subscriptionOpened);

    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);

    // Cuts off whatever status texts came before the connection attempt and then demands exactly
    // these two in this order. Should the first text be missing, indexOf() gives -1 and the
    // comparison fails, because no part of the list can hold it.
    QCOMPARE(_node->statusTexts.mid(
                 _node->statusTexts.indexOf(QStringLiteral("Connecting to Global Cloud Relay (Port 443)..."))),
             (QStringList{QStringLiteral("Connecting to Global Cloud Relay (Port 443)..."),
                          QStringLiteral("Connected via Global Cloud Link (E2EE)")}));
    QCOMPARE(_node->sync->transport(), ConnectionTransport::cloudRelay);
    // A finished connection leaves four things switched on: auto-connect for the next start, the
    // heartbeat, the watchdog that reconnects, and the drain timer.
    QVERIFY(SyncServiceTestAccess::autoConnect(*_node->sync));
    QVERIFY(SyncServiceTestAccess::isHeartbeatActive(*_node->sync));
    QVERIFY(SyncServiceTestAccess::isReconnectWatchdogActive(*_node->sync));
    QVERIFY(SyncServiceTestAccess::isDrainTimerActive(*_node->sync));

    // The order counts, since the topics are one comma-joined path segment compared as text: the
    // own topic first, then the contacts' in the order they were added. Four contacts add two
    // topics here, because "aaaa-bbbb" hashes to the topic of "AAAA-BBBB" and the one without a
    // code adds none.
    const QString expectedTopics = QStringList{_node->ownTopic(), SyncService::getHashedTopic(first.pairingCode),
                                               SyncService::getHashedTopic(QStringLiteral("CCCC-DDDD"))}
                                       .join(u',');
    // The relay reports the subscription through its own signal, which may come after the node's
    // status has changed, hence the wait.
    QTRY_VERIFY(!opened.isEmpty());
    QCOMPARE(opened.first().at(0).toString(), expectedTopics);
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("ws"));
    QVERIFY(anyRequestContains(*_relay, QStringLiteral("GET /") + expectedTopics + QStringLiteral("/ws?since=24h")));
    // The connection saved the relay as the transport and auto-connect on.
    QCOMPARE(_node->store->getString(QStringLiteral("pairing_transport")), QStringLiteral("cloudRelay"));
    QCOMPARE(_node->store->getBool(QStringLiteral("pairing_auto_connect")), true);

    // Live messages on a contact's topic arrive over the socket, one after
    // the other: the own passphrase that failed on each must not disturb the
    // TLS connection they came on.
    for (int i = 0; i < 4; ++i) {
        const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"), QStringLiteral("message %1").arg(i));
        // Sealed with the contact's secret and sent on the contact's topic, so the origin must
        // name that contact and the contactSecret key rather than the own passphrase.
        _relay->inject(SyncService::getHashedTopic(first.pairingCode), sealed(message, first.pairingSecret).toUtf8());
        QTRY_COMPARE(_node->countReceived(message.id), 1);
        QCOMPARE(_node->received.last().origin.key, MessageOrigin::Key::contactSecret);
        QCOMPARE(_node->received.last().origin.contactId, first.id);
        QCOMPARE(_node->received.last().origin.via, QStringLiteral("relay"));
    }
    QCOMPARE(_node->sync->status(), ConnectionStatus::connected);
    // One socket carries all three topics, and it is still the sole subscription after four
    // messages.
    QCOMPARE(_relay->openSubscriptionCount(), 1);
}

// The refusal is set before init(), so the first attempt at a WebSocket already fails and the node
// has to go on to the event stream by itself, with the same topic and the same 24 hours of replay.
void TestSyncIncoming::fallsBackToServerSentEvents() {
    _relay->setRefuseWebSocket(true);
    QCoro::waitFor(_node->sync->init());
    // Waits for the text rather than the status, because both paths end in the same connected
    // status and the text alone tells them apart.
    QTRY_COMPARE(_node->sync->statusMessage(), QStringLiteral("Connected via Global Cloud Link (SSE/E2EE)"));
    QCOMPARE(_node->sync->status(), ConnectionStatus::connected);
    // This contains() is the string list's own, so the full request line must match, including the
    // absence of further topics: this node has no contacts.
    QVERIFY(requestsContaining(*_relay, QStringLiteral("/sse"))
                .contains(QStringLiteral("GET /") + _node->ownTopic() + QStringLiteral("/sse?since=24h")));
    // The event stream gets no heartbeat.
    QVERIFY(!SyncServiceTestAccess::isHeartbeatActive(*_node->sync));

    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"));
    _relay->inject(_node->ownTopic(), sealed(message, _node->sync->pairingSecret()).toUtf8());
    QTRY_COMPARE(_node->countReceived(message.id), 1);
    QCOMPARE(_node->received.last().origin.key, MessageOrigin::Key::ownPassphrase);
}

// A failed connection still adopts the identity and the role it was given and starts the watchdog,
// which then connects with them without another call. The code is trimmed and upper-cased, "
// abcd-efgh " to "ABCD-EFGH"; the secret is trimmed but keeps its case, as " pass " gives "pass".
void TestSyncIncoming::bothPathsFailingIsRetriedByTheWatchdog() {
    _relay->setRefuseWebSocket(true);
    _relay->setSseNotFound(true);
    const bool connected = QCoro::waitFor(_node->sync->connectViaCloudRelay(
        ConnectionRole::director, QStringLiteral(" abcd-efgh "), QStringLiteral(" pass ")));
    QVERIFY(!connected);
    QCOMPARE(_node->sync->status(), ConnectionStatus::disconnected);
    QCOMPARE(_node->sync->statusMessage(), QStringLiteral("Could not reach relay server. Auto-retrying..."));
    QCOMPARE(_node->sync->pairingCode(), QStringLiteral("ABCD-EFGH"));
    QCOMPARE(_node->sync->pairingSecret(), QStringLiteral("pass"));
    QVERIFY(SyncServiceTestAccess::isReconnectWatchdogActive(*_node->sync));

    // From here the relay accepts connections again. The test makes no further call, so a
    // connected text can come from the watchdog alone.
    _relay->setRefuseWebSocket(false);
    _relay->setSseNotFound(false);
    QTRY_COMPARE_WITH_TIMEOUT(_node->sync->statusMessage(), QStringLiteral("Connected via Global Cloud Link (E2EE)"),
                              5000);
    // The retry must reuse the role of the failed attempt.
    QCOMPARE(_node->sync->role(), ConnectionRole::director);
}

// Blank input leaves the existing code and secret alone, yet the connection goes ahead with them
// and the new role is taken. "  " counts as blank just as the empty secret does.
void TestSyncIncoming::blankIdentityIsNotAdopted() {
    const QString code = _node->sync->pairingCode();
    const QString secret = _node->sync->pairingSecret();
    // A blank code would subscribe to a topic every such installation shares.
    QVERIFY(QCoro::waitFor(_node->sync->connectViaCloudRelay(ConnectionRole::player, QStringLiteral("  "), QString())));
    QCOMPARE(_node->sync->pairingCode(), code);
    QCOMPARE(_node->sync->pairingSecret(), secret);
    QCOMPARE(_node->sync->role(), ConnectionRole::player);
}

void TestSyncIncoming::watchdogReconnectsAfterTheRelayDrops() {
    const PartnerContact contact =
        _node->addContact(QStringLiteral("P"), QStringLiteral("PPPP-QQQQ"), QStringLiteral("sp"));
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    // The relay must hold the open subscription before it is dropped; otherwise there could be
    // nothing to drop and the status would stay connected.
    QTRY_VERIFY(_relay->openSubscriptionCount() == 1);
    // Removes the requests of the first connection, which would otherwise satisfy the searches for
    // a poll further down.
    _relay->clearRequestLog();

    _relay->dropAllConnections();
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::disconnected);
    // Either text is right: a dropped connection can reach the node as a plain close or as a
    // socket error, depending on how the close is noticed.
    QVERIFY(_node->statusTexts.contains(QStringLiteral("Relay disconnected (Reconnecting...)")) ||
            _node->statusTexts.contains(QStringLiteral("Relay connection error (Reconnecting...)")));

    QTRY_COMPARE_WITH_TIMEOUT(_node->sync->status(), ConnectionStatus::connected, 5000);
    // After the reconnect every topic is polled for what was missed.
    QTRY_VERIFY(anyRequestContains(
        *_relay, QStringLiteral("GET /") + _node->ownTopic() + QStringLiteral("/json?poll=1&since=24h")));
    QTRY_VERIFY(anyRequestContains(*_relay, QStringLiteral("GET /") + SyncService::getHashedTopic(contact.pairingCode) +
                                                QStringLiteral("/json?poll=1&since=24h")));
    // A message sent while the link was down is there too.
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"));
    _relay->inject(SyncService::getHashedTopic(contact.pairingCode), sealed(message, contact.pairingSecret).toUtf8());
    QTRY_COMPARE(_node->countReceived(message.id), 1);
}

// "pings" says whether beats publish a ping on the own topic for that role.
void TestSyncIncoming::heartbeat_data() {
    QTest::addColumn<ConnectionRole>("role");
    QTest::addColumn<bool>("pings");
    QTest::newRow("director pings") << ConnectionRole::director << true;
    QTest::newRow("no role pings") << ConnectionRole::none << true;
    // The Player's heartbeat is its state report instead.
    QTest::newRow("player sends no ping") << ConnectionRole::player << false;
}

// Lets the timer beat with the role of the row and then opens everything found on the own topic.
// More than one publication is awaited, so a single ping at connection time would not pass for a
// repeating heartbeat.
void TestSyncIncoming::heartbeat() {
    QFETCH(ConnectionRole, role);
    QFETCH(bool, pings);
    // Every beat publishes here: none waits for a quiet quarter hour.
    _node->sync->heartbeatQuietSeconds = -1;
    QVERIFY(QCoro::waitFor(
        _node->sync->connectViaCloudRelay(role, QStringLiteral("HBHB-HBHB"), QStringLiteral("hb-pass"))));
    // Where pings are expected the wait ends as soon as the second one is there. Where none are,
    // four whole intervals have to pass, enough for several beats to have shown themselves.
    if (pings)
        QTRY_VERIFY_WITH_TIMEOUT(_relay->publishedTo(_node->ownTopic()).size() > 1, 10000);
    else
        waitToShowNothingHappens(4 * _node->sync->heartbeatIntervalMs);

    int pingCount = 0;
    // Checks every publication on the topic, not a sample. Anything other than a ping from this
    // device with an empty object as payload fails, and so does a body that does not open under
    // the passphrase given to the connection.
    for (const TestRelay::Published& published : _relay->publishedTo(_node->ownTopic())) {
        const QString plain =
            EncryptionHelper::decryptString(QString::fromUtf8(published.body), QStringLiteral("hb-pass"));
        const SyncMessage message = SyncMessage::fromJson(parseJson(plain), recordTime());
        QCOMPARE(message.type, SyncMessageType::ping);
        QCOMPARE(message.senderId, _node->sync->deviceId());
        QVERIFY(message.payload.is_object() && message.payload.empty());
        ++pingCount;
    }
    // For the player row a count of 1 would satisfy this comparison, as 1 > 1 is false like
    // `pings`; the check for 0 after it closes that gap.
    QCOMPARE(pingCount > 1, pings);
    if (!pings)
        QCOMPARE(pingCount, 0);

    // Every disconnect stops it.
    QCoro::waitFor(_node->sync->disconnect(false));
    QVERIFY(!SyncServiceTestAccess::isHeartbeatActive(*_node->sync));
}

// The clock stands still in 2021, far from the system's time, so a ping stamped from the system
// clock could not match it.
void TestSyncIncoming::heartbeatPingCarriesTheLinksTime() {
    ManualClock clock(QDateTime(QDate(2021, 3, 4), QTime(12, 0)));
    Node node(_relay->host(), nullptr, &clock);
    QVERIFY(QCoro::waitFor(node.sync->connectViaCloudRelay(ConnectionRole::director, QStringLiteral("HBCL-HBCL"),
                                                           QStringLiteral("hb-pass"))));
    QTRY_VERIFY(!_relay->publishedTo(node.ownTopic()).isEmpty());

    const TestRelay::Published published = _relay->publishedTo(node.ownTopic()).first();
    const QString plain = EncryptionHelper::decryptString(QString::fromUtf8(published.body), QStringLiteral("hb-pass"));
    // The time passed in here is a day ahead of the clock on purpose. If the parser took its time
    // from this argument instead of from the ping, the comparison of timestamps below would be off
    // by a day.
    const SyncMessage message = SyncMessage::fromJson(parseJson(plain), clock.now().addDays(1));
    QCOMPARE(message.type, SyncMessageType::ping);
    QCOMPARE(message.timestamp, clock.now());
}

// Works through the quiet period with a clock moved by hand. The first beat goes out at once,
// since nothing was sent before it. Ten beats 90 seconds apart then reach exactly 900 seconds and
// still send nothing; the eleventh, at 990 seconds, does. The limit therefore has to be passed,
// not just reached.
void TestSyncIncoming::heartbeatWaitsForAQuietQuarterHour() {
    ManualClock clock(QDateTime(QDate(2021, 3, 4), QTime(12, 0)));
    Node node(_relay->host(), nullptr, &clock);
    // A day between beats keeps the timer from adding one of its own during the test, so the
    // counts depend on the explicit calls.
    node.sync->heartbeatIntervalMs = 24 * 3600 * 1000;  // beaten by hand
    QVERIFY(QCoro::waitFor(node.sync->connectViaCloudRelay(ConnectionRole::director, QStringLiteral("HBQT-HBQT"),
                                                           QStringLiteral("hb-pass"))));
    // Counts all publications on the own topic, whatever their type, so any other traffic there
    // would show up as well.
    const auto pings = [&] { return _relay->publishedTo(node.ownTopic()).size(); };
    SyncServiceTestAccess::heartbeat(*node.sync);
    QTRY_COMPARE(pings(), 1);
    // The first ping has to be finished before the clock moves. Were it still in flight, the time
    // of the last publication could be taken from a later moment and the beats counted below would
    // no longer fit.
    QTRY_COMPARE(node.sync->publisher()->publicationsInFlight(), 0);
    // Something went out a moment ago: the beats keep still for 15 minutes.
    for (int beat = 1; beat <= 10; ++beat) {
        clock.advanceSeconds(90);
        SyncServiceTestAccess::heartbeat(*node.sync);
    }
    // The tenth beat may have started a publication that has not reached the relay yet; the pause
    // gives it time to appear before the count is read.
    waitToShowNothingHappens(100);
    QCOMPARE(pings(), 1);
    clock.advanceSeconds(90);
    SyncServiceTestAccess::heartbeat(*node.sync);
    QTRY_COMPARE(pings(), 2);
}

// Offers the same envelope by every route the node has: the replay when it subscribes, the poll
// after connecting, an explicit poll and a resubscription. The processed id is what must hold it
// to one arrival.
void TestSyncIncoming::messageReplayedByRelayArrivesOnce() {
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"));
    // Published before this device subscribed: the socket's replay and the poll both carry it.
    _relay->inject(SyncService::getHashedTopic(_node->sync->pairingCode()),
                   sealed(message, _node->sync->pairingSecret()).toUtf8());
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    // The poll has to have been made before the first count means anything for both routes.
    QTRY_VERIFY(requestsContaining(*_relay, QStringLiteral("poll=1")).size() >= 1);
    QTRY_COMPARE(_node->countReceived(message.id), 1);
    // Two more chances for the envelope to come in again, now that its id has been recorded.
    QCoro::waitFor(_node->sync->pollMissedMessages());
    QCoro::waitFor(_node->sync->resubscribeAllTopics());
    waitToShowNothingHappens(100);
    QCOMPARE(_node->countReceived(message.id), 1);
    QVERIFY(_node->sync->incoming()->processedMessageIds().contains(message.id));
}

// The relay hands every live message over twice. Waiting for two arrivals alone would also accept
// the first message received twice, so the ids are compared at the end, which checks the order
// too.
void TestSyncIncoming::liveDuplicatesArriveOnce() {
    _relay->setDeliverTwice(true);
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    const SyncMessage first = chatFrom(QStringLiteral("PEERDEV1"), QStringLiteral("one"));
    const SyncMessage second = chatFrom(QStringLiteral("PEERDEV1"), QStringLiteral("two"));
    _relay->inject(_node->ownTopic(), sealed(first, _node->sync->pairingSecret()).toUtf8());
    _relay->inject(_node->ownTopic(), sealed(second, _node->sync->pairingSecret()).toUtf8());
    QTRY_COMPARE(_node->received.size(), 2);
    // Time for the late copy of the second message, which may still be on its way when the count
    // reaches two.
    waitToShowNothingHappens(100);
    QCOMPARE(_node->receivedIds(), (QStringList{first.id, second.id}));
}

// A long envelope reaches the subscriber as a notice with a link, and the node has to fetch the
// body before it can decode it.
void TestSyncIncoming::attachmentDeliveredMessage() {
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    // Long enough that the sender hands it over as "payload.bin".
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"), QString(5000, u'x'));
    const QString body = sealed(message, _node->sync->pairingSecret());
    // Guards the test's own premise: sealed, the 5000 characters must exceed what the sender puts
    // inline, or this would not be the case a real sender produces.
    QVERIFY(body.size() > RelayPublisher::kLongestInlinePublication);
    // The X-Filename header is what makes the relay keep the body as an attachment, as
    // isAttachment confirms just below.
    const QString id = _relay->inject(_node->ownTopic(), body.toUtf8(), {{"X-Filename", "payload.bin"}});
    QVERIFY(!id.isEmpty());
    QVERIFY(_relay->publishedTo(_node->ownTopic()).last().isAttachment);
    QTRY_COMPARE(_node->countReceived(message.id), 1);
    // The full length shows that the text came from the downloaded body and was not cut anywhere.
    QCOMPARE(_node->received.last().message.payload.at("text").get<std::string>().size(), size_t(5000));
}

// The node follows an attachment link to its own relay's host and port and to no other. A short
// message is enough, because the header alone turns it into an attachment.
void TestSyncIncoming::attachmentFromAnotherHostIsIgnored() {
    // Another port on the same machine is another host.
    _relay->setAttachmentBaseUrl(QStringLiteral("https://") + closedLocalHost());
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"));
    _relay->inject(_node->ownTopic(), sealed(message, _node->sync->pairingSecret()).toUtf8(),
                   {{"X-Filename", "payload.bin"}});
    // The marker goes out inline after the attachment, on the same topic. Once it has arrived, the
    // notice before it has been delivered as well, so the missing message is a refusal and not a
    // delay.
    const SyncMessage marker = chatFrom(QStringLiteral("PEERDEV1"), QStringLiteral("marker"));
    _relay->setAttachmentBaseUrl(_relay->baseUrl());
    _relay->inject(_node->ownTopic(), sealed(marker, _node->sync->pairingSecret()).toUtf8());
    QTRY_COMPARE(_node->countReceived(marker.id), 1);
    waitToShowNothingHappens(100);
    QCOMPARE(_node->countReceived(message.id), 0);
    // Nor may the node try the same file on its own relay instead of the foreign host.
    QVERIFY(!anyRequestContains(*_relay, QStringLiteral("/file/")));
}

void TestSyncIncoming::anAttachmentHeardAgainIsDownloadedOnce() {
    // Live twice on the socket, then once more in the poll of what was missed.
    _relay->setDeliverTwice(true);
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"), QString(5000, u'y'));
    // Clearing here lets the final count of file requests cover this one message.
    _relay->clearRequestLog();
    _relay->inject(_node->ownTopic(), sealed(message, _node->sync->pairingSecret()).toUtf8(),
                   {{"X-Filename", "payload.bin"}});
    QTRY_COMPARE(_node->countReceived(message.id), 1);
    QCoro::waitFor(_node->sync->pollMissedMessages());
    waitToShowNothingHappens(100);
    QCOMPARE(_node->countReceived(message.id), 1);
    // Three hearings, one download. Counting arrivals would not show this, since a second download
    // could still be dropped later as a repeat.
    QCOMPARE(_relay->requestLog().filter(QStringLiteral("GET /file/")).size(), 1);
}

// The sender's id lies inside the sealed body, so a node that looked at it first would have to
// download the attachment to learn that it is its own. No file request at all means the
// publication is recognised before that, both live and in the poll.
void TestSyncIncoming::ownLongPublicationsAreNotDownloadedBack() {
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    _relay->clearRequestLog();
    const SyncMessage own{.type = SyncMessageType::chatMessage,
                          .senderId = _node->sync->deviceId(),
                          .timestamp = recordTime(),
                          .payload = Json{{"text", std::string(5000, 'z')}}};
    QVERIFY(QCoro::waitFor(_node->sync->sendMessageAsync(own)));
    QVERIFY(_relay->publishedTo(_node->ownTopic()).last().isAttachment);
    QCoro::waitFor(_node->sync->pollMissedMessages());
    // Covers a download started by the live copy or the poll that has not been logged yet.
    waitToShowNothingHappens(200);
    QCOMPARE(_relay->requestLog().filter(QStringLiteral("GET /file/")).size(), 0);
}

// A contact added while connected is not heard until resubscribeAllTopics() opens a socket with
// the new list. The status must stay connected throughout, without passing for a lost link.
void TestSyncIncoming::resubscriptionJoinsNewContacts() {
    QSignalSpy opened(_relay.get(), &TestRelay::subscriptionOpened);
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.first().at(0).toString(), _node->ownTopic());

    const PartnerContact later =
        _node->addContact(QStringLiteral("Later"), QStringLiteral("LLLL-MMMM"), QStringLiteral("sl"));
    _relay->clearRequestLog();
    QCoro::waitFor(_node->sync->resubscribeAllTopics());
    const QString laterTopic = SyncService::getHashedTopic(later.pairingCode);
    QTRY_COMPARE(opened.size(), 2);
    // The new socket names the complete list, the own topic included, since it replaces the old
    // one rather than standing beside it.
    QCOMPARE(opened.last().at(0).toString(), _node->ownTopic() + u',' + laterTopic);
    // The poll ran before resubscribeAllTopics() completed.
    QVERIFY(anyRequestContains(*_relay, laterTopic + QStringLiteral("/json?poll=1&since=24h")));
    QCOMPARE(_node->sync->status(), ConnectionStatus::connected);
    QCOMPARE(_node->sync->statusMessage(), QStringLiteral("Connected via Global Cloud Link (E2EE)"));

    // The new topic must also deliver, and the later contact's secret must already be among the
    // keys tried.
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV2"));
    _relay->inject(laterTopic, sealed(message, later.pairingSecret).toUtf8());
    QTRY_COMPARE(_node->countReceived(message.id), 1);
}

// The socket made by a resubscription is a different one from the first connection's, and its loss
// has to be noticed and repaired in the same way.
void TestSyncIncoming::lostResubscribedSocketIsReconnected() {
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    QCoro::waitFor(_node->sync->resubscribeAllTopics());
    // Waits until one subscription is left, so that the drop below hits the replacement and not a
    // socket that was about to be closed anyway.
    QTRY_COMPARE(_relay->openSubscriptionCount(), 1);

    _relay->dropAllConnections();
    QTRY_COMPARE(_node->sync->statusMessage(), QStringLiteral("Relay disconnected (Reconnecting...)"));
    QCOMPARE(_node->sync->status(), ConnectionStatus::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(_node->sync->status(), ConnectionStatus::connected, 5000);
}

// An explicit disconnect wins over everything the resubscription started: no socket may come up
// late, and the watchdog may not bring the link back.
void TestSyncIncoming::explicitDisconnectDuringResubscriptionStaysDown() {
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    QCoro::waitFor(_node->sync->resubscribeAllTopics());
    QCoro::waitFor(_node->sync->disconnect());
    // A connection lost at this point must not replace the "Disconnected" text with one that
    // promises a reconnect.
    _relay->dropAllConnections();
    // Four watchdog intervals, so a watchdog left running would have had several chances to
    // reconnect.
    waitToShowNothingHappens(4 * _node->sync->reconnectWatchdogIntervalMs);
    QCOMPARE(_node->sync->status(), ConnectionStatus::disconnected);
    QCOMPARE(_node->sync->statusMessage(), QStringLiteral("Disconnected"));
    QCOMPARE(_relay->openSubscriptionCount(), 0);
}

// ---- Decoding --------------------------------------------------------------------

void TestSyncIncoming::decoding_data() {
    QTest::addColumn<QString>("sealedWith");  // "plain", "own", "contact", "blocked", "stranger"
    QTest::addColumn<int>("type");
    // "<self>" and "<selfcode>" are placeholders. QTest builds the rows before init() has made the
    // node, so its device id and code are not known yet; decoding() puts them in.
    QTest::addColumn<QString>("envelopeSender");
    QTest::addColumn<QString>("payloadKey");
    QTest::addColumn<QString>("payloadValue");  // "<number>" for a number
    QTest::addColumn<bool>("taken");
    // Compared just for rows with `taken` set; the dropped rows carry Key::plain as a filler.
    QTest::addColumn<MessageOrigin::Key>("key");

    // The types travel through the table as int, which needs no meta type of its own, and
    // decoding() casts them back.
    const int chat = static_cast<int>(SyncMessageType::chatMessage);
    const int pairingRequest = static_cast<int>(SyncMessageType::pairingRequest);
    const int dispatchOrder = static_cast<int>(SyncMessageType::dispatchOrder);
    using Key = MessageOrigin::Key;
    QTest::newRow("own passphrase") << "own" << chat << "PEER"
                                    << ""
                                    << "" << true << Key::ownPassphrase;
    QTest::newRow("contact secret") << "contact" << chat << "PEER"
                                    << ""
                                    << "" << true << Key::contactSecret;
    QTest::newRow("under no known key") << "stranger" << chat << "PEER"
                                        << ""
                                        << "" << false << Key::plain;
    // The secret is known to the node but belongs to a blocked contact, so the result equals that
    // of a stranger's.
    QTest::newRow("blocked contact's secret") << "blocked" << chat << "PEER"
                                              << ""
                                              << "" << false << Key::plain;
    // This row and the next are both unsealed and differ just in type: a pairing request may come
    // in the clear, a directive may not.
    QTest::newRow("plain pairing request") << "plain" << pairingRequest << "PEER"
                                           << ""
                                           << "" << true << Key::plain;
    QTest::newRow("plain directive") << "plain" << dispatchOrder << "PEER"
                                     << ""
                                     << "" << false << Key::plain;
    QTest::newRow("own device id") << "own" << chat << "<self>"
                                   << ""
                                   << "" << false << Key::plain;
    // The envelope names a peer and opens under a contact's secret, yet the sender id in the
    // payload is the node's own. Either place is enough to drop it.
    QTest::newRow("own device id in payload") << "contact" << chat << "PEER"
                                              << "senderId"
                                              << "<self>" << false << Key::plain;
    // The code is put in lower case with two leading spaces, so it is recognised only if both
    // sides are brought to the same form before comparing.
    QTest::newRow("own code in payload") << "contact" << chat << "PEER"
                                         << "senderCode"
                                         << "<selfcode>" << false << Key::plain;
    QTest::newRow("other code in payload") << "contact" << chat << "PEER"
                                           << "senderCode"
                                           << "ZZZZ-ZZZZ" << true << Key::contactSecret;
    // A sender code of the wrong JSON type, the number 42, drops the whole envelope instead of
    // being ignored or raising an exception.
    QTest::newRow("sender code not a text") << "contact" << chat << "PEER"
                                            << "senderCode"
                                            << "<number>" << false << Key::plain;
    QTest::newRow("plain own pairing request") << "plain" << pairingRequest << "<self>"
                                               << ""
                                               << "" << false << Key::plain;
    // "garbage" matches none of the names tested in decoding() and falls through to text that is
    // not valid JSON. decode() has to answer with no value.
    QTest::newRow("not an envelope") << "garbage" << chat << "PEER"
                                     << ""
                                     << "" << false << Key::plain;
}

// Builds one envelope from the row, decodes it directly to see key and contact, and then sends the
// same text through the whole incoming path. The service is not connected, so nothing else can
// arrive.
void TestSyncIncoming::decoding() {
    QFETCH(QString, sealedWith);
    QFETCH(int, type);
    QFETCH(QString, envelopeSender);
    QFETCH(QString, payloadKey);
    QFETCH(QString, payloadValue);
    QFETCH(bool, taken);
    QFETCH(MessageOrigin::Key, key);

    SyncService& sync = *_node->sync;
    // Fixed by hand so that the rows can seal with a known passphrase. It differs from both
    // contacts' secrets, which keeps it clear which key opened an envelope.
    sync.setPairingSecret(QStringLiteral("own-pass"));
    const PartnerContact contact =
        _node->addContact(QStringLiteral("C"), QStringLiteral("CCCC-CCCC"), QStringLiteral("contact-pass"));
    _node->addContact(QStringLiteral("B"), QStringLiteral("BBBB-BBBB"), QStringLiteral("blocked-pass"), true);

    // Fills in the placeholders and returns other values unchanged. For a code "ABCD-EFGH",
    // "<selfcode>" would become "  abcd-efgh".
    const auto resolve = [&](const QString& value) {
        return value == QLatin1String("<self>")       ? sync.deviceId()
               : value == QLatin1String("<selfcode>") ? QStringLiteral("  ") + sync.pairingCode().toLower()
                                                      : value;
    };
    SyncMessage message{
        .type = static_cast<SyncMessageType>(type), .senderId = resolve(envelopeSender), .timestamp = recordTime()};
    // Rows without a payload key leave the payload as the message type creates it.
    if (!payloadKey.isEmpty()) {
        if (payloadValue == QLatin1String("<number>"))
            message.payload[payloadKey.toStdString()] = 42;
        else
            message.payload[payloadKey.toStdString()] = resolve(payloadValue).toStdString();
    }
    QString raw;
    if (sealedWith == QLatin1String("plain"))
        raw = message.encode();
    else if (sealedWith == QLatin1String("own"))
        raw = sealed(message, QStringLiteral("own-pass"));
    else if (sealedWith == QLatin1String("contact"))
        raw = sealed(message, QStringLiteral("contact-pass"));
    else if (sealedWith == QLatin1String("blocked"))
        raw = sealed(message, QStringLiteral("blocked-pass"));
    else if (sealedWith == QLatin1String("stranger"))
        raw = sealed(message, QStringLiteral("stranger-pass"));
    else
        raw = QStringLiteral("{not json");

    const auto decoded = sync.incoming()->decode(raw, QStringLiteral("relay"));
    QCOMPARE(decoded.has_value(), taken);
    if (taken) {
        QCOMPARE(decoded->message.id, message.id);
        QCOMPARE(decoded->origin.key, key);
        // A contact id belongs to the contactSecret key alone; under the own passphrase or in
        // plain text it stays empty.
        QCOMPARE(decoded->origin.contactId, key == MessageOrigin::Key::contactSecret ? contact.id : QString());
    }

    // A key that failed leaves nothing behind for the next TLS read on this thread.
    QCOMPARE(ERR_peek_error(), 0UL);

    // Through the whole path: handed to processing exactly when decoded.
    QCoro::waitFor(sync.incoming()->_processIncomingRaw(raw));
    // That a taken message still arrives here also shows that the decode() call above did not
    // record its id; otherwise this second pass would count as a repeat.
    QCOMPARE(_node->countReceived(message.id), taken ? 1 : 0);
}

// Covers a contact whose secret equals the own passphrase. An own envelope must be dropped
// although it opens, and such a contact must not keep a later contact's secret from being tried.
void TestSyncIncoming::contactSharingTheOwnPassphraseIsNotTriedTwice() {
    _node->sync->setPairingSecret(QStringLiteral("shared"));
    _node->addContact(QStringLiteral("Same"), QStringLiteral("SSSS-SSSS"), QStringLiteral("shared"));
    const PartnerContact other =
        _node->addContact(QStringLiteral("Other"), QStringLiteral("OOOO-OOOO"), QStringLiteral("other"));
    // Opens under the own passphrase but is the installation's own: the
    // contact with the same secret is skipped, the other one does not open it.
    const SyncMessage own = chatFrom(_node->sync->deviceId());
    QVERIFY(!_node->sync->incoming()->decode(sealed(own, QStringLiteral("shared")), QStringLiteral("relay")));
    const SyncMessage fromOther = chatFrom(QStringLiteral("OTHERDEV"));
    const auto decoded =
        _node->sync->incoming()->decode(sealed(fromOther, QStringLiteral("other")), QStringLiteral("relay"));
    QVERIFY(decoded);
    QCOMPARE(decoded->origin.contactId, other.id);
}

// What the node publishes on its own topic comes back to it over its subscription. The marker
// follows on the same topic, so when it arrives the own ping has had its turn.
void TestSyncIncoming::ownMessagesComingBackAreDropped() {
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    const SyncMessage own{
        .type = SyncMessageType::ping, .senderId = _node->sync->deviceId(), .timestamp = recordTime()};
    QVERIFY(QCoro::waitFor(_node->sync->sendMessageAsync(own)));
    QTRY_COMPARE(_relay->publishedTo(_node->ownTopic()).size(), 1);
    const SyncMessage marker = chatFrom(QStringLiteral("PEERDEV1"));
    _relay->inject(_node->ownTopic(), sealed(marker, _node->sync->pairingSecret()).toUtf8());
    QTRY_COMPARE(_node->countReceived(marker.id), 1);
    QCOMPARE(_node->countReceived(own.id), 0);
}

// ---- Processed ids --------------------------------------------------------------------

void TestSyncIncoming::processedIdsKeptTwoDaysNotCappedByCount() {
    // Ids are forgotten by age and not by number. The clock is moved by hand, so the two days pass
    // without waiting.
    ManualClock clock(QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
    Node node(_relay->host(), nullptr, &clock);
    SyncService& sync = *node.sync;
    for (int i = 0; i < 600; ++i)
        QVERIFY(sync.incoming()->recordProcessed(QStringLiteral("id-%1").arg(i)));
    // recordProcessed() answers true for a new id and false for a known one, and the known one is
    // not stored a second time, as the count of 600 shows.
    QVERIFY(!sync.incoming()->recordProcessed(QStringLiteral("id-0")));
    QCOMPARE(sync.incoming()->processedMessageIds().size(), 600);

    // A replay a day later still finds the oldest.
    clock.advanceSeconds(24 * 3600);
    QVERIFY(sync.incoming()->isProcessed(QStringLiteral("id-0")));
    // Recording a known id again does not renew its time: id-0 is met again here at 24 hours and
    // is still gone at 48 hours and a minute.
    QVERIFY(!sync.incoming()->recordProcessed(QStringLiteral("id-0")));
    QVERIFY(sync.incoming()->recordProcessed(QStringLiteral("day-2")));

    // Past 48 hours the first day's ids go; the second day's stay.
    clock.advanceSeconds(24 * 3600 + 60);
    // By now the first ids are 48 hours and one minute old and day-2 is 24 hours and one minute,
    // so just the former are past the limit.
    QVERIFY(sync.incoming()->recordProcessed(QStringLiteral("day-3")));
    QCOMPARE(sync.incoming()->processedMessageIds(), (QStringList{QStringLiteral("day-2"), QStringLiteral("day-3")}));

    // The store may be written after the call returns, so the list is awaited there. value_or
    // covers the time before the key exists.
    QTRY_VERIFY(node.store->getStringList(IncomingPipeline::kProcessedIdsKey).value_or(QStringList()).size() == 2);
    const QStringList stored = *node.store->getStringList(IncomingPipeline::kProcessedIdsKey);
    // Entries are stored as the id, a bar and the time of recording in milliseconds. The time
    // expected is that of day-2's own recording, 24 hours and 60 seconds back, not the time of the
    // last save.
    QCOMPARE(stored.first(),
             QStringLiteral("day-2|%1").arg(clock.now().addSecs(-(24 * 3600 + 60)).toMSecsSinceEpoch()));
}

void TestSyncIncoming::processedIdsSurviveARestart() {
    // Made before both nodes and handed to them as a plain pointer, so it has to outlive them. It
    // carries the identity and the processed ids from the first node to the second.
    auto store = SqlitePreferencesStore::openInMemory();
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"));
    QString topic;
    QString secret;
    {
        Node first(_relay->host(), store.get());
        QCoro::waitFor(first.sync->init());
        QTRY_COMPARE(first.sync->status(), ConnectionStatus::connected);
        topic = first.ownTopic();
        secret = first.sync->pairingSecret();
        _relay->inject(topic, sealed(message, secret).toUtf8());
        QTRY_COMPARE(first.countReceived(message.id), 1);
        // Lets the first node finish its incoming work before the block ends and destroys it, so
        // the restart does not cut a message off halfway.
        QTRY_COMPARE(first.sync->incoming()->pendingIncomingCount(), 0);
    }
    // The restart replays the last 24 hours; the envelope is not processed again.
    Node second(_relay->host(), store.get());
    const SyncMessage marker = chatFrom(QStringLiteral("PEERDEV1"), QStringLiteral("after restart"));
    QCoro::waitFor(second.sync->init());
    // The second node read the same code from the store. With a fresh identity it would listen to
    // another topic, and the missing message would prove nothing.
    QCOMPARE(second.ownTopic(), topic);
    QTRY_COMPARE(second.sync->status(), ConnectionStatus::connected);
    _relay->inject(topic, sealed(marker, secret).toUtf8());
    QTRY_COMPARE(second.countReceived(marker.id), 1);
    // The log runs over both nodes, hence two polls: the first node's and the one after the
    // restart, which can offer the old envelope again.
    QTRY_VERIFY(requestsContaining(*_relay, QStringLiteral("poll=1")).size() >= 2);
    waitToShowNothingHappens(150);
    QCOMPARE(second.countReceived(message.id), 0);
}

// Reads a list that mixes bare ids, an id that itself contains a bar, an entry with a time three
// days back, and a repeat. "odd|name" has no number after its bar, so it is kept whole as an id,
// while "old" is past the 48 hours and goes.
void TestSyncIncoming::legacyProcessedIdListIsRead() {
    ManualClock clock(QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
    auto store = SqlitePreferencesStore::openInMemory();
    const qint64 threeDaysAgo = clock.now().addDays(-3).toMSecsSinceEpoch();
    store->setStringList(IncomingPipeline::kProcessedIdsKey,
                         {QStringLiteral("plain-a"), QStringLiteral("plain-b"), QStringLiteral("odd|name"),
                          QStringLiteral("old|%1").arg(threeDaysAgo), QStringLiteral("plain-a")});
    // No relay answers at this host, and the short timeouts make both connection paths give up
    // quickly. The stored ids must be loaded even though init() cannot connect.
    Node node(kClosedHost, store.get(), &clock);
    node.sync->relayTransport()->webSocketOpenTimeoutMs = 100;
    node.sync->relayTransport()->streamOpenTimeoutMs = 100;
    QCoro::waitFor(node.sync->init());
    // Bare ids count from now; an entry too old to matter is gone; repeats are one.
    QCOMPARE(node.sync->incoming()->processedMessageIds(),
             (QStringList{QStringLiteral("plain-a"), QStringLiteral("plain-b"), QStringLiteral("odd|name")}));
    // 47 hours is inside the two days, so an id that came without a time is still known. Its age
    // runs from the moment it was read.
    clock.advanceSeconds(47 * 3600);
    QVERIFY(!node.sync->incoming()->recordProcessed(QStringLiteral("plain-b")));
}

// Runs the tests with a QCoreApplication, which supplies the event loop for sockets and timers
// without needing a display.
QTEST_GUILESS_MAIN(TestSyncIncoming)
#include "tst_sync_incoming.moc"
