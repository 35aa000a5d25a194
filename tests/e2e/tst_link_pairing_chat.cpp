// Two (or three) complete installations in one process, linked through the
// loopback relay: pairing, chat, identity rotation and quests end to end.

#include "core/security/encryption_helper.h"
#include "domain/quest_service.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/quest.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QDateTime>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Runs a director stack and a player stack against one local relay and checks what arrives on the
// far side of each exchange. Every test row starts from freshly started, unpaired stacks; most
// tests then pair them before sending chat, identity changes or quests. A send is awaited to its
// end, but its arrival is not, so checks on the receiving side poll with QTRY macros, and claims
// that something stays absent follow a fixed wait. Both stacks report toasts and alarms into one
// shared effects recorder, so its counts are sums over the two sides.
const QString kPairingTitle = QString::fromUtf8("\U0001F517 Partner Pairing Request");
const QString kApprovedTitle = QString::fromUtf8("\u2705 Directive Approved (Pet)");
const QString kDirectiveTitle = QString::fromUtf8("\u26A1 New Directive from Mistress");

// Chat keeps messages of one millisecond in the order they were stored in: an
// answer stamped a millisecond after what it answers keeps its place on both sides.
void waitForTheNextMillisecond() {
    // The wait keeps the event loop running, so relay traffic may still be delivered while the
    // clock moves on. It ends at the first reading above the start, usually after a millisecond,
    // and fails after a full second.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(QTest::qWaitFor([start] { return QDateTime::currentMSecsSinceEpoch() > start; }, 1000));
}

// Keeps the order of the list it is given, so comparing the result checks both the wording and the
// order of a conversation.
QStringList texts(const QList<ChatMessage>& messages) {
    QStringList result;
    for (const ChatMessage& message : messages)
        result.append(message.text);
    return result;
}

// The figures are chosen to be told apart in the toasts: the steps earn 5 and 7, the completion
// bonus is 15, and the total announced on arrival is 5 + 7 + 15 = 27.
Quest twoStepQuest() {
    return Quest{
        .id = QStringLiteral("quest-chain"),
        .title = QStringLiteral("Evening Chain"),
        .description = QStringLiteral("Two steps"),
        .bonusTokensOnComplete = 15,
        .steps = {QuestStep{
                      .id = QStringLiteral("s1"), .orderIndex = 1, .title = QStringLiteral("Kneel"), .rewardTokens = 5},
                  QuestStep{.id = QStringLiteral("s2"),
                            .orderIndex = 2,
                            .title = QStringLiteral("Report"),
                            .rewardTokens = 7}},
        .createdAt = recordTime()};
}

// What the Director-side dispatch puts on the wire; the sender here publishes it itself.
bool sendDirect(LinkStack& from, const LinkStack& to, SyncMessageType type, const Json& payload) {
    // The sender must already hold a contact for the receiver, since the lookup is dereferenced
    // unchecked. Code, secret and relay host come from the sender's own record, so after a
    // rotation the message goes out under whatever that record holds by then.
    const PartnerContact contact = *from.contactFor(to);
    SyncMessage message{.type = type, .senderId = from.sync->deviceId(), .timestamp = recordTime(), .payload = payload};
    return QCoro::waitFor(
        from.sync->sendDirectToTopic(contact.pairingCode, contact.pairingSecret, message, contact.customRelayHost));
}

