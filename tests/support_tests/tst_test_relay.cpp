/*
 * Checks the loopback relay through real TLS clients: Qt's HTTP and WebSocket classes, and bare
 * sockets where the exact bytes matter. Each test gets a fresh relay and network manager from
 * init(), publishes over HTTP or by injection, and compares what the answer, the subscribers and
 * the relay's own record say. Relay and clients share one thread, so every wait has to run the
 * event loop; a blocking wait would stop the relay as well. Streams are read through a
 * StreamReader, and a test normally waits for the open event before it publishes, because a stream
 * without a since value replays nothing.
 */
#include "core/utils/json.h"
#include "platform/clock.h"
#include "support/nothing_happens.h"
#include "support/relay_since.h"
#include "support/test_relay.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

// What sendUrl() got back. A status of 0 means that no HTTP answer came, either because the
// connection failed or because the wait ran out.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;  // lower-cased names

    // Parses the body anew on each call, so a test that reads several fields keeps the result in a
    // local.
    Json json() const { return Json::parse(body.toStdString()); }
};

using Headers = QMap<QByteArray, QByteArray>;

Json parseLine(const QByteArray& line) { return Json::parse(line.toStdString()); }

// A missing key gives an empty string, so the key is looked up before the const Json is indexed. A
// key that is present must hold a string.
QString text(const Json& json, const char* key) {
    return json.contains(key) ? QString::fromStdString(json[key].get<std::string>()) : QString();
}

// Lines of a streamed response, as they arrive. Owns the reply: it is cut when the reader goes.
struct StreamReader {
    // Turns null when the reply is destroyed elsewhere, for example with its network manager, and
    // the destructor then has nothing to cut.
    QPointer<QNetworkReply> reply;
    // Everything received so far. Nothing is removed after a line is split off, so a test can
    // still count separators and check the exact framing here.
    QByteArray raw;
    QList<QByteArray> lines;

    StreamReader() = default;
    // The readyRead handler holds this reader's address and the destructor ends the reply, so a
    // copy would get no data and would cut the original's stream.
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader() {
        if (reply) {
            // Disconnecting comes first because abort() emits signals at once, and the readyRead
            // handler must not run on a reader that is being destroyed. The reply itself is
            // deleted later by the event loop.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

    // Call this before control goes back to the event loop, so that no readyRead is missed. The
    // connection's context is the reply, which means it does not end by itself when the reader
    // goes; the destructor takes care of that.
    void attach(QNetworkReply* streamReply) {
        reply = streamReply;
        QObject::connect(streamReply, &QIODevice::readyRead, streamReply, [this] {
            raw += reply->readAll();
            qsizetype newline;
            // A chunk may end in the middle of a line. With "ab\ncd" in raw, "ab" becomes a line
            // and consumed moves to 3; "cd" stays pending. When the next "\n" arrives at index 5,
            // the search starts at 3, "cd" is added and consumed becomes 6.
            while ((newline = raw.indexOf('\n', consumed)) >= 0) {
                lines.append(raw.mid(consumed, newline - consumed));
                consumed = newline + 1;
            }
        });
    }
    // Non-empty lines only (SSE blank separators are checked on raw).
    QList<QByteArray> events() const {
        // The list is built anew for each call, but lines only grow at the end, so an index that
        // was valid once keeps pointing at the same event.
        QList<QByteArray> result;
        for (const QByteArray& line : lines) {
            if (!line.isEmpty())
                result.append(line);
        }
        return result;
    }

private:
    // Index in raw of the first byte that has not been given out as part of a line. It never
    // passes raw.size().
    qsizetype consumed = 0;
};

}  // namespace

class TestTestRelay : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void publishStoresInlineOrAttachment_data();
    void publishStoresInlineOrAttachment();
    void publishReadsHeadersAndQueryParameters();
    void publishRejectsWhatTheRelayRejects_data();
    void publishRejectsWhatTheRelayRejects();
    void attachmentIsServedAtItsUrlUntilExpiry();
    void cacheAndAttachmentsExpireWithTheClock();
    void attachmentUrlFollowsConfiguredBase();
    void routesByTopicRule_data();
    void routesByTopicRule();

    void streamSendsOpenFirstThenLive();
    void sinceSelectsCachedMessages_data();
    void sinceSelectsCachedMessages();
    void durationsReadLikeTheRelay_data();
    void durationsReadLikeTheRelay();
    void pollEndsAfterCachedMessages();
    void webSocketPollClosesWithoutOpen();
    void webSocketReceivesLiveMessagesOfEveryTopic();
    void sseFramesMessagesWithoutEventLines();
    void keepalivesArriveOnTheConfiguredInterval();
    void rawConnectionHandlesChunkedAndPipelinedRequests();
    void webSocketThatNeverPongsIsDropped();

    void refusedWebSocketUpgrade();
    void sseNotFound();
    void publishStatusSwitch_data();
    void publishStatusSwitch();
    void dropAllConnectionsCutsEveryStream();
    void deliverTwiceRepeatsLiveMessages();
    void responseDelayHoldsTheAnswer();
    void injectedMessagesReachSubscribers();
    void restartKeepsTheCache();
    void rateLimitRefusesTheSixtyFirstRequest();

private:
    // The path is appended to the relay's base URL as it stands, so it starts with a slash and
    // carries its own query and percent-encoding.
    Answer send(const QByteArray& verb, const QString& path, const QByteArray& body = {}, const Headers& headers = {});
    Answer sendUrl(const QByteArray& verb, const QUrl& url, const QByteArray& body = {}, const Headers& headers = {});
    QNetworkReply* openStream(const QString& path, StreamReader& reader);
    QString publishText(const QString& topic, const QByteArray& body, const Headers& headers = {});

    std::unique_ptr<TestRelay> m_relay;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Runs before every test function and every data row, so stored messages, request log and fault
// switches never carry over. The relay picks a free port, which is why the tests build their
// addresses from host(), port() or baseUrl().
void TestTestRelay::init() {
    m_relay = std::make_unique<TestRelay>();
    QVERIFY(m_relay->start());
    QVERIFY(m_relay->port() != 0);
    QCOMPARE(m_relay->host(), QStringLiteral("127.0.0.1:%1").arg(m_relay->port()));
    m_network = std::make_unique<QNetworkAccessManager>();
}

// The client side goes first: destroying the manager also destroys the replies it still owns, and
// only then is the relay taken down.
void TestTestRelay::cleanup() {
    m_network.reset();
    m_relay.reset();
}

Answer TestTestRelay::send(const QByteArray& verb, const QString& path, const QByteArray& body,
                           const Headers& headers) {
    return sendUrl(verb, QUrl(m_relay->baseUrl() + path), body, headers);
}

Answer TestTestRelay::sendUrl(const QByteArray& verb, const QUrl& url, const QByteArray& body, const Headers& headers) {
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // An empty body is sent with no content type, as a plain GET or a publish without text would
    // be.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain; charset=utf-8"));
    // HEAD goes through head() so that Qt knows the answer has a Content-Length but no body to
    // wait for.
    QNetworkReply* reply =
        verb == "HEAD" ? m_network->head(request) : m_network->sendCustomRequest(request, verb, body);
    // The spy is in place before the event loop runs again, so finished cannot slip by. Its wait()
    // also lets the relay, on this same thread, read the request and answer it.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Answer answer;
    if (!finished.wait(10000)) {
        // The default Answer has status 0, so the caller's status check fails. The aborted reply
        // stays with the manager until cleanup().
        reply->abort();
        return answer;
    }
    // Without an HTTP answer the attribute is invalid and toInt() gives 0. The test that publishes
    // to a stopped relay relies on this.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return answer;
}

// Returns before anything has arrived. The reader takes over the reply, so callers may abort it
// but must not delete it. Wait for the open event before publishing something the stream should
// receive live.
QNetworkReply* TestTestRelay::openStream(const QString& path, StreamReader& reader) {
    QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(m_relay->baseUrl() + path)));
    reader.attach(reply);
    return reply;
}

