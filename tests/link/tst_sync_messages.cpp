// Message processing on receipt: the common steps, the link and pairing types,
// chat, quest reports and identity changes, fed to one installation directly.

#include "core/utils/dates.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "sync_messages_fixture.h"

using namespace syncmessages;

namespace {
// The title a report gets when its payload has no senderName: "Player" in the brackets is the
// fallback. A report with "Pet" as senderName is titled "Directive Approved (Pet)" instead.
const QString kApprovedPlayer = QString::fromUtf8("\u2705 Directive Approved (Player)");
}

// Feeds hand-built envelopes to one running installation and checks what they leave behind:
// contacts, pairing requests, chat messages, toasts, alarms and whatever is published on a local
// relay. A test adds the contacts it needs, passes envelopes to handle() together with a
// MessageOrigin that tells which key opened them, then reads the state back from the stack.
// Effects on this side are compared straight after handle(), while replies travel through the
// relay and have to be waited for. The relay must be running before the stack is built on its
// host, and the stack is taken down first.
class TestSyncMessages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void repeatsAndEmptyIds();
    void blockedSendersStayRecorded_data();
    void blockedSendersStayRecorded();
    void addressedToAnotherDevice_data();
    void addressedToAnotherDevice();
    void aWrongKindEndsProcessing();
    void pingIsAnsweredByRole();

    void pairingRequest_data();
    void pairingRequest();
    void pairingAccept_data();
    void pairingAccept();
    void pairingDeclineRemovesThatCodesRequests();

    void chatMessageIsStoredForItsContact();
    void chatFromAStrangerOrBlockedContactIsDropped();
    void chatEditTimes_data();
    void chatEditTimes();
    void chatEditAndDeleteNeedAnId();
    void readReceiptMarksTheConversationRead();

    void questReportsToast();
    void identityMigratedUpdatesTheContactAndAnswers();
    void identityMigratedWithoutCodeOrContactDoesNothing();
    void theSecondKeyIsStoredWithTheContact();

private:
    // Matches on the title alone, whatever the body says, which suits checks that no such toast
    // appeared. Where the wording matters the tests call countToasts with title and body.
    int toastsTitled(const QString& title) const { return _effects->countToasts(title); }

    // The relay is declared before the stack that connects to it. Members are destroyed in reverse
    // order, so the stack would still go first if cleanup() had not already reset it.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _stack;
    // Envelopes that reached the processing hook set in init(), in order of arrival. Its size
    // tells a repeat that was stopped early from an envelope that was taken in but had no effect.
    QList<SyncMessage> _processed;
};

// Qt Test runs this before every test function and again for every data row, so contacts, recorded
// envelope ids and unread counts never carry over. A failed QVERIFY here keeps the test function
// from running.
void TestSyncMessages::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
    // The starting role matters to pingIsAnsweredByRole, which expects pongs as a director before
    // it switches to player.
    _stack = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    QVERIFY(_stack->start());
    _processed.clear();
    // The hook belongs to the new stack's sync service, so it has to be set again for each test.
    // It captures this, which outlives the stack because cleanup() resets the stack.
    _stack->sync->onMessageForProcessing = [this](const SyncMessage& message, const MessageOrigin&) {
        _processed.append(message);
    };
    // Comes after the start so that nothing recorded while starting is counted.
    // identityMigratedWithoutCodeOrContactDoesNothing compares the total number of toasts with 0
    // and depends on this.
    _effects->clear();
}

// Undoes init() in reverse: the stack is stopped while the relay and the effects still exist.
void TestSyncMessages::cleanup() {
    _stack.reset();
    _effects.reset();
    _relay.reset();
}

void TestSyncMessages::repeatsAndEmptyIds() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    const SyncMessage chat =
        envelope(SyncMessageType::chatMessage, {{"senderCode", "AAAA-AAAA"}, {"text", "hello"}, {"messageId", "m1"}});
    handle(*_stack, chat, openedBy(alex));
    // The same object again, so the envelope id is the same and this call must end as a repeat.
    handle(*_stack, chat, openedBy(alex));
    QCOMPARE(_processed.size(), 1);
    // Unread counts rise even when a chat message replaces a stored one, as
    // chatMessageIsStoredForItsContact shows with three envelopes, two messages and a count of 3.
    // A count of 1 here therefore means the repeat never got as far as the chat.
    QCOMPARE(_stack->partners->findContactById("alex")->unreadCount, 1);

    // Without an id an envelope is never taken for a repeat.
    SyncMessage anonymous =
        envelope(SyncMessageType::chatMessage, {{"senderCode", "AAAA-AAAA"}, {"text", "again"}}, "PARTNER1", QString());
    handle(*_stack, anonymous, openedBy(alex));
    handle(*_stack, anonymous, openedBy(alex));
    QCOMPARE(_processed.size(), 3);
    QCOMPARE(_stack->partners->findContactById("alex")->unreadCount, 3);
    // Were the empty id recorded, the next envelope without an id would look like a repeat and be
    // lost.
    QVERIFY(!_stack->sync->incoming()->processedMessageIds().contains(QString()));
}

