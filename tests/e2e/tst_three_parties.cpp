// A Director with two Players on one loopback relay, and two devices that ask
// each other at once. The first Player reads the Director's topic, so it sees
// every handshake others send the Director there: none of it is its own to
// take, and nothing meant for the second Player acts on it. Two devices that
// asked each other end with one secret whatever the order of the answers.

#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_transport.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// The request test expects countToasts to find this title exactly once, so it has to change
// together with the title the toast is shown with.
const QString kRequestToastTitle = QString::fromUtf8("\U0001F517 Partner Pairing Request");

using linktest::hasChat;

// Everything of a stack that a message could change.
QString stateOf(const LinkStack& stack) {
    // Two of these strings are compared for equality, one taken before the forged messages and one
    // after. Pending pairing requests are left out on purpose: a forged request may add one, so
    // the test counts them separately.
    QStringList parts;
    parts << QString::number(stack.engine->stats().tokens) << QString::number(stack.engine->activeOrders().size())
          << QString::number(stack.engine->redemptions().size())
          << QString::number(stack.quests->activeQuest().has_value());
    // Each contact goes in whole as JSON, so a change to any field it serializes shows up.
    // Messages are looked up by contact id, which means a chat filed under an id that is no
    // contact's would not appear here.
    for (const PartnerContact& contact : stack.partners->contacts()) {
        parts << QString::fromStdString(contact.toJson().dump());
        for (const ChatMessage& message : stack.chat->getMessages(contact.id))
            parts << message.id + u':' + message.text;
    }
    return parts.join(u'|');
}

}  // namespace

// Every test function gets a relay and three stacks of its own, built but not started. The tests
// start and pair them themselves, because the order in which that happens is part of what they
// check.
class TestThreeParties : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aRequestToTheDirectorReachesOnlyTheDirector();
    void aRequestNamingAnotherCodeIsDropped();
    void tokensForOnePlayerLeaveTheOtherAlone();
    void aThirdPartyWithoutThePairsKeyActsOnNothing_data();
    void aThirdPartyWithoutThePairsKeyActsOnNothing();
    void crossingRequestsEndWithOneSecret_data();
    void crossingRequestsEndWithOneSecret();

private:
    // The Director paired with the first Player (which reads the Director's
    // topic), and the second Player paired with the Director too.
    void pairAll();
    // Waits until `reader` has seen a text with `marker` on `topic`.
    bool sawOn(QSignalSpy& spy, const QString& topic, const QString& marker);
    // Publishes a mark on `topic` and waits until `reader` has read it, and
    // so everything published there before it (the relay keeps the order).
    bool readUpTo(LinkStack& reader, const QString& topic);

    // Members are destroyed in reverse order of declaration, so even without cleanup() the stacks
    // would go before the effects and the relay. Keep the relay first.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _first;
    std::unique_ptr<LinkStack> _second;
};

// The relay has to be running before the stacks are built, since each is given its host. If it
// does not start, QVERIFY leaves init() with the stacks still null, and Qt Test skips the test
// function.
void TestThreeParties::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _first = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    _second = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
}

