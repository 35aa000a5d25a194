// The background link task under a simulated foreground-service host, against
// the loopback relay: what it subscribes to and polls, what it opens, queues
// and shows, and what it leaves alone.

#include "core/notifications/notification_service.h"
#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "link/background_link_service.h"
#include "link/background_task_host.h"
#include "link/directive_sync_task_handler.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Runs the background sync task against a loopback relay and a simulated host, and observes it
// from outside. Before each test a relay, a host with an in-memory store and a recording toast
// backend are set up; configure() writes the pairing data and startHandler() creates the handler
// and runs its start. Messages are then injected into the relay on this device's topic, and the
// tests read the result from the stored queues and diagnostics, the toasts, the notices and the
// relay's request log. configure() has to come before startHandler() for the start to find a code
// to listen on.
const QString kOwnCode = QStringLiteral("OWNC-0001");
const QString kOwnSecret = QStringLiteral("own-secret");
const QString kDeviceId = QStringLiteral("DEVICE-OWN");
const QString kDirectorCode = QStringLiteral("DIRC-0001");
const QString kDirectorSecret = QStringLiteral("pair-secret");

// The foreground-service host as a platform would run it: it owns the
// handler, lends the store and keeps the notification texts.
class SimulatedHost final : public BackgroundTaskHost {
public:
    // An in-memory store gives each host a blank slate, and it lives as long as the host, so a
    // handler can be replaced without losing what was stored.
    SimulatedHost() : store(SqlitePreferencesStore::openInMemory()) {}

    // Lends the pointer only; the host remains the owner.
    PreferencesStore* preferencesStore() override { return store.get(); }
    // Takes ownership, and destroys a handler that was set before.
    void setTaskHandler(std::unique_ptr<DirectiveSyncTaskHandler> taskHandler) override {
        handler = std::move(taskHandler);
    }
    bool updateNotification(const QString& title, const QString& text) override {
        // A host that is not running reports failure and records nothing.
        if (!running)
            return false;
        notices.append(title + u'|' + text);
        return true;
    }

    // Declared before the handler on purpose: members are destroyed in reverse order, so the
    // handler goes while the store it was lent still exists.
    std::unique_ptr<SqlitePreferencesStore> store;
    std::unique_ptr<DirectiveSyncTaskHandler> handler;
    bool running = true;
    QStringList notices;
};

// Builds one contact object; callers add the array brackets. The values go in unescaped, so they
// must hold no quotes or backslashes.
QString contactJson(const QString& id, const QString& code, const QString& secret, bool blocked = false) {
    return QStringLiteral(R"({"id":"%1","displayName":"%1","pairingCode":"%2","pairingSecret":"%3","isBlocked":%4})")
        .arg(id, code, secret, blocked ? QStringLiteral("true") : QStringLiteral("false"));
}

// The default sender is a device other than this one, so a message counts as foreign unless a test
// says otherwise.
SyncMessage message(SyncMessageType type, Json payload, const QString& senderId = QStringLiteral("DIRECTOR-DEVICE")) {
    return SyncMessage{.type = type, .senderId = senderId, .timestamp = recordTime(), .payload = std::move(payload)};
}

}  // namespace

class TestDirectiveSyncTaskHandler : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void withoutPairingCodeNothingListens();
    void queuesAndToasts_data();
    void queuesAndToasts();
    void ownMessagesAreIgnored();
    void repeatsAreHandledOnce();
    void thePollDeliversWithoutSocket();
    void aContactPairedLaterIsRead();
    void reconnectsAfterTheRelayDrops();
    void destroyEndsEverything();
    void theEntryPointRegistersAHandler();

private:
    void configure(bool withCode = true);
    DirectiveSyncTaskHandler* startHandler();
    // Sealed with the Director's secret by default; an empty secret sends the text unencrypted.
    void send(const SyncMessage& sent, const QString& secret = kDirectorSecret);
    QStringList queue(const char* key) const;
    QString stored(const char* key) const;

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<SimulatedHost> _host;
    QStringList _toasts;
    // Held so that cleanup() can put back the backend that was active before the test.
    NotificationService::Backend _previousBackend;
};