// A discarded `quest` leaves the key out.
bool dispatchQuest(LinkStack& director, const LinkStack& player, const Json& quest) {
    // Starting from an explicit object keeps the payload an object even when the quest is left
    // out. A JSON null is not discarded: it is written as a "quest" key with the value null, which
    // is a different case from the missing key.
    Json payload = Json::object();
    if (!quest.is_discarded())
        payload["quest"] = quest;
    payload["senderCode"] = director.code().toStdString();
    payload["senderId"] = director.sync->deviceId().toStdString();
    payload["senderName"] = director.sync->nickname().toStdString();
    return sendDirect(director, player, SyncMessageType::dispatchQuest, payload);
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of those with
// a _data() partner. The two helpers sit outside the private slots section, so they are not run as
// tests themselves.
class TestLinkPairingChat : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pairingRequestPendingThenAccepted();
    void declineLeavesTheRequesterContact();
    void chatBothWaysInTimeOrder();
    void chatEditsDeletionsAndReadState();
    void rotationKeepsThePairTalking_data();
    void rotationKeepsThePairTalking();
    void questDispatchedStartedAndReported();
    void repeatedEnvelopesAreProcessedOnce();
    void ownBlockedAndUndecryptableEnvelopesAreDropped();
    void dispatchWithoutAQuestKeepsTheRunningOne_data();
    void dispatchWithoutAQuestKeepsTheRunningOne();
    void aPartnerActsOnlyOnWhatIsItsOwn();

private:
    void pairDirectorWithPlayer();
    std::unique_ptr<LinkStack> startedStack(ConnectionRole role, const QString& nickname);

    // The stacks are built on the relay's host, so the relay is declared first. Implicit
    // destruction runs in reverse order of declaration, which matches the order cleanup() uses.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<LinkStack> _player;
};

// The relay must be up before startedStack() reads its host. Toasts and alarms need their recorder
// before the first stack starts. A stack that failed to start arrives here as null and stops the
// test before its body runs.
void TestLinkPairingChat::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _director = startedStack(ConnectionRole::director, QStringLiteral("Mistress"));
    _player = startedStack(ConnectionRole::player, QStringLiteral("Pet"));
    QVERIFY(_director && _player);
}

