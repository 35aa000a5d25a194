// Complete installations in one process, linked through the loopback relay
// (or the local-network link): the road of one directive from the Director's
// dispatch to the Player and back, with proof, verdicts, tokens and recalls.

#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "link/local_network_link.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/order_link_access.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Runs whole Director and Player stacks in one process and follows directives, proofs, verdicts,
// recalls and tokens between them. The Director's order link publishes to the relay or a local
// socket, the Player's engine takes the change, and acknowledgements and state reports come back
// to fill the Director's mirror. A test first calls linkPair() or startedStack(), then acts on one
// side and reads the result on the other. Delivery is asynchronous, so tests wait for a condition
// before comparing exact values. That something did not happen is shown by a fixed wait or by a
// later marker message that has arrived.
const QString kSharedPassphrase = QStringLiteral("one-passphrase-for-all");

// The fields not named here keep their defaults. The penalty is the same for every directive, and
// rejection() counts on it when it expects 20 tokens to be taken.
OrderItem directive(const QString& title, qint64 reward = 10) {
    return OrderItem{.title = title,
                     .description = QStringLiteral("Do it now."),
                     .verificationType = VerificationType::photoProof,
                     .rewardTokens = reward,
                     .penaltyTokens = 20};
}

// Gives a copy, so the result is a snapshot and must be fetched again after the engine changes.
// Completed and failed orders stay in the engine's list and are still found; a recalled one is
// gone and gives nullopt. Callers that dereference the result at once have already waited for the
// order to arrive.
std::optional<ActiveOrder> orderWithId(const OrderEngine& engine, const QString& id) {
    for (const ActiveOrder& order : engine.activeOrders())
        if (order.id == id)
            return order;
    return std::nullopt;
}

// The Director keeps open orders and orders under review in two lists. Looking up one id in both
// shows that an order moved from one to the other instead of standing in both.
std::optional<ActiveOrder> mirrorEntry(const QList<ActiveOrder>& mirror, const QString& id) {
    for (const ActiveOrder& entry : mirror)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

// State reports paced for tests: the throttle and the engine-change delay
// shortened, so a report asked for goes out within a fraction of a second.
void shortenReports(LinkStack& stack) {
    // The pacer is reached through the running sync service, so the tests call this again after
    // restart(), which starts the stack with its usual delays.
    StateBroadcastPacer* pacer = stack.sync->orderLink()->stateBroadcastPacer();
    pacer->throttleMs = 100;
    pacer->engineChangeDelayMs = 150;
}

// Every installation encrypts with one passphrase and knows it for every
// contact, so each can open the others' own-topic copies: what reaches a
// device then depends on addressing alone.
void shareOnePassphrase(const QList<LinkStack*>& stacks) {
    // Call this after pairing: it changes the contacts that exist at that moment, and one added
    // later would keep its own secret. Both halves are needed, since a device's own secret and the
    // copy its partners hold must agree for messages to open.
    for (LinkStack* stack : stacks) {
        stack->sync->setPairingSecret(kSharedPassphrase);
        for (const PartnerContact& contact : stack->partners->contacts())
            stack->partners->updateContact(contact.copyWith({.pairingSecret = kSharedPassphrase}));
    }
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test, and for each data row too, so no test
// sees another's relay, stacks or toasts.
class TestLinkOrders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void directiveIsAssignedAcknowledgedAndConfirmed();
    void proofWithPhotoReachesTheReviewMirror();
    void approvalPaysAndTheMirrorShowsTheBalance();
    void rejection_data();
    void rejection();
    void recallWithdrawsOnlyTheOpenDirective();
    void tokenAdjustmentReachesThePlayer();
    void resendAfterALostAcknowledgementMakesNoSecondEntry();
    void onlyTheAddressedPlayerAssigns();
    void dispatchToThisDevice();
    void directiveOverTheLocalNetwork();
    void restartReplaysNothingTwice();
    void stopRightAfterProcessingReplaysNothing();
    void redemptionWithAnOrderRunningReachesTheDirectorAtOnce();
    void threeProofPhotosFitTheRelayAndStayWithTheDirector();
    void proofPhotoTheDirectorMissedComesOnRequest();

private:
    std::unique_ptr<LinkStack> startedStack(ConnectionRole role, const QString& nickname, Clock* clock = nullptr);
    void linkPair(Clock* playerClock = nullptr);
    // Dispatches a directive and waits for the Player to hold it; its active-order id.
    QString dispatchAndWait(const OrderItem& order);
    // The Player submits proof for the order (with a photo when given) and
    // sends it for review.
    void submitProof(const QString& id, const std::optional<QString>& photo = std::nullopt);
    // The Player reports now and the Director reads the report: its size on
    // the wire, or -1 when it did not get there.
    qsizetype reportReachesTheDirector();

    std::unique_ptr<TestRelay> _relay;
    // Gathers the toasts of all stacks in the process, the Director's and the Player's alike,
    // which is why the expected titles name the other side.
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
    // Set only by tests that need the Player's time to stand still or to jump; otherwise it is
    // null and the Player runs on the system clock.
    std::unique_ptr<ManualClock> _playerClock;
};

// The relay must be listening before any stack is built, because a stack is given its host on
// construction.
void TestLinkOrders::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
}