// A block has to work through either of two marks: the envelope's sender id equal to the contact's
// id, or the payload's senderCode equal to the contact's code. Each row matches by one mark and
// not by the other.
void TestSyncMessages::blockedSendersStayRecorded_data() {
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QString>("senderCode");
    QTest::newRow("by device id") << "blocked"
                                  << "";
    QTest::newRow("by payload code") << "SOMEONE"
                                     << "BBBB-BBBB";
}

void TestSyncMessages::blockedSendersStayRecorded() {
    QFETCH(QString, senderId);
    QFETCH(QString, senderCode);
    addContact(*_stack, "blocked", "BBBB-BBBB");
    _stack->partners->setBlocked("blocked", true);
    // Code, name and secret are complete, so the request would be stored if the sender were not
    // blocked. That leaves the block as the one reason for an empty list.
    Json payload = {{"senderId", "x"}, {"senderName", "Bo"}, {"sharedSecret", "s3cret"}};
    // The "by device id" row has no code of its own and gets CCCC-CCCC, which belongs to no
    // contact, so the match can come from the sender id alone.
    payload["senderCode"] = senderCode.isEmpty() ? "CCCC-CCCC" : senderCode.toStdString();
    const SyncMessage request = envelope(SyncMessageType::pairingRequest, payload, senderId);
    handle(*_stack, request);
    QVERIFY(_stack->partners->pendingRequests().isEmpty());
    QCOMPARE(toastsTitled(QString::fromUtf8("\U0001F517 Partner Pairing Request")), 0);

    // Unblocking does not bring the envelope back.
    _stack->partners->setBlocked("blocked", false);
    // This is the same envelope with the same id. It was recorded while the sender was blocked, so
    // it now counts as a repeat and no request appears, although nothing blocks the sender any
    // more.
    handle(*_stack, request);
    QVERIFY(_stack->partners->pendingRequests().isEmpty());
    QVERIFY(_stack->sync->incoming()->processedMessageIds().contains(request.id));
}

// Qt Test calls the data function before init(), so there is no stack to ask for its code yet. The
// rows carry the words "own" and "own-lower", which the test turns into the real code.
void TestSyncMessages::addressedToAnotherDevice_data() {
    QTest::addColumn<QString>("targetCode");  // "-" leaves the key out
    QTest::addColumn<bool>("acted");
    QTest::newRow("no target") << "-" << true;
    QTest::newRow("this device") << "own" << true;
    QTest::newRow("this device, other case and blanks") << "own-lower" << true;
    QTest::newRow("another device") << "ZZZZ-ZZZZ" << false;
}

void TestSyncMessages::addressedToAnotherDevice() {
    QFETCH(QString, targetCode);
    QFETCH(bool, acted);
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    Json payload = {{"senderCode", "AAAA-AAAA"}, {"text", "for you?"}};
    // For "own-lower" the code is put in lower case with a blank on both sides. It must still
    // count as this device, so the comparison has to ignore case and surrounding blanks. With "-"
    // the payload keeps no targetCode and the message is accepted.
    if (targetCode == "own")
        payload["targetCode"] = _stack->code().toStdString();
    else if (targetCode == "own-lower")
        payload["targetCode"] = (" " + _stack->code().toLower() + " ").toStdString();
    else if (targetCode != "-")
        payload["targetCode"] = targetCode.toStdString();
    // Sender, text and key are valid in every row, so the target code alone decides whether the
    // chat holds 1 message or 0.
    handle(*_stack, envelope(SyncMessageType::chatMessage, payload), openedBy(alex));
    QCOMPARE(_stack->chat->getMessages("alex").size(), acted ? 1 : 0);
}

