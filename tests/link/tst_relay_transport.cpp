/*
 * Checks how texts published on a relay reach the link, from single event lines up to whole
 * connections over loopback TLS. A network client, a relay and a transport are made anew for each
 * test; WebSocket, server-sent events and polling all hand their texts on through rawTextReceived,
 * so the tests watch that signal before opening anything. A scripted server takes the relay's
 * place where exact bytes or odd responses are needed. Ended and failed signals are reserved for
 * connections that had opened: a refused, timed-out or cancelled open is told by its result
 * instead.
 */
#include "link/relay_event_reader.h"
#include "link/relay_transport.h"
#include "support/nothing_happens.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

using Kind = RelayEventReader::Event::Kind;
// Lets the event kind be used as a column type in the readEvent table. The macro has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Kind)

namespace {

// Two topics, so that tests can tell a subscription to one from a subscription to both.
const QString topicA = QStringLiteral("quenvix_relay_aaaaaaaaaaaa");
const QString topicB = QStringLiteral("quenvix_relay_bbbbbbbbbbbb");

// Takes the first argument of each recorded signal, in the order of emission, so a comparison with
// a list checks content and order together.
QStringList texts(const QSignalSpy& spy) {
    QStringList result;
    for (const QList<QVariant>& arguments : spy)
        result.append(arguments.at(0).toString());
    return result;
}

// Works on a copy. It serves comparisons where texts come from two topics or from separate
// downloads and their order is not fixed.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// A substring search over the logged request lines, used with path parts such as "/file/" to tell
// whether an attachment was asked for.
bool anyRequestContains(const TestRelay& relay, const QString& part) {
    for (const QString& line : relay.requestLog())
        if (line.contains(part))
            return true;
    return false;
}

// The message goes into the JSON unescaped, so it must hold no quotes or backslashes. No line end
// is added: callers add their own, or leave it out to test an unfinished last line.
QByteArray messageEventLine(const QString& message) {
    return QByteArray(R"({"id":"x","time":1,"event":"message","topic":"t","message":")") + message.toUtf8() +
           QByteArray("\"}");
}

// Carries a message text next to the url. A reader that wrongly fell back to the message would
// deliver "You received a file", which no test expects.
QByteArray attachmentEventLine(const QString& url) {
    return QByteArray(R"({"id":"x","time":1,"event":"message","topic":"t","message":"You received a file",)") +
           QByteArray(R"("attachment":{"name":"payload.bin","url":")") + url.toUtf8() + QByteArray("\"}}");
}

// A TLS server on 127.0.0.1 that answers each path with a scripted response,
// sent in separate chunks: for what the relay itself never does (stray
// event-stream lines, broken UTF-8, bodies without a length, redirects) and
// for a host the transport must not download from.
class ScriptedServer : public QObject {
public:
    // The routes fill this in by position, so a field added or moved here changes the meaning of
    // each braced response below.
    struct Response {
        int status = 200;
        QByteArray contentType = "application/x-ndjson";
        // Each entry is written on its own, with a pause after it. In chunked transfer an entry
        // must not be empty, because a chunk of size zero ends the body.
        QList<QByteArray> chunks;
        bool withLength = false;  // Content-Length instead of chunked transfer
        bool finish = true;       // false: the body never ends
        // Whole header lines, each with its own CRLF, since the length or transfer header is
        // appended directly behind them.
        QByteArray extraHeaders;
    };

    // Keyed by the path without its query: "/t/json" answers a request for
    // "/t/json?poll=1&since=24h".
    QHash<QByteArray, Response> routes;
    // Filled for unknown paths too, which are answered with 404, so a test can count requests or
    // show that none came.
    QList<QByteArray> requestedPaths;

    // Has to succeed before host() or url() is used: the system picks the port when listening
    // starts.
    bool start() {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(TestCertificates::instance().serverCertificatePem()));
        QSslKey key(TestCertificates::instance().serverKeyPem(), QSsl::Ec);
        // The key's algorithm is not known here, and reading it as the wrong one yields a null
        // key; RSA is tried when elliptic curve does not fit.
        if (key.isNull())
            key = QSslKey(TestCertificates::instance().serverKeyPem(), QSsl::Rsa);
        config.setPrivateKey(key);
        _server.setSslConfiguration(config);
        // For a TLS server this signal comes when the handshake is done and the socket has been
        // queued, so the request can be read decrypted.
        connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Empties the queue, as more than one connection may be waiting by the time the
            // handler runs.
            while (QTcpSocket* socket = _server.nextPendingConnection())
                serve(socket);
        });
        return _server.listen(QHostAddress::LocalHost);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    QString url(const QString& path) const { return QStringLiteral("https://") + host() + path; }

private:
    // Collects a request until its head is complete, then answers by path. The buffer belongs to
    // one connection and lives as long as the handler that holds it.
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The head may arrive in pieces; until the blank line is there, the request line could
            // still be cut.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The second word of the request line: "GET /t/sse?since=24h HTTP/1.1" gives
            // "/t/sse?since=24h", and the next step cuts that at the question mark to "/t/sse".
            const QByteArray target = buffer->split(' ').value(1);
            buffer->clear();
            const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
            requestedPaths.append(path);
            respond(socket, routes.value(path, Response{404, "text/plain", {"not found"}, true, true, {}}));
        });
        // The socket would otherwise stay with the server until the end of the test.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Writes the head, then leaves the body to writeChunks. One response per connection: the head
    // announces that the connection closes.
    void respond(QTcpSocket* socket, const Response& response) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                          " Scripted\r\nContent-Type: " + response.contentType + "\r\nConnection: close\r\n" +
                          response.extraHeaders;
        // The announced length is the sum of the chunks, so a client can judge the size before any
        // of the body has come.
        if (response.withLength) {
            qsizetype length = 0;
            for (const QByteArray& chunk : response.chunks)
                length += chunk.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        } else {
            head += "Transfer-Encoding: chunked\r\n";
        }
        socket->write(head + "\r\n");
        // The guarded pointer turns null if the client hangs up and the socket is deleted between
        // two chunks.
        writeChunks(QPointer<QTcpSocket>(socket), response, 0);
    }

    // Sends one chunk per call and schedules the next. The response is taken by value because the
    // timer's copy has to outlive the caller's.
    void writeChunks(QPointer<QTcpSocket> socket, Response response, int index) {
        if (!socket)
            return;
        // Past the last chunk. An unfinished response stops here with the connection left open, so
        // the client sees a body that does not end; a finished one gets the closing zero chunk, if
        // chunked, and a disconnect.
        if (index == response.chunks.size()) {
            if (!response.finish)
                return;
            if (!response.withLength)
                socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray& chunk = response.chunks.at(index);
        // With a length the bytes go out as they are. Otherwise the size precedes them in
        // hexadecimal: a chunk of 2000 bytes is announced as "7d0".
        if (response.withLength)
            socket->write(chunk);
        else
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        // Flushing and then waiting 15 ms sends the chunks apart, so the client is likely to read
        // a line or a character in two parts. The timer hangs on the server object and is dropped
        // with it.
        socket->flush();
        QTimer::singleShot(15, this, [this, socket, response, index] { writeChunks(socket, response, index + 1); });
    }

    QSslServer _server;
};

}  // namespace

