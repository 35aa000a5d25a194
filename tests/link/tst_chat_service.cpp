/*
 * Checks how ChatService orders, changes, saves and restores conversations kept as JSON in a
 * preferences store. A test may first put raw text under the store key, then loads it through
 * init() or startLoading(), changes messages and compares both the service's answers and the
 * stored text. Changes reach the store on a later turn of the event loop, on flush() or on
 * destruction, so a test must cause one of these before it looks there. Restarts are played by
 * building a new service over the same store. A manual clock decides when a partner's change that
 * came before its message expires.
 */
#include "core/utils/json_read.h"
#include "link/chat_service.h"
#include "platform/background_loader.h"
#include "platform/sqlite_preferences_store.h"
#include "support/counting_store.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kKey = ChatService::kStoreKey;
// Where the raw text is expected to be copied when some or all of it can't be read.
const QString kUnreadable = ChatService::kStoreKey + QStringLiteral("_unreadable");
// Message times are given as minutes from here. The clock starts a day later, so the service's own
// "now" can't be mistaken for the time of a message.
const QDateTime kT0(QDate(2025, 5, 1), QTime(10, 0), Qt::LocalTime);

// `minute` counts from kT0, so 3 means 10:03. An outgoing message is made as read whatever `read`
// says, which leaves incoming ones as the only unread messages.
ChatMessage message(const QString& id, const QString& partner, int minute, bool outgoing = false, bool read = false,
                    const QString& text = QStringLiteral("hi")) {
    return ChatMessage{.id = id,
                       .partnerId = partner,
                       .senderId = outgoing ? QStringLiteral("ME") : QStringLiteral("THEM"),
                       .senderName = outgoing ? QStringLiteral("Me") : QStringLiteral("Them"),
                       .text = text,
                       .timestamp = kT0.addSecs(60 * minute),
                       .isOutgoing = outgoing,
                       .isRead = read || outgoing};
}

// Keeps the order of the list, so comparing ids also checks the order of the messages.
QStringList ids(const QList<ChatMessage>& messages) {
    QStringList result;
    for (const ChatMessage& m : messages)
        result.append(m.id);
    return result;
}

// The key must have been written before this is called, since the optional is dereferenced without
// a check.
Json storedObject(const PreferencesStore& store) { return parseJson(*store.getString(kKey)); }

}  // namespace

class TestChatService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addReplacesTheSameIdAndKeepsTimeOrder();
    void lastMessageIsTheNewestByTime();
    void markAsReadTouchesOnlyUnreadIncoming();
    void editKeepsPlaceAndTime();
    void partnerMayEditAndDeleteOnlyWhatItWrote();
    void deleteAndClear();
    void openingAConversationMarksItRead();
    void savesAreCoalescedAndKeepTheStoredForm();
    void restartReadsWhatWasSaved();
    void storedMessagesTakeDefaults();
    void oneBadMessageCostsOnlyItself();
    void unreadableStoreIsKeptAside_data();
    void unreadableStoreIsKeptAside();
    void changeBeforeInitKeepsTheStoredConversations();
    void storedIsToldOnlyOnceWrittenAfterALoad();
    void earlyEditAndDeletionWaitForTheirMessage();
    void earlyChangesOutliveARestartForTwoDays();
    void earlyChangesApplyToTheStoredConversationsWhenRead_data();
    void earlyChangesApplyToTheStoredConversationsWhenRead();

private:
    // Counts the writes to each key, which is how the tests see that saves are combined or left
    // out.
    std::unique_ptr<CountingStore> _store;
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<ChatService> _chat;
};

// Leaves the service without init(), so that a test can fill the store first or make a change
// before loading.
void TestChatService::init() {
    _store = std::make_unique<CountingStore>();
    _clock = std::make_unique<ManualClock>(kT0.addDays(1));
    _chat = std::make_unique<ChatService>(_store.get(), _clock.get());
}

// Destroying the service writes what is pending, so the store has to outlive it.
void TestChatService::cleanup() {
    _chat.reset();
    _clock.reset();
    _store.reset();
}

