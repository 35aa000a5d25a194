/*
 * Checks how a SyncService turns a message into an HTTP publication on a relay: topic, headers,
 * encryption, form of the body and choice of host. The tests that publish run against two local
 * relays, a default and a fallback, which init() makes anew, and compare what these recorded with
 * what was sent. There are two ways out: sendDirectToTopic() is given a code and a passphrase and
 * turns to a second host on failure, while sendMessageAsync() uses the service's own code and
 * passphrase and has no second host. The certificate authority of the local relays has to be in
 * the environment before the first connection, so initTestCase() puts it there.
 */
#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "link/pairing_code.h"
#include "link/partner_service.h"
#include "link/relay_config.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/sync_service_access.h"
#include "support/test_relay.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

const QString kCode = QStringLiteral("7K4M-XQ2P");
const QString kSecret = QStringLiteral("shared-secret-1");

// A server that accepts connections and never says a word: a relay whose TLS
// handshake never completes.
class SilentServer {
public:
    // No port is given, so the system picks a free one, which host() then reports.
    SilentServer() { _server.listen(QHostAddress::LocalHost); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

private:
    QTcpServer _server;
};

// A port on which nothing listens.
QString closedHost() {
    // Binding to a port chosen by the system yields a number that was free. It must be read before
    // close(), because a server that is not listening reports port 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Sender and time are fixed so that a message opened from the relay's record can be compared as a
// whole with the one sent.
SyncMessage message(SyncMessageType type, Json payload = Json::object()) {
    return SyncMessage{
        .type = type, .senderId = QStringLiteral("DEVICE42"), .timestamp = recordTime(), .payload = std::move(payload)};
}

// The envelope a relay publication carries, opened with the passphrase ("" for a clear one).
SyncMessage openBody(const QByteArray& body, const QString& passphrase) {
    const QString text = QString::fromUtf8(body);
    return SyncMessage::fromJson(
        parseJson(passphrase.isEmpty() ? text : EncryptionHelper::decryptString(text, passphrase)), recordTime());
}

}  // namespace

class TestSyncPublish : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void topicKnownAnswer_data();
    void topicKnownAnswer();
    void generatorsDrawFromTheirAlphabets();
    void newServiceState();
    void relayHostConfiguration_data();
    void relayHostConfiguration();
    void environmentReplacesHostsAndAddsCertificates();

    void directPublishSucceedsOnFirstHost();
    void directPublishHeaders_data();
    void directPublishHeaders();
    void nothingIsSentForABlankCode();
    void onlyTheHandshakeTravelsUnencrypted();
    void failoverToSecondHost_data();
    void failoverToSecondHost();
    void bothHostsFailing();
    void backupHostOrder_data();
    void backupHostOrder();
    void directPublishSendsLongBodiesAsText();
    void unusableRelayHostIsSkipped();

    void ownTopicPublication();
    void ownTopicSplitsAboveThreshold_data();
    void ownTopicSplitsAboveThreshold();
    void ownTopicLongEncryptedBodyArrivesAsAttachment();
    void ownTopicHasNoFallback();
    void ownTopicWithoutPassphraseSendsOnlyTheHandshake();

    void publicationOutlivingTheServiceEndsFalse();

private:
    std::unique_ptr<SqlitePreferencesStore> _store;
    std::unique_ptr<syncfixture::Node> _node;
    // Points into _node and owns nothing, so it has to be cleared whenever the node or its service
    // goes.
    SyncService* _service = nullptr;
    std::unique_ptr<TestRelay> _default;
    std::unique_ptr<TestRelay> _fallback;
    // Holds the certificate file for the whole run; the directory is deleted together with the
    // test object.
    QTemporaryDir _dir;
};

void TestSyncPublish::initTestCase() {
    // Before anything reads it: the extra certificates are read once per process.
    QVERIFY(_dir.isValid());
    QFile ca(_dir.filePath(QStringLiteral("extra-ca.pem")));
    QVERIFY(ca.open(QIODevice::WriteOnly));
    // The relays' certificates are issued by an authority made for the tests, which no system
    // store knows. The file is closed before its path is published, so that a reader finds it
    // complete.
    ca.write(TestCertificates::instance().caPem());
    ca.close();
    qputenv(relayconfig::kExtraCaVariable, ca.fileName().toUtf8());
}