QString TestTestRelay::publishText(const QString& topic, const QByteArray& body, const Headers& headers) {
    const Answer answer = send("POST", QLatin1Char('/') + topic, body, headers);
    // A refused publish gives an empty id, so a later comparison with a received id fails instead
    // of passing unnoticed.
    if (answer.status != 200)
        return {};
    return text(answer.json(), "id");
}

// ---------------------------------------------------------------------------------------------
// Publishing

void TestTestRelay::publishStoresInlineOrAttachment_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");

    // This row and the next pin the limit: 4095 bytes are still text, and one byte more turns the
    // same content into a file.
    QTest::newRow("4095 bytes stay inline")
        << QByteArray(4095, 'a') << Headers() << false << QString(4095, QLatin1Char('a')) << QString() << QString();
    QTest::newRow("4096 bytes become an attachment")
        << QByteArray(4096, 'a') << Headers() << true << QStringLiteral("You received a file: attachment.txt")
        << QStringLiteral("attachment.txt") << QStringLiteral("text/plain; charset=utf-8");
    // Seven bytes are far below the size limit, so the file name alone decides. The type comes out
    // as JSON although the name ends in .bin, so it follows the content and not the extension.
    QTest::newRow("X-Filename makes a short body an attachment")
        << QByteArray("{\"v\":1}") << Headers{{"X-Filename", "payload.bin"}} << true
        << QStringLiteral("You received a file: payload.bin") << QStringLiteral("payload.bin")
        << QStringLiteral("application/json");
    // The header holds a backslash and the letter n, not a line break. The relay turns the pair
    // into a real newline in the message text.
    QTest::newRow("X-Message names the attachment's text")
        << QByteArray("abc") << Headers{{"X-Filename", "a.txt"}, {"X-Message", "see\\nfile"}} << true
        << QStringLiteral("see\nfile") << QStringLiteral("a.txt") << QStringLiteral("text/plain; charset=utf-8");
    // The explicit length is needed because the data contains a zero byte; the string constructor
    // would stop there and keep two bytes.
    QTest::newRow("non-UTF-8 is an attachment")
        << QByteArray("\xff\xfe\x00\x01", 4) << Headers() << true
        << QStringLiteral("You received a file: attachment.bin") << QStringLiteral("attachment.bin")
        << QStringLiteral("application/octet-stream");
    QTest::newRow("text is trimmed") << QByteArray("  hi there \n") << Headers() << false << QStringLiteral("hi there")
                                     << QString() << QString();
    QTest::newRow("empty body is triggered")
        << QByteArray() << Headers() << false << QStringLiteral("triggered") << QString() << QString();
    QTest::newRow("empty body takes X-Message") << QByteArray() << Headers{{"X-Message", "from header"}} << false
                                                << QStringLiteral("from header") << QString() << QString();
    // The limit counts bytes, not characters: 4093 letters and one two-byte character make 4095
    // bytes but only 4094 characters.
    QTest::newRow("multi-byte text of 4095 bytes stays inline")
        << (QByteArray(4093, 'x') + "\xc3\xa9") << Headers() << false << (QString(4093, QLatin1Char('x')) + QChar(0xe9))
        << QString() << QString();
}

void TestTestRelay::publishStoresInlineOrAttachment() {
    QFETCH(QByteArray, body);
    QFETCH(Headers, headers);
    QFETCH(bool, attachment);
    QFETCH(QString, message);
    QFETCH(QString, name);
    QFETCH(QString, type);

    QSignalSpy published(m_relay.get(), &TestRelay::messagePublished);
    // Message times are whole seconds, so the time is read before the request and again after it,
    // and the message must lie between the two, both ends included.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Answer answer = send("PUT", QStringLiteral("/up_load-1"), body, headers);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.headers.value("content-type").startsWith("application/json"));
    QVERIFY(answer.body.endsWith('\n'));
    // Together with the check above, this shows that the answer is a single line ended by its only
    // newline. A stream reader can therefore split on newlines without cutting a JSON object.
    QCOMPARE(answer.body.count('\n'), 1);
    const Json json = answer.json();
    const QString id = text(json, "id");
    QCOMPARE(id.size(), 12);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{12}$")).match(id).hasMatch());
    const qint64 time = json["time"].get<qint64>();
    QVERIFY(time >= before && time <= QDateTime::currentSecsSinceEpoch());
    // A message is kept for 12 hours. Its attachment, checked below, has a shorter life of 3
    // hours, counted from the same time.
    QCOMPARE(json["expires"].get<qint64>(), time + 12 * 3600);
    QCOMPARE(text(json, "event"), QStringLiteral("message"));
    QCOMPARE(text(json, "topic"), QStringLiteral("up_load-1"));
    QCOMPARE(text(json, "message"), message);
    // Fields that were not given must be left out altogether, not sent as empty or zero values.
    QVERIFY(!json.contains("title"));
    QVERIFY(!json.contains("priority"));
    QVERIFY(!json.contains("tags"));
    QCOMPARE(json.contains("attachment"), attachment);
    if (attachment) {
        const Json& file = json["attachment"];
        QCOMPARE(text(file, "name"), name);
        QCOMPARE(text(file, "type"), type);
        QCOMPARE(file["size"].get<qint64>(), qint64(body.size()));
        QCOMPARE(file["expires"].get<qint64>(), time + 3 * 3600);
        QVERIFY(text(file, "url").startsWith(m_relay->baseUrl() + QStringLiteral("/file/") + id));
    }

    QCOMPARE(published.size(), 1);
    const QList<TestRelay::Published> records = m_relay->publishedTo(QStringLiteral("up_load-1"));
    QCOMPARE(records.size(), 1);
    const TestRelay::Published& record = records.first();
    QCOMPARE(record.id, id);
    QCOMPARE(record.body, body);
    QCOMPARE(record.isAttachment, attachment);
    QCOMPARE(record.attachmentName, name);
    // The relay's record and its JSON differ here: for an attachment the record's message is
    // empty, while the JSON carries the "You received a file" text or the X-Message value.
    QCOMPARE(record.message, attachment ? QString() : message);
    QCOMPARE(record.time, time);
    // Headers were sent in mixed case and are recorded in lower case, so the name is lowered
    // before the lookup.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        QCOMPARE(record.headers.value(it.key().toLower()), it.value());
    QCOMPARE(published.first().first().value<TestRelay::Published>().id, id);
}

