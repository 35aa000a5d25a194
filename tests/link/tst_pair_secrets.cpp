// Three complete installations over the loopback relay: every pair talks
// under a secret of its own, so no partner can speak as another, also after
// either side rotates; pairs that still share one key keep delivering.

#include "core/security/encryption_helper.h"
#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Keeps the order of the conversation, so a test can compare the complete list as well as search
// it.
QStringList texts(const QList<ChatMessage>& messages) {
    QStringList result;
    for (const ChatMessage& message : messages)
        result.append(message.text);
    return result;
}

// Seals an envelope under `passphrase` and publishes it to the topic of `code`
// from `from`'s link, whatever `from` itself would send.
bool sealAndSend(LinkStack& from, const QString& code, const QString& passphrase, SyncMessageType type,
                 const QString& senderId, const Json& payload) {
    // The sender id is whatever the caller names, not the id of the link that publishes. That is
    // how one installation speaks under another's name in these tests.
    SyncMessage message{.type = type, .senderId = senderId, .timestamp = recordTime(), .payload = payload};
    return QCoro::waitFor(from.sync->sendDirectToTopic(code, passphrase, message, from.sync->relayHost()));
}

// Reward and penalty are equal and fixed; the tests tell orders apart by title alone, so each
// title should be used once per test.
OrderItem directive(const QString& title) {
    return OrderItem{.title = title, .description = QStringLiteral("Now."), .rewardTokens = 5, .penaltyTokens = 5};
}

bool holdsOrderTitled(const OrderEngine& engine, const QString& title) {
    for (const ActiveOrder& order : engine.activeOrders())
        if (order.order.title == title)
            return true;
    return false;
}

}  // namespace

// Two directors are each paired with the same player, and the directors are not paired with each
// other. The tests rotate identities, seal messages under chosen keys through sealAndSend() and
// then compare contacts, conversations and orders with what they were before.
class TestPairSecrets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyPairHasItsOwnSecret();
    void aForgeryUnderTheOwnPassphraseChangesNothing();
    void rotationKeepsEveryPairTalking_data();
    void rotationKeepsEveryPairTalking();
    void anOlderPairSharingOneKeyStillDelivers_data();
    void anOlderPairSharingOneKeyStillDelivers();

private:
    // Returns null if the stack does not start, which init() checks for all three at once.
    std::unique_ptr<LinkStack> startedStack(ConnectionRole role, const QString& nickname);
    // Both directors pair with the player; every subscription then covers every contact.
    void pairAll();
    void resubscribeAll();
    // A chat from `from` to `to` lands in `to`'s conversation with `from`.
    bool chatArrives(LinkStack& from, LinkStack& to, const QString& text);

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _first;   // a director
    std::unique_ptr<LinkStack> _second;  // another director
    std::unique_ptr<LinkStack> _player;
};

// The relay comes first because startedStack() builds on its host. The nicknames matter later: the
// names on the contacts and the titles of the orders are checked against them.
void TestPairSecrets::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _first = startedStack(ConnectionRole::director, QStringLiteral("First"));
    _second = startedStack(ConnectionRole::director, QStringLiteral("Second"));
    _player = startedStack(ConnectionRole::player, QStringLiteral("Pet"));
    QVERIFY(_first && _second && _player);
}

// Stacks are taken down before the relay they talk through, in the reverse order of init().
void TestPairSecrets::cleanup() {
    _player.reset();
    _second.reset();
    _first.reset();
    _effects.reset();
    _relay.reset();
}

std::unique_ptr<LinkStack> TestPairSecrets::startedStack(ConnectionRole role, const QString& nickname) {
    auto stack = std::make_unique<LinkStack>(_relay->host(), role);
    if (!stack->start())
        return nullptr;
    stack->sync->setNickname(nickname);
    return stack;
}

void TestPairSecrets::pairAll() {
    QVERIFY(pairStacks(*_first, *_player, PartnerRole::submissive));
    QVERIFY(pairStacks(*_second, *_player, PartnerRole::submissive));
    resubscribeAll();
}