// Holds the three objects a test works with. Their order of destruction matters, as the transport
// works on a network client it does not own.
class TestRelayTransport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The event rules, without a network.
    void readEvent_data();
    void readEvent();
    void serverSentEventLineRule_data();
    void serverSentEventLineRule();
    void linesSurviveAnyChunking();
    void invalidUtf8IsRefused();
    void attachmentUrlMustBeTheRelays_data();
    void attachmentUrlMustBeTheRelays();

    // WebSocket
    void webSocketOverTwoTopicsReceivesReplayAndLive_data();
    void webSocketOverTwoTopicsReceivesReplayAndLive();
    void refusedUpgradeReturnsFalse();
    void webSocketOpenGivesUpAtTheLimit();
    void burstIsHandedOnInSlicesInOrder_data();
    void burstIsHandedOnInSlicesInOrder();
    void framesQueuedBeforeCancelAreSilent();
    void framesReadBeforeTheRelayWentAreHeardBeforeTheEnd();

    // Server-sent events
    void serverSentEventsDeliverReplayAndLive();
    void serverSentEventsRefusedReturnsFalse();
    void serverSentEventsLineRuleOnTheWire();
    void serverSentEventsWithBrokenUtf8Fail();

    // Poll
    void pollAsksEachTopicInTurn();
    void pollSkipsOnlyTheTopicThatFails();
    void pollGivesUpAtTheResponseLimit();

    // Attachments
    void attachmentIsDownloaded_data();
    void attachmentIsDownloaded();
    void attachmentsFromElsewhereAreIgnored_data();
    void attachmentsFromElsewhereAreIgnored();
    void attachmentDownloadLimits_data();
    void attachmentDownloadLimits();

    // Lifecycle
    void cancelSilencesOldHandlers();
    void replacedSocketIsSilent();
    void cancelWhileOpeningGivesFalseAtOnce_data();
    void cancelWhileOpeningGivesFalseAtOnce();
    void ownerMayTearDownMidPoll_data();
    void ownerMayTearDownMidPoll();
    void clientMayGoAwayUnderAStream();
    void droppedConnectionEnds_data();
    void droppedConnectionEnds();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<RelayTransport> _transport;
};

// Both the relay and the scripted server use a test certificate, which this process has to accept
// before the first connection is made.
void TestRelayTransport::initTestCase() { TestCertificates::trustInThisProcess(); }

void TestRelayTransport::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _network = std::make_unique<QNetworkAccessManager>();
    _transport = std::make_unique<RelayTransport>(_network.get());
    // Generous limits for loopback, so that they do not fire by accident; tests about a limit set
    // a shorter one themselves.
    _transport->webSocketOpenTimeoutMs = 3000;
    _transport->streamOpenTimeoutMs = 3000;
    _transport->pollOpenTimeoutMs = 3000;
    _transport->pollResponseTimeoutMs = 3000;
    _transport->attachmentTimeoutMs = 3000;
}

// The transport goes first, while its client and the relay still exist. Tests that have already
// reset one of these lose nothing by the second reset.
void TestRelayTransport::cleanup() {
    _transport.reset();
    _network.reset();
    _relay.reset();
}

// ---- Event rules ------------------------------------------------------------------

void TestRelayTransport::readEvent_data() {
    QTest::addColumn<QString>("eventText");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("message") << R"({"id":"a","event":"message","topic":"t","message":"hello"})" << Kind::message
                             << "hello";
    // WebSocket frames may carry a line end, which must not spoil the JSON.
    QTest::newRow("frame with trailing newline") << "{\"event\":\"message\",\"message\":\"hi\"}\n"
                                                 << Kind::message << "hi";
    QTest::newRow("open") << R"({"id":"a","event":"open","topic":"a,b"})" << Kind::ignored << "";
    QTest::newRow("keepalive") << R"({"event":"keepalive","message":"x"})" << Kind::ignored << "";
    QTest::newRow("no event key") << R"({"message":"x"})" << Kind::ignored << "";
    QTest::newRow("event not text") << R"({"event":1,"message":"x"})" << Kind::ignored << "";
    QTest::newRow("message not text") << R"({"event":"message","message":42})" << Kind::ignored << "";
    QTest::newRow("not json") << "event: message" << Kind::ignored << "";
    QTest::newRow("array") << R"([{"event":"message","message":"x"}])" << Kind::ignored << "";
    QTest::newRow("attachment wins over message")
        << R"({"event":"message","message":"You received a file","attachment":{"name":"p","url":"https://r/file/a"}})"
        << Kind::attachment << "https://r/file/a";
    // A null or missing url, or an attachment that is no object, counts as no attachment, and the
    // message is used. A url of another type, as in the row with 7, makes the whole event ignored.
    QTest::newRow("null url falls back to message")
        << R"({"event":"message","message":"inline","attachment":{"name":"p","url":null}})" << Kind::message
        << "inline";
    QTest::newRow("attachment without url")
        << R"({"event":"message","message":"m","attachment":{"name":"p"}})" << Kind::message << "m";
    QTest::newRow("url not text ignores the event")
        << R"({"event":"message","message":"m","attachment":{"url":7}})" << Kind::ignored << "";
    QTest::newRow("attachment not an object")
        << R"({"event":"message","message":"m","attachment":"x"})" << Kind::message << "m";
}