void TestTestRelay::publishReadsHeadersAndQueryParameters() {
    // Title and priority are given twice, once in the query and once as headers in odd case.
    // "urgent" reads as 5, so a result of 1 would mean that the query had won.
    const Answer headerAnswer = send("POST", QStringLiteral("/params?t=query+title&p=1"), "body",
                                     {{"x-TITLE", "Header title"}, {"Priority", "urgent"}, {"Tags", " a, ,b ,"}});
    QCOMPARE(headerAnswer.status, 200);
    const Json fromHeaders = headerAnswer.json();
    QCOMPARE(text(fromHeaders, "title"), QStringLiteral("Header title"));  // the header wins
    QCOMPARE(fromHeaders["priority"].get<int>(), 5);
    // The tag list is split at commas, each part is trimmed and empty parts are dropped: " a, ,b
    // ," has four parts and leaves "a" and "b".
    QVERIFY(fromHeaders["tags"] == Json::parse(R"(["a","b"])"));

    // With no headers the query supplies the values, here under other spellings: title instead of
    // t, prio instead of p, and ta for the tags. "low" reads as 2.
    const Answer queryAnswer = send("POST", QStringLiteral("/params?title=query%20title&prio=low&ta=x"), "body");
    const Json fromQuery = queryAnswer.json();
    QCOMPARE(text(fromQuery, "title"), QStringLiteral("query title"));
    QCOMPARE(fromQuery["priority"].get<int>(), 2);
    QVERIFY(fromQuery["tags"] == Json::parse(R"(["x"])"));

    // Encoded words in headers are decoded; a proxy's "u=N" priority is no priority.
    const Answer encoded = send("POST", QStringLiteral("/params"), "body",
                                {{"X-Title", "=?UTF-8?B?SGVsbG8gw6k=?="}, {"Priority", "u=1, i"}});
    QCOMPARE(text(encoded.json(), "title"), QStringLiteral("Hello \u00e9"));
    // The field is absent rather than 1, and the publish is still accepted, unlike the priority 9
    // that is refused with 40007 in the rejection rows.
    QVERIFY(!encoded.json().contains("priority"));

    // The relay's encoder escapes HTML characters; the JSON still reads back the same text.
    const Answer escaped = send("POST", QStringLiteral("/params"), "a<b>&c");
    QVERIFY(escaped.body.contains("a\\u003cb\\u003e\\u0026c"));
    QCOMPARE(text(escaped.json(), "message"), QStringLiteral("a<b>&c"));
}

void TestTestRelay::publishRejectsWhatTheRelayRejects_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("attachmentsEnabled");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");

    QTest::newRow("bad priority") << "/t1" << QByteArray("x") << Headers{{"X-Priority", "9"}} << true << 400 << 40007;
    QTest::newRow("reserved topic") << "/v1" << QByteArray("x") << Headers() << true << 400 << 40010;
    // The same body is stored as a file when attachments are on. With them off it is refused, not
    // cut short or kept as text.
    QTest::newRow("large body, attachments off")
        << "/t1" << QByteArray(4096, 'a') << Headers() << false << 400 << 40014;
    QTest::newRow("X-Filename, attachments off")
        << "/t1" << QByteArray("a") << Headers{{"X-Filename", "p.bin"}} << false << 400 << 40014;
    QTest::newRow("non-UTF-8, attachments off") << "/t1" << QByteArray("\xff") << Headers() << false << 400 << 40014;
    // X-Attach points to a file elsewhere, so the body can only be the message text, and bytes
    // that are not UTF-8 cannot serve as that. Attachments are enabled here, which keeps this case
    // apart from 40014.
    QTest::newRow("non-UTF-8 with X-Attach")
        << "/t1" << QByteArray("\xff") << Headers{{"X-Attach", "https://x.test/a"}} << true << 400 << 40011;
}

void TestTestRelay::publishRejectsWhatTheRelayRejects() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(Headers, headers);
    QFETCH(bool, attachmentsEnabled);
    QFETCH(int, status);
    QFETCH(int, code);

    m_relay->setAttachmentsEnabled(attachmentsEnabled);
    const Answer answer = send("POST", path, body, headers);
    QCOMPARE(answer.status, status);
    QVERIFY(answer.headers.value("content-type").startsWith("application/json"));
    const Json json = answer.json();
    QCOMPARE(json["code"].get<int>(), code);
    QCOMPARE(json["http"].get<int>(), status);
    QVERIFY(!text(json, "error").isEmpty());
    // A refused publish leaves no record, so tests can read published() as the list of what the
    // relay took.
    QVERIFY(m_relay->published().isEmpty());

    // The same relay still takes a plain short message.
    QCOMPARE(send("POST", QStringLiteral("/t1"), "fine").status, 200);
}

