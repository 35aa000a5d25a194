// What this device sends for pairing, identity rotation, chat and quest
// reports, read back from the loopback relay.

#include "core/security/key_agreement.h"
#include "core/utils/dates.h"
#include "domain/quest_service.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/relay_publisher.h"
#include "models/quest.h"
#include "platform/sqlite_preferences_store.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "sync_messages_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace syncmessages;

// Each test acts through one of the service's links (pairing, chat or orders) and then reads the
// relay's record with publishedOfType(), which is given the topic's code, the passphrase and the
// message type. The relay and stack are new for each test, so an expected count of 1 takes in
// nothing left over from an earlier test.
class TestSyncMessagesSend : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pairingRequestStoresTheContactAndGoesInTheClear_data();
    void pairingRequestStoresTheContactAndGoesInTheClear();
    void acceptNamesTheContact_data();
    void acceptNamesTheContact();
    void declineForgetsTheRequest();

    void nicknameOnlyRotationSendsNothing();
    void regenerateWithoutContactsTellsOnlyTheOldTopic();
    void rotationTellsEveryUnblockedContactOnce();
    void blankRotationValuesKeepTheCurrentOnes();

    void chatMessageCopyAndEnvelopeShareTheId_data();
    void chatMessageCopyAndEnvelopeShareTheId();
    void editAndDeleteHaveIdsOfTheirOwn();
    void aFailedPublicationKeepsTheLocalChange();
    void contactWithoutRelayHostUsesTheOwnOne();

    void questReportGoesToTheOwnTopicAndTheAssigner();

private:
    // Declared in the order of construction: the stack is built on the relay's host, so the relay
    // has to come first and go last. Members are destroyed in reverse order, which matches
    // cleanup().
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _stack;
};

// The relay is started before its host is handed to the stack. The director role matters to tests
// that set no role themselves: acceptNamesTheContact() expects the name "Director" in the reply.
void TestSyncMessagesSend::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    _stack = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    QVERIFY(_stack->start());
}

// The reverse of init(). Without this, the next init() would assign a new relay first and so
// destroy the old one while the old stack is still running against it.
void TestSyncMessagesSend::cleanup() {
    _stack.reset();
    _effects.reset();
    _relay.reset();
}

// Without a nickname the role supplies the sender's name, and having no role counts as being the
// player. A nickname replaces the name but leaves senderRole alone: "Pet" still goes out as
// "submissive".
void TestSyncMessagesSend::pairingRequestStoresTheContactAndGoesInTheClear_data() {
    QTest::addColumn<int>("ownRole");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("senderRole");
    QTest::newRow("director") << int(ConnectionRole::director) << ""
                              << "Director"
                              << "dominant";
    QTest::newRow("player") << int(ConnectionRole::player) << ""
                            << "Submissive"
                            << "submissive";
    QTest::newRow("no role") << int(ConnectionRole::none) << ""
                             << "Submissive"
                             << "submissive";
    QTest::newRow("nickname") << int(ConnectionRole::player) << "Pet"
                              << "Pet"
                              << "submissive";
}