void TestSyncPublish::init() {
    _store = SqlitePreferencesStore::openInMemory();
    _default = std::make_unique<TestRelay>();
    _fallback = std::make_unique<TestRelay>();
    QVERIFY(_default->start());
    QVERIFY(_fallback->start());
    // Comes after the relays have started, since the node is given their hosts. It holds the store
    // as a plain pointer, so _store has to outlive it.
    _node = std::make_unique<syncfixture::Node>(
        _default->host(), _store.get(), Clock::system(),
        syncfixture::NodeLink{.fallbackHost = _fallback->host(), .timers = std::nullopt});
    _service = _node->sync.get();
}

// The node goes before the relays it talks to and the store it points to. Left to the destructors,
// the relays would go first, as they are declared after the node.
void TestSyncPublish::cleanup() {
    _service = nullptr;
    _node.reset();
    _default.reset();
    _fallback.reset();
    _store.reset();
}

void TestSyncPublish::topicKnownAnswer_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("topic");
    // Frozen: these are the topics every installation already listens on.
    QTest::newRow("sample") << "ABCD-EFGH"
                            << "quenvix_relay_577dfde833b62db58f7946b6";
    // The code is trimmed and raised to upper case before it is hashed. Otherwise two people who
    // type the same code differently would end up on different topics.
    QTest::newRow("lower case, spaces") << "  abcd-efgh\t"
                                        << "quenvix_relay_577dfde833b62db58f7946b6";
    QTest::newRow("another") << "7K4M-XQ2P"
                             << "quenvix_relay_e666a68bebc510e104428287";
}

void TestSyncPublish::topicKnownAnswer() {
    QFETCH(QString, code);
    QFETCH(QString, topic);
    QCOMPARE(SyncService::getHashedTopic(code), topic);
    // 14 characters of prefix and 24 hexadecimal digits, that is 12 bytes of the hash.
    QCOMPARE(topic.size(), 38);
    QVERIFY(QRegularExpression(QStringLiteral("^quenvix_relay_[0-9a-f]{24}$")).match(topic).hasMatch());
    // Pins the length of the salt, so that a shortened or padded constant is noticed here by
    // itself and not just through the changed topics above.
    QCOMPARE(qstrlen(relayconfig::kTopicSalt), size_t(24));
}

// Draws 2,000 values from each generator and checks both directions: no symbol outside the
// alphabet appears, and each symbol of it turns up at least once.
void TestSyncPublish::generatorsDrawFromTheirAlphabets() {
    // 8 digits and 23 letters make 31: I, L and O are left out, as are 0 and 1. Secrets add the
    // lower-case letters, 8 + 23 + 23 = 54. Ids do contain L, so 8 + 24 = 32.
    const QString codeAlphabet = QStringLiteral("23456789ABCDEFGHJKMNPQRSTUVWXYZ");
    const QString secretAlphabet = QStringLiteral("23456789abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ");
    const QString idAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QCOMPARE(codeAlphabet.size(), 31);
    QCOMPARE(secretAlphabet.size(), 54);
    QCOMPARE(idAlphabet.size(), 32);

    QSet<QChar> codeSeen, secretSeen, idSeen;
    QSet<QString> codes;
    const QRegularExpression codeForm(QStringLiteral("^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$"));
    // Enough draws that a missing symbol is no accident: 16,000 code characters over 31 symbols
    // come to about 516 each, 24,000 secret characters over 54 to about 444, and 16,000 id
    // characters over 32 to 500.
    for (int i = 0; i < 2000; ++i) {
        const QString code = PairingCode::random();
        QVERIFY2(codeForm.match(code).hasMatch(), qPrintable(code));
        codes.insert(code);
        for (QChar c : code)
            if (c != QLatin1Char('-'))
                codeSeen.insert(c);

        const QString secret = PairingCode::randomSecret(12);
        QCOMPARE(secret.size(), 12);
        for (QChar c : secret) {
            QVERIFY2(secretAlphabet.contains(c), qPrintable(secret));
            secretSeen.insert(c);
        }

        const QString id = PairingCode::randomDeviceId();
        QCOMPARE(id.size(), 8);
        for (QChar c : id) {
            QVERIFY2(idAlphabet.contains(c), qPrintable(id));
            idSeen.insert(c);
        }
    }
    // Every symbol turns up, so no symbol of an alphabet is left out or mis-indexed.
    QCOMPARE(codeSeen.size(), 31);
    QCOMPARE(secretSeen.size(), 54);
    QCOMPARE(idSeen.size(), 32);
    // L belongs to the id alphabet alone, so this would catch ids drawn from the code alphabet by
    // mistake.
    QVERIFY(idSeen.contains(QLatin1Char('L')));
    QVERIFY(codes.size() > 1990);  // 31^8 codes: repeats in 2000 draws mean a broken source

    QCOMPARE(PairingCode::randomSecret().size(), 10);
    // A length of zero is allowed and gives an empty string. QCOMPARE treats null and empty
    // strings as equal, so it does not matter which of the two comes back.
    QCOMPARE(PairingCode::randomSecret(0), QString());
}