// QTest calls this before every test row, so no queue, toast or processed id carries over from one
// to the next.
void TestDirectiveSyncTaskHandler::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _host = std::make_unique<SimulatedHost>();
    _toasts.clear();
    // Toasts are recorded as "title|body", the same form as the host's notices, so one string
    // comparison covers both parts.
    _previousBackend = NotificationService::setBackend(
        [this](const QString& title, const QString& body) { _toasts.append(title + u'|' + body); });
}

void TestDirectiveSyncTaskHandler::cleanup() {
    // The handler is shut down while its store and relay still exist. Only then do the host and
    // the relay go, and the backend that captures this object is replaced last.
    if (_host && _host->handler)
        QCoro::waitFor(_host->handler->onDestroy());
    _host.reset();
    _relay.reset();
    NotificationService::setBackend(_previousBackend);
}

void TestDirectiveSyncTaskHandler::configure(bool withCode) {
    PreferencesStore& store = *_host->store;
    store.setString("pairing_device_id", kDeviceId);
    // Leaving the code out gives the state of a device that has not been set up for pairing.
    if (withCode)
        store.setString("pairing_code", kOwnCode);
    store.setString("pairing_secret", kOwnSecret);
    // Points the task at the loopback relay.
    store.setString("pairing_custom_relay", _relay->host());
    // Two contacts: "dir", whose secret opens the usual messages, and "gone", which is blocked.
    store.setString(PartnerService::kContactsKey, u'[' + contactJson("dir", kDirectorCode, kDirectorSecret) + u',' +
                                                      contactJson("gone", "GONE-0001", "blocked-secret", true) + u']');
}

// Goes through the same entry point a platform would use, then shortens the waits before onStart()
// so that they apply from the first connection attempt. The returned pointer is borrowed: the host
// owns the handler, and the pointer ends with it.
DirectiveSyncTaskHandler* TestDirectiveSyncTaskHandler::startHandler() {
    startBackgroundSyncCallback(*_host);
    DirectiveSyncTaskHandler* handler = _host->handler.get();
    handler->connectTimeoutMs = 1500;
    handler->reconnectDelayMs = 100;
    handler->pollOpenTimeoutMs = 1500;
    handler->pollResponseTimeoutMs = 1500;
    handler->attachmentTimeoutMs = 1500;
    // When this returns the first attempt is over, so tests can check the socket state at once
    // without polling for it.
    QCoro::waitFor(handler->onStart());
    return handler;
}

void TestDirectiveSyncTaskHandler::send(const SyncMessage& sent, const QString& secret) {
    // The whole encoded message is sealed, not just its payload, so sender and type cannot be read
    // until a secret fits.
    const QString body = secret.isEmpty() ? sent.encode() : EncryptionHelper::encryptString(sent.encode(), secret);
    // Everything goes to the topic derived from this device's own code. An empty result from
    // inject() means the relay took nothing.
    QVERIFY(!_relay->inject(SyncService::getHashedTopic(kOwnCode), body.toUtf8()).isEmpty());
}

// A queue that was never written reads as empty, so tests need not tell the two apart.
QStringList TestDirectiveSyncTaskHandler::queue(const char* key) const {
    return _host->store->getStringList(QString::fromLatin1(key)).value_or(QStringList());
}

// The marker keeps an absent key from passing as an empty text.
QString TestDirectiveSyncTaskHandler::stored(const char* key) const {
    return _host->store->getString(QString::fromLatin1(key)).value_or(QStringLiteral("<missing>"));
}

void TestDirectiveSyncTaskHandler::withoutPairingCodeNothingListens() {
    configure(/*withCode=*/false);
    DirectiveSyncTaskHandler* handler = startHandler();
    QCOMPARE(handler->stateText(), QStringLiteral("No Pairing Code Set"));
    QCOMPARE(_host->notices,
             QStringList{QStringLiteral("Quenvix Link Active|Ready to pair \u2022 Open app to configure")});
    QCOMPARE(stored(DirectiveSyncTaskHandler::kStateKey), QStringLiteral("No Pairing Code Set"));
    QCOMPARE(stored(DirectiveSyncTaskHandler::kSocketLiveKey), QStringLiteral("false"));
    // With no code a repeat event must stay idle as well: no reconnect is scheduled, nothing is
    // requested and nothing is subscribed.
    QCoro::waitFor(handler->onRepeatEvent());
    QVERIFY(!handler->hasPendingReconnect());
    QCOMPARE(_relay->requestLog(), QStringList());
    QCOMPARE(_relay->openSubscriptionCount(), 0);

    // The next repeat event finds the code the application wrote meanwhile.
    _host->store->setString("pairing_code", kOwnCode);
    // The code is read from the store again on the repeat event, so the task connects without
    // being restarted.
    QCoro::waitFor(handler->onRepeatEvent());
    QVERIFY(handler->isSocketLive());
    QCOMPARE(handler->stateText(), QStringLiteral("Connected (") + _relay->host() + u')');
    QCOMPARE(_host->notices.last(), QStringLiteral("Quenvix Link Active|Listening for directives & sync updates"));
}

