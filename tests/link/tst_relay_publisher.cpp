// Publishing on the relay: which host a contact is reached on, the host that
// backs a failed publication up, and the headers each publication carries.

#include "link/relay_publisher.h"
#include "link/relay_transport.h"
#include "link/sync_service.h"
#include "support/test_relay.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// The hash is taken from the same code that contactOn gives its contact, so publications made here
// go to the topic such a contact would be reached on.
const QString kTopic = SyncService::getHashedTopic(QStringLiteral("7K4M-XQ2P"));

// Builds a contact that differs from row to row in its relay host alone. An empty host stands for
// a contact without a relay of its own, for which hostFor falls back to the own host.
PartnerContact contactOn(const QString& host) {
    PartnerContact contact;
    contact.id = QStringLiteral("contact-1");
    contact.pairingCode = QStringLiteral("7K4M-XQ2P");
    contact.customRelayHost = host;
    return contact;
}

}  // namespace

// Runs a publisher against three local relays: the public default, the fallback behind it and one
// a contact brings along. The tests read what each relay logged or kept, so a publication that
// went to the wrong host shows up as a request in the wrong log.
class TestRelayPublisher : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void hostAContactUses_data();
    void hostAContactUses();
    void ownHostFromStoredSetting_data();
    void ownHostFromStoredSetting();
    void newDefaultMovesTheOwnHostOnlyWhenItWasTheDefault();

    void publicationReachesTheContactOrItsBackup_data();
    void publicationReachesTheContactOrItsBackup();
    void directHeaders_data();
    void directHeaders();
    void ownTopicHeaders_data();
    void ownTopicHeaders();
    void ownTopicHasNoBackup();
    void listenerHearsWhatTheRelayKept();
    void refusedForTheLimitWaitsAndGoesLater();

private:
    std::unique_ptr<TestRelay> _default;
    std::unique_ptr<TestRelay> _fallback;
    std::unique_ptr<TestRelay> _custom;
    std::unique_ptr<RelayPublisher> _publisher;
};

// Fresh relays for each data row: request logs are compared by exact size, and a status set to 503
// or 429 by one row must not reach the next.
void TestRelayPublisher::init() {
    _default = std::make_unique<TestRelay>();
    _fallback = std::make_unique<TestRelay>();
    _custom = std::make_unique<TestRelay>();
    QVERIFY(_default->start());
    QVERIFY(_fallback->start());
    QVERIFY(_custom->start());
    _publisher = std::make_unique<RelayPublisher>();
    // The own host follows the default name until another is set, so from here on ownHost() is the
    // default relay.
    _publisher->setHostNames(_default->host(), _fallback->host());
    // Connect and answer limits in milliseconds, short enough for a failing publication to end
    // well inside a test's patience.
    _publisher->setDirectLimits({2000, 2000});
    _publisher->setOwnTopicLimits({2000, 2000});
}

// The publisher goes before the relays it was given, so it is gone before the hosts it publishes
// to stop answering.
void TestRelayPublisher::cleanup() {
    _publisher.reset();
    _custom.reset();
    _fallback.reset();
    _default.reset();
}

void TestRelayPublisher::hostAContactUses_data() {
    QTest::addColumn<QString>("contactHost");
    QTest::addColumn<QString>("publishedTo");
    QTest::addColumn<QString>("listenedOn");  // "" for none: the own host stays
    QTest::newRow("its own relay") << "relay.example.org:8443"
                                   << "relay.example.org:8443"
                                   << "relay.example.org:8443";
    QTest::newRow("no relay of its own") << ""
                                         << "own.example.org"
                                         << "";
    // A host that cannot form an address is still named for publishing: the
    // publication fails there and goes to the backing host instead.
    QTest::newRow("a host that forms no address") << "https://relay.example.org"
                                                  << "https://relay.example.org"
                                                  << "";
}

