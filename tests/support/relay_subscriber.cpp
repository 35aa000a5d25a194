/*
 * Feeds one reader from its registration to its end, over a chunked HTTP response or a WebSocket.
 * Messages delivered before start are queued; start writes the cached ones, then the queued ones a
 * stream has not sent yet, and later deliveries go straight out through write and encode. A poll
 * ends after the cached messages, while a stream arms the keepalive timer. The m_started and
 * m_finished flags guard these phases, and closed is emitted once, whichever path ends the reader.
 */
#include "support/relay_subscriber.h"

#include "platform/clock.h"
#include "support/relay_http_response.h"

#include <QDateTime>
#include <QSslSocket>
#include <QWebSocket>

namespace testrelay {

namespace {

constexpr int kDefaultKeepaliveMs = 45000;
const QString kMessageEvent = QStringLiteral("message");

QByteArray contentType(RelaySubscriber::Format format) {
    switch (format) {
    case RelaySubscriber::Format::Json:
        return "application/x-ndjson; charset=utf-8";
    case RelaySubscriber::Format::Sse:
        return "text/event-stream; charset=utf-8";
    case RelaySubscriber::Format::Raw:
        return "text/plain; charset=utf-8";
    case RelaySubscriber::Format::WebSocket:
        break;
    }
    // A WebSocket has no content type; start asks for one just when it writes an HTTP head.
    return {};
}

}  // namespace

// An empty filter field sets no condition, and the fields that are set must all match. Text is
// compared exactly, including case.
bool SubscriptionFilter::passes(const RelayMessage& candidate) const {
    if (candidate.event != kMessageEvent)
        return true;  // filters only ever hold back messages
    if (!id.isEmpty() && candidate.id != id)
        return false;
    if (!message.isEmpty() && candidate.message != message)
        return false;
    if (!title.isEmpty() && candidate.title != title)
        return false;
    // A message published without a priority is matched as 3, so a filter for 3 lets it through.
    const int priority = candidate.priority == 0 ? 3 : candidate.priority;
    if (!priorities.isEmpty() && !priorities.contains(priority))
        return false;
    for (const QString& tag : tags) {
        if (!candidate.tags.contains(tag))
            return false;
    }
    return true;
}

RelaySubscriber::RelaySubscriber(QStringList topics, QString topicsText, Format format, SinceMarker since,
                                 SubscriptionFilter filter, bool poll, QObject* parent)
    : QObject(parent),
      m_topics(std::move(topics)),
      m_topicsText(std::move(topicsText)),
      m_format(format),
      m_since(std::move(since)),
      m_filter(std::move(filter)),
      m_poll(poll) {
    m_keepalive.setInterval(kDefaultKeepaliveMs);
    connect(&m_keepalive, &QTimer::timeout, this, &RelaySubscriber::sendKeepalive);
}

RelaySubscriber::~RelaySubscriber() {
    if (m_webSocket) {
        // Disconnecting first keeps the abort from calling finish, and so emitting closed, on an
        // object that is being destroyed.
        m_webSocket->disconnect(this);
        m_webSocket->abort();
    }
}

QString RelaySubscriber::formatName(Format format) {
    switch (format) {
    case Format::Json:
        return QStringLiteral("json");
    case Format::Sse:
        return QStringLiteral("sse");
    case Format::Raw:
        return QStringLiteral("raw");
    case Format::WebSocket:
        return QStringLiteral("ws");
    }
    return {};
}

void RelaySubscriber::attachHttp(QSslSocket* socket) {
    m_httpSocket = socket;
    connect(socket, &QAbstractSocket::disconnected, this, &RelaySubscriber::finish);
}

void RelaySubscriber::awaitHandshake(QSslSocket* transport, int timeoutMs) {
    m_transport = transport;
    connect(transport, &QAbstractSocket::disconnected, this, &RelaySubscriber::finish);
    // With this object as context, the timer is dropped if the subscriber is destroyed first. Once
    // a WebSocket is attached, the timeout does nothing.
    QTimer::singleShot(timeoutMs, this, [this] {
        if (!m_webSocket)
            abort();
    });
}

void RelaySubscriber::attachWebSocket(QWebSocket* webSocket) {
    // From here the WebSocket reports the end of the connection. The transport pointer is kept
    // because endPoll closes the TCP connection through it.
    if (m_transport)
        m_transport->disconnect(this);
    m_webSocket = webSocket;
    webSocket->setParent(this);
    connect(webSocket, &QWebSocket::disconnected, this, &RelaySubscriber::finish);
    connect(webSocket, &QWebSocket::pong, this, [this] { m_sinceLastPong.restart(); });
    // The relay reads nothing from its readers; what they send only shows they are alive.
    connect(webSocket, &QWebSocket::textMessageReceived, this, [this] { m_sinceLastPong.restart(); });
    connect(webSocket, &QWebSocket::binaryMessageReceived, this, [this] { m_sinceLastPong.restart(); });
}

// Also true before start, so that messages arriving early reach deliver and are queued. deliver
// does not filter again, so callers must ask here first.
bool RelaySubscriber::wants(const RelayMessage& message) const {
    return !m_finished && m_topics.contains(message.topic) && m_filter.passes(message);
}

void RelaySubscriber::deliver(const RelayMessage& message) {
    if (m_finished)
        return;
    if (!m_started) {
        m_queued.append(message);
        return;
    }
    if (!m_poll)
        write(message);
}

void RelaySubscriber::start(const QList<RelayMessage>& cached, qint64 nowSeconds) {
    if (m_started || m_finished)
        return;
    // Set before anything is written; a second call returns above, so the head and the open event
    // cannot be sent twice.
    m_started = true;
    if (m_httpSocket) {
        m_httpSocket->write(http::responseHead(200, {{"Content-Type", contentType(m_format)},
                                                     {"Access-Control-Allow-Origin", "*"},
                                                     {"Cache-Control", "no-cache"},
                                                     {"Transfer-Encoding", "chunked"}}));
    }
    if (!m_poll)
        write(RelayMessage::notice(QStringLiteral("open"), m_topicsText, nowSeconds));
    // A message published between registration and start can be both in the cache result and in
    // the queue. Remembering the written ids lets the queue loop skip the second copy.
    QSet<QString> sent;
    for (const RelayMessage& message : cached) {
        if (!m_filter.passes(message))
            continue;
        write(message);
        sent.insert(message.id);
    }
    // The queue is emptied in either case; a poll discards it, as it answers with the cached
    // messages alone.
    const QList<RelayMessage> queued = std::exchange(m_queued, {});
    if (m_poll) {
        endPoll();
        return;
    }
    for (const RelayMessage& message : queued) {
        if (!sent.contains(message.id))
            write(message);
    }
    // The pong clock starts together with the timer, so time spent before the stream opened does
    // not count against the reader.
    m_sinceLastPong.start();
    m_keepalive.start();
}

// At least 1 ms, because a QTimer with interval 0 fires on every pass of the event loop.
void RelaySubscriber::setKeepaliveInterval(int milliseconds) { m_keepalive.setInterval(qMax(1, milliseconds)); }

// The WebSocket is tried before the transport, since both are set after a handshake. The closing
// finish covers the case where no socket signals a disconnect; if one already did, it has no
// effect.
void RelaySubscriber::abort() {
    if (m_httpSocket)
        m_httpSocket->abort();
    else if (m_webSocket)
        m_webSocket->abort();
    else if (m_transport)
        m_transport->abort();
    finish();
}

QByteArray RelaySubscriber::encode(const RelayMessage& event) const {
    const bool isMessage = event.event == kMessageEvent;
    switch (m_format) {
    case Format::Json:
    case Format::WebSocket:
        return event.toJsonLine();
    case Format::Sse:
        // Messages carry no "event:" line so that a browser's onmessage sees them.
        if (isMessage)
            return "data: " + event.toJsonLine() + '\n';
        // toJsonLine already ends in a newline, so the extra one makes the blank line that ends a
        // server-sent event.
        return "event: " + event.event.toUtf8() + "\ndata: " + event.toJsonLine() + '\n';
    case Format::Raw:
        // One line per message: line breaks in the text turn into spaces, so "a" and "b" on two
        // lines arrive as "a b". Notices become a blank line.
        if (isMessage)
            return QString(event.message).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
        return "\n";
    }
    return {};
}

void RelaySubscriber::write(const RelayMessage& event) {
    if (m_httpSocket)
        m_httpSocket->write(http::chunk(encode(event)));
    else if (m_webSocket)
        m_webSocket->sendTextMessage(QString::fromUtf8(encode(event)));
}

void RelaySubscriber::sendKeepalive() {
    if (m_webSocket) {
        // WebSocket readers get ping frames, and one that stops answering them is dropped.
        if (m_sinceLastPong.elapsed() > m_keepalive.interval() + m_pongGraceMs) {
            abort();
            return;
        }
        m_webSocket->ping();
        return;
    }
    const Clock* clock = m_clock ? m_clock : Clock::system();
    write(RelayMessage::notice(QStringLiteral("keepalive"), m_topicsText, clock->now().toSecsSinceEpoch()));
}

void RelaySubscriber::endPoll() {
    if (m_httpSocket) {
        m_httpSocket->write(http::lastChunk());
        // The connection may carry further requests, so the subscriber lets go of the socket: its
        // later disconnect must not reach finish, nor a later abort cut it. m_finished is set
        // before the signals so that their handlers see a finished reader.
        m_httpSocket->disconnect(this);
        m_httpSocket = nullptr;
        m_finished = true;
        emit pollCompleted();
        emit closed();
        return;
    }
    // A WebSocket poll ends with the TCP connection closing, without a close frame.
    if (m_webSocket)
        m_webSocket->flush();
    // disconnectFromHost sends pending data before closing, whereas abort would discard it. closed
    // follows from the disconnect signal through finish.
    if (m_transport)
        m_transport->disconnectFromHost();
    else if (m_webSocket)
        m_webSocket->abort();
}

// Can be reached more than once for one ending, as when abort triggers the socket's disconnected
// signal and then calls it directly.
void RelaySubscriber::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_keepalive.stop();
    emit closed();
}

}  // namespace testrelay