void TestSyncMessagesSend::pairingRequestStoresTheContactAndGoesInTheClear() {
    QFETCH(int, ownRole);
    QFETCH(QString, nickname);
    QFETCH(QString, senderName);
    QFETCH(QString, senderRole);
    _stack->sync->setAppRole(ConnectionRole(ownRole));
    _stack->sync->setNickname(nickname);

    // The code is typed with blanks and in lower case, and the name is a single blank. The code
    // must be trimmed and raised to "WXYZ-2345", and the blank name must count as none, which
    // gives "Partner (WXYZ-2345)".
    QVERIFY(QCoro::waitFor(_stack->sync->pairing()->sendPairingRequest(" wxyz-2345 ", " ", PartnerRole::peer)));
    const PartnerContact contact = *_stack->partners->findContactByCode("WXYZ-2345");
    QCOMPARE(contact.displayName, QStringLiteral("Partner (WXYZ-2345)"));
    QCOMPARE(contact.pairingCode, QStringLiteral("WXYZ-2345"));
    QCOMPARE(contact.role, PartnerRole::peer);
    // The call names no relay, so the contact is stored with the publisher's default host.
    QCOMPARE(contact.customRelayHost, _stack->sync->publisher()->defaultHost());
    // Twelve characters from an alphabet of 54: the digits 2 to 9 and both cases of the letters
    // without i, l and o, which are easily misread.
    QVERIFY(QRegularExpression("^[2-9a-hjkmnp-zA-HJKMNP-Z]{12}$").match(contact.pairingSecret).hasMatch());

    // Read with an empty passphrase, because the request has to travel in the clear: it is the
    // message that brings the other side the shared secret.
    const QList<SyncMessage> sent = publishedOfType(*_relay, "WXYZ-2345", {}, SyncMessageType::pairingRequest);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].senderId, _stack->sync->deviceId());
    // The whole list of keys is compared, so a field added to this unencrypted message fails the
    // test just as a missing one does.
    QCOMPARE(keysOf(sent[0].payload), QStringList({"senderId", "senderCode", "senderName", "senderRole", "targetRole",
                                                   "sharedSecret", "targetCode", "keyAgreement"}));
    // The public half of the key the pair's secret will be agreed with; the private half waits here.
    QVERIFY(KeyAgreement::decodeKey(QString::fromStdString(sent[0].payload["keyAgreement"].get<std::string>())));
    QVERIFY(contact.keyAgreementKey && KeyAgreement::decodeKey(*contact.keyAgreementKey));
    QVERIFY(sent[0].payload["targetCode"] == "WXYZ-2345");
    QVERIFY(sent[0].payload["senderCode"] == _stack->code().toStdString());
    QVERIFY(sent[0].payload["senderName"] == senderName.toStdString());
    QVERIFY(sent[0].payload["senderRole"] == senderRole.toStdString());
    QVERIFY(sent[0].payload["targetRole"] == "peer");
    // The secret sent and the secret stored must be the same value, or the two sides could not
    // open each other's messages.
    QVERIFY(sent[0].payload["sharedSecret"] == contact.pairingSecret.toStdString());
}

// The name is chosen in this order: the custom name once trimmed, the name the sender gave, and
// last "Partner (code)". A custom name of blanks counts as none, so "   " with the sender "Master"
// is stored as "Master".
void TestSyncMessagesSend::acceptNamesTheContact_data() {
    QTest::addColumn<QString>("customName");  // "-" for none
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("stored");
    QTest::newRow("custom name") << "  Sir  "
                                 << "Master"
                                 << "Sir";
    QTest::newRow("blank custom name") << "   "
                                       << "Master"
                                       << "Master";
    QTest::newRow("no custom name") << "-"
                                    << "Master"
                                    << "Master";
    QTest::newRow("no name at all") << "-"
                                    << ""
                                    << "Partner (RSTU-VWXY)";
}

void TestSyncMessagesSend::acceptNamesTheContact() {
    QFETCH(QString, customName);
    QFETCH(QString, senderName);
    QFETCH(QString, stored);
    // In order: device id, pairing code, name, role and shared secret. The device id becomes the
    // contact's id, which is how the contact is looked up below.
    const IncomingPairingRequest request{"REQDEV01", "RSTU-VWXY", senderName, PartnerRole::dominant, "shared123456"};
    _stack->partners->addIncomingRequest(request);
    // No name and a blank name are separate rows, so "-" stands for the missing value and "   " is
    // passed on as it is.
    const std::optional<QString> name = customName == "-" ? std::nullopt : std::optional<QString>(customName);
    QVERIFY(QCoro::waitFor(_stack->sync->pairing()->acceptPairingRequest(request, name)));

    // Accepting moves the request: it leaves the pending list and its code, secret and role turn
    // up in a contact.
    QVERIFY(_stack->partners->pendingRequests().isEmpty());
    const PartnerContact contact = *_stack->partners->findContactById("REQDEV01");
    QCOMPARE(contact.displayName, stored);
    QCOMPARE(contact.pairingCode, QStringLiteral("RSTU-VWXY"));
    QCOMPARE(contact.pairingSecret, QStringLiteral("shared123456"));
    QCOMPARE(contact.role, PartnerRole::dominant);

    const QList<SyncMessage> sent = publishedOfType(*_relay, "RSTU-VWXY", {}, SyncMessageType::pairingAccept);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(keysOf(sent[0].payload), QStringList({"senderId", "senderCode", "senderName", "sharedSecret"}));
    // The reply carries this device's own name, taken from its role as no nickname is set, and not
    // the name the user chose for the contact.
    QVERIFY(sent[0].payload["senderName"] == "Director");
    // The requester's secret is sent back unchanged; accepting does not make a new one.
    QVERIFY(sent[0].payload["sharedSecret"] == "shared123456");
}