// The stacks go first, while the clock they were given and the relay they talk to still exist.
// Resetting an empty pointer does nothing, so a test that started only the Director needs no
// special case.
void TestLinkOrders::cleanup() {
    _player.reset();
    _director.reset();
    _playerClock.reset();
    _effects.reset();
    _relay.reset();
}

// A null clock selects the system clock. A failed start gives a null pointer, so callers verify
// the result before they use it.
std::unique_ptr<LinkStack> TestLinkOrders::startedStack(ConnectionRole role, const QString& nickname, Clock* clock) {
    auto stack = std::make_unique<LinkStack>(_relay->host(), role, clock ? clock : Clock::system());
    if (!stack->start())
        return nullptr;
    stack->sync->setNickname(nickname);
    shortenReports(*stack);
    return stack;
}

// Subscriptions are renewed on both sides once the pairing is done, and waited for, so a test
// begins with both devices listening with the new contact in place. The toasts are cleared last:
// pairing may raise some, and later counts must start from zero.
void TestLinkOrders::linkPair(Clock* playerClock) {
    _director = startedStack(ConnectionRole::director, QStringLiteral("Mistress"));
    _player = startedStack(ConnectionRole::player, QStringLiteral("Pet"), playerClock);
    QVERIFY(_director && _player);
    QVERIFY(pairStacks(*_director, *_player, PartnerRole::submissive));
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(_player->sync->resubscribeAllTopics());
    _effects->clear();
}

QString TestLinkOrders::dispatchAndWait(const OrderItem& order) {
    // The wait is for the list to grow, not merely to hold something: in the recall test it
    // already holds one finished order, so the new one is there when the size goes from 1 to 2.
    // The new order is then read from the front of the list.
    const int before = int(_player->engine->activeOrders().size());
    // Needs a paired Director and Player, since the contact is dereferenced. An empty id tells the
    // caller that the dispatch was refused or that the order did not arrive within five seconds.
    if (!_director->sync->orderLink()->dispatchOrderToPlayer(order, *_director->contactFor(*_player)))
        return {};
    if (!QTest::qWaitFor([&] { return _player->engine->activeOrders().size() > before; }, 5000))
        return {};
    return _player->engine->activeOrders().first().id;
}

void TestLinkOrders::submitProof(const QString& id, const std::optional<QString>& photo) {
    _player->engine->submitOrCompleteOrder(id, QStringLiteral("Done as told"), photo);
    // The order is looked up again after the submission because the lookup returns a copy: one
    // taken earlier would lack the proof text and the photo.
    _player->sync->orderLink()->sendProofForReview(*orderWithId(*_player->engine, id));
}

qsizetype TestLinkOrders::reportReachesTheDirector() {
    const QString secret = _player->contactFor(*_director)->pairingSecret;
    const QString topic = _director->ownTopic();
    // Counted before the broadcast, so the wait below ends on a new envelope and not on one that
    // already lay on the topic. The Player's stored secret for the Director is what opens these
    // envelopes.
    const qsizetype before = linktest::envelopeIdsOn(*_relay, topic, secret).size();
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNowEvenIfUnchanged(*_player->sync));
    if (!QTest::qWaitFor([&] { return linktest::envelopeIdsOn(*_relay, topic, secret).size() > before; }, 5000))
        return -1;
    const QString reportId = linktest::envelopeIdsOn(*_relay, topic, secret).last();
    // Standing on the relay is not the same as being read. The report's id must also be among the
    // Director's processed messages, so that a caller can check the mirror straight afterwards.
    if (!QTest::qWaitFor([&] { return _director->sync->incoming()->processedMessageIds().contains(reportId); }, 5000))
        return -1;
    // This is the length of the body as it was published, which is what a relay's size limit
    // applies to, not the length of the report's plain text.
    return _relay->publishedTo(topic).last().body.size();
}

