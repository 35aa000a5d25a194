// The incoming pipeline on its own, through its seams: the own keys it is
// given are the ones tried, what decoding reads ahead on the worker reaches
// the hand-over, and a processed id held back reaches the store only once it
// is let go. Then under load, in a whole link: own publications coming back
// are dropped unopened, the key of the contact whose topic a text came on is
// tried first, large texts opened on a worker thread are still handed over in
// arrival order, and a replay of many state reports leaves the Director's
// mirror exactly as processing them one by one does.

#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/order_link.h"
#include "link/player_mirrors.h"
#include "link/relay_transport.h"
#include "link/state_broadcast_pacer.h"
#include "models/active_order.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

using namespace syncfixture;

namespace {

const QString kPlayerCode = QStringLiteral("PLAY-ER01");
const QString kPlayerSecret = QStringLiteral("player-secret");

SyncMessage chatFrom(const QString& senderId, const QString& text = QStringLiteral("hello")) {
    SyncMessage message{.type = SyncMessageType::chatMessage, .senderId = senderId, .timestamp = recordTime()};
    message.payload = Json{{"text", text.toStdString()}};
    return message;
}

// Report `index` of a day: a window of the orders moves on from report to
// report, some of them wait for review, and the figures change.
SyncMessage stateReport(int index, int orders) {
    const QDateTime at = QDateTime(QDate(2025, 3, 1), QTime(8, 0)).addSecs(index * 600);
    Json active = Json::array();
    Json review = Json::array();
    for (int i = index; i < index + orders; ++i) {
        const OrderItem item{.id = QStringLiteral("directive-%1").arg(i),
                             .title = QStringLiteral("Directive %1").arg(i)};
        const bool reviewing = i % 7 == index % 7;
        const ActiveOrder order{.id = QStringLiteral("active-%1").arg(i),
                                .order = item,
                                .assignedAt = at.addSecs(-60 * i),
                                .status = reviewing ? OrderStatus::underReview : OrderStatus::active,
                                .timeSpentSeconds = index * 10 + i,
                                .assignedByDirector = true};
        (reviewing ? review : active).push_back(order.toJson());
    }
    Json payload = Json::object();
    payload["tokens"] = 100 + index;
    payload["streak"] = index / 3;
    payload["activeOrders"] = std::move(active);
    payload["underReviewOrders"] = std::move(review);
    payload["pendingRedemptions"] = Json::array();
    return SyncMessage{.type = SyncMessageType::sendState,
                       .senderId = QStringLiteral("PLAYERDV"),
                       .timestamp = at,
                       .payload = std::move(payload)};
}

PartnerContact playerContact(const QString& relayHost) {
    PartnerContact player;
    player.id = QStringLiteral("player-contact");
    player.displayName = QStringLiteral("Player");
    player.pairingCode = kPlayerCode;
    player.pairingSecret = kPlayerSecret;
    player.customRelayHost = relayHost;
    return player;
}

QStringList storedForm(const QList<ActiveOrder>& orders) {
    QStringList texts;
    for (const ActiveOrder& order : orders)
        texts.append(dumpJson(order.toJson()));
    return texts;
}

// A pipeline with nothing around it: the seams record what it asks and hands over.
struct Standalone {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(8, 0))};
    LinkIdentity identity;
    StateBroadcastPacer pacer{[] {}, &clock};
    IncomingPipeline::OwnKeys ownKeys;
    QHash<QString, QStringList> holdersOfSecret;
    QList<IncomingEnvelope> handedOver;
    QList<bool> orderReadAhead;
    QList<bool> pacerHeldAtHandOver;
    QThread* readAheadThread = nullptr;
    int drained = 0;
    std::unique_ptr<IncomingPipeline> pipeline;

    Standalone() {
        identity.setSecret(QStringLiteral("own-now"));
        IncomingPipeline::Seams seams{
            .ownKeys = [this] { return ownKeys; },
            .contactsHoldingSecret = [this](const QString& secret) { return holdersOfSecret.value(secret); },
            .ownTopics = [this] { return QStringList{LinkIdentity::topicOf(identity.code())}; },
            .readAhead =
                [this](const SyncMessage& message) {
                    readAheadThread = QThread::currentThread();
                    IncomingPipeline::ReadAhead read;
                    if (message.type == SyncMessageType::dispatchOrder)
                        read.order = std::make_shared<const OrderItem>(OrderItem{.id = QStringLiteral("read")});
                    return read;
                },
            .handOver = [this](IncomingEnvelope envelope,
                               const IncomingPipeline::ReadAhead& readAhead) -> QCoro::Task<void> {
                handedOver.append(std::move(envelope));
                orderReadAhead.append(readAhead.order != nullptr);
                pacerHeldAtHandOver.append(pacer.isHeld());
                co_return;
            },
            .drained = [this] { ++drained; },
        };
        pipeline = std::make_unique<IncomingPipeline>(&identity, store.get(), &clock, &pacer, std::move(seams));
    }

    QStringList storedIds() const {
        QStringList ids;
        for (const QString& entry : store->getStringList(IncomingPipeline::kProcessedIdsKey).value_or(QStringList()))
            ids.append(entry.section(QLatin1Char('|'), 0, 0));
        return ids;
    }
};

}  // namespace