void TestSyncMessagesSend::declineForgetsTheRequest() {
    const IncomingPairingRequest request{"REQDEV01", "RSTU-VWXY", "Master", PartnerRole::dominant, "shared123456"};
    _stack->partners->addIncomingRequest(request);
    // The result is true because the relay took the refusal. The request is dropped without
    // leaving a contact behind.
    QVERIFY(QCoro::waitFor(_stack->sync->pairing()->declinePairingRequest(request)));
    QVERIFY(_stack->partners->pendingRequests().isEmpty());
    QVERIFY(_stack->partners->contacts().isEmpty());
    const QList<SyncMessage> sent = publishedOfType(*_relay, "RSTU-VWXY", {}, SyncMessageType::pairingDecline);
    QCOMPARE(sent.size(), 1);
    // A refusal says who answered and no more: unlike the acceptance, it holds neither a name nor
    // the shared secret.
    QCOMPARE(keysOf(sent[0].payload), QStringList({"senderId", "senderCode"}));
    QVERIFY(sent[0].payload["senderCode"] == _stack->code().toStdString());
}

void TestSyncMessagesSend::nicknameOnlyRotationSendsNothing() {
    // The contact is there so that a wrongly sent announcement would have somewhere to go; without
    // it the last check would prove nothing.
    addContact(*_stack, "alex", "AAAA-AAAA");
    QSignalSpy changed(_stack->sync, &SyncService::changed);
    const QString code = _stack->code();
    // No passphrase is given, and the code is the current one in lower case with blanks around it.
    // It must be normalised before it is compared, or it would pass for a new code and set off an
    // announcement to the contact.
    QCoro::waitFor(
        _stack->sync->pairing()->updatePersonalIdentity(std::nullopt, " " + code.toLower() + " ", "  Queen "));
    QCOMPARE(_stack->sync->nickname(), QStringLiteral("Queen"));
    QCOMPARE(_stack->code(), code);
    QCOMPARE(_stack->store->getString("pairing_nickname"), std::optional<QString>("Queen"));
    // At least one signal is asked for, not an exact number, so several notifications for one
    // update are allowed.
    QVERIFY(changed.count() >= 1);
    // Publishing is asynchronous, so an empty record right after the call would show little. The
    // wait gives a stray publication time to arrive.
    waitToShowNothingHappens(100);
    QVERIFY(publishedOfType(*_relay, code, _stack->sync->pairingSecret(), SyncMessageType::identityMigrated).isEmpty());
    QVERIFY(_relay->publishedTo(SyncService::getHashedTopic("AAAA-AAAA")).isEmpty());
}

void TestSyncMessagesSend::regenerateWithoutContactsTellsOnlyTheOldTopic() {
    // Code and passphrase are noted before the change, since the announcement goes to the old
    // topic under the old passphrase and the service no longer holds either afterwards.
    const QString oldCode = _stack->code();
    const QString oldPassphrase = _stack->sync->pairingSecret();
    QCoro::waitFor(_stack->sync->pairing()->regeneratePersonalIdentity());
    QVERIFY(_stack->code() != oldCode);
    QCOMPARE(_stack->sync->pairingSecret().size(), 10);
    QCOMPARE(_stack->store->getString("pairing_code"), std::optional<QString>(_stack->code()));
    QCOMPARE(_stack->store->getString("pairing_secret"), std::optional<QString>(_stack->sync->pairingSecret()));

    const QList<SyncMessage> told = publishedOfType(*_relay, oldCode, oldPassphrase, SyncMessageType::identityMigrated);
    QCOMPARE(told.size(), 1);
    QCOMPARE(keysOf(told[0].payload), QStringList({"deviceId", "oldPairingCode", "newPairingCode", "oldPairingSecret",
                                                   "newPairingSecret", "nickname", "timestamp"}));
    QVERIFY(told[0].payload["newPairingCode"] == _stack->code().toStdString());
    // Whoever reads the old topic shares that key: the copy there carries no secret.
    QVERIFY(told[0].payload["newPairingSecret"] == "");
    QVERIFY(told[0].payload["oldPairingSecret"] == "");
    // A number here, whereas a chat edit carries its editedTimestamp as ISO text.
    QVERIFY(told[0].payload["timestamp"].is_number_integer());
    // Subscribed to the new topic now.
    QTRY_COMPARE(_stack->sync->status(), ConnectionStatus::connected);
}