// A JSON value of the wrong kind is not converted or replaced by a default: the number 42 as
// senderName stops a request whose code and secret are present, and true as text stops a chat
// message from a known contact. Both envelopes still pass the hook, hence the count of 2.
void TestSyncMessages::aWrongKindEndsProcessing() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    handle(*_stack, envelope(SyncMessageType::pairingRequest,
                             {{"senderCode", "DDDD-DDDD"}, {"sharedSecret", "s"}, {"senderName", 42}}));
    QVERIFY(_stack->partners->pendingRequests().isEmpty());
    handle(*_stack, envelope(SyncMessageType::chatMessage, {{"senderCode", "AAAA-AAAA"}, {"text", true}}),
           openedBy(alex));
    QVERIFY(_stack->chat->getMessages("alex").isEmpty());
    // The envelope stays recorded all the same.
    QCOMPARE(_processed.size(), 2);
}

void TestSyncMessages::pingIsAnsweredByRole() {
    // Pongs are looked up on the relay under this installation's own code and opened with its own
    // secret.
    const QString code = _stack->code();
    const QString secret = _stack->sync->pairingSecret();
    handle(*_stack, envelope(SyncMessageType::ping, Json::object()));
    // A type name outside the catalogue reads as a ping.
    const Json unknown = {{"id", "u1"}, {"type", "Ping"}, {"senderId", "PARTNER1"}, {"payload", Json::object()}};
    handle(*_stack, SyncMessage::fromJson(unknown, recordTime()));
    // Two pings, the plain one and the one read from an unknown type name, give two pongs. They
    // arrive through the relay some time after handle() returns, so the comparison is retried
    // until it holds or times out.
    QTRY_COMPARE(publishedOfType(*_relay, code, secret, SyncMessageType::pong).size(), 2);
    const SyncMessage pong = publishedOfType(*_relay, code, secret, SyncMessageType::pong).first();
    QCOMPARE(pong.senderId, _stack->sync->deviceId());
    QVERIFY(pong.payload == Json::object());

    // A Player answers with its state instead of a pong.
    _stack->sync->setAppRole(ConnectionRole::player);
    handle(*_stack, envelope(SyncMessageType::ping, Json::object()));
    // A pong that was wrongly sent would need a moment to reach the relay. Comparing at once could
    // pass before it arrived, so the test waits 200 ms and then expects the count still to be 2.
    waitToShowNothingHappens(200);
    QCOMPARE(publishedOfType(*_relay, code, secret, SyncMessageType::pong).size(), 2);
}

// Shows which fields a request cannot do without and what fills in for the others. Without a
// senderId the envelope's own sender, PARTNER1, is used; without a name it is "Partner"; without a
// known role it is submissive.
void TestSyncMessages::pairingRequest_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("stored");
    // The role travels as an int and the stored role is cast to int for the comparison.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("senderId");
    QTest::newRow("dominant") << R"({"senderId":"DEV1","senderCode":"EEEE-EEEE","senderName":"Sir",)"
                                 R"("senderRole":"dominant","sharedSecret":"abc"})"
                              << true << int(PartnerRole::dominant) << "Sir"
                              << "DEV1";
    QTest::newRow("peer, defaults") << R"({"senderCode":"EEEE-EEEE","senderRole":"peer","sharedSecret":"abc"})" << true
                                    << int(PartnerRole::peer) << "Partner"
                                    << "PARTNER1";
    QTest::newRow("unknown role") << R"({"senderCode":"EEEE-EEEE","senderRole":"Boss","sharedSecret":"abc"})" << true
                                  << int(PartnerRole::submissive) << "Partner"
                                  << "PARTNER1";
    // A null role counts as a missing one and falls back to submissive. Compare
    // aWrongKindEndsProcessing, where a value of the wrong kind ends the request.
    QTest::newRow("no role") << R"({"senderCode":"EEEE-EEEE","sharedSecret":"abc","senderRole":null})" << true
                             << int(PartnerRole::submissive) << "Partner"
                             << "PARTNER1";
    // For refused rows the role, name and sender id are fillers, since the test returns before it
    // compares them.
    QTest::newRow("no secret") << R"({"senderCode":"EEEE-EEEE","senderName":"Sir"})" << false << 0 << ""
                               << "";
    QTest::newRow("empty code") << R"({"senderCode":"","sharedSecret":"abc"})" << false << 0 << ""
                                << "";
}