// Tears down in the reverse of the order in init(), so both stacks are gone before the recorder
// and the relay they worked with. Resetting an empty pointer does nothing, so this also works
// after an init() that stopped halfway.
void TestLinkPairingChat::cleanup() {
    _player.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

// Returns null when the stack does not start, so the caller has to check. The nickname is set
// before any pairing because the pairing request carries it: the player sees "Mistress" as the
// sender's name.
std::unique_ptr<LinkStack> TestLinkPairingChat::startedStack(ConnectionRole role, const QString& nickname) {
    auto stack = std::make_unique<LinkStack>(_relay->host(), role);
    if (!stack->start())
        return nullptr;
    stack->sync->setNickname(nickname);
    return stack;
}

// Leaves both sides holding a contact for the other and listening on its topic. The recorder is
// cleared last, so the toasts and alarms of the pairing itself do not count: a test that expects
// one alarm means one since this point.
void TestLinkPairingChat::pairDirectorWithPlayer() {
    QVERIFY(pairStacks(*_director, *_player, PartnerRole::submissive));
    // The new contacts' topics join the subscriptions at the next resubscription.
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(_player->sync->resubscribeAllTopics());
    _effects->clear();
}

// Follows one handshake through its stages: the requester's provisional contact, the pending
// request on the other side, the acceptance, and the key both sides end up with.
void TestLinkPairingChat::pairingRequestPendingThenAccepted() {
    // The code is given in lower case with trailing blanks, and the name as blanks alone. The
    // checks below expect the code stored in its proper form and the blank name replaced by a
    // default built from that code.
    QVERIFY(QCoro::waitFor(_director->sync->pairing()->sendPairingRequest(_player->code().toLower() + "  ", "  ",
                                                                          PartnerRole::submissive)));
    // The requester holds the contact at once, under the code's default name.
    const PartnerContact asked = *_director->contactFor(*_player);
    QCOMPARE(asked.displayName, QStringLiteral("Partner (") + _player->code() + ")");
    QCOMPARE(asked.pairingCode, _player->code());
    QCOMPARE(asked.role, PartnerRole::submissive);
    QCOMPARE(asked.pairingSecret.size(), 12);

    // The request crosses the relay, so its arrival is polled for. Once it is there, the remaining
    // checks on the player's side need no further waiting.
    QTRY_COMPARE(_player->partners->pendingRequests().size(), 1);
    const IncomingPairingRequest request = _player->partners->pendingRequests().first();
    QCOMPARE(request.senderCode, _director->code());
    QCOMPARE(request.senderId, _director->sync->deviceId());
    QCOMPARE(request.senderName, QStringLiteral("Mistress"));
    // Roles are mirrored: the director asked for a submissive partner, so the request presents the
    // director to the player as dominant.
    QCOMPARE(request.role, PartnerRole::dominant);
    QCOMPARE(request.sharedSecret, asked.pairingSecret);
    // A request alone creates no contact on the receiving side. The contact appears with the
    // acceptance below.
    QVERIFY(_player->partners->contacts().isEmpty());
    QCOMPARE(_effects->countToasts(kPairingTitle, QStringLiteral("Mistress (") + _director->code() +
                                                      ") wants to connect and sync directives with you."),
             1);
    QCOMPARE(_effects->alarms(), 1);

    QVERIFY(QCoro::waitFor(_player->sync->pairing()->acceptPairingRequest(request)));
    QVERIFY(_player->partners->pendingRequests().isEmpty());
    const PartnerContact accepted = *_player->contactFor(*_director);
    QCOMPARE(accepted.id, _director->sync->deviceId());
    QCOMPARE(accepted.displayName, QStringLiteral("Mistress"));
    QCOMPARE(accepted.role, PartnerRole::dominant);
    // The secret the request proposed travelled in the clear: the pair's key is agreed from it and the two keys.
    QVERIFY(accepted.isKeyAgreed);
    QVERIFY(accepted.pairingSecret != asked.pairingSecret);

    // The acceptance names the answerer on the requester's side, and both hold one key.
    QTRY_COMPARE(_director->contactFor(*_player)->displayName, QStringLiteral("Pet"));
    // This is compared without polling: the name seen just above and the agreed key have to change
    // together when the acceptance is handled, or this line could read the proposed secret.
    QCOMPARE(_director->contactFor(*_player)->pairingSecret, accepted.pairingSecret);

    // The handshake is the only traffic in the clear; it never carries an own passphrase.
    for (const TestRelay::Published& published : _relay->published()) {
        QVERIFY(!published.message.contains(_director->sync->pairingSecret()));
        QVERIFY(!published.message.contains(_player->sync->pairingSecret()));
    }
}

// Declining clears the request on the player's side and adds no contact there. The name "Pet?"
// differs from both the default name and the player's nickname, so a rename by a handled answer
// would show.
void TestLinkPairingChat::declineLeavesTheRequesterContact() {
    QVERIFY(QCoro::waitFor(
        _director->sync->pairing()->sendPairingRequest(_player->code(), "Pet?", PartnerRole::submissive)));
    QTRY_COMPARE(_player->partners->pendingRequests().size(), 1);
    // The count is taken before declining, so that one more published message proves the decline
    // went out.
    const int publishedBefore = static_cast<int>(_relay->published().size());
    QVERIFY(
        QCoro::waitFor(_player->sync->pairing()->declinePairingRequest(_player->partners->pendingRequests().first())));
    QVERIFY(_player->partners->pendingRequests().isEmpty());
    QVERIFY(_player->partners->contacts().isEmpty());

    // The decline reached the requester, which keeps its contact as it was.
    QTRY_VERIFY(_relay->published().size() > publishedBefore);
    // The relay having the message does not yet mean the requester has handled it. The pause gives
    // it time to do so before its contact is examined.
    waitToShowNothingHappens(200);
    const std::optional<PartnerContact> kept = _director->contactFor(*_player);
    QVERIFY(kept);
    QCOMPARE(kept->displayName, QStringLiteral("Pet?"));
}

// Sends three messages in turn, each after the previous one has arrived, so that the order on both
// sides comes from the timestamps and not from a race between deliveries.
void TestLinkPairingChat::chatBothWaysInTimeOrder() {
    pairDirectorWithPlayer();
    // Contacts are local records: the director's messages are filed under its contact for the
    // player, and the player's under its contact for the director. Each stack therefore has to be
    // asked with the id from its own side.
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);

    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "one")));
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 1);
    waitForTheNextMillisecond();  // a reply never shares the millisecond of what it answers
    QVERIFY(QCoro::waitFor(_player->sync->chatLink()->send(directorOnPlayer, "two")));
    QTRY_COMPARE(_director->chat->getMessages(playerOnDirector.id).size(), 2);
    waitForTheNextMillisecond();
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "three")));
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 3);

    const QStringList expected = {"one", "two", "three"};
    QCOMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)), expected);
    QCOMPARE(texts(_director->chat->getMessages(playerOnDirector.id)), expected);

    // Each side holds its own messages as sent and read, the partner's as received.
    const QList<ChatMessage> onPlayer = _player->chat->getMessages(directorOnPlayer.id);
    QVERIFY(!onPlayer[0].isOutgoing && !onPlayer[0].isRead);
    QCOMPARE(onPlayer[0].senderName, QStringLiteral("Mistress"));
    QCOMPARE(onPlayer[0].senderId, _director->sync->deviceId());
    QVERIFY(onPlayer[1].isOutgoing && onPlayer[1].isRead);
    // Both sides store the message under the same id. Later edits and deletions name their target
    // by it.
    QCOMPARE(onPlayer[0].id, _director->chat->getMessages(playerOnDirector.id)[0].id);
    // The player received "one" and "three" and has 2 unread; the director received just "two" and
    // has 1. Sent messages do not count.
    QCOMPARE(_player->contactFor(*_director)->unreadCount, 2);
    QCOMPARE(_director->contactFor(*_player)->unreadCount, 1);
    QCOMPARE(_player->partners->totalUnreadCount(), 2);

    // The relay's echo of a sent message is not taken as a second, incoming copy.
    waitToShowNothingHappens(300);
    QCOMPARE(_director->chat->getMessages(playerOnDirector.id).size(), 3);
    QCOMPARE(_director->contactFor(*_player)->unreadCount, 1);
}