void TestLinkOrders::directiveIsAssignedAcknowledgedAndConfirmed() {
    linkPair();
    // Connected after linkPair(), which creates the Player's sync service, and before the
    // dispatch, so the one signal expected below is counted from the start.
    QSignalSpy received(_player->sync, &SyncService::orderReceived);
    const QString id = dispatchAndWait(directive("Kneel", 15));
    QVERIFY(!id.isEmpty());
    const ActiveOrder assigned = *orderWithId(*_player->engine, id);
    // Both sides keep the Director's active-order id.
    QCOMPARE(_director->sync->orderLink()->remoteActiveOrders().first().id, id);
    QCOMPARE(assigned.assignedByPartnerName, std::optional<QString>("Mistress"));
    QCOMPARE(assigned.assignedByPartnerCode, std::optional<QString>(_director->code()));
    QCOMPARE(received.size(), 1);
    // The toast body is built from the directive: title "Kneel" and reward 15 give "Kneel (+15
    // tokens)", with the description on the next line.
    QCOMPARE(_effects->countToasts(QStringLiteral("\u26A1 New Directive from Mistress"),
                                   QStringLiteral("Kneel (+15 tokens)\nDo it now.")),
             1);
    // The Director has its own entry already, but the confirmation depends on the Player's answer
    // coming back through the relay, so this one is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(_director->sync->orderLink()->isOrderConfirmedOnPlayer(
                                 _director->sync->orderLink()->remoteActiveOrders().first()),
                             5000);
    QVERIFY(_director->sync->orderLink()->confirmedOrderKeys().contains(id));
    QCOMPARE(_player->engine->activeOrders().size(), 1);
}

void TestLinkOrders::proofWithPhotoReachesTheReviewMirror() {
    linkPair();
    const QString id = dispatchAndWait(directive("Photo"));
    QVERIFY(!id.isEmpty());
    // 12000 characters are enough to make the message go up as an attachment, which the end of
    // this test looks for.
    const QString photo = QString(12000, QLatin1Char('Q'));
    submitProof(id, photo);
    QTRY_VERIFY_WITH_TIMEOUT(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id).has_value(), 5000);
    const ActiveOrder review = *mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id);
    QCOMPARE(review.proofImageBase64, std::optional<QString>(photo));
    QCOMPARE(review.submissionProof, std::optional<QString>("Done as told"));
    // The order has left the open list: an order waiting for review stands in one list only.
    QVERIFY(!mirrorEntry(_director->sync->orderLink()->remoteActiveOrders(), id));
    QTRY_COMPARE_WITH_TIMEOUT(_effects->countToasts(QStringLiteral("\U0001F4E5  Proof from Pet")), 1, 5000);
    // The state report that carries the photo went up as an attachment.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const TestRelay::Published& published : _relay->published())
                if (published.isAttachment)
                    return true;
            return false;
        }(),
        5000);
}

void TestLinkOrders::approvalPaysAndTheMirrorShowsTheBalance() {
    linkPair();
    // The starting balance is read and not assumed, so the checks hold whatever a new Player
    // begins with.
    const qint64 before = _player->engine->stats().tokens;
    const QString id = dispatchAndWait(directive("Earn", 25));
    submitProof(id);
    QTRY_VERIFY_WITH_TIMEOUT(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id).has_value(), 5000);

    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->approvePlayerProof(id)));
    // The Director's own review list is updated by the time the approval returns. The Player's
    // status and the balance in the mirror need a trip over the relay and are therefore waited
    // for.
    QVERIFY(_director->sync->orderLink()->remoteReviewOrders().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_player->engine, id)->status, OrderStatus::completed, 5000);
    QCOMPARE(_player->engine->stats().tokens, before + 25);
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync->orderLink()->remoteTokens(), before + 25, 5000);
    QCOMPARE(_effects->countToasts(QStringLiteral("\u2705 Directive Approved (Mistress)"),
                                   QStringLiteral("\"Earn\" has been Verified & Approved (+25 tokens).")),
             1);
}

// Qt Test pairs this with rejection() by its name and runs that test once for each row, with a
// fresh relay and fresh stacks each time.
void TestLinkOrders::rejection_data() {
    QTest::addColumn<bool>("returnToQueue");
    QTest::newRow("back to the queue") << true;
    QTest::newRow("failed with a penalty") << false;
}