void TestRelayPublisher::hostAContactUses() {
    QFETCH(QString, contactHost);
    QFETCH(QString, publishedTo);
    QFETCH(QString, listenedOn);
    // Set to a name unlike the default relay's, so that a result taken from the default instead of
    // the own host would fail the comparison.
    _publisher->setOwnHost(QStringLiteral("own.example.org"));
    const PartnerContact contact = contactOn(contactHost);
    QCOMPARE(_publisher->hostFor(contact), publishedTo);
    // The overload taking an optional has to agree with the plain one whenever a contact is
    // present; its empty case is checked further down.
    QCOMPARE(_publisher->hostFor(std::optional<PartnerContact>(contact)), publishedTo);
    // No listening host is folded into an empty string to fit the table, so for these rows a
    // missing value and an empty one compare the same.
    QCOMPARE(_publisher->listeningHostFor(contact).value_or(QString()), listenedOn);
    // Without a contact, or with a host asked for that is empty, the own host.
    QCOMPARE(_publisher->hostFor(std::optional<PartnerContact>()), QStringLiteral("own.example.org"));
    QCOMPARE(_publisher->hostOrOwn(QString()), QStringLiteral("own.example.org"));
    QCOMPARE(_publisher->hostOrOwn(std::nullopt), QStringLiteral("own.example.org"));
}

void TestRelayPublisher::ownHostFromStoredSetting_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("keptAsStored");
    QTest::newRow("a relay of its own") << "relay.example.org:8443" << true;
    QTest::newRow("nothing stored") << "" << false;
    QTest::newRow("the fallback, where nobody listens") << "fallback" << false;
    QTest::newRow("a host that forms no address") << "relay.example.org/other" << false;
}

// A stored host is kept when it forms an address and is not the fallback. Anything else, including
// an empty setting, gives the default relay's host.
void TestRelayPublisher::ownHostFromStoredSetting() {
    QFETCH(QString, stored);
    QFETCH(bool, keptAsStored);
    // The row holds a placeholder because Qt Test builds the table before init() runs, when the
    // fallback relay and its port do not exist yet.
    if (stored == QLatin1String("fallback"))
        stored = _fallback->host();
    QCOMPARE(_publisher->ownHostFromStored(stored), keptAsStored ? stored : _default->host());
}

void TestRelayPublisher::newDefaultMovesTheOwnHostOnlyWhenItWasTheDefault() {
    QCOMPARE(_publisher->ownHost(), _default->host());
    _publisher->setHostNames(QStringLiteral("new.example.org"), _fallback->host());
    QCOMPARE(_publisher->ownHost(), QStringLiteral("new.example.org"));
    _publisher->setOwnHost(_custom->host());
    _publisher->setHostNames(_default->host(), _fallback->host());
    QCOMPARE(_publisher->ownHost(), _custom->host());
}

void TestRelayPublisher::publicationReachesTheContactOrItsBackup_data() {
    QTest::addColumn<QString>("contactRelay");  // "custom", "none" or "unusable"
    QTest::addColumn<QString>("refusing");      // the relay that answers 503
    QTest::addColumn<QString>("takenBy");
    QTest::newRow("its relay takes it") << "custom"
                                        << ""
                                        << "custom";
    QTest::newRow("its relay refuses: the public relay") << "custom"
                                                         << "custom"
                                                         << "default";
    QTest::newRow("the own host (the public relay) takes it") << "none"
                                                              << ""
                                                              << "default";
    QTest::newRow("the public relay refuses: its fallback") << "none"
                                                            << "default"
                                                            << "fallback";
    QTest::newRow("a host that forms no address: the public relay") << "unusable"
                                                                    << ""
                                                                    << "default";
}

// Publishes once and then checks all three relays, those that should have stayed out of it too. A
// contact's own relay is backed by the default relay, and the default relay by the fallback.
void TestRelayPublisher::publicationReachesTheContactOrItsBackup() {
    QFETCH(QString, contactRelay);
    QFETCH(QString, refusing);
    QFETCH(QString, takenBy);
    const QMap<QString, TestRelay*> relays = {
        {"default", _default.get()}, {"fallback", _fallback.get()}, {"custom", _custom.get()}};
    // Set before publishing, so the first try already gets the 503 and the publication has to move
    // on to the backing host.
    if (!refusing.isEmpty())
        relays.value(refusing)->setPublishStatus(503);
    // The unusable host is the custom relay's real one with a path added. The relay is running, so
    // its empty log shows that no request was sent there under a mangled address.
    const QMap<QString, QString> hosts = {
        {"custom", _custom->host()}, {"none", QString()}, {"unusable", _custom->host() + QStringLiteral("/x")}};
    const PartnerContact contact = contactOn(hosts.value(contactRelay));

    const QString firstHost = _publisher->hostFor(contact);
    QVERIFY(QCoro::waitFor(_publisher->publishToTopic(kTopic, "body", SyncMessageType::ping, firstHost)));
    for (auto it = relays.cbegin(); it != relays.cend(); ++it) {
        // A relay is tried if it took the publication or refused it. With custom refusing and
        // default taking, custom and default each log one request while the fallback logs none,
        // and only default keeps a message.
        const bool tried = it.key() == takenBy || it.key() == refusing;
        QCOMPARE(it.value()->requestLog().size(), tried ? 1 : 0);
        QCOMPARE(it.value()->publishedTo(kTopic).size(), it.key() == takenBy ? 1 : 0);
    }
}

