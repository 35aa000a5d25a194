// The chat half of the link on the sending side: the local change comes
// first and stays, the envelope carries the message, and the delivery mark
// follows what the relay answered.

#include "core/utils/json_read.h"
#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_identity.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"

#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// A fixed time lets the tests compare timestamps exactly instead of within a margin.
const QDateTime kNow(QDate(2026, 3, 4), QTime(12, 0));

// Finishes without suspending, so the link gets its answer with no relay or network involved.
QCoro::Task<bool> answered(bool taken) { co_return taken; }

// Has an id and a code but no secret: the sendToContact seam takes the place of publishing, so
// nothing here has to be encrypted. The id names the conversation and is also the envelope's
// target.
PartnerContact partner() {
    PartnerContact contact;
    contact.id = QStringLiteral("partner-1");
    contact.pairingCode = QStringLiteral("7K4M-XQ2P");
    return contact;
}

}  // namespace

// init and cleanup run around each test function and each data row, so no message or recorded call
// carries over from one to the next.
class TestChatLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sentMessageIsKeptAndMarkedByTheAnswer_data();
    void sentMessageIsKeptAndMarkedByTheAnswer();
    void retryResendsTheStoredMessageUnderItsId();
    void retryRefusesAMessageNotSentHere();
    void editAndDeletionChangeHereFirst();

private:
    std::unique_ptr<SqlitePreferencesStore> _store;
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<ChatLink> _link;
    // Not rebuilt by init, so the device id and code stay the same across the tests. The link
    // keeps a pointer to it.
    LinkIdentity _identity;
    // What the link asked to publish, and what the relay answers.
    QList<SyncMessage> _sent;
    // The ids handed to recordSent, in call order, with repeats kept.
    QStringList _recorded;
    // The delivery mark of the message when its publication was asked for.
    QList<int> _deliveryWhenSent;
    // Read when a publication is asked for, so a test can change the answer between two calls on
    // the same link.
    bool _relayTakes = true;
};

void TestChatLink::init() {
    _store = SqlitePreferencesStore::openInMemory();
    _clock = std::make_unique<ManualClock>(kNow);
    _chat = std::make_unique<ChatService>(_store.get(), _clock.get());
    _chat->init();
    _sent.clear();
    _recorded.clear();
    _deliveryWhenSent.clear();
    _relayTakes = true;
    // The seams for incoming messages stay unset, because no test here calls receive().
    ChatLink::Seams seams{
        .senderName = [] { return QStringLiteral("Sam"); },
        .recordSent = [this](const QString& id) { _recorded.append(id); },
        .sendToContact =
            [this](PartnerContact contact, SyncMessage message) {
                // Looks the message up at the moment of publication, which is how a test can tell
                // that the store was changed first. If the message were not held yet, nothing
                // would be appended and the comparison of _deliveryWhenSent would fail.
                const std::optional<ChatMessage> held =
                    _chat->findMessage(contact.id, jsonread::text(message.payload, "messageId"));
                if (held)
                    _deliveryWhenSent.append(int(held->delivery));
                _sent.append(message);
                return answered(_relayTakes);
            },
    };
    _link = std::make_unique<ChatLink>(&_identity, _clock.get(), std::move(seams));
    // There is no partner service: the sending calls are handed their contact directly.
    _link->setServices(nullptr, _chat.get());
}

// Goes from user to used: the link holds the chat service, which in turn holds the clock and the
// store.
void TestChatLink::cleanup() {
    _link.reset();
    _chat.reset();
    _clock.reset();
    _store.reset();
}

void TestChatLink::sentMessageIsKeptAndMarkedByTheAnswer_data() {
    // The delivery mark is carried as an int, so that a mismatch prints its two values.
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("delivery");
    QTest::newRow("the relay took it") << true << int(ChatMessage::Delivery::delivered);
    QTest::newRow("no relay took it") << false << int(ChatMessage::Delivery::notDelivered);
}