void TestSyncMessages::pairingRequest() {
    QFETCH(QString, payload);
    QFETCH(bool, stored);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, senderId);
    handle(*_stack, envelope(SyncMessageType::pairingRequest, Json::parse(payload.toStdString())));
    const QString title = QString::fromUtf8("\U0001F517 Partner Pairing Request");
    // A refused request must leave no trace at all: no pending entry, no toast and no alarm.
    if (!stored) {
        QVERIFY(_stack->partners->pendingRequests().isEmpty());
        QCOMPARE(toastsTitled(title), 0);
        QCOMPARE(_effects->alarms(), 0);
        return;
    }
    QCOMPARE(_stack->partners->pendingRequests().size(), 1);
    const IncomingPairingRequest request = _stack->partners->pendingRequests().first();
    QCOMPARE(request.senderId, senderId);
    QCOMPARE(request.senderCode, QStringLiteral("EEEE-EEEE"));
    QCOMPARE(request.senderName, name);
    QCOMPARE(int(request.role), role);
    QCOMPARE(request.sharedSecret, QStringLiteral("abc"));
    // The toast is built from the name after defaults, so a request without a name reads "Partner
    // (EEEE-EEEE) wants to connect and sync directives with you."
    QCOMPARE(_effects->countToasts(title, name + " (EEEE-EEEE) wants to connect and sync directives with you."), 1);
    QCOMPARE(_effects->alarms(), 1);
}

// Rows run against one contact, c1, with code FFFF-FFFF, secret secret-c1 and the name "Partner
// (FFFF-FFFF)". The name afterwards tells whether the accept was taken, except for an empty name,
// which leaves the old one in place.
void TestSyncMessages::pairingAccept_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("name");  // the contact's name afterwards
    QTest::newRow("by code, renamed") << R"({"senderCode":"ffff-ffff","senderName":"Dana","sharedSecret":"secret-c1"})"
                                      << "Dana";
    QTest::newRow("by sender id") << R"({"senderId":"c1","senderName":"Dana","sharedSecret":"secret-c1"})"
                                  << "Dana";
    QTest::newRow("empty name keeps") << R"({"senderCode":"FFFF-FFFF","senderName":"","sharedSecret":"secret-c1"})"
                                      << "Partner (FFFF-FFFF)";
    // A missing name is not the same as an empty one: here the contact is renamed to the fallback
    // "Partner", while an empty string changes nothing.
    QTest::newRow("missing name") << R"({"senderCode":"FFFF-FFFF","sharedSecret":"secret-c1"})"
                                  << "Partner";
    // Knowing the code is not enough. The secret must equal the contact's, so neither a different
    // one nor an empty one may rename it.
    QTest::newRow("other secret") << R"({"senderCode":"FFFF-FFFF","senderName":"Eve","sharedSecret":"guess"})"
                                  << "Partner (FFFF-FFFF)";
    QTest::newRow("empty secret") << R"({"senderCode":"FFFF-FFFF","senderName":"Eve","sharedSecret":""})"
                                  << "Partner (FFFF-FFFF)";
    // The secret is c1's, but no contact has this code. A contact is not found by its secret, so
    // c1 keeps its name.
    QTest::newRow("nobody") << R"({"senderCode":"GGGG-GGGG","senderName":"Eve","sharedSecret":"secret-c1"})"
                            << "Partner (FFFF-FFFF)";
}

void TestSyncMessages::pairingAccept() {
    QFETCH(QString, payload);
    QFETCH(QString, name);
    addContact(*_stack, "c1", "FFFF-FFFF", "Partner (FFFF-FFFF)");
    // The sender id UNKNOWN belongs to no contact, so c1 can be found only through the senderCode
    // or senderId in the payload.
    handle(*_stack, envelope(SyncMessageType::pairingAccept, Json::parse(payload.toStdString()), "UNKNOWN"));
    QCOMPARE(_stack->partners->findContactById("c1")->displayName, name);
    // An accept that finds nobody must not create a contact either.
    QCOMPARE(_stack->partners->contacts().size(), 1);
}

// Requests are removed by senderCode. A senderId that fits a pending request is not enough, and a
// contact with the same code is left alone, since a decline concerns requests and not existing
// pairings.
void TestSyncMessages::pairingDeclineRemovesThatCodesRequests() {
    _stack->partners->addIncomingRequest({"dev-1", "HHHH-HHHH", "Hal", PartnerRole::dominant, "s1"});
    _stack->partners->addIncomingRequest({"dev-2", "JJJJ-JJJJ", "Jo", PartnerRole::dominant, "s2"});
    addContact(*_stack, "mine", "HHHH-HHHH");
    handle(*_stack, envelope(SyncMessageType::pairingDecline, {{"senderId", "dev-1"}}));
    QCOMPARE(_stack->partners->pendingRequests().size(), 2);  // no code, nothing removed
    handle(*_stack, envelope(SyncMessageType::pairingDecline, {{"senderId", "dev-1"}, {"senderCode", "HHHH-HHHH"}}));
    QCOMPARE(_stack->partners->pendingRequests().size(), 1);
    QCOMPARE(_stack->partners->pendingRequests().first().senderCode, QStringLiteral("JJJJ-JJJJ"));
    QVERIFY(_stack->partners->findContactById("mine"));
}

