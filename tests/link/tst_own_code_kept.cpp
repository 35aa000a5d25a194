// This device keeps the code partners know it by: a restart never redraws
// it, and no partner's announcement can hand it to a contact. A new own
// passphrase leaves the previous one as a key for what partners still send.

#include "domain/order_engine.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Keeps the order of the conversation; callers search the result for one text.
QStringList texts(const QList<ChatMessage>& messages) {
    QStringList result;
    for (const ChatMessage& message : messages)
        result.append(message.text);
    return result;
}

}  // namespace

// Each test runs a director and a player, both complete link stacks, over a relay started for that
// test. pair() makes them contacts, and chatArrives() then shows whether messages still get
// through after a restart, a claim on the code or a change of passphrase.
class TestOwnCodeKept : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aRestartKeepsTheCodeAContactHolds();
    void anAnnouncementOfTheOwnCodeIsIgnored();
    void theReplacedPassphraseStillOpens_data();
    void theReplacedPassphraseStillOpens();

private:
    void pair();
    // The text has to be new to the conversation, because an earlier message with the same text
    // would count as arrived.
    bool chatArrives(LinkStack& from, LinkStack& to, const QString& text);

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
};

// The relay starts first because both stacks are built with its host. A failed check here makes
// QtTest skip the test function.
void TestOwnCodeKept::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_director->start() && _player->start());
    _director->sync->setNickname(QStringLiteral("Mistress"));
    _player->sync->setNickname(QStringLiteral("Pet"));
}