// Needed after pairing and after a rotation, when the contacts or their codes have changed and the
// subscriptions have to follow.
void TestPairSecrets::resubscribeAll() {
    for (LinkStack* stack : {_first.get(), _second.get(), _player.get()})
        QCoro::waitFor(stack->sync->resubscribeAllTopics());
}

// Needs a contact on both sides and gives up at once if one is missing. The text must be new to
// the conversation, since an earlier message with the same text would satisfy the search.
bool TestPairSecrets::chatArrives(LinkStack& from, LinkStack& to, const QString& text) {
    const std::optional<PartnerContact> target = from.contactFor(to);
    const std::optional<PartnerContact> sender = to.contactFor(from);
    if (!target || !sender)
        return false;
    QCoro::waitFor(from.sync->chatLink()->send(*target, text));
    return QTest::qWaitFor([&] { return texts(to.chat->getMessages(sender->id)).contains(text); }, 5000);
}

void TestPairSecrets::everyPairHasItsOwnSecret() {
    pairAll();
    // Copied before the rotation below, which replaces the secrets; the old values are needed
    // afterwards to show that they changed and to open what was published under them.
    const QString firstSecret = _player->contactFor(*_first)->pairingSecret;
    const QString secondSecret = _player->contactFor(*_second)->pairingSecret;
    QVERIFY(firstSecret != secondSecret);
    QCOMPARE(_first->contactFor(*_player)->pairingSecret, firstSecret);
    QCOMPARE(_second->contactFor(*_player)->pairingSecret, secondSecret);

    // From here the player has a new identity. The directors learn of it over the relay, so their
    // view of the player is polled for rather than read once.
    QCoro::waitFor(_player->sync->pairing()->regeneratePersonalIdentity());
    QTRY_VERIFY(_first->contactFor(*_player).has_value());
    QTRY_VERIFY(_second->contactFor(*_player).has_value());
    // Each director follows under a secret of its own, and none learns the player's passphrase.
    const QString ownPassphrase = _player->sync->pairingSecret();
    const PartnerContact firstOnPlayer = *_player->contactFor(*_first);
    const PartnerContact secondOnPlayer = *_player->contactFor(*_second);
    // Finding the contact again does not yet prove that both ends agree on the key, so each
    // director's secret is polled until it equals the one the player holds for that pair.
    QTRY_COMPARE(_first->contactFor(*_player)->pairingSecret, firstOnPlayer.pairingSecret);
    QTRY_COMPARE(_second->contactFor(*_player)->pairingSecret, secondOnPlayer.pairingSecret);
    QVERIFY(firstOnPlayer.pairingSecret != secondOnPlayer.pairingSecret);
    // The rotation has to renew the pair's secret as well, not just the player's code.
    QVERIFY(firstOnPlayer.pairingSecret != firstSecret);
    for (const QString& secret : {firstOnPlayer.pairingSecret, secondOnPlayer.pairingSecret})
        QVERIFY(secret != ownPassphrase);
    QCOMPARE(firstOnPlayer.pairingSecret.size(), LinkPairing::kPairingSecretLength);

    // Nothing published carries the new own passphrase in the clear or under a pair's secret.
    for (const TestRelay::Published& published : _relay->published())
        for (const QString& key :
             {firstOnPlayer.pairingSecret, secondOnPlayer.pairingSecret, firstSecret, secondSecret}) {
            // Each published body is tried with each of the four pair secrets, old and new. A key
            // that does not fit makes decryptString() throw, and that combination is passed over;
            // a body that does open must not contain the passphrase.
            try {
                const QString text = EncryptionHelper::decryptString(QString::fromUtf8(published.body), key);
                QVERIFY(!text.contains(ownPassphrase));
            } catch (const std::exception&) {
            }
        }
}