// Malformed input is not an error here: it yields an ignored event with empty text, the same as an
// open or keepalive event.
void TestRelayTransport::readEvent() {
    QFETCH(QString, eventText);
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    const RelayEventReader::Event event = RelayEventReader::readEvent(eventText);
    QCOMPARE(event.kind, kind);
    QCOMPARE(event.text, text);
}

void TestRelayTransport::serverSentEventLineRule_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("eventText");  // empty: the line is ignored
    QTest::newRow("data with space") << "data: {\"a\":1}"
                                     << "{\"a\":1}";
    QTest::newRow("data without space") << "data:{\"a\":1}"
                                        << "{\"a\":1}";
    // Spaces and tabs go from both ends, so "data:  x  \t" yields "x"; a line left empty by this
    // is ignored, as the "blank data" row shows.
    QTest::newRow("data trimmed") << "data:  x  \t"
                                  << "x";
    QTest::newRow("empty data") << "data:"
                                << "";
    QTest::newRow("blank data") << "data:    "
                                << "";
    QTest::newRow("event name") << "event: open"
                                << "";
    QTest::newRow("id") << "id: 12"
                        << "";
    QTest::newRow("comment") << ": keepalive"
                             << "";
    QTest::newRow("blank line") << ""
                                << "";
    // The field name has to start the line and be in lower case; this row and the next each break
    // one half of that rule.
    QTest::newRow("indented data") << " data: x"
                                   << "";
    QTest::newRow("upper case") << "DATA: x"
                                << "";
}

// An ignored line gives no value, which is folded into the table's empty string.
void TestRelayTransport::serverSentEventLineRule() {
    QFETCH(QString, line);
    QFETCH(QString, eventText);
    QCOMPARE(RelayEventReader::serverSentEventText(line).value_or(QString()), eventText);
}

// Feeds one stream in pieces of each size from a single byte up to the whole. The result has to be
// the same whatever falls on a cut, be it a multi-byte character or a CRLF pair.
void TestRelayTransport::linesSurviveAnyChunking() {
    // Mixes CRLF, LF and a lone CR as line ends, adds an empty line, and leaves the last line
    // without an end.
    const QByteArray stream = QStringLiteral("eins ✓\r\nzwei 🙂\nrest\rdrei\r\n\r\nletzte").toUtf8();
    const QStringList expected{QStringLiteral("eins ✓"),
                               QStringLiteral("zwei 🙂"),
                               QStringLiteral("rest"),
                               QStringLiteral("drei"),
                               QString(),
                               QStringLiteral("letzte")};
    for (qsizetype size = 1; size <= stream.size(); ++size) {
        // A new reader for each size, since it keeps unfinished bytes between feeds.
        RelayEventReader reader;
        QStringList lines;
        for (qsizetype at = 0; at < stream.size(); at += size)
            QVERIFY(reader.feed(stream.mid(at, size), lines));
        // "letzte" has no line end and comes out here, not from feed().
        QVERIFY(reader.finish(lines));
        QCOMPARE(lines, expected);
    }
    // Splitting the finished body in one go follows the same line rules as feeding it piecemeal.
    QCOMPARE(RelayEventReader::splitBody(stream).value_or(QStringList()), expected);
}

void TestRelayTransport::invalidUtf8IsRefused() {
    // The bytes FF and FE occur nowhere in UTF-8. One bad line costs the whole body, including the
    // "ok" before it.
    QVERIFY(!RelayEventReader::splitBody(QByteArray("ok\n\xff\xfe\n")));
    // C0 AF is a slash spelt in two bytes where one would do; UTF-8 forbids such longer forms, and
    // the surrogate in the next check as well.
    QVERIFY(!RelayEventReader::decodeBody(QByteArray("overlong \xc0\xaf")));
    QVERIFY(!RelayEventReader::decodeBody(QByteArray("surrogate \xed\xa0\x80")));
    // Cut inside a character at the very end.
    QVERIFY(!RelayEventReader::decodeBody(QByteArray("cut \xe2\x9c")));
    QCOMPARE(RelayEventReader::decodeBody(QByteArray("fine \xe2\x9c\x93")).value_or(QString()),
             QStringLiteral("fine ✓"));

    RelayEventReader reader;
    QStringList lines;
    // Ends after two of the three bytes of a check mark. That is no error yet, since the third may
    // come with the next piece.
    QVERIFY(reader.feed("first\n\xe2\x9c", lines));
    // An "x" follows where the third byte was due, so the character can no longer be completed and
    // the reader fails.
    QVERIFY(!reader.feed("x\n", lines));
    QVERIFY(!reader.feed("more\n", lines));  // stays failed
    QVERIFY(!reader.finish(lines));
    // Lines finished before the failure stay with the caller.
    QCOMPARE(lines, QStringList{QStringLiteral("first")});
}

void TestRelayTransport::attachmentUrlMustBeTheRelays_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("relayHost");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("same host and port") << "https://127.0.0.1:8443/file/a.bin"
                                        << "127.0.0.1:8443" << true;
    // Host names compare without regard to case, and a missing port means 443 on both sides.
    QTest::newRow("default port both ways") << "https://Relay.Example/file/a"
                                            << "relay.example" << true;
    QTest::newRow("explicit 443") << "https://relay.example:443/file/a"
                                  << "relay.example" << true;
    QTest::newRow("http") << "http://127.0.0.1:8443/file/a"
                          << "127.0.0.1:8443" << false;
    QTest::newRow("other port") << "https://127.0.0.1:9443/file/a"
                                << "127.0.0.1:8443" << false;
    // The url's missing port is 443, not the relay's 8443, so it does not match.
    QTest::newRow("port missing") << "https://127.0.0.1/file/a"
                                  << "127.0.0.1:8443" << false;
    QTest::newRow("other host") << "https://localhost:8443/file/a"
                                << "127.0.0.1:8443" << false;
    // The relay's name is only the beginning of this host; a comparison by prefix would let it
    // through.
    QTest::newRow("look-alike host") << "https://relay.example.evil/file/a"
                                     << "relay.example" << false;
    QTest::newRow("user info") << "https://x@relay.example/file/a"
                               << "relay.example" << false;
    QTest::newRow("not a url") << "::::"
                               << "relay.example" << false;
    // Without a relay host there is nothing to match, and the answer is no rather than any host.
    QTest::newRow("no relay host") << "https://relay.example/file/a"
                                   << "" << false;
}

