/*
 * Holds back what the background loader has read while the services start, changes state in that
 * gap, then lets the load through and checks the services, the screens and the store. SlowStart
 * carries the tests: its in-memory store is filled first, and the services see it through a
 * wrapper that can fail one key. The usual order is fill, start(), change, release(), stop().
 * After stop(), new StorageService and ChatService objects read the bare store, so those checks
 * see what was saved and not what the stopped services remembered.
 */
#include "app/app_services.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/chat_message.h"
#include "models/partner_contact.h"
#include "platform/background_loader.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/failing_read_store.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/chat_message_field.h"
#include "views/messenger/chat_message_model.h"
#include "views/messenger/inbox_contact_model.h"
#include "views/messenger/messenger_inbox_view.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/stats/expanded_list_view.h"
#include "views/player/stats/stats_history_model.h"
#include "views/player/stats/stats_view.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Serves as both the conversation key and the sender, so stored and arriving messages land in the
// same conversation.
const QString kContactId = QStringLiteral("contact-one");
// Together with the long titles and texts, these counts keep the stored lists above the size that
// is read at once. With much shorter lists the checks that nothing is loaded yet would fail.
constexpr int kStoredHistory = 300;
constexpr int kStoredMessages = 150;
constexpr qint64 kStoredTokens = 777;

const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0));

// A higher index is older, as the history is kept newest first: entry 0 lies one hour before kNow,
// and entry 299 lies 3600 + 299 * 60 = 21540 seconds before it.
DisciplineLogEntry historyEntry(int i) {
    return DisciplineLogEntry{
        .id = QStringLiteral("stored-entry-%1").arg(i),
        .orderTitle = QStringLiteral("Stored order number %1 with a long enough title").arg(i),
        .tokenDelta = 10,
        .reason = QStringLiteral("Order completed successfully"),
        .timestamp = kNow.addSecs(-3600 - i * 60),
    };
}

// Here a higher index is newer: message 0 lies 7200 seconds before kNow, and message 149 lies 7200
// - 1490 = 5710 seconds before it.
ChatMessage storedMessage(int i) {
    ChatMessage message;
    message.id = QStringLiteral("stored-message-%1").arg(i);
    message.partnerId = kContactId;
    message.senderId = kContactId;
    message.senderName = QStringLiteral("Partner");
    message.text = QStringLiteral("Stored line %1, long enough to fill the store past what is read at once").arg(i);
    message.timestamp = kNow.addSecs(-7200 + i * 10);
    message.isRead = true;
    return message;
}

// A profile with a long history and a long conversation, as a heavy user has.
void fillProfile(PreferencesStore& store) {
    UserStats stats;
    // The balance is stored apart from the history and does not match its sum: 300 entries of 10
    // would give 3000, so a balance worked out from the entries would show up as wrong.
    stats.tokens = kStoredTokens;
    stats.currentStreakDays = 4;
    stats.totalCompleted = kStoredHistory;
    for (int i = 0; i < kStoredHistory; ++i)
        stats.history.append(historyEntry(i));
    QVERIFY(store.setString(StorageService::kUserStatsKey, dumpJson(stats.toJson())));

    QList<ChatMessage> messages;
    for (int i = 0; i < kStoredMessages; ++i)
        messages.append(storedMessage(i));
    // Written straight to the store in the form ChatService reads: one object, with the contact id
    // as key and the list of message records as value. A change of that form has to be made here
    // too.
    Json conversations = Json::object();
    conversations[kContactId.toStdString()] = jsonwrite::records(messages);
    QVERIFY(store.setString(ChatService::kStoreKey, dumpJson(conversations)));
}

constexpr int kStoredOrders = 12;

// Running orders, as a Director's dispatches left them, newest first.
void storeRunningOrders(PreferencesStore& store, ManualClock& clock) {
    StorageService storage(&store, &clock);
    OrderEngine engine(&storage, &clock);
    engine.init();
    for (int i = 0; i < kStoredOrders; ++i)
        engine.assignOrder(OrderItem{.title = QStringLiteral("Stored order %1").arg(i),
                                     .description = QStringLiteral("Hold the plank."),
                                     .rewardTokens = 10});
    // The engine is finished first and the queued writes are waited for after it, so that the
    // services started next find the twelve orders in the store.
    engine.dispose();
    store.waitForQueuedWrites();
}