void TestLinkOrders::rejection() {
    QFETCH(bool, returnToQueue);
    linkPair();
    const qint64 before = _player->engine->stats().tokens;
    const QString id = dispatchAndWait(directive("Again"));
    // A photo is sent along so that the return to the queue has something to clear.
    submitProof(id, QStringLiteral("AAAA"));
    QTRY_VERIFY_WITH_TIMEOUT(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id).has_value(), 5000);

    QVERIFY(
        QCoro::waitFor(_director->sync->orderLink()->rejectPlayerProof(id, QStringLiteral("Blurry"), returnToQueue)));
    const OrderStatus expected = returnToQueue ? OrderStatus::active : OrderStatus::failed;
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_player->engine, id)->status, expected, 5000);
    const ActiveOrder onPlayer = *orderWithId(*_player->engine, id);
    QCOMPARE(onPlayer.directorNote, std::optional<QString>("Blurry"));
    if (returnToQueue) {
        // A returned order drops its old photo but keeps the Director's note, and no tokens move.
        // In the Director's mirror it is an open order again.
        QCOMPARE(onPlayer.proofImageBase64, std::nullopt);
        QCOMPARE(_player->engine->stats().tokens, before);
        QCOMPARE(mirrorEntry(_director->sync->orderLink()->remoteActiveOrders(), id)->status, OrderStatus::active);
    } else {
        // The penalty stops at zero: a balance of 50 becomes 30, while a balance of 5 becomes 0
        // and not -15.
        QCOMPARE(_player->engine->stats().tokens, qMax<qint64>(0, before - 20));
        QVERIFY(!mirrorEntry(_director->sync->orderLink()->remoteActiveOrders(), id));
        QTRY_COMPARE_WITH_TIMEOUT(_director->sync->orderLink()->remoteTokens(), _player->engine->stats().tokens, 5000);
    }
}

void TestLinkOrders::recallWithdrawsOnlyTheOpenDirective() {
    linkPair();
    // The same directive done before stays in the Player's history.
    _player->engine->assignOrder(directive("Kneel"), {.id = QStringLiteral("earlier")});
    // The Player now holds a finished order with the same title as the one dispatched next, so a
    // recall that went by title alone could take the wrong one.
    _player->engine->completeOrder("earlier");
    const QString id = dispatchAndWait(directive("Kneel"));
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(_director->sync->orderLink()->isOrderConfirmedOnPlayer(
                                 _director->sync->orderLink()->remoteActiveOrders().first()),
                             5000);

    // Copied before the recall, which empties the list it comes from; the recall needs four of its
    // values.
    const ActiveOrder entry = _director->sync->orderLink()->remoteActiveOrders().first();
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->recallDispatchedOrder(
        entry.id, entry.order.id, entry.order.title, entry.assignedByPartnerCode)));
    QVERIFY(_director->sync->orderLink()->remoteActiveOrders().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!orderWithId(*_player->engine, id).has_value(), 5000);
    QCOMPARE(orderWithId(*_player->engine, "earlier")->status, OrderStatus::completed);
    // A recall is announced under the rejection title, with "(Directive Recalled)" added to the
    // sender's name. One toast means that the finished order was not touched.
    QCOMPARE(_effects->countToasts(QStringLiteral("\u274C Directive Rejected (Mistress (Directive Recalled))")), 1);
}

void TestLinkOrders::tokenAdjustmentReachesThePlayer() {
    linkPair();
    const qint64 before = _player->engine->stats().tokens;
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->adjustPlayerTokens(7, QStringLiteral("Good attitude"))));
    QTRY_COMPARE_WITH_TIMEOUT(_player->engine->stats().tokens, before + 7, 5000);
    // The newest entry stands first in the history, so this is the adjustment just made.
    QCOMPARE(_player->engine->stats().history.first().reason, QStringLiteral("Good attitude"));
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync->orderLink()->remoteTokens(), before + 7, 5000);
}

void TestLinkOrders::resendAfterALostAcknowledgementMakesNoSecondEntry() {
    // The clock must exist before linkPair(), which hands its pointer to the Player's stack.
    _playerClock = std::make_unique<ManualClock>();
    linkPair(_playerClock.get());
    // The relay takes the dispatch, then refuses every publication: the
    // Player's acknowledgement and reports are lost.
    const QString playerTopic = SyncService::getHashedTopic(_player->code());
    // The signal comes once the dispatch has been taken, so the dispatch itself still gets through
    // and the refusals start with whatever is published next. The connection is kept so that it
    // can be cut later.
    QMetaObject::Connection refuse =
        connect(_relay.get(), &TestRelay::messagePublished, this, [&](const TestRelay::Published& published) {
            if (published.topic == playerTopic)
                _relay->setPublishStatus(503);
        });
    const QString id = dispatchAndWait(directive("Lost"));
    QVERIFY(!id.isEmpty());
    // Cut before the re-sync: that publishes to the Player's topic again, and a live handler would
    // turn the refusals back on and lose the second acknowledgement too.
    disconnect(refuse);
    waitToShowNothingHappens(300);
    const ActiveOrder entry = _director->sync->orderLink()->remoteActiveOrders().first();
    QVERIFY(!_director->sync->orderLink()->isOrderConfirmedOnPlayer(entry));

    // A minute later (well past the same-title window) the Director re-syncs.
    _playerClock->advanceSeconds(60);
    _relay->setPublishStatus(0);
    QCoro::waitFor(_director->sync->orderLink()->forceResyncDashboard());
    QTRY_VERIFY_WITH_TIMEOUT(_director->sync->orderLink()->isOrderConfirmedOnPlayer(entry), 5000);
    // The directive sent again carries the same id, so the Player confirms it without a second
    // entry or a second toast, even though a minute has passed on its clock.
    QCOMPARE(_player->engine->activeOrders().size(), 1);
    QCOMPARE(_player->engine->activeOrders().first().id, id);
    QCOMPARE(_effects->countToasts(QStringLiteral("\u26A1 New Directive from Mistress")), 1);
}