void TestSyncPublish::newServiceState() {
    // A second service on the store that the node's service already uses, examined as it comes
    // from the constructor and not started.
    SyncService service(_store.get(), nullptr);
    QCOMPARE(service.role(), ConnectionRole::none);
    QCOMPARE(service.status(), ConnectionStatus::disconnected);
    QCOMPARE(service.transport(), ConnectionTransport::cloudRelay);
    QCOMPARE(service.statusMessage(), QStringLiteral("Ready to pair"));
    QCOMPARE(SyncServiceTestAccess::autoConnect(service), false);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{8}$")).match(service.deviceId()).hasMatch());
    const QRegularExpression codeForm(QStringLiteral("^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$"));
    QVERIFY(codeForm.match(service.pairingCode()).hasMatch());
    QVERIFY(codeForm.match(service.pairingSecret()).hasMatch());  // a second code serves as passphrase
    QVERIFY(service.pairingSecret() != service.pairingCode());
    QCOMPARE(service.nickname(), QString());
    QCOMPARE(SyncServiceTestAccess::hostIp(service), std::nullopt);
    QCOMPARE(service.relayHost(), relayconfig::defaultRelayHost());
    QCOMPARE(service.publisher()->defaultHost(), relayconfig::defaultRelayHost());
    QCOMPARE(service.publisher()->fallbackHost(), relayconfig::fallbackRelayHost());
    QCOMPARE(service.port(), 8899);
    // Limits are in milliseconds. A direct publication gets 6 seconds to connect and 6 to be
    // answered, and can then turn to a second host; the own topic, which has none, gets 8 and 8.
    QCOMPARE(service.publisher()->directLimits().connectMs, 6000);
    QCOMPARE(service.publisher()->directLimits().responseMs, 6000);
    QCOMPARE(service.publisher()->ownTopicLimits().connectMs, 8000);
    QCOMPARE(service.publisher()->ownTopicLimits().responseMs, 8000);
    // Both services sit on the same store, yet each has drawn a device id of its own.
    QVERIFY(service.deviceId() != _service->deviceId());

    // The own passphrase may be cleared, but is never stored empty.
    service.setPairingSecret(QStringLiteral("  mine  "));
    QCOMPARE(service.pairingSecret(), QStringLiteral("mine"));
    QCOMPARE(_store->getString(QStringLiteral("pairing_secret")), std::optional<QString>(QStringLiteral("mine")));
    // Blanks alone clear the passphrase. The key is then removed from the store, so a later reader
    // finds no value instead of an empty one.
    service.setPairingSecret(QStringLiteral("   "));
    QCOMPARE(service.pairingSecret(), QString());
    QVERIFY(!_store->contains(QStringLiteral("pairing_secret")));
    QCOMPARE(_store->getString(QStringLiteral("pairing_code")), std::optional<QString>(service.pairingCode()));
}

// The host is pasted into a URL, so anything that could change another part of it is refused: a
// scheme, path, user or query, inner blanks, and ports outside 1 to 65535, such as 0 and 70000. An
// IPv6 address needs its brackets, or its colons could not be told from the one before the port.
void TestSyncPublish::relayHostConfiguration_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("usable");
    QTest::newRow("name") << "ntfy.sh" << true;
    QTest::newRow("name and port") << "relay.example.org:8443" << true;
    QTest::newRow("address and port") << "127.0.0.1:8443" << true;
    QTest::newRow("IPv6 and port") << "[::1]:8443" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("scheme") << "https://ntfy.sh" << false;
    QTest::newRow("path") << "ntfy.sh/other_topic" << false;
    QTest::newRow("user") << "me@ntfy.sh" << false;
    QTest::newRow("query") << "ntfy.sh?x=1" << false;
    QTest::newRow("blank inside") << "ntfy .sh" << false;
    QTest::newRow("port zero") << "ntfy.sh:0" << false;
    QTest::newRow("port too big") << "ntfy.sh:70000" << false;
    QTest::newRow("port not a number") << "ntfy.sh:https" << false;
}