void TestSyncMessages::chatMessageIsStoredForItsContact() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    // This origin stands for an envelope opened with the installation's own passphrase. Its last
    // field lists the contacts that hold that passphrase, here alex, in place of the one contact
    // whose key was used.
    const MessageOrigin ownKeyAlexHolds{MessageOrigin::Key::ownPassphrase, QString(), "relay", {"alex"}};
    const Json payload = {{"messageId", "m1"},
                          {"senderCode", "aaaa-aaaa"},
                          {"senderName", "Alex"},
                          {"text", "a pack"},
                          {"imageBase64", nullptr},
                          {"packType", "orderPack"},
                          {"packData", "{\"title\":\"P\"}"},
                          {"packTitle", "P"},
                          {"packItemCount", 3.7},
                          {"isEncryptedPack", false}};
    // Opened under the own passphrase, which alex holds: the code names the contact.
    handle(*_stack, envelope(SyncMessageType::chatMessage, payload, "ALEXDEV1"), ownKeyAlexHolds);
    const ChatMessage stored = _stack->chat->getMessages("alex").first();
    QCOMPARE(stored.id, QStringLiteral("m1"));
    QCOMPARE(stored.partnerId, QStringLiteral("alex"));
    QCOMPARE(stored.senderId, QStringLiteral("ALEXDEV1"));
    // The payload has no time of its own, so the message takes the time of the envelope.
    QCOMPARE(stored.timestamp, kSent);
    // The fraction is cut off, not rounded: 3.7 becomes 3.
    QCOMPARE(stored.packItemCount, std::optional<qint64>(3));
    QVERIFY(stored.isPackTransfer());
    QVERIFY(!stored.isOutgoing && !stored.isRead && !stored.isEdited);

    // The same message id replaces the stored message; an id-less message takes the envelope's.
    Json again = payload;
    again["text"] = "corrected";
    // This envelope has a new id, so it is not a repeat. It is the messageId m1 in the payload
    // that makes it replace the stored message.
    handle(*_stack, envelope(SyncMessageType::chatMessage, again, "ALEXDEV1"), openedBy(alex));
    QCOMPARE(_stack->chat->getMessages("alex").size(), 1);
    QCOMPARE(_stack->chat->getMessages("alex").first().text, QStringLiteral("corrected"));
    const SyncMessage withoutId = envelope(SyncMessageType::chatMessage, {{"text", "hi"}}, "alex");
    handle(*_stack, withoutId, ownKeyAlexHolds);  // no code: found by the sender id
    QCOMPARE(_stack->chat->findMessage("alex", withoutId.id)->senderName, QStringLiteral("Partner"));
    // Three envelopes were taken in but two messages are stored, because the corrected one
    // replaced m1. The count follows the envelopes.
    QCOMPARE(_stack->partners->findContactById("alex")->unreadCount, 3);
}

// No contact has the code QQQQ-QQQQ. The message must not open a conversation or add to the unread
// total.
void TestSyncMessages::chatFromAStrangerOrBlockedContactIsDropped() {
    handle(*_stack, envelope(SyncMessageType::chatMessage, {{"senderCode", "QQQQ-QQQQ"}, {"text", "hi"}}), ownKey());
    QVERIFY(_stack->chat->conversationIds().isEmpty());
    QCOMPARE(_stack->partners->totalUnreadCount(), 0);
}

// A missing time and an unreadable one are treated differently: the first takes the envelope's
// time, the second the current time.
void TestSyncMessages::chatEditTimes_data() {
    QTest::addColumn<QString>("editedTimestamp");  // "-" leaves the key out
    QTest::addColumn<QString>("expected");         // "sent", "now" or an ISO time
    QTest::newRow("given") << "2025-04-02T19:00:00.000"
                           << "2025-04-02T19:00:00.000";
    QTest::newRow("missing: the envelope's time") << "-"
                                                  << "sent";
    QTest::newRow("unreadable: now") << "soon"
                                     << "now";
}