// Each row gives a message, the one queue it should land in (empty for none) and the toast it
// should raise (empty for none). Several rows leave fields out on purpose, to pin down the
// fallback texts.
void TestDirectiveSyncTaskHandler::queuesAndToasts_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("queueKey");
    QTest::addColumn<QString>("toast");

    // The type travels as an int, which needs no metatype declaration; the test casts it back.
    const auto row = [](const char* name, SyncMessageType type, const char* payload, const char* queueKey,
                        const QString& toast, bool plain = false) {
        QTest::newRow(name) << int(type) << QString::fromUtf8(payload) << plain << QString::fromLatin1(queueKey)
                            << toast;
    };
    // The reward is cut, not rounded: 15.7 shows as 15.
    row("dispatch with reward", SyncMessageType::dispatchOrder,
        R"({"senderName":"Sir","order":{"title":"Kneel","description":"Ten minutes","rewardTokens":15.7}})",
        DirectiveSyncTaskHandler::kPendingOrdersKey,
        QString::fromUtf8("\u26A1 New Directive from Sir|Kneel (+15 tokens)\nTen minutes"));
    // Without an order object the title, sender and description all fall back to defaults, and the
    // token suffix is dropped.
    row("dispatch without order", SyncMessageType::dispatchOrder, R"({"activeOrderId":"a1"})",
        DirectiveSyncTaskHandler::kPendingOrdersKey,
        QString::fromUtf8("\u26A1 New Directive from Director|New Directive\nYou have received a new directive."));
    // returnToQueue alone decides the wording: true gives "Try Again", and the next row, which
    // lacks it, gives "Rejected & Penalized".
    row("returned to queue", SyncMessageType::rejectProof, R"({"returnToQueue":true})",
        DirectiveSyncTaskHandler::kPendingReviewsKey,
        QString::fromUtf8("\u274C Directive Rejected (Director (Returned to Queue - Try Again))|"
                          "\"Your directive\" has been Rejected / Revision Requested."));
    row("rejected", SyncMessageType::rejectProof, R"({"senderName":"Sir","orderTitle":"Kneel"})",
        DirectiveSyncTaskHandler::kPendingReviewsKey,
        QString::fromUtf8("\u274C Directive Rejected (Sir (Rejected & Penalized))|"
                          "\"Kneel\" has been Rejected / Revision Requested."));
    // A missing reward shows as +0 here, whereas a dispatch leaves the suffix out.
    row("approved", SyncMessageType::approveProof, R"({"activeOrderId":"a1"})",
        DirectiveSyncTaskHandler::kPendingReviewsKey,
        QString::fromUtf8("\u2705 Directive Approved (Director)|\"Your directive\" has been Verified & Approved "
                          "(+0 tokens)."));
    row("chat", SyncMessageType::chatMessage, R"({"text":"hi there","senderName":"Alex","messageId":"m1"})",
        DirectiveSyncTaskHandler::kPendingChatsKey, QString::fromUtf8("\U0001F4AC Message from Alex|hi there"));
    // The sender is not among the stored contacts, so there is no shared secret yet and the
    // request has to arrive unencrypted.
    row("pairing request in plain", SyncMessageType::pairingRequest,
        R"({"senderCode":"NEWC-0001","senderName":"Newbie","sharedSecret":"s3"})",
        DirectiveSyncTaskHandler::kPendingPairingsKey,
        QString::fromUtf8("\U0001F517 Partner Pairing Request|Newbie (NEWC-0001) wants to connect and sync "
                          "directives with you."),
        /*plain=*/true);
    // Raises a toast but goes into none of the four queues.
    row("proof submitted", SyncMessageType::submitProof, R"({"activeOrder":{"id":"x"}})", "",
        QString::fromUtf8("\U0001F4E5  Proof from Player|Submitted verification proof for \"Directive\""));
    // Ping and state report are counted and remembered as processed, yet neither queued nor shown.
    row("ping", SyncMessageType::ping, R"({})", "", QString());
    row("state report", SyncMessageType::sendState, R"({"tokens":3})", "", QString());
}