void TestRelayPublisher::directHeaders_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("priority");
    QTest::addColumn<QByteArray>("tags");
    QTest::newRow("pairing request") << int(SyncMessageType::pairingRequest) << QByteArray("4") << QByteArray("link");
    QTest::newRow("order") << int(SyncMessageType::dispatchOrder) << QByteArray("5") << QByteArray("warning,bell");
    QTest::newRow("chat") << int(SyncMessageType::chatMessage) << QByteArray("4") << QByteArray("speech_balloon");
    // A state message stands for the types without a look of their own, which get priority 3 and
    // the bell tag.
    QTest::newRow("anything else") << int(SyncMessageType::sendState) << QByteArray("3") << QByteArray("bell");
}

void TestRelayPublisher::directHeaders() {
    QFETCH(int, type);
    QFETCH(QByteArray, priority);
    QFETCH(QByteArray, tags);
    // Long bodies to a code's topic stay text.
    const QByteArray body(RelayPublisher::kLongestInlinePublication + 1, 'x');
    // The body is one byte over the inline limit, the size that becomes an attachment on the own
    // topic. Here it has to arrive as plain text with its bytes unchanged. The type travelled
    // through the table as an int and is cast back for the call.
    QVERIFY(QCoro::waitFor(
        _publisher->publishToTopic(kTopic, body, static_cast<SyncMessageType>(type), _publisher->ownHost())));
    QCOMPARE(_default->published().size(), 1);
    const TestRelay::Published published = _default->published().first();
    QCOMPARE(published.headers.value("x-title"), QByteArray("Quenvix"));
    QCOMPARE(published.headers.value("x-priority"), priority);
    QCOMPARE(published.headers.value("x-tags"), tags);
    QCOMPARE(published.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    QVERIFY(!published.isAttachment);
    QCOMPARE(published.body, body);
}

void TestRelayPublisher::ownTopicHeaders_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("attachment");
    // The limit itself still counts as inline; the next row, one byte longer, is the first size
    // sent as an attachment.
    QTest::newRow("at the limit") << RelayPublisher::kLongestInlinePublication << false;
    QTest::newRow("above it") << RelayPublisher::kLongestInlinePublication + 1 << true;
}

void TestRelayPublisher::ownTopicHeaders() {
    QFETCH(int, size);
    QFETCH(bool, attachment);
    const QByteArray body(size, 'y');
    QVERIFY(QCoro::waitFor(_publisher->publishToOwnTopic(kTopic, body)));
    QCOMPARE(_default->published().size(), 1);
    const TestRelay::Published published = _default->published().first();
    QCOMPARE(published.headers.value("x-title"), QByteArray("Quenvix"));
    // Own-topic publications carry a title but no priority header, unlike those made with
    // publishToTopic.
    QVERIFY(!published.headers.contains("x-priority"));
    QCOMPARE(published.isAttachment, attachment);
    QCOMPARE(published.headers.value("content-type"),
             attachment ? QByteArray("application/octet-stream") : QByteArray("text/plain; charset=utf-8"));
    QCOMPARE(published.attachmentName, attachment ? QStringLiteral("payload.bin") : QString());
    QCOMPARE(published.body, body);
}