void TestChatService::addReplacesTheSameIdAndKeepsTimeOrder() {
    _chat->init();
    QSignalSpy changed(_chat.get(), &ChatService::changed);
    _chat->addMessage(message("a", "c1", 1));
    _chat->addMessage(message("b", "c1", 3));
    _chat->addMessage(message("late", "c1", 2));  // older than the newest: placed by its time
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"a", "late", "b"}));

    // Replacing a message also moves it: "a" goes from minute 1 to minute 4 and so from first
    // place to last.
    _chat->addMessage(message("a", "c1", 4, false, false, "replaced"));
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"late", "b", "a"}));
    QCOMPARE(_chat->getMessages("c1").last().text, QStringLiteral("replaced"));
    // Three additions and one replacement, with one signal for each.
    QCOMPARE(changed.count(), 4);

    _chat->addMessage(message("x", "c2", 0));
    QCOMPARE(_chat->conversationIds(), QStringList({"c1", "c2"}));
    QVERIFY(_chat->getMessages("nobody").isEmpty());
}

void TestChatService::lastMessageIsTheNewestByTime() {
    // Stored out of order: loading keeps the stored order, the last message is still the newest.
    Json stored = Json::object();
    // The message of minute 9 is stored before that of minute 1, so taking the last list entry
    // would give the wrong answer.
    stored["c1"] = Json::array({message("new", "c1", 9).toJson(), message("old", "c1", 1).toJson()});
    stored["empty"] = Json::array();
    _store->setString(kKey, dumpJson(stored));
    _chat->init();
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"new", "old"}));
    QCOMPARE(_chat->getLastMessage("c1")->id, QStringLiteral("new"));
    // A conversation without messages and one that does not exist give the same answer.
    QCOMPARE(_chat->getLastMessage("empty"), std::nullopt);
    QCOMPARE(_chat->getLastMessage("missing"), std::nullopt);
}

void TestChatService::markAsReadTouchesOnlyUnreadIncoming() {
    _chat->init();
    _chat->addMessage(message("out", "c1", 1, true));
    _chat->addMessage(message("seen", "c1", 2, false, true));
    // Writes the two additions now, so that they don't count against the calls below.
    _chat->flush();
    const int writes = _store->writesTo(kKey);
    QSignalSpy changed(_chat.get(), &ChatService::changed);

    _chat->markAsRead("c1");  // nothing unread
    _chat->markAsRead("missing");
    _chat->flush();
    // With nothing to mark there is neither a signal nor a save, so opening a read conversation
    // repeatedly costs no write.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(_store->writesTo(kKey), writes);

    _chat->addMessage(message("new", "c1", 3));
    _chat->markAsRead("c1");
    _chat->flush();
    // One signal for the addition and one for the marking.
    QCOMPARE(changed.count(), 2);
    for (const ChatMessage& m : _chat->getMessages("c1"))
        QVERIFY(m.isRead);
    // The addition and the marking were both pending at the flush and went out in one write.
    QCOMPARE(_store->writesTo(kKey), writes + 1);
}

void TestChatService::editKeepsPlaceAndTime() {
    _chat->init();
    _chat->addMessage(message("a", "c1", 1, true));
    _chat->addMessage(message("b", "c1", 2, true));
    const QDateTime at = kT0.addSecs(3600);
    // The edit is an hour later than the message. Only editedTimestamp takes that time; the
    // message keeps minute 1 and with it the first place.
    _chat->editMessage("c1", "a", "edited", at);
    const ChatMessage edited = _chat->getMessages("c1").first();
    QCOMPARE(edited.id, QStringLiteral("a"));
    QCOMPARE(edited.text, QStringLiteral("edited"));
    QVERIFY(edited.isEdited);
    QCOMPARE(edited.editedTimestamp, std::optional<QDateTime>(at));
    QCOMPARE(edited.timestamp, kT0.addSecs(60));

    // Without a given time the edit is stamped from the service's clock.
    _chat->editMessage("c1", "b", "now");
    QCOMPARE(_chat->getMessages("c1").last().editedTimestamp, std::optional<QDateTime>(_clock->now()));

    QSignalSpy changed(_chat.get(), &ChatService::changed);
    _chat->editMessage("c1", "missing", "x");
    _chat->editMessage("missing", "a", "x");
    // Neither an unknown message nor an unknown conversation is announced as a change.
    QCOMPARE(changed.count(), 0);
}