void TestSyncPublish::relayHostConfiguration() {
    QFETCH(QString, host);
    QFETCH(bool, usable);
    QCOMPARE(relayconfig::isUsableRelayHost(host), usable);
    const QUrl url = relayconfig::relayUrl(QStringLiteral("https"), host, QStringLiteral("quenvix_relay_x"));
    // The check and the URL builder must agree: for a refused host relayUrl() gives an invalid
    // URL, so a caller that skipped the check still gets nothing it could contact.
    QCOMPARE(url.isValid(), usable);
    // The text must be exactly scheme, host and topic joined, which shows that nothing was dropped
    // or rewritten on the way.
    if (usable)
        QCOMPARE(url.toString(), QStringLiteral("https://") + host + QStringLiteral("/quenvix_relay_x"));
}

void TestSyncPublish::environmentReplacesHostsAndAddsCertificates() {
    // The environment belongs to the whole process, so the previous values are noted here and put
    // back before the certificate checks.
    const QByteArray savedDefault = qgetenv(relayconfig::kDefaultRelayVariable);
    const QByteArray savedFallback = qgetenv(relayconfig::kFallbackRelayVariable);
    qunsetenv(relayconfig::kDefaultRelayVariable);
    qputenv(relayconfig::kFallbackRelayVariable, "  ");
    QCOMPARE(relayconfig::defaultRelayHost(), QStringLiteral("ntfy.sh"));
    QCOMPARE(relayconfig::fallbackRelayHost(), QStringLiteral("ntfy.envs.net"));
    qputenv(relayconfig::kDefaultRelayVariable, "127.0.0.1:8443");
    qputenv(relayconfig::kFallbackRelayVariable, " 127.0.0.1:9443 ");
    QCOMPARE(relayconfig::defaultRelayHost(), QStringLiteral("127.0.0.1:8443"));
    QCOMPARE(relayconfig::fallbackRelayHost(), QStringLiteral("127.0.0.1:9443"));
    {
        // Built while the variables are set, because the service takes its hosts from them when it
        // is constructed. A default-made contact gets the replaced host as well.
        SyncService service(_store.get(), nullptr);
        QCOMPARE(service.relayHost(), QStringLiteral("127.0.0.1:8443"));
        QCOMPARE(service.publisher()->fallbackHost(), QStringLiteral("127.0.0.1:9443"));
        QCOMPARE(PartnerContact{}.customRelayHost, QStringLiteral("127.0.0.1:8443"));
    }
    qputenv(relayconfig::kDefaultRelayVariable, savedDefault);
    qputenv(relayconfig::kFallbackRelayVariable, savedFallback);

    // This is the authority that initTestCase() wrote to the file. Both sides are parsed before
    // they are compared, so the layout of the PEM text plays no part.
    const QList<QSslCertificate> extra = relayconfig::extraCertificateAuthorities();
    QCOMPARE(extra.size(), 1);
    QCOMPARE(extra.first().toPem(), QSslCertificate(TestCertificates::instance().caPem()).toPem());
    QVERIFY(relayconfig::tlsConfiguration().caCertificates().contains(extra.first()));
    // The extra authority is added to the accepted ones and must not loosen the check itself: the
    // verify mode stays the same as in Qt's default configuration.
    QCOMPARE(relayconfig::tlsConfiguration().peerVerifyMode(),
             QSslConfiguration::defaultConfiguration().peerVerifyMode());
}

void TestSyncPublish::directPublishSucceedsOnFirstHost() {
    const SyncMessage sent = message(SyncMessageType::requestState);
    QVERIFY(QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, sent)));

    QCOMPARE(_fallback->published().size(), 0);
    const QList<TestRelay::Published> published = _default->published();
    QCOMPARE(published.size(), 1);
    QCOMPARE(published.first().topic, SyncService::getHashedTopic(kCode));
    // The log holds all requests, not just accepted publications, so this also rules out a probe
    // or a repeat before the real one.
    QCOMPARE(_default->requestLog(), QStringList{QStringLiteral("POST /") + SyncService::getHashedTopic(kCode)});
    // The relay sees only the encryption envelope.
    QVERIFY(!published.first().body.contains("requestState"));
    QCOMPARE(openBody(published.first().body, kSecret), sent);
}