class TestIncomingPipeline : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void ownKeysComeFromItsSeam_data();
    void ownKeysComeFromItsSeam();
    void readAheadRunsOnTheWorkerAndReachesTheHandOver();
    void heldMarkReachesTheStoreOnlyWhenLetGo();
    void ownPublicationsComeBackUnopened();
    void keyOfTheTopicsContactIsTriedFirst_data();
    void keyOfTheTopicsContactIsTriedFirst();
    void largeTextsStillArriveInOrder();
    void replayOfManyReportsEndsInTheSameMirror_data();
    void replayOfManyReportsEndsInTheSameMirror();

private:
    void connectNode();

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<Node> _node;
};

void TestIncomingPipeline::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _node = std::make_unique<Node>(_relay->host());
}

void TestIncomingPipeline::cleanup() {
    _node.reset();
    _relay.reset();
}

void TestIncomingPipeline::ownKeysComeFromItsSeam_data() {
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("holders");
    QTest::newRow("current own passphrase")
        << QStringLiteral("own-now") << true << QStringList{QStringLiteral("told"), QStringLiteral("pair-a")};
    QTest::newRow("previous own passphrase")
        << QStringLiteral("own-before") << true << QStringList{QStringLiteral("told-before"), QStringLiteral("pair-b")};
    QTest::newRow("a key nobody gave it") << QStringLiteral("stranger") << false << QStringList();
}

void TestIncomingPipeline::ownKeysComeFromItsSeam() {
    QFETCH(QString, secret);
    QFETCH(bool, opens);
    QFETCH(QStringList, holders);
    Standalone node;
    node.ownKeys = {.previousSecret = QStringLiteral("own-before"),
                    .holders = {QStringLiteral("told")},
                    .previousHolders = {QStringLiteral("told-before")}};
    node.holdersOfSecret.insert(QStringLiteral("own-now"), {QStringLiteral("pair-a")});
    node.holdersOfSecret.insert(QStringLiteral("own-before"),
                                {QStringLiteral("pair-b"), QStringLiteral("told-before")});

    const SyncMessage chat = chatFrom(QStringLiteral("PARTNER1"));
    const std::optional<IncomingEnvelope> decoded =
        node.pipeline->decode(sealed(chat, secret), QStringLiteral("relay"));
    QCOMPARE(decoded.has_value(), opens);
    if (!opens)
        return;
    QCOMPARE(decoded->message.id, chat.id);
    QCOMPARE(decoded->origin.key, MessageOrigin::Key::ownPassphrase);
    QCOMPARE(decoded->origin.holderIds, holders);
    // Its own envelope, under the same key, is never taken.
    QVERIFY(!node.pipeline->decode(sealed(chatFrom(node.identity.deviceId()), secret), QStringLiteral("relay")));
}

