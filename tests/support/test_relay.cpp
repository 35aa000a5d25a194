/*
 * Runs an HTTPS relay inside the test process that takes published messages and passes them to
 * subscribers over HTTP streams, polls and WebSockets, with switches that make it refuse, lose,
 * delay or repeat. Each accepted socket becomes a connection whose requests go to onRequest() or
 * onUpgrade(). Publishing, from the network or through inject(), ends in publish(), which stores
 * the message and fans it out. Subscribing registers a subscriber first and opens it later, with
 * the stored messages it asked for. Signals and timers drive all this, so the relay needs a
 * running event loop.
 */
#include "support/test_relay.h"

#include "core/utils/json.h"
#include "platform/clock.h"
#include "support/relay_connection.h"
#include "support/relay_http_response.h"
#include "support/relay_message.h"
#include "support/relay_since.h"
#include "support/relay_store.h"
#include "support/relay_subscriber.h"
#include "support/relay_tls_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>
#include <variant>

using namespace testrelay;

namespace {

// The relay's defaults.
constexpr qsizetype kMessageSizeLimit = 4096;  // a body of this many bytes is already an attachment
constexpr qint64 kCacheSeconds = 12 * 3600;
constexpr qint64 kAttachmentExpirySeconds = 3 * 3600;
constexpr qint64 kAttachmentSizeLimit = RelayConnection::kMaxBodyBytes;
constexpr int kDefaultKeepaliveMs = 45000;
constexpr int kDefaultPongGraceMs = 15000;
// With rate limiting on, 60 requests can come at once; after that one more is allowed every 5
// seconds. See takeToken().
constexpr double kRateBurst = 60;
constexpr double kRateRefillMs = 5000;
constexpr int kMaxSubscriptions = 30;
constexpr int kHandshakeTimeoutMs = 10000;

// These names fit the topic pattern, so the expressions below accept them; publishing, subscribing
// and inject() check this list separately.
const QStringList kReservedTopics = {QStringLiteral("docs"),     QStringLiteral("static"),  QStringLiteral("file"),
                                     QStringLiteral("app"),      QStringLiteral("metrics"), QStringLiteral("account"),
                                     QStringLiteral("settings"), QStringLiteral("signup"),  QStringLiteral("login"),
                                     QStringLiteral("v1")};

// `code` is finer than the HTTP `status`: 40007 and 40010 both belong to status 400.
struct RelayError {
    int code = 0;
    int status = 0;
    QString text;
};

const RelayError kNotFound{40401, 404, QStringLiteral("page not found")};
const RelayError kTopicNotAllowed{40010, 400, QStringLiteral("invalid request: topic name is not allowed")};
const RelayError kInvalidPriority{40007, 400, QStringLiteral("invalid priority")};
const RelayError kInvalidSince{40008, 400, QStringLiteral("invalid since parameter")};
const RelayError kNotUtf8{40011, 400, QStringLiteral("invalid request: message must be UTF-8 encoded")};
const RelayError kInvalidAttachUrl{40013, 400, QStringLiteral("invalid request: attachment URL is invalid")};
const RelayError kAttachmentsNotAllowed{40014, 400, QStringLiteral("invalid request: attachments not allowed")};
const RelayError kWebSocketRequired{40016, 400,
                                    QStringLiteral("invalid request: client not using the websocket protocol")};
// Shares code and status with kWebSocketRequired, so only the text tells the two apart.
const RelayError kWebSocketRefused{40016, 400, QStringLiteral("invalid request: websocket upgrade refused")};
const RelayError kTooLarge{41301, 413, QStringLiteral("attachment too large, or bandwidth limit reached")};
const RelayError kTooManyRequests{42901, 429, QStringLiteral("limit reached: too many requests")};
const RelayError kTooManySubscriptions{42903, 429, QStringLiteral("limit reached: too many active subscriptions")};

// The extension lies outside the captured group: /file/abc.png looks up the id abc.
const QRegularExpression kFilePath(QStringLiteral(R"(^/file/([-_A-Za-z0-9]{1,64})(?:\.[A-Za-z0-9]{1,16})?$)"));
const QRegularExpression kTopicPath(QStringLiteral(R"(^/([-_A-Za-z0-9]{1,64})$)"));
const QRegularExpression kPublishByGetPath(QStringLiteral(R"(^/([-_A-Za-z0-9]{1,64})/(publish|send|trigger)$)"));
// Topics can be joined by commas: /a,b/ws captures "a,b" and "ws". An empty name, as in /a,/ws,
// does not match.
const QRegularExpression kSubscribePath(
    QStringLiteral(R"(^/([-_A-Za-z0-9]{1,64}(?:,[-_A-Za-z0-9]{1,64})*)/(json|sse|raw|ws)$)"));

QByteArray errorResponse(const RelayError& error, bool keepAlive) {
    return http::errorResponse(error.code, error.status, error.text, keepAlive);
}

// Decodes only to learn whether an error occurred and drops the text. An empty array passes, so an
// empty body counts as text.
bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

// 0 when not given; nullopt when not a priority.
std::optional<int> parsePriority(const QString& text) {
    // Case and outer spaces do not matter: " High " gives 4.
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return 0;
    if (value == QLatin1String("1") || value == QLatin1String("min"))
        return 1;
    if (value == QLatin1String("2") || value == QLatin1String("low"))
        return 2;
    if (value == QLatin1String("3") || value == QLatin1String("default"))
        return 3;
    if (value == QLatin1String("4") || value == QLatin1String("high"))
        return 4;
    if (value == QLatin1String("5") || value == QLatin1String("max") || value == QLatin1String("urgent"))
        return 5;
    return std::nullopt;
}

// A value such as "u=1" becomes empty here, which parsePriority() reads as not given instead of
// rejecting the request.
QString priorityParam(const RelayHttpRequest& request) {
    const QString value = request.param({"x-priority", "priority", "prio", "p"});
    // A proxy's RFC 9218 "Priority: u=N" header is not a message priority.
    return value.startsWith(QLatin1String("u=")) ? QString() : value;
}

// Empty items are dropped: "a, ,b" gives a and b, and an empty text gives an empty list.
QStringList parseList(const QString& text) {
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    }
    return items;
}