void TestChatService::partnerMayEditAndDeleteOnlyWhatItWrote() {
    _chat->init();
    _chat->addMessage(message("mine", "c1", 1, true, true, "my words"));
    _chat->addMessage(message("theirs", "c1", 2, false, false, "their words"));

    // Author::partner marks a change that came from the other side. For a message written here it
    // is ignored entirely: the text stays and isEdited is not set.
    _chat->editMessage("c1", "mine", "forged", std::nullopt, ChatService::Author::partner);
    _chat->deleteMessage("c1", "mine", ChatService::Author::partner);
    QCOMPARE(_chat->findMessage("c1", "mine")->text, QStringLiteral("my words"));
    QVERIFY(!_chat->findMessage("c1", "mine")->isEdited);

    // The same calls succeed on an incoming message, so it is the message's direction that
    // decides.
    _chat->editMessage("c1", "theirs", "their new words", std::nullopt, ChatService::Author::partner);
    QCOMPARE(_chat->findMessage("c1", "theirs")->text, QStringLiteral("their new words"));
    _chat->deleteMessage("c1", "theirs", ChatService::Author::partner);
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"mine"}));
}

void TestChatService::deleteAndClear() {
    _chat->init();
    _chat->addMessage(message("a", "c1", 1));
    _chat->addMessage(message("b", "c1", 2));
    QSignalSpy changed(_chat.get(), &ChatService::changed);

    _chat->deleteMessage("c1", "none");  // announces all the same
    QCOMPARE(changed.count(), 1);
    _chat->deleteMessage("missing", "a");  // a missing conversation: nothing
    QCOMPARE(changed.count(), 1);
    _chat->deleteMessage("c1", "a");
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"b"}));

    _chat->clearChat("c1");
    _chat->clearChat("missing");
    // The deletion that found no message, the deletion of "a" and the first clearChat make three.
    // The two calls on a missing conversation add none.
    QCOMPARE(changed.count(), 3);
    _chat->flush();
    const Json stored = storedObject(*_store);
    // Clearing keeps the conversation as an empty list instead of removing its key.
    QVERIFY(stored.contains("c1"));
    QVERIFY(stored["c1"] == Json::array());
}

void TestChatService::openingAConversationMarksItRead() {
    _chat->init();
    _chat->addMessage(message("a", "c1", 1));
    // Choosing the active conversation marks its messages at once, with no call to markAsRead.
    _chat->setActiveChatPartnerId(QStringLiteral("c1"));
    QCOMPARE(_chat->activeChatPartnerId(), std::optional<QString>("c1"));
    QVERIFY(_chat->getMessages("c1").first().isRead);
    _chat->setActiveChatPartnerId(std::nullopt);
    QCOMPARE(_chat->activeChatPartnerId(), std::nullopt);
}

void TestChatService::savesAreCoalescedAndKeepTheStoredForm() {
    _chat->init();
    _chat->addMessage(message("b1", "second", 5));
    _chat->addMessage(message("a1", "first", 1));
    _chat->addMessage(message("b0", "second", 4));
    QCOMPARE(_store->writesTo(kKey), 0);  // written on the next turn, once
    // Three additions to two conversations end in a single write.
    QTRY_COMPARE(_store->writesTo(kKey), 1);

    const Json stored = storedObject(*_store);
    QStringList keys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // Conversations are stored in the order they were first used. Sorted keys would put "first" in
    // front.
    QCOMPARE(keys, QStringList({"second", "first"}));
    // Within a conversation time decides: b0 of minute 4 was added last but is stored before b1 of
    // minute 5.
    QCOMPARE(stored["second"][0]["id"].get<std::string>(), std::string("b0"));
    QVERIFY(stored["second"][1] == message("b1", "second", 5).toJson());
}