void TestTestRelay::attachmentIsServedAtItsUrlUntilExpiry() {
    // The 600 lines come to 5290 bytes: 3600 for "line ", and the newlines, plus 1690 digits. The
    // numbers make every line different, so a reordered or repeated part would show in the
    // comparison.
    QByteArray payload;
    for (int i = 0; i < 600; ++i)
        payload += "line " + QByteArray::number(i) + '\n';
    const Answer published = send("POST", QStringLiteral("/files"), payload, {{"X-Filename", "say \"hi\".txt"}});
    QCOMPARE(published.status, 200);
    const QUrl url(text(published.json()["attachment"], "url"));
    // The URL is built from the message id and takes only the extension from the file name, so the
    // quotes and the blank in the name never reach the path.
    QCOMPARE(url.path(), QStringLiteral("/file/") + text(published.json(), "id") + QStringLiteral(".txt"));

    const Answer download = sendUrl("GET", url);
    QCOMPARE(download.status, 200);
    QCOMPARE(download.body, payload);
    QCOMPARE(download.headers.value("content-length"), QByteArray::number(payload.size()));
    QCOMPARE(download.headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
    // The full name appears only in this header, where each quote inside it is escaped with a
    // backslash so that it does not end the quoted value.
    QCOMPARE(download.headers.value("content-disposition"), QByteArray("attachment; filename=\"say \\\"hi\\\".txt\""));

    // HEAD must report the same length as the download while sending no body.
    const Answer head = sendUrl("HEAD", url);
    QCOMPARE(head.status, 200);
    QCOMPARE(head.headers.value("content-length"), QByteArray::number(payload.size()));
    QVERIFY(head.body.isEmpty());

    m_relay->expireAttachments();
    const Answer expired = sendUrl("GET", url);
    QCOMPARE(expired.status, 404);
    QCOMPARE(expired.json()["code"].get<int>(), 40401);

    // An id that was never given out, though it has the right form, answers 404 as well.
    QCOMPARE(send("GET", QStringLiteral("/file/AAAAAAAAAAAA.txt")).status, 404);
}

void TestTestRelay::cacheAndAttachmentsExpireWithTheClock() {
    ManualClock clock;
    m_relay->setClock(&clock);
    const Answer published = send("POST", QStringLiteral("/old"), QByteArray(4096, 'o'));
    const QUrl url(text(published.json()["attachment"], "url"));
    QCOMPARE(published.json()["time"].get<qint64>(), clock.now().toSecsSinceEpoch());

    // The expiry second itself still counts as valid: after exactly 10800 seconds the file is
    // served, and one second later it is gone.
    clock.advanceSeconds(3 * 3600);
    QCOMPARE(sendUrl("GET", url).status, 200);
    clock.advanceSeconds(1);
    QCOMPARE(sendUrl("GET", url).status, 404);
    // The message outlives its file in the cache ...
    QCOMPARE(send("GET", QStringLiteral("/old/json?poll=1&since=24h")).body.count('\n'), 1);
    // ... until the cache's 12 hours are over, even for a 24-hour replay.
    clock.advanceSeconds(9 * 3600);
    // The steps add up to 10801 + 32400 = 43201 seconds, one past the 12 hours. The 24h in the
    // request therefore cannot bring the message back.
    QCOMPARE(send("GET", QStringLiteral("/old/json?poll=1&since=24h")).body.count('\n'), 0);
}

void TestTestRelay::attachmentUrlFollowsConfiguredBase() {
    // The base ends in a slash, and the URL expected below has just one slash before "file", so
    // the relay must join the two without doubling it.
    m_relay->setAttachmentBaseUrl(QStringLiteral("https://localhost:%1/").arg(m_relay->port()));
    const Answer published = send("POST", QStringLiteral("/files"), QByteArray(5000, 'z'));
    const QString url = text(published.json()["attachment"], "url");
    const QString id = text(published.json(), "id");
    QCOMPARE(url, QStringLiteral("https://localhost:%1/file/%2.txt").arg(m_relay->port()).arg(id));
    // The certificate also names localhost, so the configured URL downloads as given.
    const Answer download = sendUrl("GET", QUrl(url));
    QCOMPARE(download.status, 200);
    QCOMPARE(download.body, QByteArray(5000, 'z'));
}

void TestTestRelay::routesByTopicRule_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");

    // 64 characters are the longest topic name accepted. A longer one does not count as a topic at
    // all, hence 404 and not 400.
    QTest::newRow("64 characters") << QByteArray("POST") << (QLatin1Char('/') + QString(64, QLatin1Char('a'))) << 200
                                   << 0;
    QTest::newRow("65 characters") << QByteArray("POST") << (QLatin1Char('/') + QString(65, QLatin1Char('a'))) << 404
                                   << 40401;
    QTest::newRow("dot in topic") << QByteArray("POST") << QStringLiteral("/a.b") << 404 << 40401;
    // One bad entry refuses the whole list, even when the others are fine. A reserved name gives
    // 400; a name with a wrong character, or an empty one, gives 404. The %40 stands for "@", so
    // names are checked after decoding.
    QTest::newRow("reserved subscribe") << QByteArray("GET") << QStringLiteral("/ok,docs/json?poll=1") << 400 << 40010;
    QTest::newRow("bad topic in list") << QByteArray("GET") << QStringLiteral("/ok,b%40d/json?poll=1") << 404 << 40401;
    QTest::newRow("empty list item") << QByteArray("GET") << QStringLiteral("/ok,,x/json?poll=1") << 404 << 40401;
    QTest::newRow("unknown format") << QByteArray("GET") << QStringLiteral("/ok/xml") << 404 << 40401;
    QTest::newRow("health") << QByteArray("GET") << QStringLiteral("/v1/health") << 200 << 0;
    QTest::newRow("ws without upgrade") << QByteArray("GET") << QStringLiteral("/ok/ws") << 400 << 40016;
    QTest::newRow("bad since") << QByteArray("GET") << QStringLiteral("/ok/json?since=1d") << 400 << 40008;
    // Publishing also works by GET, with the text in the query. A code of 0 in these rows means
    // that no error code is expected.
    QTest::newRow("publish by GET") << QByteArray("GET") << QStringLiteral("/ok/publish?message=hi") << 200 << 0;
}

void TestTestRelay::routesByTopicRule() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, code);

    const Answer answer = send(verb, path, verb == "POST" ? QByteArray("x") : QByteArray());
    QCOMPARE(answer.status, status);
    if (code != 0)
        QCOMPARE(answer.json()["code"].get<int>(), code);
    // The log keeps the path and query as they were sent, with percent-encoding intact, so
    // "/ok,b%40d" must not appear decoded.
    QCOMPARE(m_relay->requestLog().last(), QString::fromLatin1(verb) + QLatin1Char(' ') + path);
}

// ---------------------------------------------------------------------------------------------
// Subscribing

void TestTestRelay::streamSendsOpenFirstThenLive() {
    // This message must not show up later: a stream without a since value starts with new messages
    // only. The count of one event after opening checks that.
    publishText(QStringLiteral("s1"), "cached before the stream");
    QSignalSpy opened(m_relay.get(), &TestRelay::subscriptionOpened);
    QSignalSpy closed(m_relay.get(), &TestRelay::subscriptionClosed);
    StreamReader reader;
    QNetworkReply* reply = openStream(QStringLiteral("/s1,s2/json"), reader);
    QVERIFY(opened.wait());
    QCOMPARE(opened.first().at(0).toString(), QStringLiteral("s1,s2"));
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("json"));
    QCOMPARE(m_relay->openSubscriptionCount(), 1);
    QTRY_COMPARE(reader.events().size(), 1);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("application/x-ndjson; charset=utf-8"));
    const Json open = parseLine(reader.events().first());
    QCOMPARE(text(open, "event"), QStringLiteral("open"));
    QCOMPARE(text(open, "topic"), QStringLiteral("s1,s2"));
    QCOMPARE(text(open, "id").size(), 12);
    QVERIFY(!open.contains("expires"));

    // The stream covers two topics, and the event names the one that was published to, while the
    // open event carries the whole list.
    const QString live = publishText(QStringLiteral("s2"), "live");
    publishText(QStringLiteral("elsewhere"), "not for this stream");
    QTRY_COMPARE(reader.events().size(), 2);
    const Json message = parseLine(reader.events().at(1));
    QCOMPARE(text(message, "id"), live);
    QCOMPARE(text(message, "topic"), QStringLiteral("s2"));
    QCOMPARE(text(message, "message"), QStringLiteral("live"));

    reply->abort();
    // The relay learns of the abort only when its event loop sees the closed connection, so the
    // signal is waited for before the count is read.
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(m_relay->openSubscriptionCount(), 0);
}

