// The chat half of the link on the receiving side, over seams that record
// what it asks of the rest of the link: a message from a blocked contact is
// dropped, one from a contact is kept and its processed mark waits for the
// chat's store, an edit and a read receipt reach the chat service.

#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/partner_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// The edit test counts from this time: 90 seconds later is the 12:01:30 written in its payload.
const QDateTime kNow(QDate(2026, 3, 4), QTime(12, 0));

// Fills the sendToContact seam, which has to return a task. The tests here look only at what comes
// in.
QCoro::Task<bool> answered(bool taken) { co_return taken; }

}  // namespace

// Each data row gets its own in-memory store, so partner-1 can be added anew, unblocked in one row
// and blocked in the other.
class TestChatLinkReceive : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void messageIsKeptOnlyFromAnUnblockedContact_data();
    void messageIsKeptOnlyFromAnUnblockedContact();
    void editReachesTheChatService();
    void readReceiptMarksTheConversationRead();

private:
    // Returns the contact as it was added, not the stored record. A count that changes later, such
    // as unreadCount, has to be read again through findContactById.
    PartnerContact addPartner(bool blocked);
    SyncMessage chatFrom(const PartnerContact& contact, const QString& messageId, const QString& text) const;
    // A message of the partner's, kept as if it had been received.
    void holdIncoming(const PartnerContact& contact, const QString& messageId);

    // Collects the toasts the link raises, so a test can count them.
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<SqlitePreferencesStore> _store;
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<PartnerService> _partners;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<ChatLink> _link;
    LinkIdentity _identity;
    QStringList _marks;  // "hold:<id>", "release:<id>", "forget:<id>", in order
};

void TestChatLinkReceive::init() {
    _effects = std::make_unique<LinkEffects>();
    _store = SqlitePreferencesStore::openInMemory();
    _clock = std::make_unique<ManualClock>(kNow);
    // The partner and chat services share one store and one clock, as both are handed the same
    // pointers.
    _partners = std::make_unique<PartnerService>(_store.get(), _clock.get());
    _partners->init();
    _chat = std::make_unique<ChatService>(_store.get(), _clock.get());
    _chat->init();
    _marks.clear();
    // The three mark seams write to one list, so a test sees the order of the calls and not just
    // their number.
    ChatLink::Seams seams{
        .senderName = [] { return QStringLiteral("Sam"); },
        .recordSent = [](const QString&) {},
        .sendToContact = [](PartnerContact, SyncMessage) { return answered(true); },
        .contactOfSender = [this](const SyncMessage& message, const MessageOrigin&,
                                  const QString& senderCode) -> std::optional<PartnerContact> {
            // The pairing code is tried first and the sender id after it. Messages here come from
            // the device id ALEXDEV1, which is not the contact's id, so for them the code is what
            // finds partner-1.
            if (std::optional<PartnerContact> contact = _partners->findContactByCode(senderCode))
                return contact;
            return _partners->findContactById(message.senderId);
        },
        .sharedKeySender = [](const SyncMessage&, const MessageOrigin&) { return std::optional<PartnerContact>(); },
        .holdProcessedMark = [this](const QString& id) { _marks.append(QStringLiteral("hold:") + id); },
        .releaseProcessedMark = [this](const QString& id) { _marks.append(QStringLiteral("release:") + id); },
        .forgetProcessedMark = [this](const QString& id) { _marks.append(QStringLiteral("forget:") + id); },
    };
    _link = std::make_unique<ChatLink>(&_identity, _clock.get(), std::move(seams));
    _link->setServices(_partners.get(), _chat.get());
}

// The link goes first, as it holds pointers to the services; they go before the clock and the
// store they were built on.
void TestChatLinkReceive::cleanup() {
    _link.reset();
    _chat.reset();
    _partners.reset();
    _clock.reset();
    _store.reset();
    _effects.reset();
}

// The block is part of the record from the start, so no unblocked moment comes before the message.
PartnerContact TestChatLinkReceive::addPartner(bool blocked) {
    const PartnerContact contact{.id = QStringLiteral("partner-1"),
                                 .displayName = QStringLiteral("Alex"),
                                 .pairingCode = QStringLiteral("7K4M-XQ2P"),
                                 .pairingSecret = QStringLiteral("pair-secret"),
                                 .isBlocked = blocked};
    _partners->addContact(contact);
    return contact;
}

// The envelope and its payload carry the same id, so the id in a processed mark is also the id of
// the stored message. The sender code is the contact's pairing code, which contactOfSender looks
// up.
SyncMessage TestChatLinkReceive::chatFrom(const PartnerContact& contact, const QString& messageId,
                                          const QString& text) const {
    return SyncMessage{.id = messageId,
                       .type = SyncMessageType::chatMessage,
                       .senderId = QStringLiteral("ALEXDEV1"),
                       .timestamp = kNow,
                       .payload = Json{{"messageId", messageId.toStdString()},
                                       {"senderCode", contact.pairingCode.toStdString()},
                                       {"senderName", contact.displayName.toStdString()},
                                       {"text", text.toStdString()}}};
}