// Takes one conversation through an edit by the director, a deletion by the player, and a message
// that arrives while the conversation is open.
void TestLinkPairingChat::chatEditsDeletionsAndReadState() {
    pairDirectorWithPlayer();
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "kneel")));
    // The answer comes after the order has arrived and a clock tick later:
    // messages of one millisecond keep the order they were stored in, which
    // on the Player puts its own answer first.
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 1);
    waitForTheNextMillisecond();
    QVERIFY(QCoro::waitFor(_player->sync->chatLink()->send(directorOnPlayer, "yes")));
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 2);
    QTRY_COMPARE(_director->chat->getMessages(playerOnDirector.id).size(), 2);
    const QString kneelId = _director->chat->getMessages(playerOnDirector.id)[0].id;
    // Index 1 holds the answer because its timestamp is later than that of the order. Without the
    // tick waited for above, the two ids could be swapped.
    const QString yesId = _player->chat->getMessages(directorOnPlayer.id)[1].id;

    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->edit(playerOnDirector, kneelId, "kneel now")));
    // The sender's own copy is changed by the time the call returns, so it is checked directly,
    // while the partner's copy is polled for.
    QVERIFY(_director->chat->findMessage(playerOnDirector.id, kneelId)->isEdited);
    QTRY_COMPARE(_player->chat->findMessage(directorOnPlayer.id, kneelId)->text, QStringLiteral("kneel now"));
    const ChatMessage edited = *_player->chat->findMessage(directorOnPlayer.id, kneelId);
    QVERIFY(edited.isEdited);
    QVERIFY(edited.editedTimestamp);
    QCOMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)), QStringList({"kneel now", "yes"}));

    QVERIFY(QCoro::waitFor(_player->sync->chatLink()->remove(directorOnPlayer, yesId)));
    QCOMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)), QStringList({"kneel now"}));
    QTRY_COMPARE(texts(_director->chat->getMessages(playerOnDirector.id)), QStringList({"kneel now"}));

    // With its conversation open, a message arrives read and the count stays at zero.
    _player->chat->setActiveChatPartnerId(directorOnPlayer.id);
    // "kneel" was left unread, so the count stood at 1. It has to be zero before the next message,
    // or the check below could not show that an open conversation adds nothing.
    _player->partners->resetUnread(directorOnPlayer.id);
    QVERIFY(_player->chat->getMessages(directorOnPlayer.id)[0].isRead);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "good")));
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 2);
    QVERIFY(_player->chat->getMessages(directorOnPlayer.id)[1].isRead);
    QCOMPARE(_player->contactFor(*_director)->unreadCount, 0);

    // A toast told of each new message of a conversation not on screen; the
    // edit, and the message that came while it was open, told nothing.
    const QString fromMistress = QStringLiteral("\U0001F4AC Message from Mistress");
    QCOMPARE(_effects->countToasts(fromMistress, QStringLiteral("kneel")), 1);
    QCOMPARE(_effects->countToasts(QStringLiteral("\U0001F4AC Message from Pet"), QStringLiteral("yes")), 1);
    // Without a text, toasts are counted by title alone. A total of 1 means that neither "kneel
    // now" nor "good" raised a toast, whatever its wording would have been.
    QCOMPARE(_effects->countToasts(fromMistress), 1);
}