void TestTestRelay::sinceSelectsCachedMessages_data() {
    QTest::addColumn<QString>("since");  // "id:NAME" / "time:NAME" / "time:NAME+1" are filled in at run time
    QTest::addColumn<QString>("topics");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("poll");

    // The names are both message texts and keys: a1 and a2 go to topic ta, b1 to tb, and this is
    // their order of arrival. The defaults below differ: a poll without since replays everything,
    // a stream nothing.
    const QStringList all = {QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("a2")};
    QTest::newRow("poll defaults to all") << QString() << "ta,tb" << all << true;
    QTest::newRow("stream defaults to none") << QString() << "ta,tb" << QStringList() << false;
    QTest::newRow("all") << "all"
                         << "ta,tb" << all << false;
    QTest::newRow("none") << "none"
                          << "ta,tb" << QStringList() << true;
    // One message per topic, the newest: a2 for ta and b1 for tb. The result is still in order of
    // arrival, so b1 comes first.
    QTest::newRow("latest of each topic") << "latest"
                                          << "ta,tb" << QStringList{"b1", "a2"} << true;
    QTest::newRow("id is exclusive") << "id:a1"
                                     << "ta,tb" << QStringList{"b1", "a2"} << true;
    // The id marks a place in the order of arrival across all topics. b1 is not in ta, yet a1 came
    // before it and is left out, while a2 came after it and is sent.
    QTest::newRow("id of another topic") << "id:b1"
                                         << "ta" << QStringList{"a2"} << true;
    QTest::newRow("last id gives nothing") << "id:a2"
                                           << "ta,tb" << QStringList() << true;
    // An id the relay does not know replays everything, so a reader whose last message has left
    // the cache gets duplicates rather than a gap.
    QTest::newRow("unknown id gives all") << "ZZZZZZZZZZZZ"
                                          << "ta,tb" << all << true;
    // With a1 and b1 at second T and a2 at T+1, since=T+1 includes a2, and the next row's T+2
    // finds nothing.
    QTest::newRow("time is inclusive") << "time:a2"
                                       << "ta,tb" << QStringList{"a2"} << true;
    QTest::newRow("time after the last") << "time:a2+1"
                                         << "ta,tb" << QStringList() << true;
    // A bare number is read as a unix time, so 0 means the beginning of 1970 and lets everything
    // through.
    QTest::newRow("zero seconds") << "0"
                                  << "ta" << QStringList{"a1", "a2"} << true;
    QTest::newRow("duration 10m") << "10m"
                                  << "ta,tb" << all << true;
    QTest::newRow("duration 1h30m") << "1h30m"
                                    << "ta,tb" << all << true;
    QTest::newRow("duration 24h") << "24h"
                                  << "tb" << QStringList{"b1"} << true;
    // A negative duration puts the starting point an hour ahead of now, later than every stored
    // message.
    QTest::newRow("duration in the future") << "-1h"
                                            << "ta,tb" << QStringList() << true;
    QTest::newRow("on a stream after open") << "all"
                                            << "tb" << QStringList{"b1"} << false;
}

void TestTestRelay::sinceSelectsCachedMessages() {
    QFETCH(QString, since);
    QFETCH(QString, topics);
    QFETCH(QStringList, expected);
    QFETCH(bool, poll);

    // a1 and b1 in one second, a2 in a later one: "time" then tells them apart.
    ManualClock clock;
    m_relay->setClock(&clock);
    QMap<QString, QString> ids;
    QMap<QString, qint64> times;
    auto publish = [&](const QString& name, const QString& topic) {
        const Answer answer = send("POST", QLatin1Char('/') + topic, name.toUtf8());
        ids.insert(name, text(answer.json(), "id"));
        times.insert(name, answer.json()["time"].get<qint64>());
    };
    publish(QStringLiteral("a1"), QStringLiteral("ta"));
    publish(QStringLiteral("b1"), QStringLiteral("tb"));
    // Message times have a resolution of one second, so the clock must move at least that far
    // before a2. Moving it by hand spares the test a real wait.
    clock.advanceSeconds(1);
    publish(QStringLiteral("a2"), QStringLiteral("ta"));
    QVERIFY(times.value(QStringLiteral("a2")) > times.value(QStringLiteral("a1")));

    // Ids and times exist only now, so the placeholders are resolved here. For "time:a2+1", mid(5)
    // leaves "a2+1", chopped(2) leaves "a2", and 1 is added to its time. Other values go to the
    // relay unchanged.
    if (since.startsWith(QLatin1String("id:")))
        since = ids.value(since.mid(3));
    else if (since.startsWith(QLatin1String("time:")))
        since = since.endsWith(QLatin1String("+1")) ? QString::number(times.value(since.mid(5).chopped(2)) + 1)
                                                    : QString::number(times.value(since.mid(5)));

    QString path = QLatin1Char('/') + topics + QStringLiteral("/json?");
    if (poll)
        path += QStringLiteral("poll=1&");
    if (!since.isEmpty())
        path += QStringLiteral("since=") + since;

    QStringList received;
    if (poll) {
        const Answer answer = send("GET", path);
        QCOMPARE(answer.status, 200);
        for (const QByteArray& line : answer.body.split('\n')) {
            if (!line.isEmpty())
                received.append(text(parseLine(line), "message"));
        }
    } else {
        StreamReader reader;
        QNetworkReply* reply = openStream(path, reader);
        // The open event, the cached messages, then a marker published live.
        QTRY_VERIFY(!reader.events().isEmpty());
        // A stream has no end to wait for, so a live message serves as one: once the marker has
        // arrived, every cached message must already be there. It is published after the open
        // event so that it cannot be taken for part of the replay.
        publishText(topics.split(QLatin1Char(',')).first(), "marker");
        QTRY_VERIFY(reader.events().size() >= 2 && text(parseLine(reader.events().last()), "message") == "marker");
        const QList<QByteArray> events = reader.events();
        QCOMPARE(text(parseLine(events.first()), "event"), QStringLiteral("open"));
        // Leaves out the open event and the marker. When nothing was replayed there are two
        // events, the condition 1 + 1 < 2 is false and the list stays empty.
        for (qsizetype i = 1; i + 1 < events.size(); ++i)
            received.append(text(parseLine(events[i]), "message"));
        reply->abort();
    }
    QCOMPARE(received, expected);
}

void TestTestRelay::durationsReadLikeTheRelay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("nanoseconds");
    // The 64-bit type matters: already 30 seconds are 30000000000 nanoseconds, more than a 32-bit
    // int holds.
    constexpr qint64 second = 1000000000;
    QTest::newRow("30s") << "30s" << true << 30 * second;
    QTest::newRow("10m") << "10m" << true << 600 * second;
    QTest::newRow("2h") << "2h" << true << 7200 * second;
    QTest::newRow("1h30m") << "1h30m" << true << 5400 * second;
    QTest::newRow("1.5h") << "1.5h" << true << 5400 * second;
    QTest::newRow(".5s") << ".5s" << true << second / 2;
    QTest::newRow("300ms") << "300ms" << true << 300000000LL;
    QTest::newRow("1us") << "1us" << true << 1000LL;
    QTest::newRow("micro sign") << "2\u00b5s" << true << 2000LL;
    QTest::newRow("negative") << "-2m" << true << -120 * second;
    // Zero is the only number accepted without a unit; "5" below is refused.
    QTest::newRow("zero") << "0" << true << 0LL;
    QTest::newRow("days are not a unit") << "1d" << false << 0LL;
    QTest::newRow("no unit") << "5" << false << 0LL;
    QTest::newRow("blank inside") << "1h 30m" << false << 0LL;
    QTest::newRow("empty") << "" << false << 0LL;
    QTest::newRow("sign only") << "-" << false << 0LL;
    QTest::newRow("dot only") << ".s" << false << 0LL;
    // 3000000 hours are 1.08e19 nanoseconds, above the 64-bit maximum of about 9.22e18. The parser
    // must refuse this rather than wrap around.
    QTest::newRow("overflow") << "3000000h" << false << 0LL;
}

void TestTestRelay::durationsReadLikeTheRelay() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, nanoseconds);
    // Calls the parser directly, with no request to the relay. An invalid text gives an empty
    // optional, and only a valid one is read below.
    const auto parsed = testrelay::parseDurationNanoseconds(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, nanoseconds);
}