void TestSyncMessagesSend::rotationTellsEveryUnblockedContactOnce() {
    const PartnerContact a = addContact(*_stack, "a", "AAAA-AAAA");
    const PartnerContact b = addContact(*_stack, "b", "BBBB-BBBB");
    // Two contacts that must be passed over for different reasons. The blocked one has a usable
    // code, so that only the block keeps it out; the other has no code and therefore no topic to
    // publish to.
    addContact(*_stack, "blocked", "CCCC-CCCC");
    _stack->partners->setBlocked("blocked", true);
    addContact(*_stack, "nocode", "");
    const QString oldCode = _stack->code();
    const QString oldPassphrase = _stack->sync->pairingSecret();

    // Both values arrive untidy: " new-pass " must be trimmed and "dddd-eeee" raised to upper
    // case.
    QCoro::waitFor(
        _stack->sync->pairing()->updatePersonalIdentity(QStringLiteral(" new-pass "), QStringLiteral("dddd-eeee")));
    QCOMPARE(_stack->code(), QStringLiteral("DDDD-EEEE"));
    QCOMPARE(_stack->sync->pairingSecret(), QStringLiteral("new-pass"));

    const QList<SyncMessage> toA =
        publishedOfType(*_relay, "AAAA-AAAA", a.pairingSecret, SyncMessageType::identityMigrated);
    const QList<SyncMessage> toB =
        publishedOfType(*_relay, "BBBB-BBBB", b.pairingSecret, SyncMessageType::identityMigrated);
    const QList<SyncMessage> toOld =
        publishedOfType(*_relay, oldCode, oldPassphrase, SyncMessageType::identityMigrated);
    QCOMPARE(toA.size(), 1);
    QCOMPARE(toB.size(), 1);
    QCOMPARE(toOld.size(), 1);
    // Each contact is told a secret of its own, under the secret the pair shares,
    // and keeps it; the own passphrase is nobody's to learn.
    QVERIFY(toA[0].id != toB[0].id);
    // Looked up again because `a` is a copy made before the rotation and still holds the old
    // secret, which is also the one needed to open the message to that contact.
    const QString newForA = _stack->partners->findContactById("a")->pairingSecret;
    QVERIFY(toA[0].payload["newPairingSecret"] == newForA.toStdString());
    QVERIFY(toB[0].payload["newPairingSecret"] == _stack->partners->findContactById("b")->pairingSecret.toStdString());
    QVERIFY(newForA != _stack->partners->findContactById("b")->pairingSecret);
    QVERIFY(newForA != QStringLiteral("new-pass") && newForA != a.pairingSecret);
    QVERIFY(toA[0].payload["oldPairingSecret"] == a.pairingSecret.toStdString());
    // The contact keeps the replaced secret next to the new one, so the old value is not lost with
    // the rotation.
    QCOMPARE(_stack->partners->findContactById("a")->previousPairingSecret, std::optional<QString>(a.pairingSecret));
    // Checks the test's own setup: if the passphrase and the pair's secret were equal, the checks
    // above could not tell which of the two had been used.
    QVERIFY(oldPassphrase != a.pairingSecret);
    QVERIFY(_relay->publishedTo(SyncService::getHashedTopic("CCCC-CCCC")).isEmpty());
}

void TestSyncMessagesSend::blankRotationValuesKeepTheCurrentOnes() {
    const QString code = _stack->code();
    const QString passphrase = _stack->sync->pairingSecret();
    // A blank value is treated as one not given. Were "   " taken literally, it would leave the
    // device with an empty passphrase or code.
    QCoro::waitFor(_stack->sync->pairing()->updatePersonalIdentity(QStringLiteral("   "), QStringLiteral("  "),
                                                                   QStringLiteral(" ")));
    QCOMPARE(_stack->code(), code);
    QCOMPARE(_stack->sync->pairingSecret(), passphrase);
    waitToShowNothingHappens(100);
    QVERIFY(publishedOfType(*_relay, code, passphrase, SyncMessageType::identityMigrated).isEmpty());
}