struct Sniffed {
    QString type;
    QString extension;
};

// Guesses the type from the content, since the name given by the publisher is not consulted.
// Binary signatures come first, then the test for text, and plain text is what remains.
Sniffed sniff(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return {QStringLiteral("image/png"), QStringLiteral(".png")};
    if (bytes.startsWith("\xff\xd8\xff"))
        return {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")};
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return {QStringLiteral("image/gif"), QStringLiteral(".gif")};
    if (bytes.startsWith("%PDF-"))
        return {QStringLiteral("application/pdf"), QStringLiteral(".pdf")};
    if (bytes.startsWith("PK\x03\x04"))
        return {QStringLiteral("application/zip"), QStringLiteral(".zip")};
    // A NUL byte is valid UTF-8 but a sign of binary data, so it is tested on its own.
    if (bytes.isEmpty() || !isUtf8(bytes) || bytes.contains('\0'))
        return {QStringLiteral("application/octet-stream"), QStringLiteral(".bin")};
    // The lowered prefix only serves the quick tests, while the JSON check parses the whole body.
    // Text that merely begins with a brace therefore ends up as plain text.
    const QByteArray start = bytes.trimmed().left(64).toLower();
    if ((start.startsWith('{') || start.startsWith('[')) && Json::accept(bytes.constBegin(), bytes.constEnd()))
        return {QStringLiteral("application/json"), QStringLiteral(".json")};
    if (start.startsWith("<!doctype html") || start.startsWith("<html"))
        return {QStringLiteral("text/html; charset=utf-8"), QStringLiteral(".html")};
    return {QStringLiteral("text/plain; charset=utf-8"), QStringLiteral(".txt")};
}

// A quoted header parameter, escaped so that no name can break the header.
QByteArray quoted(const QString& text) {
    QByteArray result = "\"";
    for (const char c : text.toUtf8()) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
        // character; the cast lets it pass unchanged. A line feed becomes the four characters
        // \x0a.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            result += QByteArray("\\") + c;
        else if (u < 0x20 || u == 0x7f)
            result += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            result += c;
    }
    return result + '"';
}

// A URL that ends in a slash has no file name, hence the fallback.
QString attachmentNameFromUrl(const QString& url) {
    const QString name = QUrl(url).fileName();
    return name.isEmpty() ? QStringLiteral("attachment") : name;
}

// What a client asked for, checked and complete. `topicsText` keeps the comma list as it was
// written, and `topics` is the same list split up.
struct SubscriptionRequest {
    QStringList topics;
    QString topicsText;
    RelaySubscriber::Format format = RelaySubscriber::Format::Json;
    SinceMarker since;
    SubscriptionFilter filter;
    bool poll = false;
};

RelaySubscriber::Format formatFromName(const QString& name) {
    if (name == QLatin1String("sse"))
        return RelaySubscriber::Format::Sse;
    if (name == QLatin1String("raw"))
        return RelaySubscriber::Format::Raw;
    if (name == QLatin1String("ws"))
        return RelaySubscriber::Format::WebSocket;
    return RelaySubscriber::Format::Json;
}

// Used for both plain requests and upgrades. It changes no state and returns the first failure
// found, in the order path, topics, since, priorities, so callers can run it before they spend a
// token.
std::variant<RelayError, SubscriptionRequest> parseSubscription(const RelayHttpRequest& request,
                                                                qint64 nowMilliseconds) {
    const auto match = kSubscribePath.match(request.path);
    if (!match.hasMatch())
        return kNotFound;
    SubscriptionRequest subscription;
    subscription.topicsText = match.captured(1);
    subscription.topics = subscription.topicsText.split(QLatin1Char(','));
    subscription.format = formatFromName(match.captured(2));
    // One reserved name rejects the whole list.
    for (const QString& topic : subscription.topics) {
        if (kReservedTopics.contains(topic))
            return kTopicNotAllowed;
    }
    // Read before `since`, because the parsing of that marker depends on whether this is a poll.
    subscription.poll = request.boolParam({"x-poll", "poll", "po"});
    const auto since =
        SinceMarker::parse(request.param({"x-since", "since", "si"}), subscription.poll, nowMilliseconds);
    if (!since)
        return kInvalidSince;
    subscription.since = *since;
    // Like the relay, these also come from headers, so an X-Title on a subscribe request filters.
    subscription.filter.id = request.param({"x-id", "id"});
    subscription.filter.message = request.param({"x-message", "message", "m"});
    subscription.filter.title = request.param({"x-title", "title", "t"});
    subscription.filter.tags = parseList(request.param({"x-tags", "tags", "tag", "ta"}));
    // A filter can name several priorities: "high,5" gives 4 and 5. One unknown item fails the
    // request.
    for (const QString& item : parseList(priorityParam(request))) {
        const auto priority = parsePriority(item);
        if (!priority || *priority == 0)
            return kInvalidPriority;
        subscription.filter.priorities.append(*priority);
    }
    return subscription;
}

}  // namespace