void TestChatLink::sentMessageIsKeptAndMarkedByTheAnswer() {
    QFETCH(bool, taken);
    QFETCH(int, delivery);
    _relayTakes = taken;
    // The result is the relay's answer and says nothing about whether the message was kept. With
    // `taken` false, send returns false and the conversation still holds one message, marked
    // notDelivered.
    QCOMPARE(QCoro::waitFor(_link->send(partner(), QStringLiteral("hello"), std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt)),
             taken);

    const QList<ChatMessage> held = _chat->getMessages(QStringLiteral("partner-1"));
    QCOMPARE(held.size(), 1);
    const ChatMessage& message = held.first();
    QCOMPARE(message.text, QStringLiteral("hello"));
    QCOMPARE(message.senderName, QStringLiteral("Sam"));
    QCOMPARE(message.timestamp, kNow);
    QVERIFY(message.isOutgoing);
    QCOMPARE(int(message.delivery), delivery);
    // Kept and marked as sending before it went out; its echo is known as processed.
    QCOMPARE(_deliveryWhenSent, QList<int>{int(ChatMessage::Delivery::sending)});
    QCOMPARE(_recorded, QStringList{message.id});

    QCOMPARE(_sent.size(), 1);
    const SyncMessage& envelope = _sent.first();
    QCOMPARE(envelope.type, SyncMessageType::chatMessage);
    // The stored message, the envelope and the recorded mark share one id. That lets a retry go
    // out as the same message.
    QCOMPARE(envelope.id, message.id);
    QCOMPARE(envelope.senderId, _identity.deviceId());
    QCOMPARE(envelope.targetId, QStringLiteral("partner-1"));
    QCOMPARE(jsonread::text(envelope.payload, "text"), QStringLiteral("hello"));
    QCOMPARE(jsonread::text(envelope.payload, "senderCode"), _identity.code());
}

// Starts from a failed send, so the stored message is marked notDelivered and the retry has
// something to recover.
void TestChatLink::retryResendsTheStoredMessageUnderItsId() {
    _relayTakes = false;
    QVERIFY(!QCoro::waitFor(_link->send(partner(), QStringLiteral("again"), std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt)));
    const QString id = _chat->getMessages(QStringLiteral("partner-1")).first().id;

    _relayTakes = true;
    QVERIFY(QCoro::waitFor(_link->retry(partner(), id)));
    // One envelope from the failed attempt and one from the retry.
    QCOMPARE(_sent.size(), 2);
    QCOMPARE(_sent.last().id, id);
    QCOMPARE(jsonread::text(_sent.last().payload, "text"), QStringLiteral("again"));
    // The mark went back from notDelivered to sending before the second publication.
    QCOMPARE(_deliveryWhenSent.last(), int(ChatMessage::Delivery::sending));
    // The id is recorded on every attempt, so it appears twice here.
    QCOMPARE(_recorded, (QStringList{id, id}));
    QCOMPARE(int(_chat->findMessage(QStringLiteral("partner-1"), id)->delivery), int(ChatMessage::Delivery::delivered));
}

void TestChatLink::retryRefusesAMessageNotSentHere() {
    // Put straight into the chat service, since this fixture has no receiving seams. isOutgoing is
    // what makes it the partner's message.
    ChatMessage incoming{.id = QStringLiteral("theirs"),
                         .partnerId = QStringLiteral("partner-1"),
                         .text = QStringLiteral("hi"),
                         .timestamp = kNow,
                         .isOutgoing = false};
    _chat->addMessage(incoming);
    QVERIFY(!QCoro::waitFor(_link->retry(partner(), QStringLiteral("theirs"))));
    QVERIFY(!QCoro::waitFor(_link->retry(partner(), QStringLiteral("missing"))));
    // Both refusals come before the seams are reached: nothing was published and no id was
    // recorded as sent.
    QVERIFY(_sent.isEmpty());
    QVERIFY(_recorded.isEmpty());
}

void TestChatLink::editAndDeletionChangeHereFirst() {
    QVERIFY(QCoro::waitFor(_link->send(partner(), QStringLiteral("first"), std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt)));
    const QString id = _chat->getMessages(QStringLiteral("partner-1")).first().id;

    // Kept here whatever the relay answers.
    _relayTakes = false;
    // Moves the clock so that the edit's envelope, stamped 12:01, can be told from the send at
    // 12:00.
    _clock->advanceSeconds(60);
    // False reports that the relay refused; the new text is in the store all the same.
    QVERIFY(!QCoro::waitFor(_link->edit(partner(), id, QStringLiteral("second"))));
    QCOMPARE(_chat->findMessage(QStringLiteral("partner-1"), id)->text, QStringLiteral("second"));
    QCOMPARE(_sent.last().type, SyncMessageType::chatEditMessage);
    QCOMPARE(jsonread::text(_sent.last().payload, "messageId"), id);
    QCOMPARE(jsonread::text(_sent.last().payload, "newText"), QStringLiteral("second"));
    QCOMPARE(_sent.last().timestamp, kNow.addSecs(60));

    // The same holds for a deletion: the message is gone here although the call returns false.
    QVERIFY(!QCoro::waitFor(_link->remove(partner(), id)));
    QVERIFY(!_chat->findMessage(QStringLiteral("partner-1"), id));
    QCOMPARE(_sent.last().type, SyncMessageType::chatDeleteMessage);
    QCOMPARE(jsonread::text(_sent.last().payload, "messageId"), id);
}

// A core application is enough: waitFor needs an event loop, but nothing here draws.
QTEST_GUILESS_MAIN(TestChatLink)
#include "tst_chat_link.moc"