void TestLinkOrders::onlyTheAddressedPlayerAssigns() {
    _director = startedStack(ConnectionRole::director, QStringLiteral("Mistress"));
    QVERIFY(_director);
    std::vector<std::unique_ptr<LinkStack>> players;
    QList<LinkStack*> all = {_director.get()};
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
        players.push_back(startedStack(ConnectionRole::player, name));
        QVERIFY(players.back());
        QVERIFY(pairStacks(*_director, *players.back(), PartnerRole::submissive));
        // The plain pointers stay valid while the vector grows, because only the owning pointers
        // move and not the stacks themselves.
        all.append(players.back().get());
    }
    // Done once all three Players are paired, so that the Director's contacts for all of them get
    // the common passphrase.
    shareOnePassphrase(all);
    for (LinkStack* stack : all)
        QCoro::waitFor(stack->sync->resubscribeAllTopics());

    QList<int> dispatchesSeen(3, 0);
    // The index is captured by value because the hooks run long after the loop has moved on; the
    // counters are captured by reference.
    for (int i = 0; i < 3; ++i)
        players[i]->sync->onMessageForProcessing = [&dispatchesSeen, i](const SyncMessage& message,
                                                                        const MessageOrigin&) {
            if (message.type == SyncMessageType::dispatchOrder)
                ++dispatchesSeen[i];
        };
    LinkStack& target = *players[1];
    QVERIFY(_director->sync->orderLink()->dispatchOrderToPlayer(directive("Only you"), *_director->contactFor(target)));
    QTRY_COMPARE_WITH_TIMEOUT(target.engine->activeOrders().size(), 1, 5000);
    // The others opened the own-topic copy, and dropped it.
    QTRY_VERIFY_WITH_TIMEOUT(dispatchesSeen[0] > 0 && dispatchesSeen[2] > 0, 5000);
    // The two empty lists mean something only because both devices are known to have opened the
    // directive by now. The extra wait gives a late assignment time to show.
    waitToShowNothingHappens(300);
    QVERIFY(players[0]->engine->activeOrders().isEmpty());
    QVERIFY(players[2]->engine->activeOrders().isEmpty());
    // The entry is the target's, whichever Player is active.
    const DirectorMirror& mirror = _director->sync->orderLink()->mirrorOf(_director->contactFor(target)->id);
    QCOMPARE(mirror.activeOrders.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(mirror.isConfirmed(mirror.activeOrders.first()), 5000);
    // The hooks refer to the local counters, which are destroyed before the stacks at the end of
    // the test, so they are removed first.
    for (auto& player : players)
        player->sync->onMessageForProcessing = nullptr;
}

void TestLinkOrders::dispatchToThisDevice() {
    _director = startedStack(ConnectionRole::director, QStringLiteral("Mistress"));
    QVERIFY(_director);
    QVERIFY(
        _director->sync->orderLink()->dispatchOrderToPlayer(directive("Myself"), PartnerContact::self(recordTime())));
    // Compared without waiting: a directive to this device reaches its own engine within the call,
    // and it counts as confirmed at once because no other device has to answer.
    QCOMPARE(_director->engine->activeOrders().size(), 1);
    const ActiveOrder assigned = _director->engine->activeOrders().first();
    QCOMPARE(assigned.assignedByPartnerName, std::optional<QString>("Mistress (Self)"));
    QCOMPARE(_director->sync->orderLink()->remoteActiveOrders().first().id, assigned.id);
    QVERIFY(_director->sync->orderLink()->isOrderConfirmedOnPlayer(assigned));
    // The engine's change leads to a state report; no directive is published.
    waitToShowNothingHappens(400);
    // The wait of 400 ms is longer than the shortened change delay of 150 ms and the throttle of
    // 100 ms together, so a state report has had time to go out before the publications are
    // searched.
    for (const TestRelay::Published& published : _relay->published()) {
        const QString text =
            EncryptionHelper::decryptString(QString::fromUtf8(published.body), _director->sync->pairingSecret());
        QVERIFY(SyncMessage::fromJson(parseJson(text), recordTime()).type != SyncMessageType::dispatchOrder);
    }
}