void TestChatService::restartReadsWhatWasSaved() {
    _chat->init();
    _chat->addMessage(message("a", "c1", 1, true));
    _chat->addMessage(message("b", "c2", 2));
    _chat.reset();  // destruction writes what is pending

    ChatService again(_store.get(), _clock.get());
    QSignalSpy changed(&again, &ChatService::changed);
    again.init();
    QVERIFY(again.isLoaded());
    // Loading announces itself once. The second init() finds the service loaded and does nothing,
    // so the count stays at 1.
    QCOMPARE(changed.count(), 1);
    again.init();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(again.conversationIds(), QStringList({"c1", "c2"}));
    // Compares the whole message, so a field lost on the way through JSON would fail here.
    QCOMPARE(again.getMessages("c1").first(), message("a", "c1", 1, true));
    // A clean load makes no copy under the unreadable key.
    QVERIFY(!_store->contains(kUnreadable));
}

void TestChatService::storedMessagesTakeDefaults() {
    _store->setString(kKey, R"({"c1":[{"text":"no id, no time"}]})");
    _chat->init();
    const ChatMessage loaded = _chat->getMessages("c1").first();
    // A message stored without a time takes the moment of loading.
    QCOMPARE(loaded.timestamp, _clock->now());
    // A missing id is filled with a random one, so the message can still be found, edited and
    // deleted.
    QCOMPARE(QUuid::fromString(loaded.id).version(), QUuid::Random);
}

void TestChatService::oneBadMessageCostsOnlyItself() {
    // The second entry has a number where its text should be. The entries after it and the next
    // conversation must still load.
    const QString raw =
        QStringLiteral(R"({"c1":[{"id":"good1","text":"a"},{"id":"bad","text":42},{"id":"good2","text":"b"}],)"
                       R"("c2":[{"id":"later","text":"c"}]})");
    _store->setString(kKey, raw);
    _chat->init();
    QVERIFY(_chat->isLoaded());
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"good1", "good2"}));
    QCOMPARE(ids(_chat->getMessages("c2")), QStringList({"later"}));
    // The copy holds the whole original text and not just the bad entry, because the next save
    // writes the store key without that entry.
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(raw));

    // A later, different bad load is kept too; the first copy moves on.
    _chat->addMessage(message("new", "c1", 1));
    // This save replaces the stored text with the readable messages, so from here on the original
    // exists only in the copy.
    _chat->flush();
    _store->setString(kKey, R"({"c1":"broken"})");
    ChatService again(_store.get(), _clock.get());
    again.init();
    // The newest bad text is found under the plain key, and the earlier one has moved to the key
    // ending in "_2".
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(QStringLiteral(R"({"c1":"broken"})")));
    QCOMPARE(_store->getString(kUnreadable + QStringLiteral("_2")), std::optional<QString>(raw));
}

void TestChatService::unreadableStoreIsKeptAside_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("conversations");
    QTest::newRow("not JSON") << "{oops" << QStringList();
    QTest::newRow("a list") << R"([{"id":"a"}])" << QStringList();
    // The fault is limited to c1, so c2 is still loaded. In the two rows above there is no
    // conversation to save.
    QTest::newRow("a conversation that is no list") << R"({"c1":{"id":"a"},"c2":[{"id":"b"}]})" << QStringList({"c2"});
}

void TestChatService::unreadableStoreIsKeptAside() {
    QFETCH(QString, raw);
    QFETCH(QStringList, conversations);
    _store->setString(kKey, raw);
    _chat->init();
    // The service counts as loaded even when nothing could be read; otherwise it would refuse work
    // for good.
    QVERIFY(_chat->isLoaded());
    QCOMPARE(_chat->conversationIds(), conversations);
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(raw));

    _chat->addMessage(message("new", "c9", 1));
    _chat->flush();
    // New messages are saved as usual after a bad load, and the check below shows that this save
    // leaves the copy alone.
    QVERIFY(storedObject(*_store).contains("c9"));
    QCOMPARE(_store->getString(kUnreadable), std::optional<QString>(raw));
}