// Three messages are sealed under the player's own passphrase in the first director's name: a move
// to a new code, a chat and an edit. None may change the contact or the conversation, because the
// pair of first director and player has a secret of its own.
void TestPairSecrets::aForgeryUnderTheOwnPassphraseChangesNothing() {
    pairAll();
    QCoro::waitFor(_player->sync->pairing()->regeneratePersonalIdentity());
    QTRY_VERIFY(_first->contactFor(*_player).has_value());
    QTRY_VERIFY(_second->contactFor(*_player).has_value());
    // The player's code has just changed, so the subscriptions are renewed before anything is sent
    // to it.
    resubscribeAll();
    // The state to compare with is taken after the rotation, as that gave the pair a new secret.
    const PartnerContact firstBefore = *_player->contactFor(*_first);
    const QString firstCode = _first->code();
    const QString firstDevice = _first->sync->deviceId();
    // Leaves exactly one message in the conversation. The forged edit below aims at its id, and
    // the final comparison expects its text alone.
    QVERIFY(chatArrives(*_first, *_player, QStringLiteral("from the first")));

    // The second director, knowing the player's new passphrase, speaks as the first.
    const QString stolen = _player->sync->pairingSecret();
    QVERIFY(sealAndSend(*_second, _player->code(), stolen, SyncMessageType::identityMigrated, firstDevice,
                        {{"deviceId", firstDevice.toStdString()},
                         {"oldPairingCode", firstCode.toStdString()},
                         {"newPairingCode", "FAKE-C0DE"},
                         {"oldPairingSecret", ""},
                         {"newPairingSecret", "forged-secret"},
                         {"nickname", "Hijacked"},
                         {"timestamp", 1700000000000}}));
    QVERIFY(sealAndSend(*_second, _player->code(), stolen, SyncMessageType::chatMessage, firstDevice,
                        {{"messageId", "forged-chat"},
                         {"senderId", firstDevice.toStdString()},
                         {"senderCode", firstCode.toStdString()},
                         {"senderName", "First"},
                         {"text", "forged"}}));
    QVERIFY(sealAndSend(*_second, _player->code(), stolen, SyncMessageType::chatEditMessage, firstDevice,
                        {{"messageId", _player->chat->getMessages(firstBefore.id).first().id.toStdString()},
                         {"senderCode", firstCode.toStdString()},
                         {"newText", "rewritten"}}));
    // Whatever came before this marker has been handled once it lands.
    QVERIFY(chatArrives(*_second, *_player, QStringLiteral("marker")));
    // Handling a message may still set off later work, so a short wait follows the marker before
    // the absence of effects is checked.
    waitToShowNothingHappens(200);

    // Looked up by id, because the forged move tried to replace code, secret and name.
    const PartnerContact firstAfter = *_player->partners->findContactById(firstBefore.id);
    QCOMPARE(firstAfter.pairingCode, firstCode);
    QCOMPARE(firstAfter.pairingSecret, firstBefore.pairingSecret);
    QCOMPARE(firstAfter.displayName, QStringLiteral("First"));
    // Comparing the whole list covers two forgeries in one step: an added chat would make it
    // longer, and an accepted edit would change its only text.
    QCOMPARE(texts(_player->chat->getMessages(firstBefore.id)), QStringList({"from the first"}));
    QVERIFY(!_player->partners->findContactByCode(QStringLiteral("FAKE-C0DE")));
    QCOMPARE(
        _effects->countToasts(QStringLiteral("Partner Connection Updated"),
                              QStringLiteral("Hijacked refreshed their connection code. Link updated automatically.")),
        0);
    // The first director still reaches the player.
    QVERIFY(chatArrives(*_first, *_player, QStringLiteral("still me")));
}

void TestPairSecrets::rotationKeepsEveryPairTalking_data() {
    QTest::addColumn<int>("rotating");  // 0: the player, 1: the first director
    QTest::newRow("the player rotates") << 0;
    QTest::newRow("a director rotates") << 1;
}