// Holds the relay's state and does its routing. The switches are read while a request is being
// handled, so a change applies to requests that come after it.
class TestRelay::Private {
public:
    explicit Private(TestRelay* owner);
    ~Private();

    void accept(QSslSocket* socket);
    void onRequest(RelayConnection* connection, const RelayHttpRequest& request);
    void onUpgrade(RelayConnection* connection, const RelayHttpRequest& request);
    void onWebSocketReady();

    void serveFile(RelayConnection* connection, const RelayHttpRequest& request, const QString& id);
    void servePublish(RelayConnection* connection, const RelayHttpRequest& request, const QString& topic);
    void serveSubscription(RelayConnection* connection, const RelayHttpRequest& request);
    std::variant<RelayError, Published> publish(const QString& topic, const RelayHttpRequest& request,
                                                RelayMessage* stored);
    void fanOut(const RelayMessage& message);

    RelaySubscriber* registerSubscriber(const SubscriptionRequest& subscription);
    void openSubscriber(RelaySubscriber* subscriber);
    void onSubscriberClosed(RelaySubscriber* subscriber);
    void handOff(QPointer<RelayConnection> connection, QPointer<RelaySubscriber> subscriber);

    bool takeToken();
    int openStreams() const;
    qint64 nowSeconds() const { return clock->now().toSecsSinceEpoch(); }
    qint64 nowMilliseconds() const { return clock->now().toMSecsSinceEpoch(); }
    QString attachmentBase() const;
    void reply(RelayConnection* connection, const RelayHttpRequest& request, const QByteArray& response) const;

    TestRelay* q;
    Clock* clock = Clock::system();
    RelayTlsServer server;
    QWebSocketServer webSockets;
    RelayStore store;
    QObject holder;  // parent of every connection and subscriber; declared last so it goes first
    QList<RelayConnection*> connections;
    // Membership in this list is the test for a live subscriber. An entry leaves as soon as its
    // subscriber closes, while the object itself is deleted later by the event loop.
    QList<RelaySubscriber*> subscribers;
    QHash<quint16, RelaySubscriber*> awaitingHandshake;  // by the client's port

    bool refuseWebSocket = false;
    bool sseNotFound = false;
    int publishStatus = 0;
    QSet<QString> refusedTopics;
    QSet<QString> lostTopics;
    int responseDelayMs = 0;
    int publishAnswerDelayMs = 0;
    int downloadDelayMs = 0;
    bool attachmentsEnabled = true;
    bool deliverTwice = false;
    int keepaliveMs = kDefaultKeepaliveMs;
    int pongGraceMs = kDefaultPongGraceMs;
    QString attachmentBaseUrl;
    bool rateLimited = false;
    // Fractional, so that a refill of less than one token is not lost between requests.
    double tokens = kRateBurst;
    QElapsedTimer sinceRefill;

    QList<Published> publishedMessages;
    QStringList requests;
};

// The WebSocket server works in NonSecureMode because it does not listen itself: it is handed
// sockets from the TLS server, on which encryption is already running.
TestRelay::Private::Private(TestRelay* owner)
    : q(owner), webSockets(QStringLiteral("quenvix-test-relay"), QWebSocketServer::NonSecureMode) {
    webSockets.setHandshakeTimeout(kHandshakeTimeoutMs);
    QObject::connect(&server, &RelayTlsServer::socketAccepted, q, [this](QSslSocket* socket) { accept(socket); });
    QObject::connect(&webSockets, &QWebSocketServer::newConnection, q, [this] { onWebSocketReady(); });
    sinceRefill.start();
}

// The holder deletes its children while the members are being destroyed, and a closed signal from
// one of them would otherwise run a handler on lists that no longer exist.
TestRelay::Private::~Private() {
    // Nothing may call back into a relay that is going away.
    for (QObject* child : holder.children())
        QObject::disconnect(child, nullptr, nullptr, nullptr);
}

// Gives the socket a connection owned by `holder` and routes its three signals here.
void TestRelay::Private::accept(QSslSocket* socket) {
    auto* connection = new RelayConnection(socket, &holder);
    connections.append(connection);
    QObject::connect(connection, &RelayConnection::requestReceived, q,
                     [this](RelayConnection* from, const RelayHttpRequest& request) { onRequest(from, request); });
    QObject::connect(connection, &RelayConnection::upgradeRequested, q,
                     [this](RelayConnection* from, const RelayHttpRequest& request) { onUpgrade(from, request); });
    // The connection is itself the sender of this signal, so it is deleted through the event loop
    // and not on the spot.
    QObject::connect(connection, &RelayConnection::closed, q, [this](RelayConnection* from) {
        connections.removeOne(from);
        from->deleteLater();
    });
}