void TestChatService::changeBeforeInitKeepsTheStoredConversations() {
    _store->setString(kKey, dumpJson(Json{{"c1", Json::array({message("old", "c1", 1).toJson()})}}));
    _chat->addMessage(message("new", "c1", 2));
    // The addition itself loaded the stored conversations first. Saving without them would
    // overwrite "old" with a list that holds just "new".
    QVERIFY(_chat->isLoaded());
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"old", "new"}));
    _chat->flush();
    QCOMPARE(storedObject(*_store)["c1"].size(), size_t(2));
}

// A message received while the stored conversations are still read is not
// on disk until the save after their arrival: "stored" is told only then.
void TestChatService::storedIsToldOnlyOnceWrittenAfterALoad() {
    _store->setString(kKey, dumpJson(Json{{"c1", Json::array({message("old", "c1", 1).toJson()})}}));
    BackgroundLoader loader;
    // Keeps the background read from finishing, so the state in between can be examined for as
    // long as needed.
    loader.hold();
    // Lowers the size up to which the text is read at once, so that even this short one goes to
    // the loader.
    _chat->readAtOnceBytes = 1;
    _chat->startLoading(&loader);
    QVERIFY(!_chat->isLoaded());
    _chat->addMessage(message("new", "c1", 2));
    // Empty means not told yet, which has to be kept apart from being told false.
    std::optional<bool> told;
    QObject context;
    _chat->whenStored(&context, [&told](bool stored) { told = stored; });
    loader.waitForWork();
    // Gives a notice sent too early the chance to arrive, so the check that follows means
    // something.
    QCoreApplication::processEvents();
    QCOMPARE(told, std::nullopt);

    loader.release();
    QTRY_VERIFY(_chat->isLoaded());
    QTRY_COMPARE(told, std::optional<bool>(true));
    // The write holds the message that was on disk together with the one that came during the
    // load.
    QCOMPARE(storedObject(*_store)["c1"].size(), size_t(2));
}

// A partner's edit and deletion that come before their message wait for it;
// an edit older than the one shown changes nothing.
void TestChatService::earlyEditAndDeletionWaitForTheirMessage() {
    const auto partner = ChatService::Author::partner;
    // The edits arrive in the wrong order: the one from 120 seconds comes first, and the one from
    // 60 seconds must not replace it while both wait.
    _chat->editMessage("c1", "m1", "second", kT0.addSecs(120), partner);
    _chat->editMessage("c1", "m1", "first", kT0.addSecs(60), partner);
    _chat->deleteMessage("c1", "gone", partner);
    QVERIFY(_chat->getMessages("c1").isEmpty());

    _chat->addMessage(message("m1", "c1", 0));
    _chat->addMessage(message("gone", "c1", 0));
    // "gone" is dropped as it arrives, since its deletion was already waiting.
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"m1"}));
    QCOMPARE(_chat->findMessage("c1", "m1")->text, QStringLiteral("second"));
    // The time also counts once the message is there: 90 seconds is older than the edit shown,
    // from 120 seconds, so the text stays.
    _chat->editMessage("c1", "m1", "older", kT0.addSecs(90), partner);
    QCOMPARE(_chat->findMessage("c1", "m1")->text, QStringLiteral("second"));

    // Kept for two days, not longer.
    _chat->deleteMessage("c1", "late", partner);
    // One second past the limit, so the waiting deletion no longer applies and the message stays.
    _clock->advanceSeconds(ChatService::kEarlyChangeKeptHours * 3600 + 1);
    _chat->addMessage(message("late", "c1", 3));
    QVERIFY(_chat->findMessage("c1", "late").has_value());
}