// One side takes a new identity, after which its partners must follow by themselves. Chat and
// orders are then tried in both pairs, including the one that did not take part when a director
// rotates.
void TestPairSecrets::rotationKeepsEveryPairTalking() {
    QFETCH(int, rotating);
    pairAll();
    LinkStack& rotator = rotating == 0 ? *_player : *_first;
    const QString oldCode = rotator.code();
    QCoro::waitFor(rotator.sync->pairing()->regeneratePersonalIdentity());
    // Guards the rest of the test: with an unchanged code, everything below would pass without any
    // partner having followed.
    QVERIFY(rotator.code() != oldCode);
    // Every partner follows to the new code.
    for (LinkStack* partner : {_first.get(), _second.get(), _player.get()}) {
        // Leaves out the rotating side itself and, when the first director rotates, the second
        // one, as the two are not paired. With 0 both directors are checked; with 1 only the
        // player is.
        if (partner == &rotator || (rotating == 1 && partner == _second.get()))
            continue;
        QTRY_VERIFY(partner->contactFor(rotator).has_value());
        // The contact may be found before its new secret is in place, so the two ends are polled
        // until they hold the same one.
        QTRY_COMPARE(partner->contactFor(rotator)->pairingSecret, rotator.contactFor(*partner)->pairingSecret);
    }
    resubscribeAll();

    // Chat both ways in both pairs.
    QVERIFY(chatArrives(*_first, *_player, QStringLiteral("first to pet")));
    QVERIFY(chatArrives(*_player, *_first, QStringLiteral("pet to first")));
    QVERIFY(chatArrives(*_second, *_player, QStringLiteral("second to pet")));
    QVERIFY(chatArrives(*_player, *_second, QStringLiteral("pet to second")));
    // Orders from each director, and the player's confirmation back.
    for (LinkStack* director : {_first.get(), _second.get()}) {
        // The nickname makes the title differ per director, "Kneel for First" and "Kneel for
        // Second", so the order of one cannot pass for that of the other.
        const QString title = QStringLiteral("Kneel for ") + director->sync->nickname();
        QVERIFY(director->sync->orderLink()->dispatchOrderToPlayer(directive(title), *director->contactFor(*_player)));
        QTRY_VERIFY(holdsOrderTitled(*_player->engine, title));
        // Each director has sent a single order in this test, so the first remote order is the one
        // just dispatched. The expression is evaluated again on each try, until the player's
        // confirmation has come back.
        QTRY_VERIFY(director->sync->orderLink()->isOrderConfirmedOnPlayer(
            director->sync->orderLink()->remoteActiveOrders().first()));
    }
}

// The shared key is either the player's own passphrase or an unrelated secret that both pairs
// happen to hold.
void TestPairSecrets::anOlderPairSharingOneKeyStillDelivers_data() {
    QTest::addColumn<bool>("ownPassphrase");
    QTest::newRow("told the own passphrase") << true;
    QTest::newRow("one secret for two pairs") << false;
}