void TestDirectiveSyncTaskHandler::queuesAndToasts() {
    QFETCH(int, type);
    QFETCH(QString, payload);
    QFETCH(bool, plain);
    QFETCH(QString, queueKey);
    QFETCH(QString, toast);
    configure();
    DirectiveSyncTaskHandler* handler = startHandler();
    QVERIFY(handler->isSocketLive());

    const SyncMessage sent = message(SyncMessageType(type), parseJson(payload));
    send(sent, plain ? QString() : kDirectorSecret);
    // Delivery over the socket is asynchronous, so this keeps the event loop running until the
    // count is reached.
    QTRY_COMPARE(handler->messageCount(), 1);

    // All four queues are checked in every row, so a message filed in the wrong one, or in two,
    // fails the test.
    const char* queues[] = {DirectiveSyncTaskHandler::kPendingOrdersKey, DirectiveSyncTaskHandler::kPendingChatsKey,
                            DirectiveSyncTaskHandler::kPendingReviewsKey,
                            DirectiveSyncTaskHandler::kPendingPairingsKey};
    for (const char* key : queues) {
        // The queue holds the payload alone as JSON text, without the message around it.
        const QStringList expected =
            queueKey == QLatin1String(key) ? QStringList{dumpJson(sent.payload)} : QStringList{};
        QCOMPARE(queue(key), expected);
    }
    QCOMPARE(_toasts, toast.isEmpty() ? QStringList{} : QStringList{toast});
    // The id is recorded for every type, including those that are neither queued nor shown.
    QCOMPARE(_host->store->getStringList(DirectiveSyncTaskHandler::kProcessedIdsKey).value_or(QStringList()),
             QStringList{sent.id});

    // The diagnostics the task leaves for whoever looks.
    QCOMPARE(stored(DirectiveSyncTaskHandler::kStateKey), QStringLiteral("Connected (") + _relay->host() + u')');
    QCOMPARE(stored(DirectiveSyncTaskHandler::kHostKey), _relay->host());
    QCOMPARE(stored(DirectiveSyncTaskHandler::kLastErrorKey), QStringLiteral("None"));
    QCOMPARE(stored(DirectiveSyncTaskHandler::kSocketLiveKey), QStringLiteral("true"));
    QCOMPARE(_host->store->getInt(DirectiveSyncTaskHandler::kMessageCountKey), std::optional<qint64>(1));
    // The time of the last message depends on the clock, so only its hh:mm:ss form is checked.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                .match(stored(DirectiveSyncTaskHandler::kLastMessageKey))
                .hasMatch());
}

// Sends several copies that must be dropped, each recognisable in a different way, and one real
// message at the end.
void TestDirectiveSyncTaskHandler::ownMessagesAreIgnored() {
    configure();
    DirectiveSyncTaskHandler* handler = startHandler();
    const Json chat{{"text", "mine"}};
    // Own device id in the message's sender field.
    send(message(SyncMessageType::chatMessage, chat, kDeviceId));
    // A foreign sender field, but the own device id inside the payload.
    send(message(SyncMessageType::chatMessage, Json{{"text", "mine"}, {"senderId", kDeviceId.toStdString()}}));
    // Recognised by pairing code: " ownc-0001 " equals the own code after trimming and ignoring
    // case.
    send(message(SyncMessageType::chatMessage, Json{{"text", "mine"}, {"senderCode", " ownc-0001 "}}));
    // Under this device's own passphrase, as its own copies travel.
    send(message(SyncMessageType::chatMessage, Json{{"text", "mine"}, {"senderCode", "OWNC-0001"}}), kOwnSecret);
    // Sealed under a blocked contact's secret: never opened.
    send(message(SyncMessageType::chatMessage, Json{{"text", "blocked"}}), QStringLiteral("blocked-secret"));
    // The only message to accept goes last, so that the others are already on their way when the
    // count reaches 1.
    send(message(SyncMessageType::chatMessage, Json{{"text", "theirs"}, {"senderCode", kDirectorCode.toStdString()}}));
    QTRY_COMPARE(handler->messageCount(), 1);
    waitToShowNothingHappens(50);  // give a wrongly taken copy the chance to show
    QCOMPARE(handler->messageCount(), 1);
    const QStringList chats = queue(DirectiveSyncTaskHandler::kPendingChatsKey);
    QCOMPARE(chats.size(), 1);
    QVERIFY(chats.first().contains(QStringLiteral("theirs")));
    QCOMPARE(_toasts.size(), 1);
}