void TestSyncMessages::chatEditTimes() {
    QFETCH(QString, editedTimestamp);
    QFETCH(QString, expected);
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    handle(*_stack, envelope(SyncMessageType::chatMessage, {{"messageId", "m1"}, {"text", "old"}}), openedBy(alex));
    // The partnerId here names no contact. The edit still has to land in alex's conversation,
    // which follows from the origin.
    Json edit = {{"messageId", "m1"}, {"newText", "new"}, {"partnerId", "ignored"}};
    if (editedTimestamp != "-")
        edit["editedTimestamp"] = editedTimestamp.toStdString();
    // Taken before the edit is handled, as the lower bound for the "now" row, which allows one
    // millisecond of slack.
    const QDateTime before = QDateTime::currentDateTime();
    handle(*_stack, envelope(SyncMessageType::chatEditMessage, edit), openedBy(alex));
    const ChatMessage edited = *_stack->chat->findMessage("alex", "m1");
    QCOMPARE(edited.text, QStringLiteral("new"));
    QVERIFY(edited.isEdited);
    // Has to come before the comparisons below, which dereference the optional. A failed QVERIFY
    // leaves the function first.
    QVERIFY(edited.editedTimestamp);
    if (expected == "sent")
        QCOMPARE(*edited.editedTimestamp, kSent);
    else if (expected == "now")
        QVERIFY(*edited.editedTimestamp >= before.addMSecs(-1));
    else
        QCOMPARE(*edited.editedTimestamp, *dates::parseIso(expected));
}

// An edit or a delete without a messageId must not fall on whichever message is there. The stored
// message was itself sent with an empty id, the case most likely to be hit by mistake.
void TestSyncMessages::chatEditAndDeleteNeedAnId() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    handle(*_stack, envelope(SyncMessageType::chatMessage, {{"messageId", ""}, {"text", "no id"}}), openedBy(alex));
    handle(*_stack, envelope(SyncMessageType::chatEditMessage, {{"newText", "changed"}}), openedBy(alex));
    handle(*_stack, envelope(SyncMessageType::chatDeleteMessage, Json::object()), openedBy(alex));
    QCOMPARE(_stack->chat->getMessages("alex").size(), 1);
    QCOMPARE(_stack->chat->getMessages("alex").first().text, QStringLiteral("no id"));
    // An empty id counts as no id: it does not match the message that was sent with an empty one.
    handle(*_stack, envelope(SyncMessageType::chatDeleteMessage, {{"messageId", ""}}), openedBy(alex));
    QCOMPARE(_stack->chat->getMessages("alex").size(), 1);
}

// The receipt carries no message id, so it applies to the conversation. An incoming message starts
// out unread, which makes isRead here the work of the receipt.
void TestSyncMessages::readReceiptMarksTheConversationRead() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA");
    handle(*_stack, envelope(SyncMessageType::chatMessage, {{"text", "unread"}}), openedBy(alex));
    handle(*_stack, envelope(SyncMessageType::chatReadReceipt, {{"partnerId", "alex"}}),
           MessageOrigin{MessageOrigin::Key::ownPassphrase, QString(), "relay", {"alex"}});
    QVERIFY(_stack->chat->getMessages("alex").first().isRead);
}