// Goes past the link, so it leaves no entry in _marks. The message starts unread and with the text
// "before", which gives the receipt and the edit something to change.
void TestChatLinkReceive::holdIncoming(const PartnerContact& contact, const QString& messageId) {
    _chat->addMessage(ChatMessage{.id = messageId,
                                  .partnerId = contact.id,
                                  .senderId = QStringLiteral("ALEXDEV1"),
                                  .text = QStringLiteral("before"),
                                  .timestamp = kNow,
                                  .isOutgoing = false,
                                  .isRead = false});
}

void TestChatLinkReceive::messageIsKeptOnlyFromAnUnblockedContact_data() {
    QTest::addColumn<bool>("blocked");
    QTest::newRow("an unblocked contact") << false;
    QTest::newRow("a blocked contact") << true;
}

void TestChatLinkReceive::messageIsKeptOnlyFromAnUnblockedContact() {
    QFETCH(bool, blocked);
    const PartnerContact contact = addPartner(blocked);
    // Both rows say the message opened under the contact's own secret. The block flag is therefore
    // the one difference between them.
    const MessageOrigin origin{.key = MessageOrigin::Key::contactSecret, .contactId = contact.id};
    // The checks below follow without turning the event loop, so the message has to be handled
    // within this call.
    _link->receive(chatFrom(contact, QStringLiteral("m-1"), QStringLiteral("hello")), origin);

    const QList<ChatMessage> held = _chat->getMessages(contact.id);
    // A dropped message leaves no trace here: it is not stored, not counted as unread and not
    // announced, and its mark is not even held.
    if (blocked) {
        QVERIFY(held.isEmpty());
        QVERIFY(_marks.isEmpty());
        QCOMPARE(_partners->findContactById(contact.id)->unreadCount, 0);
        QVERIFY(_effects->toasts().isEmpty());
        return;
    }
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().id, QStringLiteral("m-1"));
    QCOMPARE(held.first().text, QStringLiteral("hello"));
    QVERIFY(!held.first().isOutgoing);
    QVERIFY(!held.first().isRead);
    // Receiving touches the partner's record as well as the chat: one unread message and one toast
    // for one envelope.
    QCOMPARE(_partners->findContactById(contact.id)->unreadCount, 1);
    QCOMPARE(_effects->toasts().size(), 1);
    // The envelope counts as processed once the chat that holds it is stored.
    QCOMPARE(_marks, QStringList{QStringLiteral("hold:m-1")});
    // The release needs turns of the event loop, because the chat is written after receive() has
    // returned. Marking the envelope as processed earlier could lose the message if the program
    // stopped before the write.
    QTRY_COMPARE(_marks, (QStringList{QStringLiteral("hold:m-1"), QStringLiteral("release:m-1")}));
}

void TestChatLinkReceive::editReachesTheChatService() {
    const PartnerContact contact = addPartner(false);
    holdIncoming(contact, QStringLiteral("m-1"));
    // Equal to the payload's editedTimestamp, while the envelope itself is stamped kNow. The check
    // below therefore shows that the time of the edit is taken from the payload.
    const QDateTime editedAt = kNow.addSecs(90);
    const SyncMessage edit{.type = SyncMessageType::chatEditMessage,
                           .senderId = QStringLiteral("ALEXDEV1"),
                           .timestamp = kNow,
                           .payload = Json{{"messageId", "m-1"},
                                           {"senderCode", contact.pairingCode.toStdString()},
                                           {"newText", "after"},
                                           {"editedTimestamp", "2026-03-04T12:01:30.000"}}};
    // The origin and the sender code name the same contact, so the edit goes to the conversation
    // that holds m-1.
    _link->receive(edit, MessageOrigin{.key = MessageOrigin::Key::contactSecret, .contactId = contact.id});

    const std::optional<ChatMessage> edited = _chat->findMessage(contact.id, QStringLiteral("m-1"));
    QVERIFY(edited);
    QCOMPARE(edited->text, QStringLiteral("after"));
    QVERIFY(edited->isEdited);
    QCOMPARE(edited->editedTimestamp, std::optional<QDateTime>(editedAt));
}

void TestChatLinkReceive::readReceiptMarksTheConversationRead() {
    const PartnerContact contact = addPartner(false);
    holdIncoming(contact, QStringLiteral("m-1"));
    // Shows that the message is unread beforehand, so the last check can only pass through the
    // receipt.
    QVERIFY(!_chat->findMessage(contact.id, QStringLiteral("m-1"))->isRead);

    // Opened under the contact's secret, the receipt speaks for that contact's
    // conversation whatever its payload names.
    const SyncMessage receipt{.type = SyncMessageType::chatReadReceipt,
                              .senderId = QStringLiteral("ALEXDEV1"),
                              .timestamp = kNow,
                              .payload = Json{{"partnerId", "somebody-else"}}};
    // Neither the sender id ALEXDEV1 nor the payload leads to partner-1, which leaves the origin's
    // contactId to select the conversation.
    _link->receive(receipt, MessageOrigin{.key = MessageOrigin::Key::contactSecret, .contactId = contact.id});
    QVERIFY(_chat->findMessage(contact.id, QStringLiteral("m-1"))->isRead);
}

// Runs with a core application, whose event loop the delayed store write depends on.
QTEST_GUILESS_MAIN(TestChatLinkReceive)
#include "tst_chat_link_receive.moc"