// Answers with the general delay alone. Publish answers and file downloads call respond() directly
// to add a delay of their own.
void TestRelay::Private::reply(RelayConnection* connection, const RelayHttpRequest& request,
                               const QByteArray& response) const {
    connection->respond(response, request.keepAlive(), responseDelayMs);
}

// The first matching route wins, and the order counts: /file/json fits the subscription pattern
// too, so files are tested earlier. Requests are logged before routing, which puts refused ones in
// the log as well. Health checks and OPTIONS cost no token.
void TestRelay::Private::onRequest(RelayConnection* connection, const RelayHttpRequest& request) {
    requests.append(request.logLine());
    const bool keepAlive = request.keepAlive();
    // HEAD is accepted only for the health check and for files; publishing by GET and subscribing
    // compare the method with GET itself.
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    const bool isPublish = request.method == "PUT" || request.method == "POST";
    // Answers a browser's preflight on any path, before the path is looked at.
    if (request.method == "OPTIONS") {
        reply(
            connection, request,
            http::response(
                200, {{"Access-Control-Allow-Methods", "GET, PUT, POST, HEAD"}, {"Access-Control-Allow-Headers", "*"}},
                {}, keepAlive));
        return;
    }
    if (isGet && request.path == QLatin1String("/v1/health")) {
        reply(connection, request,
              http::response(200, {{"Content-Type", "application/json"}}, "{\"healthy\":true}\n", keepAlive));
        return;
    }
    if (const auto match = kFilePath.match(request.path); isGet && match.hasMatch()) {
        serveFile(connection, request, match.captured(1));
        return;
    }
    if (const auto match = kTopicPath.match(request.path); isPublish && match.hasMatch()) {
        servePublish(connection, request, match.captured(1));
        return;
    }
    if (const auto match = kPublishByGetPath.match(request.path); request.method == "GET" && match.hasMatch()) {
        servePublish(connection, request, match.captured(1));
        return;
    }
    if (request.method == "GET" && kSubscribePath.match(request.path).hasMatch()) {
        serveSubscription(connection, request);
        return;
    }
    reply(connection, request, errorResponse(kNotFound, keepAlive));
}

// The token is taken before the lookup, so a request for an unknown id costs one too.
void TestRelay::Private::serveFile(RelayConnection* connection, const RelayHttpRequest& request, const QString& id) {
    const bool keepAlive = request.keepAlive();
    if (!takeToken()) {
        reply(connection, request, errorResponse(kTooManyRequests, keepAlive));
        return;
    }
    const StoredAttachment* attachment = store.attachment(id, nowSeconds());
    if (!attachment) {
        reply(connection, request, errorResponse(kNotFound, keepAlive));
        return;
    }
    // A downloaded page must not render as HTML in a browser.
    const QString type = attachment->type.startsWith(QLatin1String("text/html"))
                             ? QStringLiteral("text/plain; charset=utf-8")
                             : attachment->type;
    const HeaderList headers = {{"Content-Type", type.toUtf8()},
                                {"Content-Disposition", "attachment; filename=" + quoted(attachment->name)}};
    // HEAD sends headers only, with the length the GET would have. As no body goes through
    // http::response(), the length and connection headers are added by hand, and the download
    // delay is left out.
    if (request.method == "HEAD") {
        HeaderList headHeaders = headers;
        headHeaders.append(QPair<QByteArray, QByteArray>("Access-Control-Allow-Origin", "*"));
        headHeaders.append(
            QPair<QByteArray, QByteArray>("Content-Length", QByteArray::number(attachment->bytes.size())));
        headHeaders.append(QPair<QByteArray, QByteArray>("Connection", keepAlive ? "keep-alive" : "close"));
        reply(connection, request, http::responseHead(200, headHeaders));
        return;
    }
    connection->respond(http::response(200, headers, attachment->bytes, keepAlive), keepAlive,
                        responseDelayMs + downloadDelayMs);
}

// The test switches come before the rate limit, so a forced failure uses up no token, stores
// nothing and leaves no published record.
void TestRelay::Private::servePublish(RelayConnection* connection, const RelayHttpRequest& request,
                                      const QString& topic) {
    const bool keepAlive = request.keepAlive();
    if (kReservedTopics.contains(topic)) {
        reply(connection, request, errorResponse(kTopicNotAllowed, keepAlive));
        return;
    }
    if (publishStatus != 0 || refusedTopics.contains(topic)) {
        // A status set for all topics wins over the 503 of a refused topic.
        reply(connection, request, http::errorResponseForStatus(publishStatus != 0 ? publishStatus : 503, keepAlive));
        return;
    }
    if (!takeToken()) {
        reply(connection, request, errorResponse(kTooManyRequests, keepAlive));
        return;
    }
    RelayMessage message;
    const auto outcome = publish(topic, request, &message);
    if (const auto* error = std::get_if<RelayError>(&outcome)) {
        reply(connection, request, errorResponse(*error, keepAlive));
        return;
    }
    // By now the message is stored and delivered, so with a publish answer delay subscribers can
    // see it well before the publisher learns that it succeeded.
    connection->respond(http::response(200, {{"Content-Type", "application/json"}}, message.toJsonLine(), keepAlive),
                        keepAlive, responseDelayMs + publishAnswerDelayMs);
}