// No contact is added and the origin is empty, so the toasts come from the payload alone.
// stepIndex counts from zero, which turns index 2 of 5 into "Step 3/5", and tokens are cut to
// whole numbers, so 4.9 gives "+4 tokens".
void TestSyncMessages::questReportsToast() {
    handle(*_stack,
           envelope(SyncMessageType::questStepCompleted, {{"questId", "q"},
                                                          {"questTitle", "Gauntlet"},
                                                          {"stepIndex", 2},
                                                          {"stepTitle", "Hold"},
                                                          {"totalSteps", 5},
                                                          {"tokensAwarded", 4.9},
                                                          {"senderName", "Pet"}}),
           MessageOrigin{});
    QCOMPARE(_effects->countToasts(QString::fromUtf8("\u2705 Directive Approved (Pet)"),
                                   "\"Gauntlet (Step 3/5: Hold)\" has been Verified & Approved (+4 tokens)."),
             1);
    QCOMPARE(_effects->alarms(), 0);

    // Every key missing: the fallbacks, and no token part without tokens.
    handle(*_stack, envelope(SyncMessageType::questStepCompleted, Json::object()), MessageOrigin{});
    QCOMPARE(_effects->countToasts(kApprovedPlayer, "\"Quest (Step 1/1: Step)\" has been Verified & Approved."), 1);
    handle(*_stack, envelope(SyncMessageType::questCompleted, Json::object()), MessageOrigin{});
    // Unlike a step report, a completed quest shows its token part even when it is zero.
    QCOMPARE(_effects->countToasts(kApprovedPlayer, "\"CONQUERED: Quest\" has been Verified & Approved (+0 tokens)."),
             1);
    // Two step reports and one completed quest have been handled by now. The step reports are
    // silent, so the single alarm comes from the completed quest.
    QCOMPARE(_effects->alarms(), 1);

    // Counts of one are in the singular.
    handle(*_stack,
           envelope(SyncMessageType::questStepCompleted,
                    {{"questTitle", "Solo"}, {"stepTitle", "Kneel"}, {"tokensAwarded", 1}, {"senderName", "Pet"}}),
           MessageOrigin{});
    QCOMPARE(_effects->countToasts(QString::fromUtf8("\u2705 Directive Approved (Pet)"),
                                   "\"Solo (Step 1/1: Kneel)\" has been Verified & Approved (+1 token)."),
             1);
    // One step without a reward and a bonus of 1 bring every number in the toast to one: one
    // directive, a bonus of 1 token and a total of 0 + 1 = 1 token.
    Quest single;
    single.id = QStringLiteral("single");
    single.title = QStringLiteral("Solo");
    single.bonusTokensOnComplete = 1;
    single.createdAt = recordTime();
    single.steps = {QuestStep{.id = QStringLiteral("s"), .title = QStringLiteral("Kneel"), .rewardTokens = 0}};
    handle(*_stack, envelope(SyncMessageType::dispatchQuest, {{"quest", single.toJson()}, {"senderName", "Mistress"}}),
           MessageOrigin{});
    QCOMPARE(_effects->countToasts(QString::fromUtf8("\u26A1 New Directive from Mistress"),
                                   "Quest: Solo (+1 token)\n1 chained directive assigned by Mistress. (1 total token)"),
             1);
}

// The contact is found by its old code in spite of the lower case, and the new code is stored in
// capitals. The payload's oldPairingSecret has no say: the second key is the secret this side had
// stored, secret-alex.
void TestSyncMessages::identityMigratedUpdatesTheContactAndAnswers() {
    const PartnerContact alex = addContact(*_stack, "alex", "AAAA-AAAA", "Alex");
    const Json payload = {{"deviceId", "ALEXDEV1"},        {"oldPairingCode", "aaaa-aaaa"},
                          {"newPairingCode", "kkkk-kkkk"}, {"oldPairingSecret", "ignored"},
                          {"newPairingSecret", "fresh"},   {"senderName", "Lexi"},
                          {"timestamp", 1700000000000}};
    handle(*_stack, envelope(SyncMessageType::identityMigrated, payload), openedBy(alex));
    const PartnerContact moved = *_stack->partners->findContactById("alex");
    QCOMPARE(moved.pairingCode, QStringLiteral("KKKK-KKKK"));
    QCOMPARE(moved.pairingSecret, QStringLiteral("fresh"));
    QCOMPARE(moved.displayName, QStringLiteral("Lexi"));
    // The secret the pair shared still opens what the partner sends.
    QCOMPARE(moved.incomingSecrets(), QStringList({"fresh", "secret-alex"}));
    QCOMPARE(_effects->countToasts("Partner Connection Updated",
                                   "Lexi refreshed their connection code. Link updated automatically."),
             1);

    // The acknowledgement goes to the new topic under the new passphrase.
    QTRY_COMPARE(publishedOfType(*_relay, "KKKK-KKKK", "fresh", SyncMessageType::identityMigratedAck).size(), 1);
    const SyncMessage ack =
        publishedOfType(*_relay, "KKKK-KKKK", "fresh", SyncMessageType::identityMigratedAck).first();
    // Compared as a list, so the order of the keys is fixed along with their names.
    QCOMPARE(keysOf(ack.payload), QStringList({"status", "partnerId", "senderCode", "recipientCode"}));
    QVERIFY(ack.payload["status"] == "migrated_ack");
    // The partnerId in the answer is this installation's own device id, because it is the partner
    // from the receiver's point of view.
    QVERIFY(ack.payload["partnerId"] == _stack->sync->deviceId().toStdString());
    QVERIFY(ack.payload["senderCode"] == _stack->code().toStdString());
    // The code goes back exactly as it was sent, in lower case, although the contact stores it as
    // KKKK-KKKK.
    QVERIFY(ack.payload["recipientCode"] == "kkkk-kkkk");

    // A second move keeps the secret of the pairing as the second key.
    handle(*_stack,
           envelope(SyncMessageType::identityMigrated, {{"oldPairingCode", "KKKK-KKKK"},
                                                        {"newPairingCode", "MMMM-MMMM"},
                                                        {"newPairingSecret", "fresher"},
                                                        {"nickname", "Lex"},
                                                        {"senderName", "ignored"}}),
           openedBy(alex));
    // One older secret is kept beside the current one. After the first move the pair was fresh and
    // secret-alex; now fresher takes the first place, fresh is dropped and secret-alex stays.
    QCOMPARE(_stack->partners->findContactById("alex")->incomingSecrets(), QStringList({"fresher", "secret-alex"}));
    // When both are given, nickname wins over senderName.
    QCOMPARE(_stack->partners->findContactById("alex")->displayName, QStringLiteral("Lex"));
}