void TestChatService::earlyChangesOutliveARestartForTwoDays() {
    const auto partner = ChatService::Author::partner;
    _chat->init();
    _chat->editMessage("c1", "edited", "fixed", kT0.addSecs(60), partner);
    _chat->deleteMessage("c1", "gone", partner);
    // Kept in a conversation of its own and not matched by a message until the end of the test, so
    // it can show the expiry.
    _chat->deleteMessage("c2", "late", partner);
    _chat->flush();
    // The old service is destroyed before the new one is built, so anything it still had to write
    // is in the store when init() reads it.
    const auto restart = [this] {
        _chat.reset();
        _chat = std::make_unique<ChatService>(_store.get(), _clock.get());
        _chat->init();
    };

    restart();
    // Stops 60 seconds short of the limit, so the changes read back from the store still apply.
    _clock->advanceSeconds(ChatService::kEarlyChangeKeptHours * 3600 - 60);
    _chat->addMessage(message("edited", "c1", 0));
    _chat->addMessage(message("gone", "c1", 0));
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"edited"}));
    QCOMPARE(_chat->findMessage("c1", "edited")->text, QStringLiteral("fixed"));

    // Past two days a restart reads none of them back.
    _clock->advanceSeconds(120);
    // The clock has now moved 60 seconds beyond the limit (60 short, then 120 more), so the
    // deletion of "late" has expired.
    restart();
    _chat->addMessage(message("late", "c2", 3));
    QVERIFY(_chat->findMessage("c2", "late").has_value());
}

// A deletion or edit kept while the stored conversations were still being
// read, and a crash before they were saved with it: the next start reads the
// old conversations, and the kept change holds on them.
void TestChatService::earlyChangesApplyToTheStoredConversationsWhenRead_data() {
    // The kept changes have to be applied on both ways of loading, at once and through the loader.
    QTest::addColumn<bool>("inBackground");
    QTest::newRow("read at once") << false;
    QTest::newRow("read in the background") << true;
}

void TestChatService::earlyChangesApplyToTheStoredConversationsWhenRead() {
    QFETCH(bool, inBackground);
    const auto partner = ChatService::Author::partner;
    _chat->init();
    _chat->addMessage(message("kept", "c1", 0));
    _chat->addMessage(message("edited", "c1", 1));
    _chat->addMessage(message("gone", "c1", 2));
    _chat->addMessage(message("mine", "c1", 3, /*outgoing=*/true));
    _chat->flush();

    // The changes as a service that had not read its conversations yet kept
    // them; the crash left the conversations on disk as they were before.
    {
        // An empty store of its own: this service holds none of the messages, so the partner's
        // changes have to wait and are saved as early changes.
        ForwardingStore elsewhere;
        ChatService reading(&elsewhere, _clock.get());
        reading.init();
        reading.editMessage("c1", "edited", "fixed", kT0.addSecs(600), partner);
        reading.deleteMessage("c1", "gone", partner);
        reading.deleteMessage("c1", "mine", partner);  // a partner's deletion never touches this device's own
        reading.flush();
        // Copies just the list of early changes into the real store. The conversations there still
        // hold four messages with their old texts.
        QVERIFY(_store->setStringList(ChatService::kEarlyChangesKey,
                                      *elsewhere.getStringList(ChatService::kEarlyChangesKey)));
    }

    _chat.reset();
    _chat = std::make_unique<ChatService>(_store.get(), _clock.get());
    BackgroundLoader loader;
    if (inBackground) {
        // The four stored messages take far more than 16 bytes, so the read goes through the
        // loader.
        _chat->readAtOnceBytes = 16;
        QSignalSpy changed(_chat.get(), &ChatService::changed);
        _chat->startLoading(&loader);
        // The changed signal comes when the conversations have arrived; before that there would be
        // nothing to compare.
        QTRY_VERIFY(!changed.isEmpty());
    } else {
        _chat->init();
    }
    // "gone" was incoming and is removed. "mine" stays, although a deletion was waiting for it
    // too.
    QCOMPARE(ids(_chat->getMessages("c1")), QStringList({"kept", "edited", "mine"}));
    QCOMPARE(_chat->findMessage("c1", "edited")->text, QStringLiteral("fixed"));
    // And the conversations are saved so.
    _chat->flush();
    // The result is written back, so the next start doesn't depend on the early changes being
    // kept.
    QCOMPARE(storedObject(*_store)["c1"].size(), size_t(3));
}

// Needs no display, just a core application for the delayed saves and the signals of the
// background load.
QTEST_GUILESS_MAIN(TestChatService)
#include "tst_chat_service.moc"