// Turns a request into a message, for servePublish() and inject() alike. Every error returns
// before the store, the subscribers or the published list are touched. `stored` receives the
// finished message and can be null.
std::variant<RelayError, TestRelay::Published> TestRelay::Private::publish(const QString& topic,
                                                                           const RelayHttpRequest& request,
                                                                           RelayMessage* stored) {
    RelayMessage message;
    message.id = newMessageId();
    message.time = nowSeconds();
    message.event = QStringLiteral("message");
    message.topic = topic;
    const QString cache = request.param({"x-cache", "cache"}).toLower();
    // Caching is on unless switched off by one of these three words. An uncached message is not
    // stored, so only subscribers present at that moment can get it.
    const bool cached =
        !(cache == QLatin1String("no") || cache == QLatin1String("0") || cache == QLatin1String("false"));
    if (cached)
        message.expires = message.time + kCacheSeconds;
    message.title = request.param({"x-title", "title", "t"});
    message.click = request.param({"x-click", "click"});
    message.icon = request.param({"x-icon", "icon"});
    const auto priority = parsePriority(priorityParam(request));
    if (!priority)
        return kInvalidPriority;
    message.priority = *priority;
    message.tags = parseList(request.param({"x-tags", "tags", "tag", "ta"}));
    // A header cannot carry a line break, so the two characters backslash and n stand for one.
    const QString messageParam =
        request.param({"x-message", "message", "m"}).replace(QLatin1String("\\n"), QLatin1String("\n"));
    const QString filename = request.param({"x-filename", "filename", "file", "f"});
    const QString attachUrl = request.param({"x-attach", "attach", "a"});
    const QByteArray& body = request.body;
    const bool utf8 = isUtf8(body);

    Published record;
    record.id = message.id;
    record.topic = topic;
    record.headers = request.headers;
    record.body = body;
    record.time = message.time;

    // Picks one of three forms: a link, an attachment or plain text. A link wins over a file name
    // and over size, so 5000 bytes of text sent with a URL remain the message text.
    if (!attachUrl.isEmpty()) {
        // A link to a file elsewhere: the body stays the message text.
        if (!attachUrl.startsWith(QLatin1String("http://")) && !attachUrl.startsWith(QLatin1String("https://")))
            return kInvalidAttachUrl;
        if (!utf8)
            return kNotUtf8;
        message.message = body.isEmpty() ? messageParam : QString::fromUtf8(body).trimmed();
        // The relay does not fetch the link, so apart from the URL and a name nothing is known
        // about the file.
        message.attachment = RelayAttachment{filename.isEmpty() ? attachmentNameFromUrl(attachUrl) : filename,
                                             QString(), 0, 0, attachUrl};
    } else if (!filename.isEmpty() || body.size() >= kMessageSizeLimit || !utf8) {
        // Reached with a file name, a body that is not UTF-8, or one that is too long for a
        // message: 4095 bytes of text stay a message, 4096 become a file.
        if (!attachmentsEnabled)
            return kAttachmentsNotAllowed;
        if (body.size() > kAttachmentSizeLimit)
            return kTooLarge;
        const Sniffed sniffed = sniff(body);
        RelayAttachment attachment;
        // A PNG sent without a name is called attachment.png.
        attachment.name = filename.isEmpty() ? QStringLiteral("attachment") + sniffed.extension : filename;
        attachment.type = sniffed.type;
        attachment.size = body.size();
        // The file is given 3 hours and a cached message 12, so a message replayed later can
        // outlive its attachment.
        attachment.expires = message.time + kAttachmentExpirySeconds;
        // The message id doubles as the file id, and the extension is only for show: kFilePath
        // leaves it out when the file is requested.
        attachment.url = attachmentBase() + QStringLiteral("/file/") + message.id + sniffed.extension;
        message.attachment = attachment;
        message.message =
            messageParam.isEmpty() ? QStringLiteral("You received a file: ") + attachment.name : messageParam;
        store.addAttachment(message.id, {body, attachment.type, attachment.name, attachment.expires});
        record.isAttachment = true;
        record.attachmentName = attachment.name;
    } else {
        message.message = body.isEmpty() ? messageParam : QString::fromUtf8(body).trimmed();
    }
    // Covers an empty request as well as a body of nothing but white space, which trimming has
    // emptied.
    if (message.message.isEmpty())
        message.message = QStringLiteral("triggered");
    // For an attachment the record's message stays empty; its content is in `body` and its name in
    // `attachmentName`.
    if (!record.isAttachment)
        record.message = message.message;

    // The publisher of a lost message still gets a normal answer and a record is kept, but the
    // message is neither stored nor delivered.
    const bool lost = lostTopics.contains(topic);
    if (cached && !lost)
        store.addMessage(message);
    if (!lost)
        fanOut(message);
    publishedMessages.append(record);
    if (stored)
        *stored = message;
    // Emitted last, so a slot that calls published() already finds this message there.
    emit q->messagePublished(record);
    return record;
}