// The same message can arrive by socket, by poll and by replay after a restart; the stored list of
// processed ids makes it count once.
void TestDirectiveSyncTaskHandler::repeatsAreHandledOnce() {
    configure();
    DirectiveSyncTaskHandler* handler = startHandler();
    const SyncMessage sent = message(SyncMessageType::chatMessage, Json{{"text", "once"}});
    send(sent);
    QTRY_COMPARE(handler->messageCount(), 1);

    // The poll asks every topic in one request and brings the same message again.
    _relay->clearRequestLog();
    QCoro::waitFor(handler->onRepeatEvent());
    // Own topic first, then the contacts in stored order. The blocked contact's topic is polled
    // too, although its messages are not opened.
    const QString topics = SyncService::getHashedTopic(kOwnCode) + u',' + SyncService::getHashedTopic(kDirectorCode) +
                           u',' + SyncService::getHashedTopic("GONE-0001");
    QCOMPARE(_relay->requestLog(),
             QStringList{QStringLiteral("GET /") + topics + QStringLiteral("/json?poll=1&since=2m")});
    QCOMPARE(handler->messageCount(), 1);
    QCOMPARE(queue(DirectiveSyncTaskHandler::kPendingChatsKey).size(), 1);

    // A restarted task remembers it: the socket's replay and the poll drop it.
    QCoro::waitFor(handler->onDestroy());
    // The old handler has ended its work before it is destroyed; the local pointer is invalid from
    // here until the next line sets it.
    _host->handler.reset();
    handler = startHandler();
    QCoro::waitFor(handler->onRepeatEvent());
    const SyncMessage later = message(SyncMessageType::chatMessage, Json{{"text", "later"}});
    send(later);
    // The new handler counts from zero, so 1 means only "later" was taken; the replayed message
    // would have made it 2.
    QTRY_COMPARE(handler->messageCount(), 1);
    // Queue and processed ids live in the store, so both messages are there although two handlers
    // took them.
    QCOMPARE(queue(DirectiveSyncTaskHandler::kPendingChatsKey).size(), 2);
    QCOMPARE(_host->store->getStringList(DirectiveSyncTaskHandler::kProcessedIdsKey).value_or(QStringList()),
             (QStringList{sent.id, later.id}));
}

void TestDirectiveSyncTaskHandler::thePollDeliversWithoutSocket() {
    configure();
    // Set before the start, so the very first connection attempt fails.
    _relay->setRefuseWebSocket(true);
    DirectiveSyncTaskHandler* handler = startHandler();
    QVERIFY(!handler->isSocketLive());
    QCOMPARE(handler->stateText(), QStringLiteral("Connect Failed"));
    // Only the prefix is compared, since the rest is the text of the connection error.
    QVERIFY2(handler->lastError().startsWith(QStringLiteral("Connect error: ")), qPrintable(handler->lastError()));
    QVERIFY(handler->hasPendingReconnect());
    QCOMPARE(stored(DirectiveSyncTaskHandler::kSocketLiveKey), QStringLiteral("false"));

    send(message(SyncMessageType::dispatchOrder, Json{{"order", {{"title", "Polled"}}}}));
    QCoro::waitFor(handler->onRepeatEvent());
    // No waiting needed: the poll has handled its messages by the time the repeat event returns.
    QCOMPARE(handler->messageCount(), 1);
    QCOMPARE(queue(DirectiveSyncTaskHandler::kPendingOrdersKey).size(), 1);
}