void TestLinkOrders::directiveOverTheLocalNetwork() {
    linkPair();
    shareOnePassphrase({_director.get(), _player.get()});
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the Director
    // then connects to the port the host reports.
    QVERIFY(QCoro::waitFor(_player->sync->startPlayerHost(0)));
    QVERIFY(QCoro::waitFor(
        _director->sync->connectAsDirector(QStringLiteral("127.0.0.1"), _player->sync->localLink()->hostPort())));
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync->status(), ConnectionStatus::connected, 5000);
    // Nothing gets through the relay: only the local link carries the directive and the report.
    _relay->setPublishStatus(503);
    // With the relay refusing every publication, an arrival here can only have come over the
    // socket.
    const QString id = dispatchAndWait(directive("Local"));
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(_director->sync->orderLink()->isOrderConfirmedOnPlayer(
                                 _director->sync->orderLink()->remoteActiveOrders().first()),
                             5000);
    submitProof(id, QStringLiteral("BBBB"));
    // The direct proof is refused by the relay; the report over the socket carries it.
    QTRY_VERIFY_WITH_TIMEOUT(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id).has_value(), 5000);
}

void TestLinkOrders::restartReplaysNothingTwice() {
    linkPair();
    const QString id = dispatchAndWait(directive("Once"));
    QVERIFY(!id.isEmpty());
    submitProof(id);
    QTRY_VERIFY_WITH_TIMEOUT(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id).has_value(), 5000);
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->approvePlayerProof(id)));
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_player->engine, id)->status, OrderStatus::completed, 5000);
    // Both baselines are taken after the approval has been paid, and the toasts are cleared, so
    // whatever a replay adds later stands out.
    const qint64 tokens = _player->engine->stats().tokens;
    const qsizetype history = _player->engine->stats().history.size();
    _effects->clear();

    QVERIFY(_player->restart());
    shortenReports(*_player);
    // The restart replaces the sync service, so the spy has to be attached to the new one.
    QSignalSpy received(_player->sync, &SyncService::orderReceived);
    // The new subscription and poll replay the last 24 hours; a later
    // adjustment comes after whatever the relay replays, so once it is
    // applied the replay has been handled.
    QCoro::waitFor(_player->sync->pollMissedMessages());
    QTRY_COMPARE_WITH_TIMEOUT(_player->sync->incoming()->pendingIncomingCount(), 0, 5000);
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->adjustPlayerTokens(100, QStringLiteral("Marker"))));
    // The wait accepts a larger balance on purpose. If a replay paid twice, the wait still ends
    // and the exact comparison below fails with the wrong number instead of a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(_player->engine->stats().tokens >= tokens + 100, 5000);
    QCOMPARE(received.size(), 0);
    QCOMPARE(_player->engine->activeOrders().size(), 1);
    QCOMPARE(_player->engine->stats().tokens, tokens + 100);
    // One more entry is the marker alone; a replayed approval would have added another.
    QCOMPARE(_player->engine->stats().history.size(), history + 1);
    QCOMPARE(_player->engine->stats().history.first().reason, QStringLiteral("Marker"));
    QCOMPARE(_effects->toasts().size(), 0);
}