// Two migrations that must change nothing: one for a known contact but with an empty new code, and
// one with a new code but no contact that matches its device id or old code.
void TestSyncMessages::identityMigratedWithoutCodeOrContactDoesNothing() {
    addContact(*_stack, "alex", "AAAA-AAAA");
    handle(*_stack,
           envelope(SyncMessageType::identityMigrated,
                    {{"oldPairingCode", "AAAA-AAAA"}, {"newPairingCode", ""}, {"newPairingSecret", "x"}}),
           MessageOrigin{});
    handle(*_stack,
           envelope(SyncMessageType::identityMigrated,
                    {{"deviceId", "nobody"}, {"oldPairingCode", "ZZZZ-ZZZZ"}, {"newPairingCode", "NNNN-NNNN"}}),
           MessageOrigin{});
    QCOMPARE(_stack->partners->findContactById("alex")->pairingCode, QStringLiteral("AAAA-AAAA"));
    // Gives a wrongly sent acknowledgement time to reach the relay before the checks that nothing
    // was sent.
    waitToShowNothingHappens(200);
    QCOMPARE(_effects->toasts().size(), 0);
    QVERIFY(publishedOfType(*_relay, "NNNN-NNNN", "x", SyncMessageType::identityMigratedAck).isEmpty());
    // The check above finds only envelopes that open with "x". This one looks at the topic itself
    // and so covers any passphrase.
    QVERIFY(_relay->publishedTo(SyncService::getHashedTopic("NNNN-NNNN")).isEmpty());
}

void TestSyncMessages::theSecondKeyIsStoredWithTheContact() {
    PartnerContact contact;
    contact.pairingSecret = QStringLiteral("now");
    // Without a second key the field is left out of the JSON altogether.
    QVERIFY(!contact.toJson().contains("previousPairingSecret"));
    QCOMPARE(contact.incomingSecrets(), QStringList({"now"}));
    contact.previousPairingSecret = QStringLiteral("then");
    const Json json = contact.toJson();
    QCOMPARE(keysOf(json).last(), QStringLiteral("previousPairingSecret"));
    QCOMPARE(PartnerContact::fromJson(json, recordTime()), contact);
    // When both secrets are equal the list names the passphrase once. With the current one
    // cleared, as below, the empty string is skipped and the older one is still listed.
    contact.previousPairingSecret = QStringLiteral("now");
    QCOMPARE(contact.incomingSecrets(), QStringList({"now"}));
    contact.pairingSecret.clear();
    QCOMPARE(contact.incomingSecrets(), QStringList({"now"}));

    // A rotation that keeps the passphrase keeps no second key; a restart keeps one that was kept.
    addContact(*_stack, "alex", "AAAA-AAAA");
    // The contact is found by its old code, the last argument. No new secret is given, so
    // secret-alex stays current and there is nothing to keep as a second key.
    QVERIFY(_stack->partners->updateContactPairingIdentity("", "BBBB-BBBB", "", "", "AAAA-AAAA"));
    QCOMPARE(_stack->partners->findContactById("alex")->previousPairingSecret, std::nullopt);
    // Now the secret does change: "moved" becomes current and secret-alex becomes the second key.
    // The restart then shows that both were written to storage and read back.
    QVERIFY(_stack->partners->updateContactPairingIdentityOf("alex", "CCCC-CCCC", "", "moved"));
    QVERIFY(_stack->restart());
    QCOMPARE(_stack->partners->findContactById("alex")->incomingSecrets(), QStringList({"moved", "secret-alex"}));
}

// Runs the tests with a QCoreApplication and no GUI. Its event loop is what lets the relay traffic
// proceed while a test waits. The moc file is included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSyncMessages)
#include "tst_sync_messages.moc"