// Priority and tags follow from the message type: 5 for an order, 4 for pairing, proofs and chat,
// and 3 with "bell" for the two rows that stand for the rest.
void TestSyncPublish::directPublishHeaders_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QByteArray>("priority");
    QTest::addColumn<QByteArray>("tags");
    QTest::newRow("pairingRequest") << int(SyncMessageType::pairingRequest) << R"({"senderName":"Sam"})"
                                    << QByteArray("4") << QByteArray("link");
    // The title holds a character outside ASCII. It must reach the other side inside the encrypted
    // body without leaving a trace in the headers.
    QTest::newRow("dispatchOrder with emoji title")
        << int(SyncMessageType::dispatchOrder) << R"({"senderName":"Dana","order":{"title":"Kneel 🙇 now"}})"
        << QByteArray("5") << QByteArray("warning,bell");
    QTest::newRow("approveProof") << int(SyncMessageType::approveProof)
                                  << R"({"senderName":"Dana","orderTitle":"Tea","rewardTokens":5})" << QByteArray("4")
                                  << QByteArray("white_check_mark");
    QTest::newRow("rejectProof") << int(SyncMessageType::rejectProof) << R"({"orderTitle":"Tea"})" << QByteArray("4")
                                 << QByteArray("x");
    QTest::newRow("chatMessage") << int(SyncMessageType::chatMessage) << R"({"senderName":"Sam","text":"hi"})"
                                 << QByteArray("4") << QByteArray("speech_balloon");
    QTest::newRow("requestState") << int(SyncMessageType::requestState) << "{}" << QByteArray("3")
                                  << QByteArray("bell");
    QTest::newRow("identityMigrated") << int(SyncMessageType::identityMigrated) << "{}" << QByteArray("3")
                                      << QByteArray("bell");
}

void TestSyncPublish::directPublishHeaders() {
    QFETCH(int, type);
    QFETCH(QString, payload);
    QFETCH(QByteArray, priority);
    QFETCH(QByteArray, tags);
    const SyncMessage sent = message(static_cast<SyncMessageType>(type), parseJson(payload));
    QVERIFY(QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, sent)));
    QCOMPARE(_default->published().size(), 1);
    const TestRelay::Published published = _default->published().first();
    // No content in the clear: the title names the app and nothing else.
    QCOMPARE(published.headers.value("x-title"), QByteArray("Quenvix"));
    QCOMPARE(published.headers.value("x-priority"), priority);
    QCOMPARE(published.headers.value("x-tags"), tags);
    QCOMPARE(published.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    // A file name would ask the relay to treat the body as an attachment, which the direct way
    // does not do.
    QVERIFY(!published.headers.contains("x-filename"));
    QCOMPARE(openBody(published.body, kSecret), sent);
}

void TestSyncPublish::nothingIsSentForABlankCode() {
    for (const QString& code : {QString(), QStringLiteral("   ")}) {
        QVERIFY(!QCoro::waitFor(_service->sendDirectToTopic(code, kSecret, message(SyncMessageType::ping))));
        // A pairing request may go out without a passphrase, so here the blank code is the one
        // thing left that can stop it.
        QVERIFY(
            !QCoro::waitFor(_service->sendDirectToTopic(code, QString(), message(SyncMessageType::pairingRequest))));
    }
    QVERIFY(_default->requestLog().isEmpty());
    QVERIFY(_fallback->requestLog().isEmpty());
}

void TestSyncPublish::onlyTheHandshakeTravelsUnencrypted() {
    // Runs through the whole enumeration, so a type added later is covered without touching the
    // test. The result has to match travelsUnencrypted() each time.
    for (int i = 0; i < kSyncMessageTypeCount; ++i) {
        const auto type = static_cast<SyncMessageType>(i);
        const bool sent = QCoro::waitFor(_service->sendDirectToTopic(kCode, QString(), message(type)));
        QCOMPARE(sent, travelsUnencrypted(type));
    }
    const QList<TestRelay::Published> published = _default->published();
    // Named one by one and not derived from travelsUnencrypted(): if that function let a further
    // type through, the loop above would still agree with it, and this check would fail. The order
    // is that of the enumeration.
    QCOMPARE(published.size(), 3);
    QList<SyncMessageType> types;
    for (const TestRelay::Published& p : published)
        types.append(openBody(p.body, QString()).type);
    QCOMPARE(types, (QList<SyncMessageType>{SyncMessageType::pairingRequest, SyncMessageType::pairingAccept,
                                            SyncMessageType::pairingDecline}));
    // Refusing to send in the clear is no host failure, so it must not lead to an attempt at the
    // fallback.
    QVERIFY(_fallback->requestLog().isEmpty());
}