// A stop on the turn right after a message was processed, before the
// processing let go of its mark: the mark still reaches the disk, so the
// relay's replay after the restart does not pay the tokens twice.
void TestLinkOrders::stopRightAfterProcessingReplaysNothing() {
    linkPair();
    const qint64 tokens = _player->engine->stats().tokens;
    QString adjustment;
    // The stored id also serves as the guard: once it is set, later messages pass without asking
    // for another stop.
    _player->sync->onMessageForProcessing = [this, &adjustment](const SyncMessage& message, const MessageOrigin&) {
        if (message.type != SyncMessageType::adjustTokens || !adjustment.isEmpty())
            return;
        adjustment = message.id;
        // Queued because the hook runs inside the processing of the message. Stopping directly
        // would take down the sync service while it is still at work; queued, the stop comes on a
        // later turn of the event loop.
        QMetaObject::invokeMethod(
            this, [this] { _player->stop(); }, Qt::QueuedConnection);
    };
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->adjustPlayerTokens(5, QStringLiteral("Bonus"))));
    // A stopped stack has no sync service, so the null pointer shows that the queued stop has run.
    QTRY_VERIFY_WITH_TIMEOUT(!_player->sync, 5000);

    QVERIFY(_player->restart());
    QVERIFY(_player->sync->incoming()->processedMessageIds().contains(adjustment));
    // The 5 tokens were saved before the stop. After the marker the balance must be exactly 105
    // above the start; a replayed bonus would make it 110.
    QCOMPARE(_player->engine->stats().tokens, tokens + 5);
    QCoro::waitFor(_player->sync->pollMissedMessages());
    QTRY_COMPARE_WITH_TIMEOUT(_player->sync->incoming()->pendingIncomingCount(), 0, 5000);
    // A later adjustment comes after whatever the relay replays.
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->adjustPlayerTokens(100, QStringLiteral("Marker"))));
    QTRY_VERIFY_WITH_TIMEOUT(_player->engine->stats().tokens >= tokens + 105, 5000);
    QCOMPARE(_player->engine->stats().tokens, tokens + 105);
}

// A running order changes the Player's engine at every tick; a redemption
// request made meanwhile still reaches the Director at once, with the usual
// (long) report delays and the clock standing still.
void TestLinkOrders::redemptionWithAnOrderRunningReachesTheDirectorAtOnce() {
    _playerClock = std::make_unique<ManualClock>();
    linkPair(_playerClock.get());
    StateBroadcastPacer* pacer = _player->sync->orderLink()->stateBroadcastPacer();
    // linkPair() shortened both delays; the usual ones are put back, since a quick report would
    // prove nothing with the short ones.
    pacer->throttleMs = StateBroadcastPacer::kThrottleMs;
    pacer->engineChangeDelayMs = StateBroadcastPacer::kEngineChangeDelayMs;
    // Ticks come faster than the report delay could ever pass between two.
    _player->engine->tickerIntervalMs = 200;
    // The balance has to cover the reward's cost of 30, or the redemption would have nothing to
    // draw on.
    _player->engine->adjustTokens(100, QStringLiteral("Start"));
    const QString id = dispatchAndWait(directive("Keep going"));
    QVERIFY(!id.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!_director->sync->orderLink()->remoteActiveOrders().isEmpty(), 5000);
    QSignalSpy ticks(_player->engine, &OrderEngine::ticked);
    // At least one tick is seen before the request, so the engine is known to be changing when the
    // redemption is made.
    QVERIFY(ticks.wait(2000));

    // A reward that needs approval stays among the pending redemptions, where its id is read below
    // and where the Director must find it.
    const RewardItem reward{.title = QStringLiteral("Late night"), .cost = 30, .requiresDirectorApproval = true};
    // Real time is measured here because the Player's own clock stands still.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    QVERIFY(_player->engine->redeemReward(reward, QStringLiteral("Please")));
    const QString redemptionId = _player->engine->pendingRedemptions().first().id;
    const auto reported = [&] {
        for (const ActiveRedemption& redemption : _director->sync->orderLink()->pendingRedemptions())
            if (redemption.id == redemptionId)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reported(), 3000);
    qInfo("redemption request reached the Director after %lld ms", qint64(sinceRequest.elapsed()));
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync->orderLink()->remoteTokens(), _player->engine->stats().tokens, 3000);
    // The order kept ticking all along.
    QTRY_VERIFY(ticks.size() > 1);
}