// The default relay's 503 is final for the own topic: the call gives false after one request, and
// the fallback, which would back publishToTopic up, is not asked.
void TestRelayPublisher::ownTopicHasNoBackup() {
    _default->setPublishStatus(503);
    QVERIFY(!QCoro::waitFor(_publisher->publishToOwnTopic(kTopic, "body")));
    QCOMPARE(_default->requestLog().size(), 1);
    QVERIFY(_fallback->requestLog().isEmpty());
}

// The listener is consulted once a transport is set. It is first asked about the topic, then told
// the id under which the relay kept the publication.
void TestRelayPublisher::listenerHearsWhatTheRelayKept() {
    QStringList asked;
    QStringList taken;
    _publisher->setListener({.listensOn =
                                 [&asked](const QString& topic) {
                                     asked.append(topic);
                                     // The answer is no, and the id is still reported as taken
                                     // below, so the report does not hang on this answer.
                                     return false;
                                 },
                             .taken = [&taken](const QString& relayId) { taken.append(relayId); }});
    QVERIFY(QCoro::waitFor(_publisher->publishToOwnTopic(kTopic, "body")));
    // Without a relay subscription nothing comes back to wait for.
    QVERIFY(asked.isEmpty());
    QVERIFY(taken.isEmpty());

    RelayTransport transport(_publisher->network());
    _publisher->setTransport(&transport);
    QVERIFY(QCoro::waitFor(_publisher->publishToOwnTopic(kTopic, "body")));
    // One entry, although two publications have been made by now: the one before the transport was
    // set did not ask.
    QCOMPARE(asked, QStringList{kTopic});
    QCOMPARE(taken, QStringList{_default->published().last().id});

    // A refused publication is kept nowhere.
    _default->setPublishStatus(503);
    // Status 503 gives no relay id to report, so the list of taken ids stays at the one from the
    // accepted publication.
    QVERIFY(!QCoro::waitFor(_publisher->publishToOwnTopic(kTopic, "body")));
    QCOMPARE(taken.size(), 1);
}

// Status 429 is treated unlike 503: the publication neither fails nor moves to the backing relay,
// but stays pending and is tried again after a growing wait.
void TestRelayPublisher::refusedForTheLimitWaitsAndGoesLater() {
    // Waits of 20 to 80 milliseconds let several retries happen within the test.
    _publisher->firstLimitBackOffMs = 20;
    _publisher->longestLimitBackOffMs = 80;
    QSignalSpy limit(_publisher.get(), &RelayPublisher::limitReachedChanged);
    _default->setPublishStatus(429);
    // The task starts running on this call, not when it is waited for, so its refusals happen
    // while the test goes on. The empty host means the own host, here the default relay.
    QCoro::Task<bool> first = _publisher->publishToTopic(kTopic, "first", SyncMessageType::chatMessage, QString());
    QTRY_VERIFY(_publisher->isLimitReached());
    QCOMPARE(limit.count(), 1);
    // Meanwhile another waits behind it; neither goes to the backing relay,
    // which would only spend its budget too.
    QCoro::Task<bool> second = _publisher->publishToOwnTopic(kTopic, "second");
    // Three or more requests show that retries are going out while the relay still refuses.
    QTRY_VERIFY(_default->requestLog().size() >= 3);
    QVERIFY(_default->published().isEmpty());
    QVERIFY(_fallback->requestLog().isEmpty());
    // Publications waiting for their next try still count as in flight.
    QCOMPARE(_publisher->publicationsInFlight(), 2);

    // The relay takes messages again: both go, once each.
    _default->setPublishStatus(0);
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(QCoro::waitFor(std::move(second)));
    // The total and the count for the topic both have to be two: an extra copy left over from a
    // retry would raise them.
    QTRY_COMPARE(_default->published().size(), 2);
    QCOMPARE(_default->publishedTo(kTopic).size(), 2);
    QVERIFY(!_publisher->isLimitReached());
    // Two changes in all, one when the limit was hit and one when it lifted; the refusals in
    // between raised no further signal.
    QCOMPARE(limit.count(), 2);
    QCOMPARE(limit.last().first().toBool(), false);
    QVERIFY(_publisher->lastPublicationAt().has_value());
}

// A core application without a GUI is enough: the relays and the publisher need an event loop, not
// a display.
QTEST_GUILESS_MAIN(TestRelayPublisher)
#include "tst_relay_publisher.moc"