void TestLinkPairingChat::rotationKeepsThePairTalking_data() {
    QTest::addColumn<bool>("playerRotates");
    QTest::newRow("the player rotates") << true;
    QTest::newRow("the director rotates") << false;
}

// The same steps run with either side rotating. Names that depend on who rotates go through the
// two references, while the chat and the quest below keep their fixed directions.
void TestLinkPairingChat::rotationKeepsThePairTalking() {
    QFETCH(bool, playerRotates);
    pairDirectorWithPlayer();
    LinkStack& rotating = playerRotates ? *_player : *_director;
    LinkStack& partner = playerRotates ? *_director : *_player;
    const QString oldCode = rotating.code();
    const QString oldPassphrase = rotating.sync->pairingSecret();
    // The id is remembered before the rotation because it outlasts the change of code. Finding the
    // contact by it afterwards shows that the old record was updated and not replaced by a new
    // one.
    const QString contactId = partner.contactFor(rotating)->id;

    QCoro::waitFor(rotating.sync->pairing()->regeneratePersonalIdentity());
    QVERIFY(rotating.code() != oldCode);
    QVERIFY(rotating.sync->pairingSecret() != oldPassphrase);
    // The partner follows to the new code under a secret drawn for this pair, not the own passphrase.
    QTRY_VERIFY(partner.contactFor(rotating).has_value());
    const PartnerContact followed = *partner.partners->findContactById(contactId);
    // Both records must hold the same new secret, otherwise neither side could read what the other
    // sends from here on.
    QCOMPARE(followed.pairingSecret, rotating.contactFor(partner)->pairingSecret);
    QVERIFY(followed.pairingSecret != rotating.sync->pairingSecret());
    // The toast comes once the partner's subscription covers the new topic.
    QTRY_COMPARE(_effects->countToasts(
                     "Partner Connection Updated",
                     rotating.sync->nickname() + " refreshed their connection code. Link updated automatically."),
                 1);

    // Chat in both directions.
    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "after rotation")));
    QTRY_COMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)), QStringList({"after rotation"}));
    waitForTheNextMillisecond();
    QVERIFY(QCoro::waitFor(_player->sync->chatLink()->send(directorOnPlayer, "heard you")));
    QTRY_COMPARE(texts(_director->chat->getMessages(playerOnDirector.id)),
                 QStringList({"after rotation", "heard you"}));

    // A quest given one way, its report coming back the other.
    QVERIFY(dispatchQuest(*_director, *_player, twoStepQuest().toJson()));
    QTRY_VERIFY(_player->quests->activeQuest().has_value());
    QCoro::waitFor(_player->quests->completeCurrentStep());
    // Only the first of the two steps was completed, so exactly one approval is expected on the
    // director's side.
    QTRY_COMPARE(_effects->countToasts(kApprovedTitle), 1);
}