// A message that no loaded secret opens makes the task read the contacts from the store again and
// try once more.
void TestDirectiveSyncTaskHandler::aContactPairedLaterIsRead() {
    configure();
    DirectiveSyncTaskHandler* handler = startHandler();
    // Paired while the task ran: the application wrote the contact, the task has not loaded it.
    _host->store->setString(PartnerService::kContactsKey, u'[' + contactJson("dir", kDirectorCode, kDirectorSecret) +
                                                              u',' + contactJson("new", "NEWC-0001", "new-secret") +
                                                              u']');
    send(message(SyncMessageType::chatMessage, Json{{"text", "hello from the new one"}}), QStringLiteral("new-secret"));
    QTRY_COMPARE(handler->messageCount(), 1);
    QVERIFY(queue(DirectiveSyncTaskHandler::kPendingChatsKey).first().contains(QStringLiteral("new one")));

    // A text no secret opens is dropped after the one retry.
    send(message(SyncMessageType::chatMessage, Json{{"text", "unknown"}}), QStringLiteral("nobody-has-it"));
    // Sent after the unreadable one, so a count of 2 shows that message was dropped and did not
    // block the next.
    send(message(SyncMessageType::chatMessage, Json{{"text", "known"}}));
    QTRY_COMPARE(handler->messageCount(), 2);
    QCOMPARE(queue(DirectiveSyncTaskHandler::kPendingChatsKey).size(), 2);
}

void TestDirectiveSyncTaskHandler::reconnectsAfterTheRelayDrops() {
    configure();
    // The spy has to exist before the start, or the first subscription would be missed and the
    // counts below would be off by one.
    QSignalSpy opened(_relay.get(), &TestRelay::subscriptionOpened);
    DirectiveSyncTaskHandler* handler = startHandler();
    QCOMPARE(opened.size(), 1);
    _relay->dropAllConnections();
    QTRY_COMPARE(opened.size(), 2);
    // The relay sees the new subscription before the handler need have noticed it, so the live
    // flag is waited for separately.
    QTRY_VERIFY(handler->isSocketLive());
    QCOMPARE(handler->stateText(), QStringLiteral("Connected (") + _relay->host() + u')');
    QTRY_COMPARE(stored(DirectiveSyncTaskHandler::kSocketLiveKey), QStringLiteral("true"));

    // Still listening after the reconnect.
    send(message(SyncMessageType::chatMessage, Json{{"text", "after"}}));
    QTRY_COMPARE(handler->messageCount(), 1);
}

// Shutdown has to cancel a reconnect that is already scheduled, not just close an open socket.
void TestDirectiveSyncTaskHandler::destroyEndsEverything() {
    configure();
    _relay->setRefuseWebSocket(true);
    DirectiveSyncTaskHandler* handler = startHandler();
    QVERIFY(handler->hasPendingReconnect());
    // The relay accepts connections again, so a leftover timer would succeed and leave a trace in
    // the log.
    _relay->setRefuseWebSocket(false);
    QCoro::waitFor(handler->onDestroy());
    QVERIFY(!handler->hasPendingReconnect());
    _relay->clearRequestLog();
    waitToShowNothingHappens(200);  // past the reconnect delay: nothing may connect again
    // A repeat event after shutdown must not poll or reconnect either.
    QCoro::waitFor(handler->onRepeatEvent());
    QCOMPARE(_relay->requestLog(), QStringList());
    QCOMPARE(_relay->openSubscriptionCount(), 0);
    QVERIFY(!handler->isSocketLive());
}

// Registering creates the handler but does not start it, so it still shows its initial texts.
void TestDirectiveSyncTaskHandler::theEntryPointRegistersAHandler() {
    QVERIFY(!_host->handler);
    startBackgroundSyncCallback(*_host);
    QVERIFY(_host->handler);
    QCOMPARE(_host->handler->stateText(), QStringLiteral("Initializing"));
    QCOMPARE(_host->handler->lastError(), QStringLiteral("None"));
    QCOMPARE(_host->handler->lastMessage(), QStringLiteral("None"));
    // The desktop build has no host: the application's switch starts nothing.
    QVERIFY(!BackgroundLinkService::startService());
    QVERIFY(!BackgroundLinkService::isServiceRunning());
}

// Supplies main() and the application object whose event loop the waits depend on. The included
// moc file is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDirectiveSyncTaskHandler)
#include "tst_directive_sync_task_handler.moc"