// Walks over a copy, because a delivery can close a subscriber and change the list. The membership
// test then skips those that closed in the meantime.
void TestRelay::Private::fanOut(const RelayMessage& message) {
    const QList<RelaySubscriber*> current = subscribers;
    for (RelaySubscriber* subscriber : current) {
        if (!subscribers.contains(subscriber) || !subscriber->wants(message))
            continue;
        subscriber->deliver(message);
        if (deliverTwice)
            subscriber->deliver(message);
    }
}

void TestRelay::Private::serveSubscription(RelayConnection* connection, const RelayHttpRequest& request) {
    const bool keepAlive = request.keepAlive();
    const auto parsed = parseSubscription(request, nowMilliseconds());
    if (const auto* error = std::get_if<RelayError>(&parsed)) {
        reply(connection, request, errorResponse(*error, keepAlive));
        return;
    }
    const auto& subscription = std::get<SubscriptionRequest>(parsed);
    // A real WebSocket client arrives through onUpgrade(); this is a plain GET on a /ws path.
    if (subscription.format == RelaySubscriber::Format::WebSocket) {
        reply(connection, request, errorResponse(kWebSocketRequired, keepAlive));
        return;
    }
    if (subscription.format == RelaySubscriber::Format::Sse && sseNotFound) {
        reply(connection, request, errorResponse(kNotFound, keepAlive));
        return;
    }
    if (!takeToken()) {
        reply(connection, request, errorResponse(kTooManyRequests, keepAlive));
        return;
    }
    // The limit on open streams applies only while rate limiting is on. Polls are exempt, as they
    // end once they are answered.
    if (rateLimited && !subscription.poll && openStreams() >= kMaxSubscriptions) {
        reply(connection, request, errorResponse(kTooManySubscriptions, keepAlive));
        return;
    }
    RelaySubscriber* subscriber = registerSubscriber(subscription);
    subscriber->attachHttp(connection->socket());
    connection->becomeStream();
    // The connection is the context object, so the handler disappears with it. `keepAlive` is
    // captured because the request does not outlive this call.
    QObject::connect(subscriber, &RelaySubscriber::pollCompleted, connection,
                     [connection, keepAlive] { connection->endStream(keepAlive); });
    QPointer<RelaySubscriber> guarded(subscriber);
    // Even a delay of 0 goes through the event loop, so the stream opens after this method has
    // returned. By then the client may have left, hence the guarded pointer.
    QTimer::singleShot(responseDelayMs, subscriber, [this, guarded] {
        if (guarded)
            openSubscriber(guarded);
    });
}

// Makes the same checks as serveSubscription(), but a refusal is sent through refuseUpgrade() and
// without keep-alive. Accepted upgrades are not answered here; handOff() passes them on after the
// delay.
void TestRelay::Private::onUpgrade(RelayConnection* connection, const RelayHttpRequest& request) {
    requests.append(request.logLine());
    const auto parsed = parseSubscription(request, nowMilliseconds());
    if (const auto* error = std::get_if<RelayError>(&parsed)) {
        connection->refuseUpgrade(errorResponse(*error, false), responseDelayMs);
        return;
    }
    // Tested before the token is taken, so a forced refusal leaves the whole allowance for
    // whatever the client tries next.
    if (refuseWebSocket) {
        connection->refuseUpgrade(errorResponse(kWebSocketRefused, false), responseDelayMs);
        return;
    }
    if (!takeToken()) {
        connection->refuseUpgrade(errorResponse(kTooManyRequests, false), responseDelayMs);
        return;
    }
    const auto& subscription = std::get<SubscriptionRequest>(parsed);
    if (rateLimited && !subscription.poll && openStreams() >= kMaxSubscriptions) {
        connection->refuseUpgrade(errorResponse(kTooManySubscriptions, false), responseDelayMs);
        return;
    }
    RelaySubscriber* subscriber = registerSubscriber(subscription);
    // The wait covers the artificial delay as well: with a response delay of 200 ms the handshake
    // has 10200 ms from now. Without that, a long delay would use up the time meant for the
    // handshake.
    subscriber->awaitHandshake(connection->socket(), responseDelayMs + kHandshakeTimeoutMs);
    QPointer<RelayConnection> guardedConnection(connection);
    QPointer<RelaySubscriber> guardedSubscriber(subscriber);
    QTimer::singleShot(responseDelayMs, q,
                       [this, guardedConnection, guardedSubscriber] { handOff(guardedConnection, guardedSubscriber); });
}

// Runs after the response delay, during which either side may have gone. If only the subscriber is
// gone, the connection is aborted so that the client is not left waiting for an answer.
void TestRelay::Private::handOff(QPointer<RelayConnection> connection, QPointer<RelaySubscriber> subscriber) {
    if (!connection || !subscriber || !subscribers.contains(subscriber.data())) {
        if (connection)
            connection->abort();
        return;
    }
    QSslSocket* socket = connection->releaseSocket();
    if (!socket)
        return;
    // Must come before handleConnection(), as onWebSocketReady() looks the subscriber up here. The
    // client's port is enough as a key because the relay listens on the loopback address only,
    // where no two live clients share one.
    awaitingHandshake.insert(socket->peerPort(), subscriber);
    // The upgrade request is still unread in the socket: the WebSocket server reads and answers it.
    webSockets.handleConnection(socket);
}