// The stacks go before the relay they are connected to.
void TestOwnCodeKept::cleanup() {
    _player.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

void TestOwnCodeKept::pair() {
    QVERIFY(pairStacks(*_director, *_player, PartnerRole::submissive));
    // Pairing adds a contact on both sides, and the subscriptions are renewed so that they cover
    // it.
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(_player->sync->resubscribeAllTopics());
}

bool TestOwnCodeKept::chatArrives(LinkStack& from, LinkStack& to, const QString& text) {
    const std::optional<PartnerContact> target = from.contactFor(to);
    // The receiver files a chat under its contact for the sender, so both directions of the lookup
    // are needed. If either contact is missing the answer is false at once, without a wait.
    const std::optional<PartnerContact> sender = to.contactFor(from);
    if (!target || !sender)
        return false;
    // The result of sending is not looked at; what counts is the text turning up in the right
    // conversation within five seconds.
    QCoro::waitFor(from.sync->chatLink()->send(*target, text));
    return QTest::qWaitFor([&] { return texts(to.chat->getMessages(sender->id)).contains(text); }, 5000);
}

// The contact "twin" holds the player's own code in lower case, so a comparison that ignores case
// finds the own code among the contacts. The restart must still bring back the same code, both in
// memory and in the store.
void TestOwnCodeKept::aRestartKeepsTheCodeAContactHolds() {
    pair();
    const QString code = _player->code();
    // The user typed the own code into a contact.
    const PartnerContact twin{.id = QStringLiteral("twin"),
                              .displayName = QStringLiteral("Twin"),
                              .pairingCode = code.toLower(),
                              .pairingSecret = QStringLiteral("twin-secret")};
    _player->partners->addContact(twin);
    QVERIFY(_player->restart());
    QCOMPARE(_player->code(), code);
    QCOMPARE(_player->store->getString(QStringLiteral("pairing_code")), std::optional<QString>(code));
    // What is addressed to the code still arrives.
    QVERIFY(chatArrives(*_director, *_player, QStringLiteral("after the restart")));
    QVERIFY(_director->sync->orderLink()->dispatchOrderToPlayer(OrderItem{.title = QStringLiteral("Addressed")},
                                                                *_director->contactFor(*_player)));
    // Reads the engine's orders anew on each call, so that the polling below sees an order that
    // arrives late.
    const auto holdsAddressed = [this] {
        const QList<ActiveOrder> orders = _player->engine->activeOrders();
        return std::any_of(orders.cbegin(), orders.cend(),
                           [](const ActiveOrder& order) { return order.order.title == QStringLiteral("Addressed"); });
    };
    QTRY_VERIFY(holdsAddressed());
}

void TestOwnCodeKept::anAnnouncementOfTheOwnCodeIsIgnored() {
    pair();
    // Both contacts are copied before the claim goes out: one is the state to compare with, the
    // other supplies the code and secret to send under.
    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    // Under the pair's own secret, the director claims the player's code as its new one.
    const Json payload = {{"deviceId", _director->sync->deviceId().toStdString()},
                          {"oldPairingCode", _director->code().toStdString()},
                          {"newPairingCode", _player->code().toLower().toStdString()},
                          {"newPairingSecret", "moved"},
                          {"nickname", "Mirror"}};
    SyncMessage claim{.type = SyncMessageType::identityMigrated,
                      .senderId = _director->sync->deviceId(),
                      .timestamp = recordTime(),
                      .payload = payload};
    // Sent directly to the player's topic under the pair's real secret, so the claim can be opened
    // and its content has to be what gets it ignored.
    QVERIFY(QCoro::waitFor(_director->sync->sendDirectToTopic(
        playerOnDirector.pairingCode, playerOnDirector.pairingSecret, claim, _director->sync->relayHost())));
    // This chat is published after the claim. Its arrival shows that the player is receiving, and
    // the short wait that follows leaves time for a late effect to show.
    QVERIFY(chatArrives(*_director, *_player, QStringLiteral("marker")));
    waitToShowNothingHappens(200);
    // Looked up by id, since code and name are what the claim tried to change.
    const PartnerContact after = *_player->partners->findContactById(directorOnPlayer.id);
    QCOMPARE(after.pairingCode, _director->code());
    QCOMPARE(after.pairingSecret, directorOnPlayer.pairingSecret);
    QCOMPARE(after.displayName, QStringLiteral("Mistress"));
    QCOMPARE(_effects->countToasts(QStringLiteral("Partner Connection Updated")), 0);
}

void TestOwnCodeKept::theReplacedPassphraseStillOpens_data() {
    QTest::addColumn<bool>("byConnecting");
    QTest::newRow("set in the pairing screen") << false;
    QTest::newRow("typed when connecting") << true;
}

// The change is made in one of two ways, by setter or by connecting, and both must end in the same
// state: new passphrase trimmed, old one kept as previous, and the holder list moved along with
// the old one.
void TestOwnCodeKept::theReplacedPassphraseStillOpens() {
    QFETCH(bool, byConnecting);
    pair();
    // An older pair: the director was once told the player's own passphrase and encrypts with it.
    const QString oldPassphrase = _player->sync->pairingSecret();
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    _director->partners->updateContact(playerOnDirector.copyWith({.pairingSecret = oldPassphrase}));
    // As a profile of an older build starts: whoever was a contact may hold the passphrase.
    _player->store->remove(LinkPairing::kSecretHoldersKey);
    QVERIFY(_player->restart());
    // With the stored list removed, the restart builds it from the contacts, and the director is
    // the only one.
    QCOMPARE(_player->sync->pairing()->ownSecretHolderIds(), QStringList({_player->contactFor(*_director)->id}));
    QVERIFY(chatArrives(*_director, *_player, QStringLiteral("before the change")));

    if (byConnecting)
        QVERIFY(QCoro::waitFor(_player->sync->connectViaCloudRelay(ConnectionRole::player, _player->code(),
                                                                   QStringLiteral(" typed-anew "))));
    else
        _player->sync->setPairingSecret(QStringLiteral(" typed-anew "));
    // The surrounding spaces in " typed-anew " are dropped before the passphrase is kept.
    QCOMPARE(_player->sync->pairingSecret(), QStringLiteral("typed-anew"));
    QCOMPARE(_player->sync->pairing()->previousPairingSecret(), oldPassphrase);
    QCOMPARE(_player->sync->pairing()->previousSecretHolderIds(), QStringList({_player->contactFor(*_director)->id}));
    // Nobody has been told the new passphrase yet, so its list of holders starts empty while the
    // director's id stays with the old one.
    QVERIFY(_player->sync->pairing()->ownSecretHolderIds().isEmpty());
    // The director's contact was set to the old passphrase above, so this arrives only if the
    // player still opens messages with it.
    QVERIFY(chatArrives(*_director, *_player, QStringLiteral("after the change")));

    // Kept across a restart as well.
    QVERIFY(_player->restart());
    QCOMPARE(_player->sync->pairing()->previousPairingSecret(), oldPassphrase);
    QVERIFY(chatArrives(*_director, *_player, QStringLiteral("after a restart")));
}

// No widgets or windows are involved, so the test runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestOwnCodeKept)
#include "tst_own_code_kept.moc"