// Dated kNow, later than the stored messages, so it sorts last. Its text differs from theirs,
// which shows which copy was kept when the id is one already stored.
ChatMessage arriving(const QString& id) {
    ChatMessage message = storedMessage(kStoredMessages);
    message.id = id;
    message.text = QStringLiteral("Arrived while the store was still being read");
    message.timestamp = kNow;
    message.isRead = false;
    return message;
}

template <typename T, typename Id>
int countOf(const QList<T>& list, const Id& id) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; }));
}

// The services as main starts them, on a loader that holds what it read
// until release(): a load slower than anything done meanwhile.
struct SlowStart {
    // The order of these members matters: the store wraps memory, and the services use the store,
    // the clock and the loader. Members are destroyed in reverse, so the services go first.
    std::unique_ptr<PreferencesStore> memory = SqlitePreferencesStore::openInMemory();
    FailingReadStore store{memory.get()};
    ManualClock clock{kNow};
    BackgroundLoader loader;
    std::unique_ptr<AppServices> services;

    AppServices* start() {
        // The loader is held before the services exist, so no result can slip through ahead of
        // release().
        loader.hold();
        services = std::make_unique<AppServices>(&store, &clock);
        // Building apart from starting gives access to the storage while nothing has been read
        // yet; the limit and the loader below must be in place before start().
        services->build();
        // Twelve short orders would be small enough to read during start-up; a limit of 0 bytes
        // sends them through the loader like the long lists.
        services->storage()->activeOrdersReadAtOnceBytes = 0;
        services->setBackgroundLoader(&loader);
        QCoro::waitFor(services->start());
        return services.get();
    }
    void release() {
        // QTRY_VERIFY keeps the event loop turning until the three lists report that they are
        // loaded. A list whose read failed has to report it as well, since the failing-key test
        // also comes through here.
        loader.waitForWork();
        loader.release();
        QTRY_VERIFY(services->engine()->isHistoryLoaded() && services->chat()->isLoaded() &&
                    services->engine()->isActiveOrdersLoaded());
    }
    // Quits, so every save is on disk.
    void stop() {
        // The services make their last saves while stopping, so the wait for queued writes has to
        // come second.
        services->stop();
        memory->waitForQueuedWrites();
    }
};

}  // namespace

// Start-up shows the window before the long stored lists are read: the
// balance is there at once, the history and the conversations join what
// happened meanwhile when they arrive, and nothing is saved over a list that
// is not in yet or could not be read.
class TestBackgroundStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void changesMadeBeforeTheLoadJoinIt_data();
    void changesMadeBeforeTheLoadJoinIt();
    void aKeyThatFailsToLoadIsNotSavedOver_data();
    void aKeyThatFailsToLoadIsNotSavedOver();
    void quittingBeforeTheLoadKeepsTheChange();
    void screensShowWhatArrivesInPlace();
    void dashboardWaitsForTheStoredOrders();
    void orderReceivedWhileClosedJoinsTheStoredOnes();
};