void TestRelayTransport::attachmentUrlMustBeTheRelays() {
    QFETCH(QString, url);
    QFETCH(QString, relayHost);
    QFETCH(bool, allowed);
    // Strict parsing makes a malformed text an invalid url instead of a repaired one, and an
    // invalid url is not allowed.
    QCOMPARE(RelayTransport::isRelayAttachmentUrl(QUrl(url, QUrl::StrictMode), relayHost), allowed);
}

// ---- WebSocket ------------------------------------------------------------------------

void TestRelayTransport::webSocketOverTwoTopicsReceivesReplayAndLive_data() {
    QTest::addColumn<QString>("since");
    QTest::addColumn<bool>("replayed");
    QTest::newRow("24h") << "24h" << true;
    QTest::newRow("none") << "none" << false;
}

// Subscribes to both topics over one socket, then checks the stored messages and the live ones
// apart from each other. With since "none" the two earlier messages must not appear.
void TestRelayTransport::webSocketOverTwoTopicsReceivesReplayAndLive() {
    QFETCH(QString, since);
    QFETCH(bool, replayed);
    _relay->inject(topicA, "earlier on a");
    _relay->inject(topicB, "earlier on b");
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);

    QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA, topicB}, since)));
    QVERIFY(_transport->isWebSocketOpen());
    // The two topics share one request, joined by a comma, with the since value passed on as
    // given.
    QVERIFY(_relay->requestLog().contains(QStringLiteral("GET /%1,%2/ws?since=%3").arg(topicA, topicB, since)));

    QStringList expected;
    if (replayed) {
        expected << QStringLiteral("earlier on a") << QStringLiteral("earlier on b");
        // Waiting for the replay first keeps stored and live messages apart: the live ones are
        // injected after it is complete.
        QTRY_COMPARE(sorted(texts(received)), expected);
    }
    _relay->inject(topicA, "live on a");
    _relay->inject(topicB, "live on b ✓");
    expected << QStringLiteral("live on a") << QStringLiteral("live on b ✓");
    // The expected list is sorted as well, because the order between two topics is not fixed.
    QTRY_COMPARE(sorted(texts(received)), sorted(expected));
    waitToShowNothingHappens(50);
    QCOMPARE(received.size(), expected.size());  // open events and the like are not passed on
}

void TestRelayTransport::refusedUpgradeReturnsFalse() {
    _relay->setRefuseWebSocket(true);
    QSignalSpy ended(_transport.get(), &RelayTransport::socketEnded);
    QSignalSpy failed(_transport.get(), &RelayTransport::socketFailed);
    QVERIFY(!QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    QVERIFY(!_transport->isWebSocketOpen());
    waitToShowNothingHappens(50);
    QCOMPARE(ended.size() + failed.size(), 0);  // a failed open is its result, not a signal
}

// The relay holds its answer for 2000 ms and the transport gives up after 200 ms. Ending before
// 1500 ms shows that the transport's own limit closed the attempt, not the late answer.
void TestRelayTransport::webSocketOpenGivesUpAtTheLimit() {
    _relay->setResponseDelayMs(2000);
    _transport->webSocketOpenTimeoutMs = 200;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!_transport->isWebSocketOpen());
}

// ---- Server-sent events --------------------------------------------------------------------

void TestRelayTransport::burstIsHandedOnInSlicesInOrder_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("sliceMs");
    QTest::newRow("websocket, one frame per turn") << "ws" << 0;
    // A slice of 60000 ms is far longer than the burst takes, so the time limit does not split it.
    QTest::newRow("websocket, the whole burst in one turn") << "ws" << 60000;
    QTest::newRow("poll, one line per turn") << "poll" << 0;
    QTest::newRow("poll, the whole body in one turn") << "poll" << 60000;
}

// What the relay replays at once reaches the owner complete and in the order
// it was sent, however thinly it is sliced; with the thinnest slices the
// event loop runs between any two texts.
void TestRelayTransport::burstIsHandedOnInSlicesInOrder() {
    QFETCH(QString, path);
    QFETCH(int, sliceMs);
    constexpr int kTexts = 40;
    QStringList expected;
    for (int i = 0; i < kTexts; ++i) {
        expected.append(QStringLiteral("text %1 of the burst").arg(i));
        // Injected before opening, so the relay replays all forty at once.
        _relay->inject(topicA, expected.last().toUtf8());
    }
    _transport->deliverySliceMs = sliceMs;

    // A timer with interval zero fires once per pass of the event loop. Its count, noted for each
    // text, tells which pass the text was delivered in.
    int turns = 0;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    connect(&everyTurn, &QTimer::timeout, this, [&turns] { ++turns; });
    everyTurn.start();
    QStringList received;
    QList<int> turnOfEach;
    connect(_transport.get(), &RelayTransport::rawTextReceived, this, [&](const QString& text) {
        received.append(text);
        turnOfEach.append(turns);
    });
    if (path == QLatin1String("ws"))
        QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    else
        QCoro::waitFor(_transport->pollTopics(_relay->host(), {topicA}));
    QTRY_COMPARE(received.size(), kTexts);
    QCOMPARE(received, expected);
    // With one text per turn, forty texts should be spread over about as many passes. Asking for
    // twenty leaves room for passes in which the counting timer came after a text.
    if (sliceMs == 0) {
        const QSet<int> distinct(turnOfEach.cbegin(), turnOfEach.cend());
        QVERIFY2(distinct.size() >= kTexts / 2, qPrintable(QStringLiteral("%1 turns").arg(distinct.size())));
    }
}