// With one key for two pairs, opening a message no longer tells which director sent it. Chats and
// orders must still reach the right conversation by the sender they name, while a change to a
// contact or to a written message needs more than that key and has to be refused.
void TestPairSecrets::anOlderPairSharingOneKeyStillDelivers() {
    QFETCH(bool, ownPassphrase);
    pairAll();
    // As an older build left them: the player's two pairs share one key.
    const QString shared = ownPassphrase ? _player->sync->pairingSecret() : QStringLiteral("one-key-for-two-pairs");
    for (LinkStack* director : {_first.get(), _second.get()}) {
        // The key is replaced at both ends of each pair; changing one end alone would leave the
        // two unable to read each other.
        const PartnerContact onPlayer = *_player->contactFor(*director);
        _player->partners->updateContact(onPlayer.copyWith({.pairingSecret = shared}));
        const PartnerContact onDirector = *director->contactFor(*_player);
        director->partners->updateContact(onDirector.copyWith({.pairingSecret = shared}));
    }
    // Taken after the key was replaced. Its id is what the later lookups of the contact and the
    // conversation use.
    const PartnerContact firstOnPlayer = *_player->contactFor(*_first);

    // Chat and orders still arrive, each for the director that sent them.
    QVERIFY(chatArrives(*_first, *_player, QStringLiteral("from the first")));
    QVERIFY(chatArrives(*_second, *_player, QStringLiteral("from the second")));
    QVERIFY(chatArrives(*_player, *_first, QStringLiteral("to the first")));
    QVERIFY(_first->sync->orderLink()->dispatchOrderToPlayer(directive(QStringLiteral("Shared key order")),
                                                             *_first->contactFor(*_player)));
    QTRY_VERIFY(holdsOrderTitled(*_player->engine, QStringLiteral("Shared key order")));
    // The key fits both directors, so the pairing code on the assignment has to show that the
    // order was credited to the one that sent it.
    for (const ActiveOrder& order : _player->engine->activeOrders())
        if (order.order.title == QStringLiteral("Shared key order"))
            QCOMPARE(order.assignedByPartnerCode, std::optional<QString>(_first->code()));
    QTRY_VERIFY(
        _first->sync->orderLink()->isOrderConfirmedOnPlayer(_first->sync->orderLink()->remoteActiveOrders().first()));

    // A shared key never changes a contact, nor what a contact wrote.
    const QString written = _player->chat->getMessages(firstOnPlayer.id).first().id;
    QVERIFY(sealAndSend(*_second, _player->code(), shared, SyncMessageType::chatEditMessage, _first->sync->deviceId(),
                        {{"messageId", written.toStdString()},
                         {"senderCode", _first->code().toStdString()},
                         {"newText", "rewritten"}}));
    QVERIFY(sealAndSend(*_second, _player->code(), shared, SyncMessageType::identityMigrated, _first->sync->deviceId(),
                        {{"deviceId", _first->sync->deviceId().toStdString()},
                         {"oldPairingCode", _first->code().toStdString()},
                         {"newPairingCode", "FAKE-C0DE"},
                         {"newPairingSecret", "forged-secret"},
                         {"nickname", "Hijacked"}}));
    // A name that does not hold the key is nobody's.
    const PartnerContact stranger{.id = QStringLiteral("stranger"),
                                  .displayName = QStringLiteral("Stranger"),
                                  .pairingCode = QStringLiteral("STRA-NGER"),
                                  .pairingSecret = QStringLiteral("its-own-secret")};
    _player->partners->addContact(stranger);
    QVERIFY(sealAndSend(*_second, _player->code(), shared, SyncMessageType::chatMessage, QStringLiteral("x"),
                        {{"messageId", "as-stranger"}, {"senderCode", "STRA-NGER"}, {"text", "forged"}}));
    // The directors read the player's topic under that key too, so the marker
    // is sealed here rather than sent through a contact the forgery may have moved.
    const PartnerContact secondOnPlayer = *_player->contactFor(*_second);
    QVERIFY(sealAndSend(*_second, _player->code(), shared, SyncMessageType::chatMessage, _second->sync->deviceId(),
                        {{"messageId", "marker"}, {"senderCode", _second->code().toStdString()}, {"text", "marker"}}));
    // Polls for the marker in the second director's conversation, which also shows that an honest
    // chat under the shared key still arrives after the refused ones.
    QTRY_VERIFY(texts(_player->chat->getMessages(secondOnPlayer.id)).contains(QStringLiteral("marker")));
    waitToShowNothingHappens(200);
    // Two entries are expected: the chat the first director sent and the one the player sent back,
    // which the player's own conversation holds too. A rewritten first text or an added one would
    // break the comparison.
    QCOMPARE(texts(_player->chat->getMessages(firstOnPlayer.id)), QStringList({"from the first", "to the first"}));
    QCOMPARE(_player->partners->findContactById(firstOnPlayer.id)->pairingCode, _first->code());
    QCOMPARE(_player->partners->findContactById(firstOnPlayer.id)->displayName, QStringLiteral("First"));
    QVERIFY(_player->chat->getMessages(stranger.id).isEmpty());
}

QTEST_GUILESS_MAIN(TestPairSecrets)
#include "tst_pair_secrets.moc"