// Follows a quest from the dispatch through both steps to its completion, checking the
// announcement on the player's side and the reports coming back to the director.
void TestLinkPairingChat::questDispatchedStartedAndReported() {
    pairDirectorWithPlayer();
    const Quest quest = twoStepQuest();
    QVERIFY(dispatchQuest(*_director, *_player, quest.toJson()));
    QTRY_VERIFY(_player->quests->activeQuest().has_value());
    const ActiveQuest run = *_player->quests->activeQuest();
    QCOMPARE(run.quest.title, quest.title);
    QCOMPARE(run.assignedByPartnerCode, std::optional<QString>(_director->code()));
    QCOMPARE(run.assignedByPartnerName, std::optional<QString>("Mistress"));
    QCOMPARE(_effects->countToasts(kDirectiveTitle,
                                   "Quest: Evening Chain (+15 tokens)\n2 chained directives assigned by Mistress. "
                                   "(27 total tokens)"),
             1);
    QCOMPARE(_effects->alarms(), 1);

    QCoro::waitFor(_player->quests->completeCurrentStep());
    QTRY_COMPARE(_effects->countToasts(kApprovedTitle,
                                       "\"Evening Chain (Step 1/2: Kneel)\" has been Verified & Approved (+5 tokens)."),
                 1);
    QCOMPARE(_effects->alarms(), 1);  // a step report sounds nothing
    // Completing the last step sends two reports, one for the step and one for the whole quest.
    // The second names just the bonus of 15, since the 5 and 7 were reported with their steps.
    QCoro::waitFor(_player->quests->completeCurrentStep());
    QTRY_COMPARE(_effects->countToasts(kApprovedTitle,
                                       "\"CONQUERED: Evening Chain\" has been Verified & Approved (+15 tokens)."),
                 1);
    QCOMPARE(_effects->alarms(), 2);
    // Three approvals in all: two steps and the completion. The two alarms belong to the dispatch
    // and the completion.
    QCOMPARE(_effects->countToasts(kApprovedTitle), 3);
}

// One message reaches the player by several routes: delivered twice, polled again, and polled once
// more after a restart. It must still leave one entry and one unread.
void TestLinkPairingChat::repeatedEnvelopesAreProcessedOnce() {
    pairDirectorWithPlayer();
    // Switched on after the pairing, so that the handshake is delivered normally and the doubling
    // affects the chat message.
    _relay->setDeliverTwice(true);
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "once")));
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 1);
    // The poll replays the last day, and a restart replays it again.
    QCoro::waitFor(_player->sync->pollMissedMessages());
    // What was already handled must be known again after the restart, and so must the stored
    // conversation and its unread count, or the second poll would change the results below.
    QVERIFY(_player->restart());
    QCoro::waitFor(_player->sync->pollMissedMessages());
    waitToShowNothingHappens(200);
    QCOMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)), QStringList({"once"}));
    QCOMPARE(_player->contactFor(*_director)->unreadCount, 1);
}