void TestSyncMessagesSend::chatMessageCopyAndEnvelopeShareTheId_data() {
    QTest::addColumn<int>("ownRole");
    QTest::addColumn<QString>("senderName");
    QTest::newRow("director") << int(ConnectionRole::director) << "Director";
    QTest::newRow("player") << int(ConnectionRole::player) << "Submissive";
}

void TestSyncMessagesSend::chatMessageCopyAndEnvelopeShareTheId() {
    QFETCH(int, ownRole);
    QFETCH(QString, senderName);
    _stack->sync->setAppRole(ConnectionRole(ownRole));
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    // A pack message without a picture: the nullopt is the image, followed by the pack's type,
    // title, item count and data.
    QVERIFY(
        QCoro::waitFor(_stack->sync->chatLink()->send(alex, "see the pack", std::nullopt, QStringLiteral("questPack"),
                                                      QStringLiteral("Pack"), 2, QStringLiteral("{}"))));
    const ChatMessage copy = _stack->chat->getMessages("alex").first();
    // The local copy is marked as read from the start, since the user wrote it and it must not
    // count as news.
    QVERIFY(copy.isOutgoing && copy.isRead && !copy.isEdited);
    QCOMPARE(copy.senderName, senderName);
    QCOMPARE(copy.senderId, _stack->sync->deviceId());
    QCOMPARE(copy.packItemCount, std::optional<qint64>(2));
    // The id is entered among the processed ones on sending, so the message can be recognised as
    // already handled if it comes back to this device.
    QVERIFY(_stack->sync->incoming()->processedMessageIds().contains(copy.id));

    const QList<SyncMessage> sent =
        publishedOfType(*_relay, "AAAA-AAAA", alex.pairingSecret, SyncMessageType::chatMessage);
    QCOMPARE(sent.size(), 1);
    // One id in three places: the local copy, the envelope and the payload's messageId. Later
    // edits and deletions name the message by it.
    QCOMPARE(sent[0].id, copy.id);
    QCOMPARE(sent[0].targetId, std::optional<QString>("alex"));
    QCOMPARE(keysOf(sent[0].payload),
             QStringList({"messageId", "senderId", "senderCode", "senderName", "text", "imageBase64", "packType",
                          "packData", "packTitle", "packItemCount", "isEncryptedPack"}));
    QVERIFY(sent[0].payload["messageId"] == copy.id.toStdString());
    // A missing image is sent as null, not left out, so the list of keys is the same with and
    // without a picture.
    QVERIFY(sent[0].payload["imageBase64"].is_null());
    QVERIFY(sent[0].payload["packItemCount"] == 2);
    QVERIFY(sent[0].payload["isEncryptedPack"] == false);
}

void TestSyncMessagesSend::editAndDeleteHaveIdsOfTheirOwn() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    QVERIFY(QCoro::waitFor(_stack->sync->chatLink()->send(alex, "first")));
    const QString id = _stack->chat->getMessages("alex").first().id;
    QVERIFY(QCoro::waitFor(_stack->sync->chatLink()->edit(alex, id, "second")));
    QVERIFY(QCoro::waitFor(_stack->sync->chatLink()->remove(alex, id)));
    QVERIFY(_stack->chat->getMessages("alex").isEmpty());

    const SyncMessage edit =
        publishedOfType(*_relay, "AAAA-AAAA", alex.pairingSecret, SyncMessageType::chatEditMessage).first();
    const SyncMessage deletion =
        publishedOfType(*_relay, "AAAA-AAAA", alex.pairingSecret, SyncMessageType::chatDeleteMessage).first();
    // Processed messages are remembered by envelope id. An edit that reused the id of the message
    // it changes could be taken for that message again, so the original is named in the payload
    // instead.
    QVERIFY(edit.id != id && deletion.id != id && edit.id != deletion.id);
    QCOMPARE(keysOf(edit.payload), QStringList({"messageId", "partnerId", "senderCode", "newText", "editedTimestamp"}));
    // The id of this device, not of alex: on the receiving side the partner in the conversation is
    // the sender.
    QVERIFY(edit.payload["partnerId"] == _stack->sync->deviceId().toStdString());
    QVERIFY(dates::parseIso(QString::fromStdString(edit.payload["editedTimestamp"].get<std::string>())));
    QCOMPARE(keysOf(deletion.payload), QStringList({"messageId", "partnerId", "senderCode"}));
    QCOMPARE(edit.targetId, std::optional<QString>("alex"));
}