void TestTestRelay::pollEndsAfterCachedMessages() {
    publishText(QStringLiteral("p1"), "one");
    publishText(QStringLiteral("p1"), "two");
    QSignalSpy opened(m_relay.get(), &TestRelay::subscriptionOpened);
    for (const QString& format : {QStringLiteral("json"), QStringLiteral("sse"), QStringLiteral("raw")}) {
        // send() returns only when the answer is finished or 10 seconds have passed. A poll that
        // stayed open like a stream would come back with status 0 and fail the next check.
        const Answer answer = send("GET", QStringLiteral("/p1/%1?poll=1").arg(format));
        QCOMPARE(answer.status, 200);
        QVERIFY2(!answer.body.contains("open") && !answer.body.contains("keepalive"), answer.body.constData());
        if (format == QLatin1String("raw"))
            QCOMPARE(answer.body, QByteArray("one\ntwo\n"));
        else
            QCOMPARE(answer.body.count("\"event\":\"message\""), 2);
    }
    QCOMPARE(opened.size(), 0);
    QCOMPARE(m_relay->openSubscriptionCount(), 0);
}

void TestTestRelay::webSocketPollClosesWithoutOpen() {
    publishText(QStringLiteral("wp"), "cached");
    QWebSocket socket;
    QStringList frames;
    connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& frame) { frames.append(frame); });
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(QUrl(QStringLiteral("wss://%1/wp/ws?poll=1").arg(m_relay->host())));
    // The test never closes the socket itself, so this signal shows that the relay ended the poll.
    // The one frame checked below is the cached message, which leaves no room for an open event.
    QVERIFY(disconnected.wait());
    QCOMPARE(frames.size(), 1);
    QVERIFY(frames.first().endsWith(QLatin1Char('\n')));
    QCOMPARE(text(parseLine(frames.first().toUtf8()), "message"), QStringLiteral("cached"));
}

void TestTestRelay::webSocketReceivesLiveMessagesOfEveryTopic() {
    const QString cached = publishText(QStringLiteral("wa"), "from yesterday");
    QWebSocket socket;
    QStringList frames;
    connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& frame) { frames.append(frame); });
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy opened(m_relay.get(), &TestRelay::subscriptionOpened);
    socket.open(QUrl(QStringLiteral("wss://%1/wa,wb/ws?since=24h").arg(m_relay->host())));
    QVERIFY(connected.wait());
    // The client may report the connection before the relay has announced the subscription, so the
    // second is waited for separately.
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("ws"));
    // The open event comes first and the replayed message second. Waiting for both here keeps the
    // live messages below at index 2 and 3.
    QTRY_COMPARE(frames.size(), 2);
    const Json open = parseLine(frames.at(0).toUtf8());
    QCOMPARE(text(open, "event"), QStringLiteral("open"));
    QCOMPARE(text(open, "topic"), QStringLiteral("wa,wb"));
    QCOMPARE(text(parseLine(frames.at(1).toUtf8()), "id"), cached);

    const QString toA = publishText(QStringLiteral("wa"), "to a");
    // At 5000 bytes this text becomes an attachment, so the frame carries a link to the file and
    // not the text itself.
    const QString toB = publishText(QStringLiteral("wb"), QByteArray(5000, 'b'));
    QTRY_COMPARE(frames.size(), 4);
    for (const QString& frame : frames)
        QVERIFY(frame.endsWith(QLatin1Char('\n')));
    const Json a = parseLine(frames.at(2).toUtf8());
    const Json b = parseLine(frames.at(3).toUtf8());
    QCOMPARE(text(a, "id"), toA);
    QCOMPARE(text(a, "topic"), QStringLiteral("wa"));
    QCOMPARE(text(b, "id"), toB);
    QCOMPARE(text(b, "topic"), QStringLiteral("wb"));
    QVERIFY(b.contains("attachment"));
    QCOMPARE(m_relay->openSubscriptionCount(), 1);
    QVERIFY(m_relay->requestLog().contains(QStringLiteral("GET /wa,wb/ws?since=24h")));

    QSignalSpy closed(m_relay.get(), &TestRelay::subscriptionClosed);
    socket.close();
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(m_relay->openSubscriptionCount(), 0);
}

void TestTestRelay::sseFramesMessagesWithoutEventLines() {
    StreamReader reader;
    QNetworkReply* reply = openStream(QStringLiteral("/sse1/sse"), reader);
    // The blank line ends an SSE event, so the open event is complete once it is there. The stream
    // is now subscribed and the next publish arrives live.
    QTRY_VERIFY(reader.raw.contains("\n\n"));
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("text/event-stream; charset=utf-8"));
    // The newline in the text is escaped inside the JSON. If it went out as it is, it would break
    // the data line in two and change the number of lines counted below.
    const QString id = publishText(QStringLiteral("sse1"), "hello\nworld");
    QTRY_VERIFY(reader.raw.count("\n\n") == 2);

    // Two events make five newlines, so the split gives six parts, the last one empty. Only the
    // open event has an event line; a message consists of its data line alone.
    const QList<QByteArray> frames = reader.raw.split('\n');
    // event: open / data: {...} / blank / data: {...} / blank
    QCOMPARE(frames.size(), 6);
    QCOMPARE(frames[0], QByteArray("event: open"));
    QVERIFY(frames[1].startsWith("data: {"));
    // Skips the six characters of "data: " so that only the JSON is parsed.
    QCOMPARE(text(parseLine(frames[1].mid(6)), "event"), QStringLiteral("open"));
    QVERIFY(frames[2].isEmpty());
    QVERIFY(frames[3].startsWith("data: {"));
    const Json message = parseLine(frames[3].mid(6));
    QCOMPARE(text(message, "id"), id);
    QCOMPARE(text(message, "message"), QStringLiteral("hello\nworld"));
    QVERIFY(frames[4].isEmpty());
    QVERIFY(!reader.raw.contains("id:"));
    QVERIFY(!reader.raw.contains("retry:"));
    reply->abort();
}

void TestTestRelay::keepalivesArriveOnTheConfiguredInterval() {
    // Set before the stream opens, so that its first keepalive already follows the short interval
    // and not the 45 second default.
    m_relay->setKeepaliveIntervalMs(50);
    StreamReader reader;
    QNetworkReply* reply = openStream(QStringLiteral("/ka1,ka2/json"), reader);
    // The open event and two keepalives. Two of them show that the timer repeats.
    QTRY_VERIFY(reader.events().size() >= 3);
    for (qsizetype i = 1; i < 3; ++i) {
        const Json keepalive = parseLine(reader.events().at(i));
        QCOMPARE(text(keepalive, "event"), QStringLiteral("keepalive"));
        QCOMPARE(text(keepalive, "topic"), QStringLiteral("ka1,ka2"));
    }
    reply->abort();

    // A WebSocket that keeps answering pings stays open across many keepalive intervals.
    QWebSocket socket;
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(QUrl(QStringLiteral("wss://%1/ka1/ws").arg(m_relay->host())));
    QVERIFY(connected.wait());
    // 300 ms cover about six of the 50 ms intervals.
    waitToShowNothingHappens(300);
    QCOMPARE(disconnected.size(), 0);
}