void TestLinkPairingChat::ownBlockedAndUndecryptableEnvelopesAreDropped() {
    pairDirectorWithPlayer();
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);
    QList<SyncMessage> reached;
    // The callback records whatever gets as far as processing. The test can thus tell an envelope
    // dropped at the door from one that was let in but left no chat message.
    _player->sync->onMessageForProcessing = [&reached](const SyncMessage& message, const MessageOrigin&) {
        reached.append(message);
    };

    // Undecryptable: sealed under a key nobody here holds.
    SyncMessage stranger{.type = SyncMessageType::chatMessage,
                         .senderId = QStringLiteral("STRANGER"),
                         .timestamp = recordTime(),
                         .payload = {{"text", "let me in"}}};
    _relay->inject(_player->ownTopic(), EncryptionHelper::encryptString(stranger.encode(), "guess").toUtf8());
    // Own: the player's own envelope, sealed under its own passphrase.
    SyncMessage own{.type = SyncMessageType::chatMessage,
                    .senderId = _player->sync->deviceId(),
                    .timestamp = recordTime(),
                    .payload = {{"text", "talking to myself"}}};
    // The player holds this key and could open the envelope, so the sender's device id, which is
    // its own, is what has to rule it out.
    _relay->inject(_player->ownTopic(),
                   EncryptionHelper::encryptString(own.encode(), _player->sync->pairingSecret()).toUtf8());
    // Plain: only the handshake may travel unencrypted.
    SyncMessage plain{.type = SyncMessageType::chatMessage,
                      .senderId = _director->sync->deviceId(),
                      .timestamp = recordTime(),
                      .payload = {{"text", "in the clear"}, {"senderCode", _director->code().toStdString()}}};
    // Sender and code are those of the paired director, so the missing encryption is the one thing
    // that sets this envelope apart from a valid message.
    _relay->inject(_player->ownTopic(), plain.encode().toUtf8());
    waitToShowNothingHappens(300);
    QVERIFY(reached.isEmpty());
    QVERIFY(_player->chat->getMessages(directorOnPlayer.id).isEmpty());

    // Blocked: what the blocked partner sends is not heard.
    _player->partners->setBlocked(directorOnPlayer.id, true);
    // The send still succeeds for the director: blocking acts where the message is received, not
    // where it is sent.
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "blocked")));
    waitToShowNothingHappens(300);
    QVERIFY(_player->chat->getMessages(directorOnPlayer.id).isEmpty());
    QCOMPARE(_player->contactFor(*_director)->unreadCount, 0);
}

void TestLinkPairingChat::dispatchWithoutAQuestKeepsTheRunningOne_data() {
    // The rows go from a missing key through wrong JSON types to a well-formed quest without
    // steps. None of them describes a quest that could be run.
    QTest::addColumn<QString>("quest");  // the payload's quest value; "-" leaves the key out
    QTest::newRow("no quest") << "-";
    QTest::newRow("null") << "null";
    QTest::newRow("a list") << R"([{"title":"x"}])";
    QTest::newRow("an empty object") << "{}";
    QTest::newRow("unreadable") << R"({"title":42})";
    QTest::newRow("no steps") << R"({"title":"Empty","steps":[]})";
}

void TestLinkPairingChat::dispatchWithoutAQuestKeepsTheRunningOne() {
    QFETCH(QString, quest);
    pairDirectorWithPlayer();
    QVERIFY(dispatchQuest(*_director, *_player, twoStepQuest().toJson()));
    QTRY_VERIFY(_player->quests->activeQuest().has_value());
    // The first dispatch raised its own toast and alarm. Clearing them lets the zeros below speak
    // for the second dispatch alone.
    _effects->clear();

    // The marker "-" is not parsed but turned into a discarded value, which dispatchQuest() leaves
    // out. The row "null" is parsed and travels as a real null.
    const Json value = quest == "-" ? Json(Json::value_t::discarded) : Json::parse(quest.toStdString());
    // This checks that the message was sent, not that it was accepted; the receiving side has to
    // turn the quest down.
    QVERIFY(dispatchQuest(*_director, *_player, value));
    waitToShowNothingHappens(300);
    QCOMPARE(_player->quests->activeQuest()->quest.id, QStringLiteral("quest-chain"));
    QCOMPARE(_effects->toasts().size(), 0);
    QCOMPARE(_effects->alarms(), 0);
}