// 201 and 204 are success codes in HTTP, yet they count as failures here like the 500, and the
// publication moves on to the fallback.
void TestSyncPublish::failoverToSecondHost_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("status 500") << "500";
    QTest::newRow("status 201") << "201";
    QTest::newRow("status 204") << "204";
    QTest::newRow("answer too late") << "delay";
    QTest::newRow("connection never opens") << "silent";
    QTest::newRow("connection refused") << "closed";
}

void TestSyncPublish::failoverToSecondHost() {
    QFETCH(QString, fault);
    // Short limits, so a time-out costs a fraction of a second. Against the
    // silent server the response limit is far longer than the connect limit,
    // so a quick failover there shows the connect limit at work.
    const bool silentServer = fault == QLatin1String("silent");
    _service->publisher()->setDirectLimits({.connectMs = 400, .responseMs = silentServer ? 4000 : 800});
    SilentServer silent;
    QString firstHost = _default->host();
    if (fault == QLatin1String("delay"))
        _default->setResponseDelayMs(4000);
    else if (silentServer)
        firstHost = silent.host();
    else if (fault == QLatin1String("closed"))
        firstHost = closedHost();
    else
        _default->setPublishStatus(fault.toInt());
    // The rows that break the connection itself put another address in place of the default relay;
    // the others leave the address and make that relay misbehave.
    _service->setRelayHostNames(firstHost, _fallback->host());

    const SyncMessage sent = message(SyncMessageType::chatMessage);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, sent)));
    const qint64 ms = elapsed.elapsed();

    QCOMPARE(_fallback->published().size(), 1);
    QCOMPARE(openBody(_fallback->published().first().body, kSecret), sent);
    // The lower bound lies a little under the connect limit of 400 ms because timers may fire
    // early. The upper bound lies under the response limit of 4,000 ms, so a wait that ran into
    // that limit instead would fail.
    if (silentServer)
        QVERIFY2(ms >= 350 && ms < 3000, qPrintable(QString::number(ms)));
    // Here the connection opens and the answer is late: the wait must end near the response limit
    // of 800 ms and well before the relay's answer at 4,000 ms.
    if (fault == QLatin1String("delay"))
        QVERIFY2(ms >= 750 && ms < 3000, qPrintable(QString::number(ms)));
}

void TestSyncPublish::bothHostsFailing() {
    // (A 429 is no failure: the publication waits for the relay's limit to pass.)
    _default->setPublishStatus(503);
    _fallback->setPublishStatus(500);
    QVERIFY(!QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, message(SyncMessageType::ping))));
    // One request at each host: a failed publication is not repeated at the same place.
    QCOMPARE(_default->requestLog().size(), 1);
    QCOMPARE(_fallback->requestLog().size(), 1);
}

// The backup is the default host, unless the default itself was addressed; then it is the
// fallback. In the "none" row no host is given, so the service's own is used, which is the default
// relay here.
void TestSyncPublish::backupHostOrder_data() {
    QTest::addColumn<QString>("first");   // the host the publication is addressed to
    QTest::addColumn<QString>("backup");  // where it must go when that host fails
    QTest::newRow("default backed by fallback") << "default"
                                                << "fallback";
    QTest::newRow("fallback backed by default") << "fallback"
                                                << "default";
    QTest::newRow("custom backed by default") << "custom"
                                              << "default";
    QTest::newRow("own host (default) when none given") << "none"
                                                        << "fallback";
}