void TestTestRelay::rawConnectionHandlesChunkedAndPipelinedRequests() {
    // A bare TLS socket is used because the network manager chooses framing and connections
    // itself. Here the test needs a body sent in two chunks, "hello" and " world", the second with
    // an extension to be ignored, and a second request that follows before the first is answered.
    QSslSocket socket;
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_relay->port());
    QVERIFY(encrypted.wait());  // the relay lives on this thread: no blocking waits
    // A chunked publish and a poll, written at once on one keep-alive connection.
    socket.write(
        "POST /chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n"
        "GET /chunked/raw?poll=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray received;
    // The comma expression reads whatever has arrived and then tests the state, on every try. The
    // second request asks for Connection: close, so the relay's hang-up marks the end of both
    // answers.
    QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState), 5000);
    // Takes any bytes that were still buffered when the socket was found closed.
    received += socket.readAll();
    QCOMPARE(received.count("HTTP/1.1 200 OK"), 2);
    QVERIFY(received.contains("\"message\":\"hello world\""));
    // The poll's answer is chunked too. Chunk sizes are hexadecimal: "hello world" and its newline
    // are 12 bytes, written as c, and the chunk of size 0 ends the body. That the text is there at
    // all shows that the publish was handled before the poll.
    QVERIFY(received.contains("\r\n\r\nc\r\nhello world\n\r\n0\r\n\r\n"));
    QCOMPARE(m_relay->requestLog(),
             QStringList({QStringLiteral("POST /chunked"), QStringLiteral("GET /chunked/raw?poll=1")}));
}