void TestLinkPairingChat::aPartnerActsOnlyOnWhatIsItsOwn() {
    // The player is paired with two directors; the second one forges.
    pairDirectorWithPlayer();
    // The third stack is local to the test, so it is destroyed when the function returns, before
    // cleanup() takes down the relay and the recorder.
    std::unique_ptr<LinkStack> forger = startedStack(ConnectionRole::director, QStringLiteral("Forger"));
    QVERIFY(forger);
    QVERIFY(pairStacks(*forger, *_player, PartnerRole::submissive));
    // The forger's contact is followed by id because its pairing code is about to change to the
    // one in the forged migration.
    const QString forgerId = _player->contactFor(*forger)->id;

    const PartnerContact directorOnPlayer = *_player->contactFor(*_director);
    const PartnerContact playerOnDirector = *_director->contactFor(*_player);
    QVERIFY(QCoro::waitFor(_director->sync->chatLink()->send(playerOnDirector, "from the director")));
    // Answered once it has arrived and a clock tick later, so the two never share a millisecond.
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 1);
    waitForTheNextMillisecond();
    QVERIFY(QCoro::waitFor(_player->sync->chatLink()->send(directorOnPlayer, "from the player")));
    QTRY_COMPARE(_player->chat->getMessages(directorOnPlayer.id).size(), 2);
    const QString directorsMessage = _player->chat->getMessages(directorOnPlayer.id)[0].id;
    const QString playersMessage = _player->chat->getMessages(directorOnPlayer.id)[1].id;

    // Under its own key, the forger claims the director's code.
    const std::string directorCode = _director->code().toStdString();
    // Both an edit and a deletion are tried on each message, so the director's text and the
    // player's own are covered alike: four messages in all.
    for (const QString& target : {directorsMessage, playersMessage}) {
        QVERIFY(sendDirect(*forger, *_player, SyncMessageType::chatEditMessage,
                           {{"messageId", target.toStdString()}, {"senderCode", directorCode}, {"newText", "forged"}}));
        QVERIFY(sendDirect(*forger, *_player, SyncMessageType::chatDeleteMessage,
                           {{"messageId", target.toStdString()}, {"senderCode", directorCode}}));
    }
    QVERIFY(sendDirect(*forger, *_player, SyncMessageType::identityMigrated,
                       {{"deviceId", _director->sync->deviceId().toStdString()},
                        {"oldPairingCode", directorCode},
                        {"newPairingCode", "FAKE-C0DE"},
                        {"newPairingSecret", "forged-secret"},
                        {"nickname", "Hijacked"}}));
    // The migration is sent after the four chat messages, so its visible effect is the signal to
    // look at the conversation. It lands on the forger's contact because the key it came under
    // decides whose contact changes, not the device id and code in the payload.
    QTRY_COMPARE(_player->partners->findContactById(forgerId)->pairingCode, QStringLiteral("FAKE-C0DE"));

    // The director's conversation and contact are untouched; the forger changed only its own contact.
    QCOMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)),
             QStringList({"from the director", "from the player"}));
    const PartnerContact director = *_player->partners->findContactById(directorOnPlayer.id);
    QCOMPARE(director.pairingCode, _director->code());
    QCOMPARE(director.pairingSecret, directorOnPlayer.pairingSecret);
    QCOMPARE(director.displayName, QStringLiteral("Mistress"));
    QCOMPARE(_player->partners->findContactById(forgerId)->displayName, QStringLiteral("Hijacked"));

    // Nor can a partner rewrite what this device wrote in its own conversation.
    QVERIFY(sendDirect(*_director, *_player, SyncMessageType::chatEditMessage,
                       {{"messageId", playersMessage.toStdString()}, {"newText", "put words in your mouth"}}));
    // A new message under an existing id must neither overwrite the stored one nor be added beside
    // it; the final list still has two entries.
    QVERIFY(sendDirect(*_director, *_player, SyncMessageType::chatMessage,
                       {{"messageId", playersMessage.toStdString()}, {"text", "replaced"}}));
    // The one permitted change is sent last, so once it shows, the two refused messages before it
    // have had their turn.
    QVERIFY(sendDirect(*_director, *_player, SyncMessageType::chatEditMessage,
                       {{"messageId", directorsMessage.toStdString()}, {"newText", "the director's own edit"}}));
    QTRY_COMPARE(texts(_player->chat->getMessages(directorOnPlayer.id)),
                 QStringList({"the director's own edit", "from the player"}));
}

// The guiless main sets up a core application without a GUI, which supplies the event loop the
// waits and the relay traffic run on.
QTEST_GUILESS_MAIN(TestLinkPairingChat)
#include "tst_link_pairing_chat.moc"