void TestSyncPublish::backupHostOrder() {
    QFETCH(QString, first);
    QFETCH(QString, backup);
    TestRelay custom;
    QVERIFY(custom.start());
    QMap<QString, TestRelay*> relays = {
        {"default", _default.get()}, {"fallback", _fallback.get()}, {"custom", &custom}};
    TestRelay* firstRelay = relays.value(first == QLatin1String("none") ? QStringLiteral("default") : first);
    firstRelay->setPublishStatus(503);

    const std::optional<QString> relayHost =
        first == QLatin1String("none") ? std::nullopt : std::optional<QString>(firstRelay->host());
    QVERIFY(QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, message(SyncMessageType::ping), relayHost)));
    QCOMPARE(firstRelay->requestLog().size(), 1);
    QCOMPARE(relays.value(backup)->published().size(), 1);
    // Whichever relay is neither first nor backup must have seen no request at all, so the search
    // ends after two hosts.
    for (auto it = relays.cbegin(); it != relays.cend(); ++it)
        if (it.value() != firstRelay && it.key() != backup)
            QVERIFY2(it.value()->requestLog().isEmpty(), qPrintable(it.key()));

    // An empty relay host counts as none given.
    _default->setPublishStatus(0);
    firstRelay->setPublishStatus(0);
    _default->clearRequestLog();
    // This is an optional that holds an empty string, not an empty optional; both must lead to the
    // service's own host.
    QVERIFY(QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, message(SyncMessageType::ping), QString())));
    QCOMPARE(_default->requestLog().size(), 1);
}

void TestSyncPublish::directPublishSendsLongBodiesAsText() {
    Json payload = Json::object();
    // 5,000 characters are well above the 3,500 at which a publication to the own topic turns into
    // an attachment. On the direct way the size changes nothing about the form.
    payload["text"] = std::string(5000, 'x');
    QVERIFY(
        QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, message(SyncMessageType::chatMessage, payload))));
    const TestRelay::Published published = _default->published().first();
    QCOMPARE(published.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    QVERIFY(!published.headers.contains("x-filename"));
    QCOMPARE(openBody(published.body, kSecret).payload.at("text").get<std::string>().size(), size_t(5000));
}

void TestSyncPublish::unusableRelayHostIsSkipped() {
    // A host that would change the path is never contacted; its backup gets the publication.
    const QString crafted = _fallback->host() + QStringLiteral("/other_topic?x=");
    QVERIFY(QCoro::waitFor(_service->sendDirectToTopic(kCode, kSecret, message(SyncMessageType::ping), crafted)));
    QVERIFY(_fallback->requestLog().isEmpty());
    QCOMPARE(_default->requestLog(), QStringList{QStringLiteral("POST /") + SyncService::getHashedTopic(kCode)});
}

void TestSyncPublish::ownTopicPublication() {
    const SyncMessage sent = message(SyncMessageType::sendState, parseJson(QStringLiteral(R"({"tokens":12})")));
    // No code or passphrase is passed: the message goes to the topic of the service's own code,
    // encrypted with its own passphrase.
    QVERIFY(QCoro::waitFor(_service->sendMessageAsync(sent)));
    const QList<TestRelay::Published> published =
        _default->publishedTo(SyncService::getHashedTopic(_service->pairingCode()));
    QCOMPARE(published.size(), 1);
    QCOMPARE(published.first().headers.value("x-title"), QByteArray("Quenvix"));
    QCOMPARE(published.first().headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    QVERIFY(!published.first().isAttachment);
    QCOMPARE(openBody(published.first().body, _service->pairingSecret()), sent);
    QVERIFY(_fallback->requestLog().isEmpty());
}

// The limit belongs to the inline side: 3,500 characters still go as text, and one more makes an
// attachment.
void TestSyncPublish::ownTopicSplitsAboveThreshold_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("attachment");
    QTest::newRow("3,500 characters inline") << 3500 << false;
    QTest::newRow("3,501 characters as attachment") << 3501 << true;
}