// Covers two causes of failure: a contact without a code, which has no topic, and a relay that
// answers with status 500. In both the call ends in false, yet the message stays in the local
// history.
void TestSyncMessagesSend::aFailedPublicationKeepsTheLocalChange() {
    PartnerContact codeless = addContact(*_stack, "codeless", "");
    QVERIFY(!QCoro::waitFor(_stack->sync->chatLink()->send(codeless, "kept")));
    QCOMPARE(_stack->chat->getMessages("codeless").size(), 1);
    const QString id = _stack->chat->getMessages("codeless").first().id;
    QVERIFY(!QCoro::waitFor(_stack->sync->chatLink()->edit(codeless, id, "kept too")));
    QCOMPARE(_stack->chat->getMessages("codeless").first().text, QStringLiteral("kept too"));
    _relay->setPublishStatus(500);
    // This contact has a code, so the relay's status is what makes the sending fail here.
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    QVERIFY(!QCoro::waitFor(_stack->sync->chatLink()->send(alex, "unsent")));
    QCOMPARE(_stack->chat->getMessages("alex").size(), 1);
}

void TestSyncMessagesSend::contactWithoutRelayHostUsesTheOwnOne() {
    // The own relay host is the test relay, while the default and the fallback lead nowhere.
    _stack.reset();
    // The stack from init() is already started, so a new one is built. The stored relay and the
    // host names have to be in place before start().
    _stack = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    _stack->store->setString("pairing_custom_relay", _relay->host());
    _stack->sync->setRelayHostNames(QStringLiteral("127.0.0.2:9"), LinkStack::kClosedHost);
    QVERIFY(_stack->start());
    QCOMPARE(_stack->sync->relayHost(), _relay->host());

    PartnerContact hostless = addContact(*_stack, "hostless", "AAAA-AAAA");
    // Changed on the copy that is handed to send(); the contact kept by the partner service is not
    // touched.
    hostless.customRelayHost.clear();
    QVERIFY(QCoro::waitFor(_stack->sync->chatLink()->send(hostless, "via the own relay")));
    PartnerContact elsewhere = addContact(*_stack, "elsewhere", "BBBB-BBBB");
    elsewhere.customRelayHost = LinkStack::kClosedHost;
    // The own relay is up and would accept this, but it must not stand in for a host that the
    // contact names.
    QVERIFY(!QCoro::waitFor(_stack->sync->chatLink()->send(elsewhere, "nowhere")));
}

void TestSyncMessagesSend::questReportGoesToTheOwnTopicAndTheAssigner() {
    const PartnerContact director = addContact(*_stack, "dir", "DDDD-DDDD");
    // The assigner is given as "dddd-dddd" while the contact was added as "DDDD-DDDD"; the match
    // must not depend on case, or the second copy would be missing.
    _stack->quests->startQuest(Quest{.title = QStringLiteral("Q"),
                                     .steps = {QuestStep{.title = QStringLiteral("S"), .rewardTokens = 2}},
                                     .createdAt = recordTime()},
                               QStringLiteral("dddd-dddd"), QStringLiteral("Sir"));
    QVERIFY(QCoro::waitFor(_stack->sync->orderLink()->sendQuestReport("questStepCompleted", {{"questTitle", "Q"}})));

    const QList<SyncMessage> own =
        publishedOfType(*_relay, _stack->code(), _stack->sync->pairingSecret(), SyncMessageType::questStepCompleted);
    const QList<SyncMessage> direct =
        publishedOfType(*_relay, "DDDD-DDDD", director.pairingSecret, SyncMessageType::questStepCompleted);
    QCOMPARE(own.size(), 1);
    QCOMPARE(direct.size(), 1);
    // Two publications on two topics under two passphrases, but one id: a device that reads both
    // can tell that they are the same report.
    QCOMPARE(own[0].id, direct[0].id);
    QCOMPARE(own[0].senderId, _stack->sync->deviceId());
    QVERIFY(own[0].payload == Json({{"questTitle", "Q"}}));

    // The relay and the quest are as before, so the false result comes from the report name
    // "questFinished" itself.
    QVERIFY(!QCoro::waitFor(_stack->sync->orderLink()->sendQuestReport("questFinished", Json::object())));
}

QTEST_GUILESS_MAIN(TestSyncMessagesSend)
#include "tst_sync_messages_send.moc"