void TestIncomingPipeline::readAheadRunsOnTheWorkerAndReachesTheHandOver() {
    Standalone node;
    node.pipeline->offThreadDecodeChars = 1;
    SyncMessage dispatch{.type = SyncMessageType::dispatchOrder,
                         .senderId = QStringLiteral("DIRECTOR"),
                         .timestamp = recordTime(),
                         .payload = Json{{"title", "Stand up"}}};
    const SyncMessage chat = chatFrom(QStringLiteral("DIRECTOR"));

    // Both texts are in the line before either is opened: a worker done with
    // the first before the second came in would end the line in between.
    auto gate = std::make_shared<QSemaphore>();
    node.pipeline->beforeOffThreadDecode = [gate] { gate->acquire(); };
    auto first = node.pipeline->_processIncomingRaw(sealed(dispatch, QStringLiteral("own-now")));
    auto second = node.pipeline->_processIncomingRaw(sealed(chat, QStringLiteral("own-now")));
    gate->release(2);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));

    QCOMPARE(node.handedOver.size(), 2);
    QCOMPARE(node.handedOver[0].message.id, dispatch.id);
    QCOMPARE(node.handedOver[1].message.id, chat.id);
    QCOMPARE(node.orderReadAhead, (QList<bool>{true, false}));
    QVERIFY(node.readAheadThread);
    QVERIFY(node.readAheadThread != QThread::currentThread());
    // The reports asked for meanwhile wait until the line is through.
    QCOMPARE(node.pacerHeldAtHandOver, (QList<bool>{true, true}));
    QTRY_COMPARE(node.drained, 1);
    QVERIFY(!node.pacer.isHeld());
    QCOMPARE(node.pipeline->decryptionAttempts(), 2);
}

void TestIncomingPipeline::heldMarkReachesTheStoreOnlyWhenLetGo() {
    Standalone node;
    const SyncMessage held = chatFrom(QStringLiteral("PARTNER1"));
    QVERIFY(node.pipeline->beginProcessing(held));
    QVERIFY(node.pipeline->isProcessed(held.id));
    // A copy arriving meanwhile, and the installation's own envelope, are not processed.
    QVERIFY(!node.pipeline->beginProcessing(held));
    QVERIFY(!node.pipeline->beginProcessing(chatFrom(node.identity.deviceId())));
    node.pipeline->holdProcessedMark(held.id);
    node.pipeline->endProcessing(held.id);

    // Another id's save is written while the held one stays off the disk.
    const QString other = QStringLiteral("other-envelope");
    QVERIFY(node.pipeline->recordProcessed(other));
    QTRY_VERIFY(node.storedIds().contains(other));
    QVERIFY(!node.storedIds().contains(held.id));

    // The record as it stands at a stop has it: its processing has ended.
    node.pipeline->processedIdsWriteAtStop()();
    QVERIFY(node.storedIds().contains(held.id));
    node.store->setStringList(IncomingPipeline::kProcessedIdsKey, {});

    node.pipeline->releaseProcessedMark(held.id);
    QTRY_VERIFY(node.storedIds().contains(held.id));
    QCOMPARE(node.pipeline->processedMessageIds(), (QStringList{held.id, other}));
}

void TestIncomingPipeline::connectNode() {
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    QTRY_COMPARE(_node->sync->incoming()->pendingIncomingCount(), 0);
}

void TestIncomingPipeline::ownPublicationsComeBackUnopened() {
    const PartnerContact peer =
        _node->addContact(QStringLiteral("Peer"), QStringLiteral("PEER-0001"), QStringLiteral("peer-secret"));
    connectNode();
    const qint64 attemptsBefore = _node->sync->incoming()->decryptionAttempts();

    // One copy to the own topic and one straight to the contact's, which this device reads too.
    const SyncMessage ownPing{
        .type = SyncMessageType::ping, .senderId = _node->sync->deviceId(), .timestamp = recordTime()};
    QVERIFY(QCoro::waitFor(_node->sync->sendMessageAsync(ownPing)));
    const SyncMessage ownChat = chatFrom(_node->sync->deviceId());
    QVERIFY(
        QCoro::waitFor(_node->sync->sendDirectToTopic(peer.pairingCode, peer.pairingSecret, ownChat, _relay->host())));
    const SyncMessage marker = chatFrom(QStringLiteral("PEERDEV1"));
    _relay->inject(_node->ownTopic(), sealed(marker, _node->sync->pairingSecret()).toUtf8());
    QTRY_COMPARE(_node->countReceived(marker.id), 1);
    QTRY_VERIFY(_node->sync->incoming()->droppedUnopenedCount() >= 2);

    // The poll brings all three again: the marker is a repeat, needing no key either.
    QCoro::waitFor(_node->sync->pollMissedMessages());
    QTRY_COMPARE(_node->sync->incoming()->pendingIncomingCount(), 0);

    QCOMPARE(_node->countReceived(ownPing.id), 0);
    QCOMPARE(_node->countReceived(ownChat.id), 0);
    QCOMPARE(_node->countReceived(marker.id), 1);
    // Only the marker was opened, once, under the own passphrase tried first on the own topic.
    QCOMPARE(_node->sync->incoming()->decryptionAttempts() - attemptsBefore, 1);
    QVERIFY(_node->sync->incoming()->droppedUnopenedCount() >= 5);
}