void TestTestRelay::webSocketThatNeverPongsIsDropped() {
    // With these values a reader is cut after about 140 ms without a pong: one interval of 40 ms
    // and the grace of 100 ms.
    m_relay->setKeepaliveIntervalMs(40);
    m_relay->setPongGraceMs(100);

    // A Qt client answers pings by itself and stays.
    QWebSocket answering;
    QSignalSpy answeringDisconnected(&answering, &QWebSocket::disconnected);
    QSignalSpy answeringConnected(&answering, &QWebSocket::connected);
    answering.open(QUrl(QStringLiteral("wss://%1/pg/ws").arg(m_relay->host())));
    QVERIFY(answeringConnected.wait());

    // A hand-made client that completes the handshake and never answers a ping.
    QSslSocket silent;
    // To this socket the WebSocket is only a run of bytes: pings end up in its read buffer and
    // nothing answers them.
    QSignalSpy encrypted(&silent, &QSslSocket::encrypted);
    QSignalSpy silentDisconnected(&silent, &QAbstractSocket::disconnected);
    silent.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_relay->port());
    QVERIFY(encrypted.wait());
    silent.write("GET /pg/ws HTTP/1.1\r\nHost: " + m_relay->host().toLatin1() +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray received;
    // The blank line ends the handshake's headers. Bytes are collected because they may arrive in
    // pieces, and WebSocket frames may follow directly.
    QTRY_VERIFY((received += silent.readAll()).contains("\r\n\r\n"));
    QVERIFY(received.startsWith("HTTP/1.1 101"));
    QTRY_COMPARE(m_relay->openSubscriptionCount(), 2);

    QVERIFY(silentDisconnected.wait(3000));
    // Just the silent reader is gone. The Qt client lived through the same intervals under the
    // same limits, so it was the missing pong that made the difference.
    QTRY_COMPARE(m_relay->openSubscriptionCount(), 1);
    QCOMPARE(answeringDisconnected.size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Fault switches

void TestTestRelay::refusedWebSocketUpgrade() {
    m_relay->setRefuseWebSocket(true);
    QWebSocket socket;
    // In QWebSocket the name error stands for both a getter and a signal, so the overload has to
    // be picked by its argument.
    QSignalSpy errors(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(QUrl(QStringLiteral("wss://%1/r1/ws").arg(m_relay->host())));
    QTRY_VERIFY(!errors.isEmpty() || socket.state() == QAbstractSocket::UnconnectedState);
    // Gives a late connected signal time to show up before its absence is checked.
    waitToShowNothingHappens(50);
    QCOMPARE(connected.size(), 0);
    QCOMPARE(m_relay->openSubscriptionCount(), 0);
    // A refused upgrade is logged like any other request, and exactly once, so a test can count
    // the client's attempts.
    QCOMPARE(m_relay->requestLog(), QStringList{QStringLiteral("GET /r1/ws")});

    // Switched back, the next upgrade is taken.
    m_relay->setRefuseWebSocket(false);
    QWebSocket second;
    QSignalSpy secondConnected(&second, &QWebSocket::connected);
    second.open(QUrl(QStringLiteral("wss://%1/r1/ws").arg(m_relay->host())));
    QVERIFY(secondConnected.wait());
}

void TestTestRelay::sseNotFound() {
    m_relay->setSseNotFound(true);
    // send() suits this endless format only because the 404 ends the answer.
    const Answer sse = send("GET", QStringLiteral("/n1/sse"));
    QCOMPARE(sse.status, 404);
    QCOMPARE(sse.json()["code"].get<int>(), 40401);
    QCOMPARE(m_relay->openSubscriptionCount(), 0);
    // Only server-sent events are switched off.
    QCOMPARE(send("GET", QStringLiteral("/n1/json?poll=1")).status, 200);
}

void TestTestRelay::publishStatusSwitch_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    // The error code is the status times 100 plus 1, so 429 gives 42901 and even 201 gives 20101.
    // A 204 answer has no body, and 0 marks that there is no code to read.
    QTest::newRow("429") << 429 << 42901;
    QTest::newRow("500") << 500 << 50001;
    QTest::newRow("201") << 201 << 20101;
    QTest::newRow("204") << 204 << 0;
}

void TestTestRelay::publishStatusSwitch() {
    QFETCH(int, status);
    QFETCH(int, code);
    StreamReader reader;
    // The stream opens before the switch is set, so it would receive the refused message if the
    // relay sent it out after all.
    openStream(QStringLiteral("/ps/json"), reader);
    QTRY_COMPARE(reader.events().size(), 1);

    m_relay->setPublishStatus(status);
    const Answer refused = send("POST", QStringLiteral("/ps"), "lost");
    QCOMPARE(refused.status, status);
    if (code != 0)
        QCOMPARE(refused.json()["code"].get<int>(), code);
    else
        QVERIFY(refused.body.isEmpty());
    QVERIFY(m_relay->published().isEmpty());

    m_relay->setPublishStatus(0);
    const QString id = publishText(QStringLiteral("ps"), "kept");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(reader.events().size(), 2);
    QCOMPARE(text(parseLine(reader.events().at(1)), "id"), id);  // the refused one never went out
    // The cache holds only the second message, which shows that the refused one was not stored
    // either.
    QCOMPARE(send("GET", QStringLiteral("/ps/json?poll=1")).body.count('\n'), 1);
}

void TestTestRelay::dropAllConnectionsCutsEveryStream() {
    StreamReader reader;
    QNetworkReply* stream = openStream(QStringLiteral("/d1/json"), reader);
    QSignalSpy streamFinished(stream, &QNetworkReply::finished);
    QWebSocket socket;
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(QUrl(QStringLiteral("wss://%1/d1/ws").arg(m_relay->host())));
    QVERIFY(connected.wait());
    QTRY_COMPARE(m_relay->openSubscriptionCount(), 2);
    // Created after both subscriptions are open, so the two signals counted below can only come
    // from the cut.
    QSignalSpy closed(m_relay.get(), &TestRelay::subscriptionClosed);

    m_relay->dropAllConnections();
    QTRY_COMPARE(disconnected.size(), 1);
    QTRY_COMPARE(streamFinished.size(), 1);
    QVERIFY(stream->error() != QNetworkReply::NoError);  // cut mid-stream, not a clean end
    QTRY_COMPARE(closed.size(), 2);
    QCOMPARE(m_relay->openSubscriptionCount(), 0);

    // The relay itself keeps running.
    QCOMPARE(send("POST", QStringLiteral("/d1"), "after").status, 200);
}

void TestTestRelay::deliverTwiceRepeatsLiveMessages() {
    m_relay->setDeliverTwice(true);
    StreamReader reader;
    openStream(QStringLiteral("/twice/json"), reader);
    QTRY_COMPARE(reader.events().size(), 1);
    const QString id = publishText(QStringLiteral("twice"), "once sent");
    // The open event and two copies of one message. Both copies carry the same id, which is what
    // lets a reader recognise the repeat, and the relay's record lists the message once.
    QTRY_COMPARE(reader.events().size(), 3);
    QCOMPARE(text(parseLine(reader.events().at(1)), "id"), id);
    QCOMPARE(text(parseLine(reader.events().at(2)), "id"), id);
    QCOMPARE(m_relay->publishedTo(QStringLiteral("twice")).size(), 1);
}

void TestTestRelay::responseDelayHoldsTheAnswer() {
    m_relay->setResponseDelayMs(300);
    QSignalSpy published(m_relay.get(), &TestRelay::messagePublished);
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request(QUrl(m_relay->baseUrl() + QStringLiteral("/slow")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain; charset=utf-8"));
    // Posted directly because send() returns only after the answer, and this test has to look at
    // the time in between.
    QNetworkReply* reply = m_network->post(request, QByteArray("late answer"));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QTRY_COMPARE(published.size(), 1);  // taken at once ...
    QCOMPARE(finished.size(), 0);       // ... answered later
    QVERIFY(finished.wait());
    // The limit is 10 ms below the configured delay because a timer may fire slightly early.
    QVERIFY(timer.elapsed() >= 290);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    QWebSocket socket;
    QSignalSpy connected(&socket, &QWebSocket::connected);
    timer.restart();
    socket.open(QUrl(QStringLiteral("wss://%1/slow/ws").arg(m_relay->host())));
    QVERIFY(connected.wait());
    QVERIFY(timer.elapsed() >= 290);

    // A stream opens late, and a message published meanwhile arrives once, after the open event.
    StreamReader reader;
    openStream(QStringLiteral("/slow/json?since=all"), reader);
    // The log entry shows that the request has arrived, while its answer is still held back. The
    // next message falls into exactly this gap.
    QTRY_VERIFY(m_relay->requestLog().contains(QStringLiteral("GET /slow/json?since=all")));
    // inject() takes effect at once. publishText() would wait out its own 300 ms delay, and by
    // then the stream could be open.
    m_relay->inject(QStringLiteral("slow"), "meanwhile");
    // The message could come twice, once from the since=all replay and once live. Three events,
    // still three after a pause, mean that it came only once.
    QTRY_COMPARE(reader.events().size(), 3);
    waitToShowNothingHappens(50);
    QCOMPARE(reader.events().size(), 3);
    QCOMPARE(text(parseLine(reader.events().at(0)), "event"), QStringLiteral("open"));
    QCOMPARE(text(parseLine(reader.events().at(1)), "message"), QStringLiteral("late answer"));
    QCOMPARE(text(parseLine(reader.events().at(2)), "message"), QStringLiteral("meanwhile"));
}

void TestTestRelay::injectedMessagesReachSubscribers() {
    StreamReader reader;
    openStream(QStringLiteral("/inj/json"), reader);
    QTRY_COMPARE(reader.events().size(), 1);
    // An injected body follows the same size limit as a published one, so these 4096 bytes become
    // an attachment that can be downloaded below.
    const QString id = m_relay->inject(QStringLiteral("inj"), QByteArray(4096, 'q'), {{"X-Title", "Injected"}});
    QCOMPARE(id.size(), 12);
    QTRY_COMPARE(reader.events().size(), 2);
    const Json message = parseLine(reader.events().at(1));
    QCOMPARE(text(message, "id"), id);
    QCOMPARE(text(message, "title"), QStringLiteral("Injected"));
    const Answer download = sendUrl("GET", QUrl(text(message["attachment"], "url")));
    QCOMPARE(download.body, QByteArray(4096, 'q'));
    QCOMPARE(m_relay->publishedTo(QStringLiteral("inj")).size(), 1);
    QVERIFY(m_relay->publishedTo(QStringLiteral("inj")).first().isAttachment);
    // A blank is not allowed in a topic. Since inject() has no HTTP status to give, an empty id is
    // its only sign of refusal.
    QCOMPARE(m_relay->inject(QStringLiteral("bad topic"), "x"), QString());
    m_relay->setAttachmentsEnabled(false);
    QCOMPARE(m_relay->inject(QStringLiteral("inj"), "x", {{"X-Filename", "f"}}), QString());
}

void TestTestRelay::restartKeepsTheCache() {
    const QString id = publishText(QStringLiteral("rs"), "before the outage");
    // Kept for the restart: start() without an argument takes any free port, and clients would no
    // longer find the relay at its address.
    const quint16 port = m_relay->port();
    StreamReader reader;
    openStream(QStringLiteral("/rs/json"), reader);
    QTRY_COMPARE(reader.events().size(), 1);
    QSignalSpy streamFinished(reader.reply.data(), &QNetworkReply::finished);

    m_relay->stop();
    // stop() also ends the streams that are open, and the client notices this only through the
    // event loop.
    QVERIFY(streamFinished.wait());
    QCOMPARE(m_relay->openSubscriptionCount(), 0);
    QCOMPARE(send("POST", QStringLiteral("/rs"), "while down").status, 0);  // nobody listens

    QVERIFY(m_relay->start(port));
    QCOMPARE(m_relay->port(), port);
    const Answer poll = send("GET", QStringLiteral("/rs/json?poll=1"));
    QCOMPARE(poll.status, 200);
    QCOMPARE(poll.body.count('\n'), 1);
    // The one cached message is the one from before the stop. The attempt made in between never
    // reached the relay and has left nothing behind.
    QCOMPARE(text(parseLine(poll.body.trimmed()), "id"), id);
}

void TestTestRelay::rateLimitRefusesTheSixtyFirstRequest() {
    QCOMPARE(send("POST", QStringLiteral("/rl"), "unlimited by default").status, 200);
    m_relay->setRateLimitEnabled(true);
    // These requests use up the full bucket. They have to be done within 5 seconds, since another
    // request is then added and the next one would be let through. With since=none each answer
    // stays empty although a message is cached.
    for (int i = 0; i < 60; ++i)
        QCOMPARE(send("GET", QStringLiteral("/rl/json?poll=1&since=none")).status, 200);
    const Answer refused = send("POST", QStringLiteral("/rl"), "one too many");
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.json()["code"].get<int>(), 42901);
    QVERIFY(!refused.headers.contains("retry-after"));
    // The bucket is still empty here, so a limited path would answer 429.
    QCOMPARE(send("GET", QStringLiteral("/v1/health")).status, 200);  // not limited
    // Switching the limit off takes effect at once, with no wait for the bucket to fill.
    m_relay->setRateLimitEnabled(false);
    QCOMPARE(send("POST", QStringLiteral("/rl"), "fine again").status, 200);
}

// Builds a QCoreApplication, so the program needs no display; network and timers need only the
// event loop.
QTEST_GUILESS_MAIN(TestTestRelay)
#include "tst_test_relay.moc"