// The slice of 0 ms spreads the burst over many turns, so frames are still queued when the handler
// cancels at the third text. The cancel has to empty that queue in effect at once, though its task
// is not waited for.
void TestRelayTransport::framesQueuedBeforeCancelAreSilent() {
    for (int i = 0; i < 20; ++i)
        _relay->inject(topicA, QByteArray("queued ") + QByteArray::number(i));
    _transport->deliverySliceMs = 0;
    QStringList received;
    bool cancelled = false;
    connect(_transport.get(), &RelayTransport::rawTextReceived, this, [&](const QString& text) {
        received.append(text);
        // The owner drops the socket while its burst is still being handed on.
        if (received.size() == 3 && !cancelled) {
            cancelled = true;
            _transport->cancel();  // not waited for
        }
    });
    QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    QTRY_VERIFY(cancelled);
    waitToShowNothingHappens(50);
    // Exactly the texts up to the cancel: the other seventeen were replayed by the relay but must
    // not be heard.
    QCOMPARE(received, (QStringList{"queued 0", "queued 1", "queued 2"}));
}

void TestRelayTransport::framesReadBeforeTheRelayWentAreHeardBeforeTheEnd() {
    constexpr int kTexts = 20;
    for (int i = 0; i < kTexts; ++i)
        _relay->inject(topicA, QByteArray("before the drop ") + QByteArray::number(i));
    _transport->deliverySliceMs = 0;
    // One list for texts and endings, because separate spies could not show whether the end came
    // after the last text.
    QStringList events;
    connect(_transport.get(), &RelayTransport::rawTextReceived, this,
            [&](const QString& text) { events.append(text); });
    connect(_transport.get(), &RelayTransport::socketEnded, this, [&] { events.append(QStringLiteral("ended")); });
    connect(_transport.get(), &RelayTransport::socketFailed, this, [&] { events.append(QStringLiteral("failed")); });
    QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    // Every frame read, most of them still waiting for their turn, when the relay goes.
    QTRY_COMPARE(int(events.size()) + _transport->pendingFrameCount(), kTexts);
    // Heard and pending texts add up to twenty at this point. If none were pending, the drop below
    // would not test the order of queue and end.
    QVERIFY(_transport->pendingFrameCount() > 0);
    _relay->dropAllConnections();
    // Twenty texts and one ending. An end reported while frames were still queued would take an
    // earlier place in the list and fail the comparison by position.
    QTRY_COMPARE(events.size(), qsizetype(kTexts + 1));
    for (int i = 0; i < kTexts; ++i)
        QCOMPARE(events[i], QStringLiteral("before the drop %1").arg(i));
    QCOMPARE(events.last(), QStringLiteral("ended"));
    waitToShowNothingHappens(50);
    QCOMPARE(events.size(), qsizetype(kTexts + 1));
}