void TestRelay::Private::onWebSocketReady() {
    // One signal can stand for several finished handshakes, so the queue is emptied. take() also
    // removes the entry, which frees the port number for a later client.
    while (webSockets.hasPendingConnections()) {
        QWebSocket* webSocket = webSockets.nextPendingConnection();
        RelaySubscriber* subscriber = awaitingHandshake.take(webSocket->peerPort());
        // The subscriber may have closed or timed out during the handshake; the finished WebSocket
        // then has no one to serve and is dropped.
        if (!subscriber || !subscribers.contains(subscriber)) {
            webSocket->abort();
            webSocket->deleteLater();
            continue;
        }
        subscriber->attachWebSocket(webSocket);
        openSubscriber(subscriber);
    }
}

// Creates the subscriber with the current settings and lists it, but sends nothing:
// openSubscriber() starts it once its transport is ready. `holder` owns it.
RelaySubscriber* TestRelay::Private::registerSubscriber(const SubscriptionRequest& subscription) {
    auto* subscriber = new RelaySubscriber(subscription.topics, subscription.topicsText, subscription.format,
                                           subscription.since, subscription.filter, subscription.poll, &holder);
    subscriber->setKeepaliveInterval(keepaliveMs);
    subscriber->setClock(clock);
    subscriber->setPongGraceMs(pongGraceMs);
    subscribers.append(subscriber);
    QObject::connect(subscriber, &RelaySubscriber::closed, q, [this, subscriber] { onSubscriberClosed(subscriber); });
    return subscriber;
}

// Does nothing for a subscriber that closed while its start was pending.
void TestRelay::Private::openSubscriber(RelaySubscriber* subscriber) {
    if (!subscribers.contains(subscriber))
        return;
    // Read once, so that the selection from the store and the start of the stream use the same
    // second.
    const qint64 now = nowSeconds();
    const QString topics = subscriber->topicsText();
    const QString format = RelaySubscriber::formatName(subscriber->format());
    subscriber->start(store.select(subscriber->topics(), subscriber->since(), now), now);
    // Emitted after the stored messages were handed over, so a test that waits for this signal can
    // publish to a stream that is already running.
    if (subscriber->isOpenStream())
        emit q->subscriptionOpened(topics, format);
}

void TestRelay::Private::onSubscriberClosed(RelaySubscriber* subscriber) {
    // Only the first call for a subscriber gets past this line, so it is deleted once and reported
    // once.
    if (!subscribers.removeOne(subscriber))
        return;
    // The map is keyed by port, so it has to be searched by value. An entry left behind would
    // point to a deleted subscriber when its handshake finishes.
    for (auto it = awaitingHandshake.begin(); it != awaitingHandshake.end();) {
        if (it.value() == subscriber)
            it = awaitingHandshake.erase(it);
        else
            ++it;
    }
    // Polls, and subscribers that closed before they started, end without a signal.
    const bool wasOpen = subscriber->isStarted() && !subscriber->isPoll();
    subscriber->deleteLater();
    if (wasOpen)
        emit q->subscriptionClosed();
}

// A token bucket, refilled when it is asked instead of by a timer. With 0.5 tokens left and 12
// seconds gone by, 12000 / 5000 adds 2.4, the request takes 1 of the 2.9, and 1.9 remain. Refused
// requests restart the clock too but keep the fraction they earned.
bool TestRelay::Private::takeToken() {
    if (!rateLimited)
        return true;
    tokens = qMin(kRateBurst, tokens + double(sinceRefill.restart()) / kRateRefillMs);
    if (tokens < 1)
        return false;
    tokens -= 1;
    return true;
}

// Counted afresh each time, so there is no separate counter to keep in step with the list.
int TestRelay::Private::openStreams() const {
    int count = 0;
    for (const RelaySubscriber* subscriber : subscribers) {
        if (subscriber->isOpenStream())
            ++count;
    }
    return count;
}