void TestBackgroundStart::initTestCase() {
    qputenv("QUENVIX_DEFAULT_RELAY", closedLocalHost().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", closedLocalHost().toUtf8());
}

void TestBackgroundStart::changesMadeBeforeTheLoadJoinIt_data() {
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<int>("messagesAfter");
    // 150 stored messages and one new id make 151; in the row below the id is already stored, so
    // the count stays at 150.
    QTest::newRow("a new message") << QStringLiteral("arrived-early") << kStoredMessages + 1;
    // The relay replays what was delivered before: it is the stored one, once.
    QTest::newRow("a stored message again") << QStringLiteral("stored-message-7") << kStoredMessages;
}

void TestBackgroundStart::changesMadeBeforeTheLoadJoinIt() {
    QFETCH(QString, messageId);
    QFETCH(int, messagesAfter);
    SlowStart slow;
    fillProfile(*slow.memory);
    AppServices* services = slow.start();
    OrderEngine* engine = services->engine();
    ChatService* chat = services->chat();

    // What is small is there before the lists arrive.
    QVERIFY(!engine->isHistoryLoaded());
    QVERIFY(!chat->isLoaded());
    QCOMPARE(engine->stats().tokens, kStoredTokens);
    QCOMPARE(engine->stats().currentStreakDays, qint64(4));
    // The balance of 777 is known while the history it is stored with is still empty, so an empty
    // history here means not loaded rather than none.
    QVERIFY(engine->stats().history.isEmpty());

    engine->adjustTokens(5, QStringLiteral("Early bonus"));
    chat->addMessage(arriving(messageId));
    QCOMPARE(chat->getMessages(kContactId).size(), 1);
    QCoreApplication::processEvents();  // a save turn passes while the lists are still out

    slow.release();
    const UserStats& stats = engine->stats();
    QCOMPARE(stats.tokens, kStoredTokens + 5);
    // The early entry goes in front of the stored ones: it is at index 0, stored entry 0 moves to
    // index 1 and entry 299 stays last, 301 in all.
    QCOMPARE(stats.history.size(), kStoredHistory + 1);
    QCOMPARE(stats.history.first().reason, QStringLiteral("Early bonus"));
    QCOMPARE(stats.history.at(1).id, historyEntry(0).id);
    QCOMPARE(stats.history.last().id, historyEntry(kStoredHistory - 1).id);
    const QList<ChatMessage> messages = chat->getMessages(kContactId);
    QCOMPARE(messages.size(), messagesAfter);
    QCOMPARE(countOf(messages, messageId), 1);
    QCOMPARE(messages.last().id, messageId);  // the newest, in time order
    // For the replayed id the early copy wins over the stored one: message 7 was dated 7130
    // seconds before kNow, yet it now stands last with the new text.
    QCOMPARE(messages.last().text, arriving(messageId).text);

    // And both are what the next start reads.
    slow.stop();
    StorageService storage(slow.memory.get(), &slow.clock);
    const UserStats stored = storage.loadUserStats();
    QCOMPARE(stored.tokens, kStoredTokens + 5);
    QCOMPARE(stored.history.size(), kStoredHistory + 1);
    ChatService reread(slow.memory.get(), &slow.clock);
    // This service has no background loader, so its messages are there as soon as init() returns.
    reread.init();
    QCOMPARE(reread.getMessages(kContactId).size(), messagesAfter);
    QCOMPARE(countOf(reread.getMessages(kContactId), messageId), 1);
}

void TestBackgroundStart::aKeyThatFailsToLoadIsNotSavedOver_data() {
    QTest::addColumn<QString>("failingKey");
    QTest::newRow("statistics") << StorageService::kUserStatsKey;
    QTest::newRow("conversations") << ChatService::kStoreKey;
    QTest::newRow("active orders") << StorageService::kActiveOrdersKey;
}

void TestBackgroundStart::aKeyThatFailsToLoadIsNotSavedOver() {
    QFETCH(QString, failingKey);
    SlowStart slow;
    fillProfile(*slow.memory);
    storeRunningOrders(*slow.memory, slow.clock);
    const std::optional<QString> before = slow.memory->getString(failingKey);
    // Without a stored value, the comparison at the end would match nothing with nothing and pass.
    QVERIFY(before);
    // Set before start(), so the first read already fails. The failure sits in the wrapper, which
    // leaves the value readable through memory for the final comparison.
    slow.store.failingKey = failingKey;
    AppServices* services = slow.start();

    services->engine()->adjustTokens(5, QStringLiteral("Early bonus"));
    services->chat()->addMessage(arriving(QStringLiteral("arrived-early")));
    slow.release();
    // Changes after the failed load are made in memory only.
    services->engine()->adjustTokens(1, QStringLiteral("Late bonus"));
    services->chat()->addMessage(arriving(QStringLiteral("arrived-late")));
    services->engine()->assignOrder(OrderItem{.title = QStringLiteral("Late order")});
    // Gives a queued save its turn, the moment at which a list known only in part could replace
    // the stored one.
    QCoreApplication::processEvents();
    slow.stop();

    QCOMPARE(slow.memory->getString(failingKey), before);
    // The key that did load was saved with both changes.
    StorageService storage(slow.memory.get(), &slow.clock);
    ChatService reread(slow.memory.get(), &slow.clock);
    reread.init();
    if (failingKey == ChatService::kStoreKey) {
        // The conversations failed, so the statistics are the key to check: 300 stored entries and
        // the two bonuses make 302.
        QCOMPARE(storage.loadUserStats().history.size(), kStoredHistory + 2);
    } else {
        // For the other two keys the conversations loaded, and 150 stored messages with the early
        // and the late one make 152.
        QCOMPARE(reread.getMessages(kContactId).size(), kStoredMessages + 2);
    }
}

void TestBackgroundStart::quittingBeforeTheLoadKeepsTheChange() {
    SlowStart slow;
    fillProfile(*slow.memory);
    AppServices* services = slow.start();
    services->engine()->adjustTokens(5, QStringLiteral("Early bonus"));
    // The early change has to be joined with the stored list during the stop itself: 777 + 5 = 782
    // tokens and 300 + 1 = 301 entries, not one entry alone.
    slow.stop();  // the held load never arrives

    StorageService storage(slow.memory.get(), &slow.clock);
    const UserStats stored = storage.loadUserStats();
    QCOMPARE(stored.tokens, kStoredTokens + 5);
    QCOMPARE(stored.history.size(), kStoredHistory + 1);
    QCOMPARE(stored.history.first().reason, QStringLiteral("Early bonus"));
}

void TestBackgroundStart::screensShowWhatArrivesInPlace() {
    SlowStart slow;
    fillProfile(*slow.memory);
    AppServices* services = slow.start();
    PartnerContact contact;
    contact.id = kContactId;
    contact.displayName = QStringLiteral("Partner");
    contact.pairingCode = QStringLiteral("ABC123");
    services->partners()->addContact(contact);

    // The screens are declared after the services they read from, so they are destroyed before
    // them.
    StatsView stats(services);
    MessengerInboxView inbox(services);
    ChatConversationView conversation(services, contact);
    for (QWidget* screen :
         {static_cast<QWidget*>(&stats), static_cast<QWidget*>(&inbox), static_cast<QWidget*>(&conversation)}) {
        screen->resize(800, 700);
        screen->show();
    }
    QCoreApplication::processEvents();
    QCOMPARE(stats.historyModel()->rowCount(), 0);
    QCOMPARE(conversation.model()->rowCount(), 0);
    // The row comes from the contact just added, so it is there before any conversation is.
    QCOMPARE(inbox.model()->rowCount(), 1);
    // The first 11 characters are "Stored line", without the number, so a preview of any stored
    // message would be noticed.
    QVERIFY(!inbox.model()->index(0).data(Qt::AccessibleTextRole).toString().contains(storedMessage(0).text.left(11)));

    // The very widgets shown before are the ones that show the loaded data.
    const QPointer<QWidget> historyView = stats.historyView();
    // A QPointer turns null when its widget is deleted, so a rebuilt list fails the comparison
    // below even if it happens to get the old address.
    const QPointer<QWidget> messageList = conversation.messageList();
    const QPointer<QWidget> inboxList = inbox.findChild<QWidget*>(QStringLiteral("inboxContactList"));
    const QPointer<QWidget> field = conversation.messageField();
    QVERIFY(historyView && messageList && inboxList && field);

    slow.release();
    QTRY_COMPARE(stats.historyModel()->rowCount(), kStoredHistory);
    QTRY_COMPARE(conversation.model()->rowCount(), kStoredMessages);
    QVERIFY(inbox.model()
                ->index(0)
                .data(Qt::AccessibleTextRole)
                .toString()
                .contains(storedMessage(kStoredMessages - 1).text));
    QVERIFY(stats.historyView()->isVisible());
    QCOMPARE(stats.historyView(), historyView.data());
    QCOMPARE(conversation.messageList(), messageList.data());
    QCOMPARE(inbox.findChild<QWidget*>(QStringLiteral("inboxContactList")), inboxList.data());
    QVERIFY(field);
}

void TestBackgroundStart::dashboardWaitsForTheStoredOrders() {
    SlowStart slow;
    fillProfile(*slow.memory);
    storeRunningOrders(*slow.memory, slow.clock);
    AppServices* services = slow.start();
    OrderEngine* engine = services->engine();

    // The dashboard is up with the balance, and the orders are not read for
    // it: no card yet, and never "no orders".
    PlayerDashboardView dashboard(services);
    dashboard.resize(800, 700);
    dashboard.show();
    QCoreApplication::processEvents();
    QVERIFY(!engine->isActiveOrdersLoaded());
    // The ticker waits for the orders too; it is expected to run only after the release below.
    QVERIFY(!engine->isTickerRunning());
    const auto* empty = dashboard.findChild<QWidget*>(QStringLiteral("emptyState"));
    const auto* headline = dashboard.findChild<QLabel*>(QStringLiteral("statusHeadline"));
    QVERIFY(empty && headline);
    // isVisibleTo() asks whether the widget would show along with the dashboard, whatever the
    // state of the window itself.
    QVERIFY(!empty->isVisibleTo(&dashboard));
    QVERIFY(headline->text().isEmpty());
    QVERIFY(dashboard.orderCards().isEmpty());
    QVERIFY(!dashboard.isComplete());

    slow.release();
    // The ids are counted in full, while for the cards it is enough that some exist.
    QTRY_COMPARE(dashboard.orderIds().size(), kStoredOrders);
    QTRY_VERIFY(!dashboard.orderCards().isEmpty());
    QVERIFY(!empty->isVisibleTo(&dashboard));
    QCOMPARE(headline->text(), QStringLiteral("%1 In Progress").arg(kStoredOrders));
    QVERIFY(engine->isTickerRunning());
}

// A dispatch the background task took in while the app was closed is checked
// against the stored orders and joins them once they are in: it neither reads
// them before the window shows nor is it lost or doubled.
void TestBackgroundStart::orderReceivedWhileClosedJoinsTheStoredOnes() {
    SlowStart slow;
    storeRunningOrders(*slow.memory, slow.clock);
    const OrderItem received{.title = QStringLiteral("Received while closed"), .rewardTokens = 15};
    // This is the queued form of a received order, put in the store before the start as if an
    // earlier run had left it.
    const Json entry{{"order", received.toJson()},
                     {"activeOrderId", "AO-received"},
                     {"senderCode", "DDDD-4444"},
                     {"senderId", "DIRDEV01"},
                     {"senderName", "Mistress"}};
    const QString queueKey = QString::fromLatin1(SyncService::kPendingOrdersKey);
    QVERIFY(slow.memory->setStringList(queueKey, {dumpJson(entry)}));
    AppServices* services = slow.start();
    OrderEngine* engine = services->engine();
    QVERIFY(!engine->isActiveOrdersLoaded());
    // The entry must stay queued while the stored orders are out, so that quitting at this point
    // would not lose it.
    QVERIFY(slow.memory->contains(queueKey));

    slow.release();
    // The queue is emptied after the orders are in, possibly some turns later, hence the polling.
    QTRY_VERIFY(!slow.memory->contains(queueKey));
    QCOMPARE(engine->activeOrders().size(), kStoredOrders + 1);
    // The total of 12 + 1 = 13 and a single match by title together rule out an order that was
    // lost, doubled or put in place of another.
    QCOMPARE(std::count_if(engine->activeOrders().begin(), engine->activeOrders().end(),
                           [&](const ActiveOrder& order) { return order.order.title == received.title; }),
             1);
}

// The screens are widgets and need a QApplication, which this macro creates when the widgets
// module is in use.
QTEST_MAIN(TestBackgroundStart)
#include "tst_background_start.moc"