void TestIncomingPipeline::keyOfTheTopicsContactIsTriedFirst_data() {
    QTest::addColumn<QString>("topicOf");
    QTest::addColumn<QString>("sealedWith");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("openedBy");

    QTest::newRow("B's report on B's topic") << "B"
                                             << "B" << 1 << "B";
    QTest::newRow("C's report on C's topic") << "C"
                                             << "C" << 1 << "C";
    // A direct copy to the own topic: the own passphrase and the one it
    // replaced first, then the contacts in list order.
    QTest::newRow("C's copy on the own topic") << "own"
                                               << "C" << 5 << "C";
    QTest::newRow("own passphrase on B's topic") << "B"
                                                 << "own" << 2 << "own";
}

void TestIncomingPipeline::keyOfTheTopicsContactIsTriedFirst() {
    QFETCH(QString, topicOf);
    QFETCH(QString, sealedWith);
    QFETCH(int, attempts);
    QFETCH(QString, openedBy);

    _node->sync->setPairingSecret(QStringLiteral("own-secret"));
    QHash<QString, PartnerContact> contacts;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        contacts.insert(name, _node->addContact(name, name.repeated(4) + QStringLiteral("-0001"),
                                                name.toLower() + QStringLiteral("-secret")));
    connectNode();
    const qint64 attemptsBefore = _node->sync->incoming()->decryptionAttempts();

    const QString topic = topicOf == QLatin1String("own") ? _node->ownTopic()
                                                          : SyncService::getHashedTopic(contacts[topicOf].pairingCode);
    const QString secret =
        sealedWith == QLatin1String("own") ? QStringLiteral("own-secret") : contacts[sealedWith].pairingSecret;
    const SyncMessage message = chatFrom(QStringLiteral("PEERDEV1"));
    _relay->inject(topic, sealed(message, secret).toUtf8());
    QTRY_COMPARE(_node->countReceived(message.id), 1);

    QCOMPARE(_node->sync->incoming()->decryptionAttempts() - attemptsBefore, attempts);
    const MessageOrigin origin = _node->received.last().origin;
    if (openedBy == QLatin1String("own")) {
        QCOMPARE(origin.key, MessageOrigin::Key::ownPassphrase);
    } else {
        QCOMPARE(origin.key, MessageOrigin::Key::contactSecret);
        QCOMPARE(origin.contactId, contacts[openedBy].id);
    }
}