// Trailing slashes are cut because the caller appends "/file/". Without a base set by the test,
// the URL uses the port the relay is listening on now.
QString TestRelay::Private::attachmentBase() const {
    QString base = attachmentBaseUrl.isEmpty() ? q->baseUrl() : attachmentBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// ---------------------------------------------------------------------------------------------

TestRelay::TestRelay(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {
    // Lets the type travel through queued connections and signal spies.
    qRegisterMetaType<TestRelay::Published>();
}

// Signals are blocked first, since stop() closes subscribers and would otherwise report that from
// an object under destruction.
TestRelay::~TestRelay() {
    blockSignals(true);
    stop();
}

// Does nothing but return true when already listening, even if another port is asked for. Port 0
// lets the system choose a free one, which port() then tells. False means the port could not be
// opened.
bool TestRelay::start(quint16 port) {
    TestCertificates::trustInThisProcess();
    if (d->server.isListening())
        return true;
    return d->server.listen(QHostAddress::LocalHost, port);
}

// Closes the server before the connections, so a client that reconnects at once is not let in
// again. Messages, switches and logs are kept, and start() can bring the relay back.
void TestRelay::stop() {
    d->server.close();
    dropAllConnections();
}

quint16 TestRelay::port() const { return d->server.isListening() ? d->server.serverPort() : 0; }

// The port is 0 while the relay is stopped, so addresses are worth reading only after start().
QString TestRelay::host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

QString TestRelay::baseUrl() const { return QStringLiteral("https://") + host(); }

void TestRelay::setRefuseWebSocket(bool refuse) { d->refuseWebSocket = refuse; }

void TestRelay::setSseNotFound(bool notFound) { d->sseNotFound = notFound; }

// 0 returns to normal publishing.
void TestRelay::setPublishStatus(int httpStatus) { d->publishStatus = httpStatus; }
void TestRelay::setTopicRefused(const QString& topic, bool refused) {
    if (refused)
        d->refusedTopics.insert(topic);
    else
        d->refusedTopics.remove(topic);
}

void TestRelay::setTopicLost(const QString& topic, bool lost) {
    if (lost)
        d->lostTopics.insert(topic);
    else
        d->lostTopics.remove(topic);
}

// Negative delays count as 0. The special delays add to this one: 100 ms here and 400 ms for
// downloads make a file arrive after 500 ms.
void TestRelay::setResponseDelayMs(int ms) { d->responseDelayMs = qMax(0, ms); }
void TestRelay::setPublishAnswerDelayMs(int ms) { d->publishAnswerDelayMs = qMax(0, ms); }
void TestRelay::setDownloadDelayMs(int ms) { d->downloadDelayMs = qMax(0, ms); }

void TestRelay::setAttachmentsEnabled(bool enabled) { d->attachmentsEnabled = enabled; }

void TestRelay::setDeliverTwice(bool twice) { d->deliverTwice = twice; }

// Stored for later subscribers and passed to those already registered, so a test can shorten the
// interval on a running stream. The minimum is 1 ms.
void TestRelay::setKeepaliveIntervalMs(int ms) {
    d->keepaliveMs = qMax(1, ms);
    for (RelaySubscriber* subscriber : std::as_const(d->subscribers))
        subscriber->setKeepaliveInterval(d->keepaliveMs);
}

void TestRelay::setPongGraceMs(int ms) {
    d->pongGraceMs = qMax(0, ms);
    for (RelaySubscriber* subscriber : std::as_const(d->subscribers))
        subscriber->setPongGraceMs(d->pongGraceMs);
}

void TestRelay::setAttachmentBaseUrl(const QString& url) { d->attachmentBaseUrl = url; }

// Works on copies, because aborting can trigger the closed handlers, which remove entries from the
// lists. Clients see a broken connection and no orderly end.
void TestRelay::dropAllConnections() {
    const QList<RelaySubscriber*> subscribers = d->subscribers;
    for (RelaySubscriber* subscriber : subscribers)
        subscriber->abort();
    const QList<RelayConnection*> connections = d->connections;
    for (RelayConnection* connection : connections)
        connection->abort();
}

// Each call fills the bucket again, so a test begins with the full 60 requests whatever came
// before.
void TestRelay::setRateLimitEnabled(bool enabled) {
    d->rateLimited = enabled;
    d->tokens = kRateBurst;
    d->sinceRefill.restart();
}

void TestRelay::expireAttachments() { d->store.expireAttachments(d->nowSeconds()); }

// Null goes back to the system clock. Subscribers keep the clock they were registered with, so it
// has to be set before clients subscribe.
void TestRelay::setClock(Clock* clock) { d->clock = clock ? clock : Clock::system(); }

// Publishes as if a POST had arrived, but without a connection: no token is taken, nothing is
// logged as a request, and forced statuses and refused topics do not apply. Lost topics still do.
// Returns the message id, or an empty string for a bad topic name or a rejected message.
QString TestRelay::inject(const QString& topic, const QByteArray& body, const QMap<QByteArray, QByteArray>& headers) {
    if (!kTopicPath.match(QLatin1Char('/') + topic).hasMatch() || kReservedTopics.contains(topic))
        return {};
    RelayHttpRequest request;
    request.method = "POST";
    request.target = "/" + topic.toUtf8();
    request.version = "HTTP/1.1";
    request.path = QLatin1Char('/') + topic;
    // Names are lowered because publish() looks them up in lower case, so a test can write
    // X-Title.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.insert(it.key().toLower(), it.value());
    request.body = body;
    const auto outcome = d->publish(topic, request, nullptr);
    if (const auto* record = std::get_if<Published>(&outcome))
        return record->id;
    return {};
}

// In order of publishing, including messages to lost topics, which no subscriber received.
QList<TestRelay::Published> TestRelay::published() const { return d->publishedMessages; }

QList<TestRelay::Published> TestRelay::publishedTo(const QString& topic) const {
    QList<Published> matching;
    for (const Published& message : std::as_const(d->publishedMessages)) {
        if (message.topic == topic)
            matching.append(message);
    }
    return matching;
}

int TestRelay::openSubscriptionCount() const { return d->openStreams(); }

QStringList TestRelay::requestLog() const { return d->requests; }

// Clears only the request log; the published messages stay.
void TestRelay::clearRequestLog() { d->requests.clear(); }