void TestSyncPublish::ownTopicSplitsAboveThreshold() {
    QFETCH(int, length);
    QFETCH(bool, attachment);
    // Without a passphrase the body is the envelope's own text, so its length
    // can be set to the character; only the handshake may travel so.
    _service->setPairingSecret(QString());
    SyncMessage sent = message(SyncMessageType::pairingAccept);
    // The empty field is put in before measuring, so that its key and quotes are already counted.
    // If the envelope then had 300 characters, 3,200 of padding would bring it to 3,500.
    sent.payload["pad"] = "";
    const qsizetype padding = length - sent.encode().size();
    QVERIFY(padding > 0);
    // The letter p needs no escaping in JSON and takes one byte in UTF-8, so each one adds exactly
    // one to the length.
    sent.payload["pad"] = std::string(size_t(padding), 'p');
    QCOMPARE(sent.encode().size(), length);

    QVERIFY(QCoro::waitFor(_service->sendMessageAsync(sent)));
    const TestRelay::Published published = _default->published().first();
    QCOMPARE(published.body, sent.encode().toUtf8());
    QCOMPARE(published.isAttachment, attachment);
    QCOMPARE(published.headers.value("x-title"), QByteArray("Quenvix"));
    if (attachment) {
        QCOMPARE(published.attachmentName, QStringLiteral("payload.bin"));
        QCOMPARE(published.headers.value("x-filename"), QByteArray("payload.bin"));
        QCOMPARE(published.headers.value("content-type"), QByteArray("application/octet-stream"));
    } else {
        // For an inline publication the relay also keeps the text as the message, and it must be
        // the envelope unchanged.
        QCOMPARE(published.message, sent.encode());
        QVERIFY(!published.headers.contains("x-filename"));
        QCOMPARE(published.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    }
}

void TestSyncPublish::ownTopicLongEncryptedBodyArrivesAsAttachment() {
    Json payload = Json::object();
    // The previous test sent clear text; here the body is encrypted, and the attachment must still
    // open to the same message.
    payload["photo"] = std::string(6000, 'A');
    const SyncMessage sent = message(SyncMessageType::chatMessage, payload);
    QVERIFY(QCoro::waitFor(_service->sendMessageAsync(sent)));
    const TestRelay::Published published = _default->published().first();
    QVERIFY(published.isAttachment);
    QCOMPARE(published.attachmentName, QStringLiteral("payload.bin"));
    QCOMPARE(openBody(published.body, _service->pairingSecret()), sent);
}

// The fallback is a running relay that would accept the message, so its empty log shows that it
// was not asked, neither after an error status nor after a time-out.
void TestSyncPublish::ownTopicHasNoFallback() {
    _default->setPublishStatus(500);
    QVERIFY(!QCoro::waitFor(_service->sendMessageAsync(message(SyncMessageType::ping))));
    QCOMPARE(_default->requestLog().size(), 1);
    QVERIFY(_fallback->requestLog().isEmpty());

    _default->setPublishStatus(0);
    _default->setResponseDelayMs(3000);
    _service->publisher()->setOwnTopicLimits({.connectMs = 400, .responseMs = 500});
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!QCoro::waitFor(_service->sendMessageAsync(message(SyncMessageType::ping))));
    // The relay holds its answer back for 3,000 ms while the response limit is 500 ms. Ending
    // before 2,500 ms shows that the limit cut the wait short.
    QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(_fallback->requestLog().isEmpty());
}

void TestSyncPublish::ownTopicWithoutPassphraseSendsOnlyTheHandshake() {
    _service->setPairingSecret(QString());
    QVERIFY(!QCoro::waitFor(_service->sendMessageAsync(message(SyncMessageType::sendState))));
    QVERIFY(!QCoro::waitFor(_service->sendMessageAsync(message(SyncMessageType::ping))));
    // Both were refused before any contact, so nothing went out in the clear. The refusal of a
    // pairing that follows is part of the handshake and may go without a passphrase.
    QVERIFY(_default->requestLog().isEmpty());
    const SyncMessage decline = message(SyncMessageType::pairingDecline);
    QVERIFY(QCoro::waitFor(_service->sendMessageAsync(decline)));
    QCOMPARE(openBody(_default->published().first().body, QString()), decline);
}

void TestSyncPublish::publicationOutlivingTheServiceEndsFalse() {
    _default->setResponseDelayMs(3000);
    // A QCoro task starts running when it is called, so the request is under way although nothing
    // waits for the result yet.
    auto task = _service->sendDirectToTopic(kCode, kSecret, message(SyncMessageType::ping));
    // Waits until the request has reached the relay. The service is then destroyed in the middle
    // of a publication and not before it began.
    QTRY_COMPARE(_default->requestLog().size(), 1);
    _service = nullptr;
    // Only the service is destroyed; the rest of the node stays until cleanup().
    _node->sync.reset();
    QElapsedTimer elapsed;
    elapsed.start();
    // The coroutine outlives the service, so it must come to an end without using it again and
    // report false instead of hanging.
    QVERIFY(!QCoro::waitFor(std::move(task)));
    // Far below the relay's delay of 3,000 ms: the end comes from the service going away and not
    // from an answer. Nor may the lost connection count as a host failure, which would send the
    // message to the fallback.
    QVERIFY(elapsed.elapsed() < 1000);
    QVERIFY(_fallback->requestLog().isEmpty());
}

QTEST_GUILESS_MAIN(TestSyncPublish)
#include "tst_sync_publish.moc"