void TestIncomingPipeline::largeTextsStillArriveInOrder() {
    const PartnerContact peer =
        _node->addContact(QStringLiteral("Peer"), QStringLiteral("PEER-0001"), QStringLiteral("peer-secret"));
    _node->sync->incoming()->offThreadDecodeChars = 2000;
    // Held by the worker's texts until released; shared, so a late worker never finds it gone.
    const auto gate = std::make_shared<QSemaphore>();
    _node->sync->incoming()->beforeOffThreadDecode = [gate] { gate->acquire(); };
    const auto openGate = qScopeGuard([&] {
        _node->sync->incoming()->beforeOffThreadDecode = nullptr;
        gate->release(100);
    });

    // The large one is held on the worker while the small one after it is ready at once.
    const SyncMessage large = chatFrom(QStringLiteral("PEERDEV1"), QString(6000, u'x'));
    const SyncMessage small = chatFrom(QStringLiteral("PEERDEV1"), QStringLiteral("after"));
    const QString topic = SyncService::getHashedTopic(peer.pairingCode);
    auto first =
        _node->sync->incoming()->_processIncomingRaw(sealed(large, peer.pairingSecret), QStringLiteral("relay"), topic);
    auto second =
        _node->sync->incoming()->_processIncomingRaw(sealed(small, peer.pairingSecret), QStringLiteral("relay"), topic);
    QCOMPARE(_node->sync->incoming()->pendingIncomingCount(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(_node->countReceived(small.id), 0);

    gate->release();
    QTRY_COMPARE(_node->countReceived(small.id), 1);
    QCOMPARE(_node->receivedIds(), (QStringList{large.id, small.id}));
    QTRY_VERIFY(first.isReady() && second.isReady());
}

void TestIncomingPipeline::replayOfManyReportsEndsInTheSameMirror_data() {
    QTest::addColumn<bool>("thinSlices");
    QTest::newRow("every stage off the UI thread, in its thinnest slices") << true;
    QTest::newRow("every stage on the UI thread, in one go") << false;
}

void TestIncomingPipeline::replayOfManyReportsEndsInTheSameMirror() {
    QFETCH(bool, thinSlices);
    constexpr int kReports = 15;
    constexpr int kOrders = 40;
    QList<SyncMessage> reports;
    const QString playerTopic = SyncService::getHashedTopic(kPlayerCode);
    for (int i = 0; i < kReports; ++i) {
        reports.append(stateReport(i, kOrders));
        _relay->inject(playerTopic, sealed(reports.last(), kPlayerSecret).toUtf8(), {{"x-filename", "payload.bin"}});
    }

    // Thin: every frame and polled line in a turn of its own, every download
    // decoded and every report opened on a worker, one hand-over per turn.
    RelayTransport* transport = _node->sync->relayTransport();
    constexpr int kWhole = 1 << 30;
    _node->sync->incoming()->offThreadDecodeChars = thinSlices ? 1 : kWhole;
    _node->sync->incoming()->incomingSliceMs = thinSlices ? 0 : kWhole;
    transport->deliverySliceMs = thinSlices ? 0 : kWhole;
    transport->offThreadDecodeBytes = thinSlices ? 1 : kWhole;
    _node->partners->addContact(playerContact(_relay->host()));
    QCoro::waitFor(_node->sync->init());
    QTRY_COMPARE(_node->sync->status(), ConnectionStatus::connected);
    for (const SyncMessage& report : reports)
        QTRY_COMPARE(_node->countReceived(report.id), 1);
    QCoro::waitFor(_node->sync->pollMissedMessages());
    QTRY_COMPARE(_node->sync->incoming()->pendingIncomingCount(), 0);
    for (const SyncMessage& report : reports)
        QCOMPARE(_node->countReceived(report.id), 1);

    // The reports come as downloads, which may finish in any order: the
    // reference takes them one by one in the order they reached processing.
    QList<SyncMessage> arrived;
    for (const Received& entry : std::as_const(_node->received))
        if (entry.message.type == SyncMessageType::sendState)
            arrived.append(entry.message);
    QCOMPARE(arrived.size(), qsizetype(kReports));
    Node reference(_relay->host());
    reference.partners->addContact(playerContact(_relay->host()));
    for (const SyncMessage& report : std::as_const(arrived)) {
        auto processing = SyncServiceTestAccess::handleSyncMessage(
            *reference.sync, report,
            MessageOrigin{MessageOrigin::Key::contactSecret, QStringLiteral("player-contact")});
        QCoro::waitFor(std::move(processing));
    }

    QCOMPARE(storedForm(_node->sync->orderLink()->remoteActiveOrders()),
             storedForm(reference.sync->orderLink()->remoteActiveOrders()));
    QCOMPARE(storedForm(_node->sync->orderLink()->remoteReviewOrders()),
             storedForm(reference.sync->orderLink()->remoteReviewOrders()));
    QCOMPARE(_node->sync->orderLink()->confirmedOrderKeys(), reference.sync->orderLink()->confirmedOrderKeys());
    QCOMPARE(_node->sync->orderLink()->remoteTokens(), reference.sync->orderLink()->remoteTokens());
    QCOMPARE(_node->sync->orderLink()->remoteStreak(), reference.sync->orderLink()->remoteStreak());
    // And the mirror holds what the last report to arrive says.
    const Json& last = arrived.last().payload;
    QCOMPARE(_node->sync->orderLink()->remoteTokens(), last["tokens"].get<qint64>());
    QCOMPARE(_node->sync->orderLink()->remoteStreak(), last["streak"].get<qint64>());
    QCOMPARE(_node->sync->orderLink()->remoteReviewOrders().size(), qsizetype(last["underReviewOrders"].size()));
    QVERIFY(_node->sync->orderLink()->remoteActiveOrders().size() >= qsizetype(last["activeOrders"].size()));
    // What the stored mirror says is what is held, each entry naming its Player.
    const auto namingThePlayer = [](Json& json) { json[PlayerMirrors::kPlayerField] = "player-contact"; };
    QCOMPARE(_node->store->getStringList(QString::fromLatin1(DirectorMirror::kActiveOrdersKey)).value_or(QStringList()),
             DirectorMirror::storedForm(_node->sync->orderLink()->remoteActiveOrders(), namingThePlayer));
}

QTEST_GUILESS_MAIN(TestIncomingPipeline)
#include "tst_incoming_pipeline.moc"