// Takes down in the reverse order of init(), so no stack outlives the relay whose host it was
// given.
void TestThreeParties::cleanup() {
    _second.reset();
    _first.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

// The first Player resubscribes before the second one pairs, so it is already listening on the
// Director's topic when that handshake passes. The Director resubscribes only after both pairings,
// so that one call covers both contacts.
void TestThreeParties::pairAll() {
    QVERIFY(startAndPair(*_first, *_director, PartnerRole::dominant));
    QVERIFY(_second->start());
    QCoro::waitFor(_first->sync->resubscribeAllTopics());
    QVERIFY(pairStacks(*_second, *_director, PartnerRole::dominant));
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(_second->sync->resubscribeAllTopics());
}

// The spy must be created before the text is published, or the text is missed. Texts it has
// already recorded count too, because every round goes through the whole list from the start.
// Without a match, qWaitFor gives up after its default of five seconds and the result is false.
bool TestThreeParties::sawOn(QSignalSpy& spy, const QString& topic, const QString& marker) {
    return QTest::qWaitFor([&] {
        // textReceived carries the text as argument 0 and the topic as argument 1. Both must
        // match, so the same marker on another topic does not count. as_const keeps the range loop
        // from detaching the spy's list.
        for (const QList<QVariant>& arguments : std::as_const(spy))
            if (arguments.at(1).toString() == topic && arguments.at(0).toString().contains(marker))
                return true;
        return false;
    });
}

// The spy is set up before the mark goes out, and the mark holds a new uuid, so a mark from an
// earlier call cannot satisfy this one. Tests call it before they assert that nothing changed;
// without it such a check could pass merely because the message was still on its way.
bool TestThreeParties::readUpTo(LinkStack& reader, const QString& topic) {
    QSignalSpy hears(reader.sync->relayTransport(), &RelayTransport::textReceived);
    const QString mark = QStringLiteral("mark-") + newUuid();
    // An empty result means the relay did not take the mark, so there is nothing to wait for.
    if (_relay->inject(topic, mark.toUtf8()).isEmpty())
        return false;
    return sawOn(hears, topic, mark);
}

// Pairs only the first Player at the start instead of calling pairAll(), because the second
// Player's request is itself what is being watched.
void TestThreeParties::aRequestToTheDirectorReachesOnlyTheDirector() {
    QVERIFY(startAndPair(*_first, *_director, PartnerRole::dominant));
    QCoro::waitFor(_first->sync->resubscribeAllTopics());
    QVERIFY(_second->start());
    // Forgets what pairing the first Player has shown, so that the toast count below is about the
    // second Player's request alone.
    _effects->clear();
    QSignalSpy firstHears(_first->sync->relayTransport(), &RelayTransport::textReceived);

    QVERIFY(QCoro::waitFor(
        _second->sync->pairing()->sendPairingRequest(_director->code(), QString(), PartnerRole::dominant)));
    QTRY_COMPARE(_director->partners->pendingRequests().size(), 1);
    // The first Player read the request on the Director's topic, and left it.
    QVERIFY(sawOn(firstHears, _director->ownTopic(), QStringLiteral("pairingRequest")));
    // This means something only after sawOn has shown that the first Player received the request;
    // before that, an empty list could just be an early one.
    QVERIFY(_first->partners->pendingRequests().isEmpty());
    QCOMPARE(_effects->countToasts(kRequestToastTitle), 1);

    // The pair the Director makes is the two's alone: their chat stays theirs.
    QVERIFY(QCoro::waitFor(
        _director->sync->pairing()->acceptPairingRequest(_director->partners->pendingRequests().first())));
    // The acceptance travels over the relay, so it is waited for. The contact is tested before it
    // is dereferenced, as contactFor may still give none. Resubscribing comes after this, when the
    // new contact is in place.
    QTRY_VERIFY(_second->contactFor(*_director) && _second->contactFor(*_director)->isAccepted);
    QCoro::waitFor(_second->sync->resubscribeAllTopics());
    QVERIFY(QCoro::waitFor(_second->sync->chatLink()->send(*_second->contactFor(*_director), QStringLiteral("hi D"))));
    QVERIFY(
        QCoro::waitFor(_director->sync->chatLink()->send(*_director->contactFor(*_second), QStringLiteral("hi P2"))));
    QTRY_VERIFY(hasChat(*_director, _director->contactFor(*_second)->id, QStringLiteral("hi D")));
    QTRY_VERIFY(hasChat(*_second, _second->contactFor(*_director)->id, QStringLiteral("hi P2")));
    // The Director is still the first Player's single contact, and their chat is empty: neither
    // the handshake nor the two chat messages left anything there.
    QCOMPARE(_first->partners->contacts().size(), 1);
    QVERIFY(_first->chat->getMessages(_first->contactFor(*_director)->id).isEmpty());
}

// The three stacks are started but not paired. The request is complete apart from one mismatch: it
// arrives on the Director's topic while its targetCode is the first Player's code. The sender's
// name doubles as the marker that sawOn looks for.
void TestThreeParties::aRequestNamingAnotherCodeIsDropped() {
    QVERIFY(_director->start());
    QVERIFY(_first->start());
    QVERIFY(_second->start());
    QSignalSpy directorHears(_director->sync->relayTransport(), &RelayTransport::textReceived);
    // A request for the first Player, published on the Director's topic.
    const SyncMessage misdirected{.id = newUuid(),
                                  .type = SyncMessageType::pairingRequest,
                                  .senderId = _second->sync->deviceId(),
                                  .timestamp = QDateTime::currentDateTime(),
                                  .payload = Json{{"senderId", _second->sync->deviceId().toStdString()},
                                                  {"senderCode", _second->code().toStdString()},
                                                  {"senderName", "Stray"},
                                                  {"senderRole", "submissive"},
                                                  {"sharedSecret", "abcdefghjkmn"},
                                                  {"targetCode", _first->code().toStdString()}}};
    QVERIFY(QCoro::waitFor(
        _second->sync->sendDirectToTopic(_director->code(), QString(), misdirected, _second->sync->relayHost())));
    // Receipt is confirmed first, so that the empty list below shows a dropped request and not a
    // late one.
    QVERIFY(sawOn(directorHears, _director->ownTopic(), QStringLiteral("Stray")));
    QVERIFY(_director->partners->pendingRequests().isEmpty());
}

void TestThreeParties::tokensForOnePlayerLeaveTheOtherAlone() {
    pairAll();
    const qint64 firstBefore = _first->engine->stats().tokens;
    const qint64 secondBefore = _second->engine->stats().tokens;
    std::optional<SyncMessage> received;
    // Keeps the message as the second Player received it, so that the test can send the very same
    // payload on to the first Player.
    _second->sync->onMessageForProcessing = [&](const SyncMessage& message, const MessageOrigin&) {
        if (message.type == SyncMessageType::adjustTokens)
            received = message;
    };
    // adjustPlayerTokens takes no contact, so the active partner has to be chosen before the call.
    _director->partners->setActivePartner(_director->contactFor(*_second)->id);
    QVERIFY(QCoro::waitFor(_director->sync->orderLink()->adjustPlayerTokens(60, QStringLiteral("Well done"))));
    QTRY_COMPARE(_second->engine->stats().tokens, secondBefore + 60);
    // Addressed: a copy that reached anyone else names the code it was for.
    QVERIFY(received);
    QCOMPARE(QString::fromStdString(received->payload.value("targetCode", std::string())), _second->code());

    // That copy, under the first Player's own pair key, changes nothing there.
    received->id = newUuid();
    // The copy has a fresh id and goes out under the secret of the Director's pair with the first
    // Player. Neither a repeated id nor a wrong key can therefore explain why it is ignored; what
    // is left is its targetCode, still the second Player's.
    const PartnerContact toFirst = *_director->contactFor(*_first);
    QVERIFY(QCoro::waitFor(
        _director->sync->sendDirectToTopic(toFirst.pairingCode, toFirst.pairingSecret, *received, std::nullopt)));
    QVERIFY(readUpTo(*_first, _first->ownTopic()));
    // Had the copy been acted on, the count would be firstBefore + 60.
    QCOMPARE(_first->engine->stats().tokens, firstBefore);
}

void TestThreeParties::aThirdPartyWithoutThePairsKeyActsOnNothing_data() {
    QTest::addColumn<int>("type");
    // One row per message type, from 0 up to rejectRedemption. A type added to the enum after that
    // one is not covered until this bound is moved.
    for (int type = 0; type <= static_cast<int>(SyncMessageType::rejectRedemption); ++type)
        QTest::newRow(syncMessageTypeName(static_cast<SyncMessageType>(type)).toUtf8().constData()) << type;
}

// The first Player writes every kind of message as the Director would, to the
// second Player's topic: in the clear, and under the keys it holds itself.
void TestThreeParties::aThirdPartyWithoutThePairsKeyActsOnNothing() {
    QFETCH(int, type);
    pairAll();
    const PartnerContact directorOfSecond = *_second->contactFor(*_director);
    // A genuine message comes first, so that the forged ones can name the id of a message that
    // exists. The snapshot is taken only once it has arrived, or its arrival would look like a
    // change made by a forgery.
    QVERIFY(QCoro::waitFor(
        _director->sync->chatLink()->send(*_director->contactFor(*_second), QStringLiteral("the Director's words"))));
    QTRY_VERIFY(hasChat(*_second, directorOfSecond.id, QStringLiteral("the Director's words")));
    const QString spokenId = _second->chat->getMessages(directorOfSecond.id).first().id;
    const QString before = stateOf(*_second);
    const int requestsBefore = static_cast<int>(_second->partners->pendingRequests().size());

    const std::string directorId = _director->sync->deviceId().toStdString();
    const std::string directorCode = _director->code().toStdString();
    // One payload serves every type, so it gathers the fields of many kinds of message. It names
    // the Director's real device id and code, and the second Player's own code as target, so it
    // cannot be turned away for being addressed to someone else.
    const Json payload{{"senderId", directorId},
                       {"senderCode", directorCode},
                       {"senderName", "Director"},
                       {"targetCode", _second->code().toStdString()},
                       {"order", {{"id", "o1"}, {"title", "Forged"}}},
                       {"activeOrderId", "a1"},
                       {"status", "recalled"},
                       {"orderTitle", "Forged"},
                       {"delta", 60},
                       {"reason", "forged"},
                       {"returnToQueue", true},
                       {"pack", {{"id", "p1"}, {"title", "Forged"}}},
                       {"tokens", 999},
                       {"text", "forged words"},
                       {"messageId", spokenId.toStdString()},
                       {"newText", "forged"},
                       {"partnerId", directorId},
                       {"quest", {{"id", "q1"}, {"title", "Forged"}, {"steps", Json::array({{{"title", "s"}}})}}},
                       {"deviceId", directorId},
                       {"oldPairingCode", directorCode},
                       {"newPairingCode", _first->code().toStdString()},
                       {"newPairingSecret", "forged-secret"},
                       {"sharedSecret", "forged-share"},
                       {"redemptionId", "r1"}};
    const PartnerContact firstsDirector = *_first->contactFor(*_director);
    // Each call makes a new id, so the second and third sends cannot be dropped as repeats of the
    // first.
    const auto forged = [&] {
        return SyncMessage{.id = newUuid(),
                           .type = static_cast<SyncMessageType>(type),
                           .senderId = _director->sync->deviceId(),
                           .timestamp = QDateTime::currentDateTime(),
                           .payload = payload};
    };
    // In the clear, as only a handshake travels.
    QVERIFY(!_relay->inject(_second->ownTopic(), forged().encodeUtf8()).isEmpty());
    // The two secrets the first Player has at hand: the one it shares with the Director, and its
    // own. Neither is the secret of the Director's pair with the second Player.
    for (const QString& key : {firstsDirector.pairingSecret, _first->sync->pairingSecret()})
        QVERIFY(
            QCoro::waitFor(_first->sync->sendDirectToTopic(_second->code(), key, forged(), _first->sync->relayHost())));
    // The mark follows all three forgeries on the same topic, so once it is read they have been
    // read as well and the snapshots can be compared.
    QVERIFY(readUpTo(*_second, _second->ownTopic()));
    QCOMPARE(stateOf(*_second), before);
    // A request is only asked about; anything else is not even that.
    if (static_cast<SyncMessageType>(type) != SyncMessageType::pairingRequest)
        QCOMPARE(_second->partners->pendingRequests().size(), requestsBefore);
}

void TestThreeParties::crossingRequestsEndWithOneSecret_data() {
    QTest::addColumn<QString>("answers");
    QTest::newRow("both at once") << QStringLiteral("both at once");
    QTest::newRow("in turn") << QStringLiteral("in turn");
    QTest::newRow("in the other turn") << QStringLiteral("in the other turn");
    QTest::newRow("only one") << QStringLiteral("only one");
}

// Both requests are sent and have arrived before either is answered, which is what makes them
// cross. The rows differ only in who answers, and when. The Director's stack is not started here.
void TestThreeParties::crossingRequestsEndWithOneSecret() {
    QFETCH(QString, answers);
    LinkStack& a = *_first;
    LinkStack& b = *_second;
    QVERIFY(a.start());
    QVERIFY(b.start());
    a.sync->setNickname(QStringLiteral("Ana"));
    b.sync->setNickname(QStringLiteral("Ben"));
    QVERIFY(QCoro::waitFor(a.sync->pairing()->sendPairingRequest(b.code(), QStringLiteral("Ben"), PartnerRole::peer)));
    QVERIFY(QCoro::waitFor(b.sync->pairing()->sendPairingRequest(a.code(), QStringLiteral("Ana"), PartnerRole::peer)));
    QTRY_COMPARE(a.partners->pendingRequests().size(), 1);
    QTRY_COMPARE(b.partners->pendingRequests().size(), 1);
    // Copies, taken while both requests are still pending: the list is expected to be empty by the
    // end, and the second answer needs its request after the first has been handled.
    const IncomingPairingRequest fromB = a.partners->pendingRequests().first();
    const IncomingPairingRequest fromA = b.partners->pendingRequests().first();

    if (answers == QStringLiteral("both at once")) {
        // A QCoro task starts running when it is called, so both acceptances are under way before
        // either is waited for. Awaiting the first before creating the second would turn this row
        // into "in turn".
        auto acceptingA = a.sync->pairing()->acceptPairingRequest(fromB);
        auto acceptingB = b.sync->pairing()->acceptPairingRequest(fromA);
        QVERIFY(QCoro::waitFor(std::move(acceptingA)));
        QVERIFY(QCoro::waitFor(std::move(acceptingB)));
    } else {
        // "in turn" and "only one" begin with a, "in the other turn" with b. When b begins, other
        // is a and the request b answers is fromA; a then answers fromB.
        LinkStack& firstToAnswer = answers == QStringLiteral("in the other turn") ? b : a;
        LinkStack& other = &firstToAnswer == &a ? b : a;
        const IncomingPairingRequest& request = &firstToAnswer == &a ? fromB : fromA;
        QVERIFY(QCoro::waitFor(firstToAnswer.sync->pairing()->acceptPairingRequest(request)));
        // The other side counts as accepted before it has answered anything, since it had sent a
        // request of its own. In the "only one" row it never answers at all, yet the checks below
        // are the same.
        QTRY_VERIFY(other.contactFor(firstToAnswer)->isAccepted);
        if (answers != QStringLiteral("only one"))
            QVERIFY(QCoro::waitFor(other.sync->pairing()->acceptPairingRequest(&firstToAnswer == &a ? fromA : fromB)));
    }
    QTRY_VERIFY(a.contactFor(b)->isAccepted && b.contactFor(a)->isAccepted);
    // Retried, because a contact can already be accepted on both sides while the last answer that
    // settles the secret is still travelling.
    QTRY_COMPARE(a.contactFor(b)->pairingSecret, b.contactFor(a)->pairingSecret);
    // The request sent and the request received must end in the same contact, not in one each.
    QCOMPARE(a.partners->contacts().size(), 1);
    QCOMPARE(b.partners->contacts().size(), 1);
    QVERIFY(a.partners->pendingRequests().isEmpty());
    // In the "only one" row b never answered a's request, so it has to disappear from the list by
    // itself once the pair is made.
    QVERIFY(b.partners->pendingRequests().isEmpty());

    // Equal secrets are then put to use: a message in each direction has to arrive and be filed
    // under the right contact.
    QVERIFY(QCoro::waitFor(a.sync->chatLink()->send(*a.contactFor(b), QStringLiteral("from Ana"))));
    QVERIFY(QCoro::waitFor(b.sync->chatLink()->send(*b.contactFor(a), QStringLiteral("from Ben"))));
    QTRY_VERIFY(hasChat(b, b.contactFor(a)->id, QStringLiteral("from Ana")));
    QTRY_VERIFY(hasChat(a, a.contactFor(b)->id, QStringLiteral("from Ben")));
}

QTEST_MAIN(TestThreeParties)
#include "tst_three_parties.moc"