void TestRelayTransport::serverSentEventsDeliverReplayAndLive() {
    _relay->inject(topicA, "earlier");
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QVERIFY(QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    QVERIFY(_transport->isStreamOpen());
    // No since value was given, so the request shows the default of 24 hours, which is why the
    // earlier message is replayed.
    QVERIFY(_relay->requestLog().contains(QStringLiteral("GET /%1/sse?since=24h").arg(topicA)));
    QTRY_COMPARE(texts(received), QStringList{QStringLiteral("earlier")});
    _relay->inject(topicA, "live ✓");
    // Goes to a topic outside the subscription and must not turn up in the texts.
    _relay->inject(topicB, "other topic");
    QTRY_COMPARE(texts(received), (QStringList{QStringLiteral("earlier"), QStringLiteral("live ✓")}));
    waitToShowNothingHappens(50);
    QCOMPARE(received.size(), 2);
}

// Two ways for an open to fail: the relay answers that the path does not exist, or it answers too
// late. Both give false, and the first is also checked for stray signals.
void TestRelayTransport::serverSentEventsRefusedReturnsFalse() {
    _relay->setSseNotFound(true);
    QSignalSpy ended(_transport.get(), &RelayTransport::streamEnded);
    QSignalSpy failed(_transport.get(), &RelayTransport::streamFailed);
    QVERIFY(!QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    QVERIFY(!_transport->isStreamOpen());
    waitToShowNothingHappens(50);
    QCOMPARE(ended.size() + failed.size(), 0);

    _relay->setSseNotFound(false);
    // The answer is held for 2000 ms against a limit of 200 ms, so returning within 1500 ms has to
    // be the work of the limit.
    _relay->setResponseDelayMs(2000);
    _transport->streamOpenTimeoutMs = 200;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    QVERIFY(clock.elapsed() < 1500);
}

void TestRelayTransport::serverSentEventsLineRuleOnTheWire() {
    ScriptedServer server;
    QVERIFY(server.start());
    // Cut inside a JSON text and inside a character, with every kind of stray line.
    const QByteArray two = messageEventLine(QStringLiteral("two ✓"));
    // Points one byte into the three-byte check mark, so the event below is split inside both its
    // JSON text and a character.
    const qsizetype cut = two.indexOf("\xe2\x9c\x93") + 1;
    // Three events should come through: "one" without a space after the colon, "two" from its two
    // halves, and "last", which has no line end and is handed on when the body ends. The open
    // event, comment, id, retry, empty data and "nodata:" lines yield nothing.
    server.routes["/t/sse"] = {
        200,
        "text/event-stream",
        {"event: open\ndata: {\"event\":\"open\",\"topic\":\"t\"}\n\n", ": a comment\nid: 5\nretry: 10\n",
         "data:" + messageEventLine(QStringLiteral("one")) + "\r\n\r\n", "data:\ndata:   \n", "data: " + two.left(cut),
         two.mid(cut) + "\n\n", "nodata: " + messageEventLine(QStringLiteral("stray")) + "\n",
         "data: " + messageEventLine(QStringLiteral("last"))},
        false,
        true,
        {}};
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QSignalSpy ended(_transport.get(), &RelayTransport::streamEnded);
    QSignalSpy failed(_transport.get(), &RelayTransport::streamFailed);
    QVERIFY(QCoro::waitFor(_transport->openServerSentEvents(server.host(), QStringLiteral("t"))));
    // The scripted body finishes properly, which counts as an end, not as a failure.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(texts(received), (QStringList{QStringLiteral("one"), QStringLiteral("two ✓"), QStringLiteral("last")}));
    QVERIFY(!_transport->isStreamOpen());
}

void TestRelayTransport::serverSentEventsWithBrokenUtf8Fail() {
    ScriptedServer server;
    QVERIFY(server.start());
    // The body is left open, so the failure reported below can come from the broken bytes alone
    // and not from the connection closing.
    server.routes["/t/sse"] = {200,
                               "text/event-stream",
                               {"data: " + messageEventLine(QStringLiteral("fine")) + "\n\n", "data: \xff\xfe\n\n",
                                "data: " + messageEventLine(QStringLiteral("after")) + "\n\n"},
                               false,
                               false,
                               {}};
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QSignalSpy ended(_transport.get(), &RelayTransport::streamEnded);
    QSignalSpy failed(_transport.get(), &RelayTransport::streamFailed);
    QVERIFY(QCoro::waitFor(_transport->openServerSentEvents(server.host(), QStringLiteral("t"))));
    // Broken UTF-8 ends the whole stream as failed: "fine" was delivered before it, while "after"
    // is not heard though it is well formed.
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(texts(received), QStringList{QStringLiteral("fine")});
    QVERIFY(!_transport->isStreamOpen());
}

// ---- Poll -------------------------------------------------------------------------------------

void TestRelayTransport::pollAsksEachTopicInTurn() {
    _relay->inject(topicA, "a1");
    _relay->inject(topicA, "a2");
    _relay->inject(topicB, "b1");
    // Leaves the log empty, so that it can be compared whole with the two poll requests.
    _relay->clearRequestLog();
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QCoro::waitFor(_transport->pollTopics(_relay->host(), {topicA, topicB}));
    // Compared unsorted: the topics are asked one after another, so the texts of the first come
    // before those of the second. They are all there when the poll returns, with no further
    // waiting.
    QCOMPARE(texts(received), (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1")}));
    QCOMPARE(_relay->requestLog(), (QStringList{QStringLiteral("GET /%1/json?poll=1&since=24h").arg(topicA),
                                                QStringLiteral("GET /%1/json?poll=1&since=24h").arg(topicB)}));
}

void TestRelayTransport::pollSkipsOnlyTheTopicThatFails() {
    ScriptedServer server;
    QVERIFY(server.start());
    // Blank lines and a line that is no JSON are skipped without losing the messages around them.
    server.routes["/good1/json"] = {200,
                                    "application/x-ndjson",
                                    {messageEventLine(QStringLiteral("g1")) + "\n\n   \n",
                                     "not json\n" + messageEventLine(QStringLiteral("g2")) + "\n"},
                                    true,
                                    true,
                                    {}};
    // The broken bytes come after a good line, yet "lost" must not be delivered: a poll body is
    // refused as a whole, unlike a stream, which has already handed on its earlier lines.
    server.routes["/broken/json"] = {
        200, "application/x-ndjson", {messageEventLine(QStringLiteral("lost")) + "\n\xff\n"}, true, true, {}};
    server.routes["/refused/json"] = {429, "application/json", {R"({"code":42901})"}, true, true, {}};
    // Sent without a length and without a final line end; its one message still counts.
    server.routes["/good2/json"] = {200, "application/x-ndjson", {messageEventLine(QStringLiteral("g3"))}, false, true,
                                    {}};
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QCoro::waitFor(_transport->pollTopics(server.host(),
                                          {QStringLiteral("good1"), QStringLiteral("broken"), QStringLiteral("missing"),
                                           QStringLiteral("refused"), QStringLiteral("good2")}));
    QCOMPARE(texts(received), (QStringList{QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3")}));
    // All five topics were asked, including the one after three failures of different kinds:
    // broken text, 404 and 429.
    QCOMPARE(server.requestedPaths.size(), 5);
}

void TestRelayTransport::pollGivesUpAtTheResponseLimit() {
    _relay->inject(topicA, "late");
    _relay->inject(topicB, "late too");
    _relay->setResponseDelayMs(1500);
    // The limit holds per topic, so two topics cost about 300 ms. The relay would answer after
    // 1500 ms, and the 1400 ms bound below lies between the two.
    _transport->pollResponseTimeoutMs = 150;
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(_transport->pollTopics(_relay->host(), {topicA, topicB}));
    QVERIFY2(clock.elapsed() < 1400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(received.size(), 0);
}

// ---- Attachments --------------------------------------------------------------------------------

void TestRelayTransport::attachmentIsDownloaded_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("onWorker");
    // Gives six rows: the three receiving paths, each with decoding on this thread and on a
    // worker.
    for (const bool onWorker : {false, true}) {
        const char* where = onWorker ? ", decoded on a worker" : ", decoded here";
        QTest::addRow("websocket%s", where) << "ws" << onWorker;
        QTest::addRow("server-sent events%s", where) << "sse" << onWorker;
        QTest::addRow("poll%s", where) << "poll" << onWorker;
    }
}

void TestRelayTransport::attachmentIsDownloaded() {
    QFETCH(QString, path);
    QFETCH(bool, onWorker);
    // A threshold of one byte sends any attachment body to the worker; otherwise the transport's
    // own threshold stays in force.
    if (onWorker)
        _transport->offThreadDecodeBytes = 1;
    // Long enough for the relay to keep it as a file, and marked as one.
    const QByteArray body = QByteArray("long envelope ✓ ") + QByteArray(5000, 'x');
    const QByteArray named = "named file body";
    _relay->inject(topicA, body);
    // Short enough to go inline, but the file name header makes the relay keep it as a file. Both
    // ways of becoming an attachment are covered.
    _relay->inject(topicA, named, {{"x-filename", "payload.bin"}});
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    if (path == QLatin1String("ws"))
        QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    else if (path == QLatin1String("sse"))
        QVERIFY(QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    else
        QCoro::waitFor(_transport->pollTopics(_relay->host(), {topicA}));
    QTRY_COMPARE(received.size(), 2);
    // Two separate downloads may finish in either order, hence the sorting.
    QCOMPARE(sorted(texts(received)), sorted({QString::fromUtf8(body), QString::fromUtf8(named)}));
    // Shows that the bodies were fetched as files and did not arrive inline.
    QVERIFY(anyRequestContains(*_relay, QStringLiteral("/file/")));
}

void TestRelayTransport::attachmentsFromElsewhereAreIgnored_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("plain http") << "http";
    QTest::newRow("another host name") << "host";
    QTest::newRow("another port") << "port";
}

// The relay names an attachment address that differs from its own in scheme, host name or port.
// The transport must drop the event without making a request, and carry on with the next message.
void TestRelayTransport::attachmentsFromElsewhereAreIgnored() {
    QFETCH(QString, where);
    ScriptedServer elsewhere;
    QVERIFY(elsewhere.start());
    // Would be delivered as text if the transport followed the foreign address.
    elsewhere.routes["/file/payload"] = {200, "text/plain", {"served from elsewhere"}, true, true, {}};
    const quint16 port = _relay->port();
    if (where == QLatin1String("http"))
        _relay->setAttachmentBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    else if (where == QLatin1String("host"))
        _relay->setAttachmentBaseUrl(
            QStringLiteral("https://localhost:%1").arg(port));  // the relay itself, by another name
    else
        _relay->setAttachmentBaseUrl(QStringLiteral("https://") + elsewhere.host());
    _relay->inject(topicA, QByteArray(5000, 'a'));
    _relay->inject(topicA, "inline after it");
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QCoro::waitFor(_transport->pollTopics(_relay->host(), {topicA}));
    // The attachment event's own message text is not delivered in its place either.
    QCOMPARE(texts(received), QStringList{QStringLiteral("inline after it")});
    QVERIFY(!anyRequestContains(*_relay, QStringLiteral("/file/")));
    QVERIFY(elsewhere.requestedPaths.isEmpty());
}

void TestRelayTransport::attachmentDownloadLimits_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("under the limit") << QByteArray("/file/small") << true;
    QTest::newRow("announced too large") << QByteArray("/file/announced") << false;
    QTest::newRow("too large without a length") << QByteArray("/file/unannounced") << false;
    QTest::newRow("redirect not followed") << QByteArray("/file/redirect") << false;
    QTest::newRow("not found") << QByteArray("/file/gone") << false;
    QTest::newRow("not utf-8") << QByteArray("/file/binary") << false;
    QTest::newRow("never ends") << QByteArray("/file/endless") << false;
}

// Each row serves one file through a poll whose second line is an inline message. A rejected file
// must cost neither that message nor the rest of the poll.
void TestRelayTransport::attachmentDownloadLimits() {
    QFETCH(QByteArray, file);
    QFETCH(bool, delivered);
    ScriptedServer relay;
    QVERIFY(relay.start());
    // The largest body accepted has exactly this size: the small file has 2000 + 2000 = 4000 bytes
    // and passes, while the announced one has 4001.
    _transport->maxAttachmentBytes = 4000;
    _transport->attachmentTimeoutMs = 300;
    relay.routes["/file/small"] = {200, "text/plain", {QByteArray(2000, 's'), QByteArray(2000, 's')}, false, true, {}};
    relay.routes["/file/announced"] = {200, "text/plain", {QByteArray(4001, 'a')}, true, true, {}};
    // Grows to 6000 bytes with no length in the head, so its size shows only as the bytes come in.
    relay.routes["/file/unannounced"] = {
        200, "text/plain", {QByteArray(2000, 'u'), QByteArray(2000, 'u'), QByteArray(2000, 'u')}, false, true, {}};
    // Points at the small file, which would be accepted. Delivery would therefore betray a
    // redirect that was followed.
    relay.routes["/file/redirect"] = {
        302, "text/plain", {}, true, true, "Location: " + relay.url(QStringLiteral("/file/small")).toUtf8() + "\r\n"};
    relay.routes["/file/gone"] = {404, "application/json", {R"({"code":40401})"}, true, true, {}};
    relay.routes["/file/binary"] = {200, "application/octet-stream", {QByteArray("\x00\xff\xfe", 3)}, true, true, {}};
    // Sends one piece and then stays open, so the 300 ms limit has to end it.
    relay.routes["/file/endless"] = {200, "text/plain", {"begins"}, false, false, {}};
    relay.routes["/t/json"] = {200,
                               "application/x-ndjson",
                               {attachmentEventLine(relay.url(QString::fromLatin1(file))) + "\n",
                                messageEventLine(QStringLiteral("inline")) + "\n"},
                               true,
                               true,
                               {}};
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(_transport->pollTopics(relay.host(), {QStringLiteral("t")}));
    QVERIFY(clock.elapsed() < 2000);
    QStringList expected;
    // The small file's 4000 letters come before the inline text, in the order of the event lines.
    if (delivered)
        expected << QString(4000, u's');
    expected << QStringLiteral("inline");
    QCOMPARE(texts(received), expected);
    QVERIFY(relay.requestedPaths.contains(file));
    // The small file may be requested in its own row alone; seeing it in the redirect row would
    // mean the redirect was followed.
    QVERIFY(!relay.requestedPaths.contains("/file/small") || file == "/file/small");
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void TestRelayTransport::cancelSilencesOldHandlers() {
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QSignalSpy ended(_transport.get(), &RelayTransport::socketEnded);
    QSignalSpy failed(_transport.get(), &RelayTransport::socketFailed);
    QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    // Waits until the relay counts the subscription, so that the drop to zero after the cancel
    // means something.
    QTRY_COMPARE(_relay->openSubscriptionCount(), 1);
    // A download is under way when the subscription is cancelled.
    _relay->setResponseDelayMs(400);
    _relay->inject(topicA, QByteArray(5000, 'd'));
    // The relay has the file request but holds the answer for 400 ms, which places the cancel in
    // the middle of the download.
    QTRY_VERIFY(anyRequestContains(*_relay, QStringLiteral("/file/")));
    QCoro::waitFor(_transport->cancel());
    QVERIFY(!_transport->isWebSocketOpen());
    QTRY_COMPARE(_relay->openSubscriptionCount(), 0);
    _relay->inject(topicA, "after cancel");
    // Longer than the 400 ms hold, so a download that had survived the cancel would have delivered
    // its text by now.
    waitToShowNothingHappens(700);
    QCOMPARE(received.size(), 0);
    // A cancel is the owner's own doing and is not reported as an end or a failure.
    QCOMPARE(ended.size() + failed.size(), 0);
}

// Opening a second socket without a cancel replaces the first. The old one must neither deliver
// texts nor report its end, and the relay is left with one subscription.
void TestRelayTransport::replacedSocketIsSilent() {
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    QSignalSpy ended(_transport.get(), &RelayTransport::socketEnded);
    QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicB}, QStringLiteral("none"))));
    _relay->inject(topicA, "to the old socket");
    _relay->inject(topicB, "to the new socket");
    QTRY_COMPARE(texts(received), QStringList{QStringLiteral("to the new socket")});
    waitToShowNothingHappens(100);
    QCOMPARE(received.size(), 1);
    QCOMPARE(ended.size(), 0);
    QTRY_COMPARE(_relay->openSubscriptionCount(), 1);
}

void TestRelayTransport::cancelWhileOpeningGivesFalseAtOnce_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("websocket") << "ws";
    QTest::newRow("server-sent events") << "sse";
}

// Cancels an open that the relay is still holding back. The opening task has to give false at once
// and not wait for the relay's answer or for its own limit.
void TestRelayTransport::cancelWhileOpeningGivesFalseAtOnce() {
    QFETCH(QString, path);
    _relay->setResponseDelayMs(1500);
    // Limits of 5000 ms lie beyond the relay's 1500 ms, so a quick end below can come from the
    // cancel alone.
    _transport->webSocketOpenTimeoutMs = 5000;
    _transport->streamOpenTimeoutMs = 5000;
    QSignalSpy received(_transport.get(), &RelayTransport::rawTextReceived);
    _relay->inject(topicA, "replayed");
    // Empty until the opening task finishes, which keeps "not done yet" apart from the result
    // false.
    std::optional<bool> opened;
    const bool webSocket = path == QLatin1String("ws");
    // A braced list inside a coroutine trips GCC 12 ("array used as initializer").
    const QStringList topics{topicA};
    const QString host = _relay->host();
    // The lambda is kept in a named variable because its coroutine reads the captures through it
    // after being suspended.
    auto open = [&]() -> QCoro::Task<void> {
        if (webSocket) {
            auto opening = _transport->openWebSocket(host, topics);
            opened = co_await opening;
        } else {
            auto opening = _transport->openServerSentEvents(host, topicA);
            opened = co_await opening;
        }
    };
    QElapsedTimer clock;
    clock.start();
    // Runs at once up to its first wait, so the request goes out while the test continues below.
    auto opening = open();
    QTRY_VERIFY(anyRequestContains(*_relay, QLatin1Char('/') + path));  // the relay holds it
    QCoro::waitFor(_transport->cancel());
    QTRY_VERIFY(opened.has_value());
    QCOMPARE(*opened, false);
    // Under the relay's 1500 ms, so the result did not come from its answer.
    QVERIFY2(clock.elapsed() < 1400, qPrintable(QString::number(clock.elapsed())));
    waitToShowNothingHappens(1600);  // past the relay's delay: the old request must stay silent
    QCOMPARE(received.size(), 0);
    QVERIFY(!_transport->isWebSocketOpen());
    QVERIFY(!_transport->isStreamOpen());
}

void TestRelayTransport::ownerMayTearDownMidPoll_data() {
    QTest::addColumn<bool>("clientFirst");
    QTest::newRow("transport destroyed") << false;
    QTest::newRow("client destroyed") << true;
}

// Destroys the transport or its network client while the first topic's answer is outstanding. The
// waiting coroutine must still finish, since an owner that awaits the poll would otherwise hang.
void TestRelayTransport::ownerMayTearDownMidPoll() {
    QFETCH(bool, clientFirst);
    _relay->inject(topicA, QByteArray(5000, 'p'));
    _relay->inject(topicB, "b");
    bool done = false;
    const QStringList topics{topicA, topicB};
    const QString host = _relay->host();
    auto poll = [&]() -> QCoro::Task<void> {
        auto pollingTopics = _transport->pollTopics(host, topics);
        co_await pollingTopics;
        done = true;
    };
    // Holds the answer for 150 ms, which leaves time to destroy something between the request and
    // its reply.
    _relay->setResponseDelayMs(150);
    auto polling = poll();
    QTRY_VERIFY(anyRequestContains(*_relay, QStringLiteral("/json?poll=1")));
    if (clientFirst)
        _network.reset();
    else
        _transport.reset();
    // Completion is what counts here; texts that had not arrived are simply lost.
    QTRY_VERIFY(done);
    // Twice the relay's delay, so that a late answer meets the torn-down objects while the test is
    // still running.
    waitToShowNothingHappens(300);
}

// The transport outlives its client. The stream then counts as closed, a new open gives false, and
// poll and cancel return without a client to work with; no end or failure is signalled for the
// stream.
void TestRelayTransport::clientMayGoAwayUnderAStream() {
    QSignalSpy ended(_transport.get(), &RelayTransport::streamEnded);
    QSignalSpy failed(_transport.get(), &RelayTransport::streamFailed);
    QVERIFY(QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    _network.reset();
    QVERIFY(!_transport->isStreamOpen());
    QVERIFY(!QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    QCoro::waitFor(_transport->pollTopics(_relay->host(), {topicA}));
    QCoro::waitFor(_transport->cancel());
    QCOMPARE(ended.size() + failed.size(), 0);
}

void TestRelayTransport::droppedConnectionEnds_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("websocket") << "ws";
    QTest::newRow("server-sent events") << "sse";
}

// A connection that the relay drops after opening is reported once, as ended and not as failed, on
// the socket's or the stream's own signals.
void TestRelayTransport::droppedConnectionEnds() {
    QFETCH(QString, path);
    const bool webSocket = path == QLatin1String("ws");
    QSignalSpy ended(_transport.get(), webSocket ? &RelayTransport::socketEnded : &RelayTransport::streamEnded);
    QSignalSpy failed(_transport.get(), webSocket ? &RelayTransport::socketFailed : &RelayTransport::streamFailed);
    if (webSocket)
        QVERIFY(QCoro::waitFor(_transport->openWebSocket(_relay->host(), {topicA})));
    else
        QVERIFY(QCoro::waitFor(_transport->openServerSentEvents(_relay->host(), topicA)));
    // The relay must know of the subscription first, or the drop could miss it.
    QTRY_COMPARE(_relay->openSubscriptionCount(), 1);
    _relay->dropAllConnections();
    QTRY_COMPARE(ended.size(), 1);
    // Gives a second ending or a late failure time to show up before the counts are checked again.
    waitToShowNothingHappens(50);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!_transport->isWebSocketOpen());
    QVERIFY(!_transport->isStreamOpen());
}

QTEST_GUILESS_MAIN(TestRelayTransport)
#include "tst_relay_transport.moc"