// Three proofs wait with photos as large as a proof photo may be: no
// publication passes what the public relay takes, and the Director holds every
// photo, after a later report and after its own restart too.
void TestLinkOrders::threeProofPhotosFitTheRelayAndStayWithTheDirector() {
    constexpr qsizetype kLargestPhoto = 1024 * 1024;  // Base64 of the largest proof JPEG
    // One photo is 1048576 characters, so two already make 2097152 and pass this limit. Reports
    // therefore cannot carry all the waiting photos and must leave the Director's copies in place.
    constexpr qsizetype kLargestPublication = 1900000;
    linkPair();
    QStringList ids;
    QHash<QString, QString> photos;
    // Checks the ids gathered so far, so it can be used after each round; an order that is missing
    // or has a different photo fails it.
    const auto directorHoldsEveryPhoto = [&] {
        for (const QString& id : ids) {
            const std::optional<ActiveOrder> review =
                mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id);
            if (!review || review->proofImageBase64 != photos.value(id))
                return false;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        const QString id = dispatchAndWait(directive(QStringLiteral("Photo %1").arg(i)));
        QVERIFY(!id.isEmpty());
        // Each photo is filled with its own letter, A, B or C, so a photo stored under the wrong
        // order is noticed.
        photos.insert(id, QString(kLargestPhoto, QLatin1Char(char('A' + i))));
        submitProof(id, photos.value(id));
        // Added before the wait, because the check goes through this list and would otherwise pass
        // without looking at the new order.
        ids.append(id);
        QTRY_VERIFY_WITH_TIMEOUT(directorHoldsEveryPhoto(), 10000);
        const qsizetype report = reportReachesTheDirector();
        QVERIFY(report > 0);
        qInfo("state report with %d proof photos waiting: %lld bytes", i + 1, qint64(report));
        // Checked again after a later report, which must not wipe the photos the Director already
        // has.
        QVERIFY(directorHoldsEveryPhoto());
    }

    QVERIFY(_director->restart());
    shortenReports(*_director);
    // No report is asked for between the restart and this check, so the photos have to come from
    // what the Director stored.
    QVERIFY(directorHoldsEveryPhoto());
    QVERIFY(reportReachesTheDirector() > 0);
    QVERIFY(directorHoldsEveryPhoto());

    qsizetype largest = 0;
    for (const TestRelay::Published& published : _relay->published())
        largest = std::max(largest, published.body.size());
    qInfo("largest publication: %lld bytes", qint64(largest));
    QVERIFY2(largest <= kLargestPublication, qPrintable(QString::number(largest)));
}

// The macro needs only the class declaration, so the test defined below it runs like the others.
QTEST_MAIN(TestLinkOrders)

void TestLinkOrders::proofPhotoTheDirectorMissedComesOnRequest() {
    constexpr qsizetype kLargestPhoto = 1024 * 1024;  // Base64 of the largest proof JPEG
    constexpr qsizetype kLargestPublication = 1900000;
    linkPair();
    const QString id = dispatchAndWait(directive("Photo"));
    QVERIFY(!id.isEmpty());
    const QString photo(kLargestPhoto, QLatin1Char('P'));
    const QString topic = _director->ownTopic();
    // Counts what was published to the Director's topic, delivered or not, so a proof lost on the
    // way is counted as well.
    const auto photosOnTheDirectorsTopic = [&] {
        int count = 0;
        for (const TestRelay::Published& published : _relay->publishedTo(topic))
            count += published.isAttachment ? 1 : 0;
        return count;
    };

    // The proof message is lost on the way: the Director never gets it.
    _relay->setTopicLost(topic, true);
    submitProof(id, photo);
    // The count reaching 1 shows that the proof was published while the topic was losing messages.
    // Only then is delivery restored, or the proof might still get through.
    QTRY_COMPARE_WITH_TIMEOUT(photosOnTheDirectorsTopic(), 1, 10000);
    _relay->setTopicLost(topic, false);

    // The reports list the proof without its photo; the Director asks for it.
    QVERIFY(reportReachesTheDirector() > 0);
    QVERIFY(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id));
    QVERIFY(reportReachesTheDirector() > 0);
    // The photo follows in a message of its own after the Director's request, so it is waited for
    // even though the entry is already in the mirror.
    QTRY_VERIFY_WITH_TIMEOUT(
        mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id)->proofImageBase64 == photo, 10000);
    // A photo sent again is no new proof: no proof notice.
    for (const LinkEffects::Toast& toast : _effects->toasts())
        QVERIFY2(!toast.body.startsWith(QStringLiteral("Submitted verification proof")), qPrintable(toast.title));

    // Held after a restart, and not asked for again.
    QVERIFY(_director->restart());
    shortenReports(*_director);
    QCOMPARE(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id)->proofImageBase64,
             std::optional<QString>(photo));
    // Two more reports give the Director two more occasions to ask; with the photo restored from
    // storage it has no reason to.
    QVERIFY(reportReachesTheDirector() > 0);
    QVERIFY(reportReachesTheDirector() > 0);
    QCOMPARE(mirrorEntry(_director->sync->orderLink()->remoteReviewOrders(), id)->proofImageBase64,
             std::optional<QString>(photo));
    // Two attachments in all: the proof that was lost and the photo sent on request. A third would
    // mean that it was asked for again.
    QCOMPARE(photosOnTheDirectorsTopic(), 2);
    for (const TestRelay::Published& published : _relay->publishedTo(topic))
        if (published.isAttachment)
            qInfo("proof with its photo on the wire: %lld bytes", qint64(published.body.size()));

    qsizetype largest = 0;
    for (const TestRelay::Published& published : _relay->published())
        largest = std::max(largest, published.body.size());
    QVERIFY2(largest <= kLargestPublication, qPrintable(QString::number(largest)));
}

#include "tst_link_orders.moc"
