/*
 * Moves one TLS socket through a state machine: a head is peeked and parsed, a sized or chunked
 * body is collected, and the whole request goes out in a signal. From then on the state is Busy
 * and input stays in the socket's buffer until the receiver answers. Answers end in
 * afterResponse(), which either closes the socket or resets the state and queues another read.
 * Upgrade requests leave this path before their bytes are consumed, and framing errors are
 * answered here and close the connection.
 */
#include "support/relay_connection.h"

#include "support/relay_http_response.h"

#include <QTimer>

namespace testrelay {

namespace {

constexpr qsizetype kMaxChunkLineBytes = 1024;

}  // namespace

bool isWebSocketUpgrade(const RelayHttpRequest& request) {
    return request.method == "GET" && request.path.endsWith(QLatin1String("/ws")) &&
           request.header("upgrade").toLower().contains("websocket");
}

RelayConnection::RelayConnection(QSslSocket* socket, QObject* parent) : QObject(parent), m_socket(socket) {
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &RelayConnection::readRequests);
    connect(socket, &QAbstractSocket::disconnected, this, &RelayConnection::onDisconnected);
    // An error can leave the socket unconnected without a disconnected signal, so that case is
    // reported from here too. Errors on a socket that is still connected are passed over.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
}

// The socket is a child, deleted later by QObject's destructor, and it may still signal while it
// closes. Disconnecting first keeps those signals from reaching members that are already
// destroyed.
RelayConnection::~RelayConnection() {
    if (m_socket)
        m_socket->disconnect(this);
}

void RelayConnection::readRequests() {
    // Each step returns true when it has advanced and the next may find more to read, and false
    // when it needs more bytes or has handed the request on.
    while (m_socket) {
        bool progressed = false;
        switch (m_state) {
        case State::Head:
            progressed = readHead();
            break;
        case State::Body:
            progressed = readBody();
            break;
        case State::ChunkSize:
        case State::ChunkData:
        case State::ChunkDataEnd:
        case State::ChunkTrailer:
            progressed = readChunked();
            break;
        case State::Busy:
        case State::Stream:
        case State::Released:
            return;
        }
        if (!progressed)
            return;
    }
}

bool RelayConnection::readHead() {
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return false;
    // Peeking means an incomplete head is parsed again from its start when more bytes arrive. The
    // four extra bytes leave room for the blank line after a head of exactly 65536 bytes.
    const QByteArray peeked = m_socket->peek(qMin<qint64>(available, kMaxHeadBytes + 4));
    switch (RelayHttpRequest::parseHead(peeked, m_request)) {
    case RelayHttpRequest::HeadStatus::Incomplete:
        if (available >= kMaxHeadBytes)
            failAndClose(http::errorResponse(43101, 431, QStringLiteral("request header fields too large"), false));
        return false;
    case RelayHttpRequest::HeadStatus::Malformed:
        failAndClose(http::errorResponse(40001, 400, QStringLiteral("invalid request"), false));
        return false;
    case RelayHttpRequest::HeadStatus::Complete:
        break;
    }
    if (isWebSocketUpgrade(m_request)) {
        // Left unread: the WebSocket server reads the handshake itself.
        m_state = State::Busy;
        emit upgradeRequested(this, m_request);
        return false;
    }
    // The head is consumed here, so the buffer now starts with the body or with the next request.
    m_socket->read(m_request.headLength);
    const qint64 length = m_request.contentLength();
    const bool hasBody = m_request.isChunked() || length > 0;
    // An unreadable length is refused even for a chunked request, since the two headers then
    // disagree about where the body ends.
    if (length == -2) {
        failAndClose(http::errorResponse(40001, 400, QStringLiteral("invalid request"), false));
        return false;
    }
    if (length > kMaxBodyBytes) {
        failAndClose(
            http::errorResponse(41301, 413, QStringLiteral("attachment too large, or bandwidth limit reached"), false));
        return false;
    }
    // A client that sends this header holds its body back until told to go on. The size check
    // comes before it, so a body announced as too large is refused without being sent.
    if (hasBody && m_request.header("expect").toLower() == "100-continue")
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    // Chunked framing wins when a valid Content-Length is present as well.
    if (m_request.isChunked()) {
        m_state = State::ChunkSize;
        return true;
    }
    if (length > 0) {
        m_remaining = length;
        m_state = State::Body;
        return true;
    }
    dispatch();
    return false;
}

bool RelayConnection::readBody() {
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return false;
    // Takes no more than this body still lacks, leaving a pipelined request in the buffer. With a
    // length of 10 and 4 bytes waiting, m_remaining drops to 6, and the next pass finds nothing
    // and waits.
    m_request.body += m_socket->read(qMin(available, m_remaining));
    m_remaining = qMax<qint64>(0, m_remaining - qMin(available, m_remaining));
    if (m_remaining == 0) {
        dispatch();
        return false;
    }
    return true;
}

bool RelayConnection::readChunked() {
    // For "5\r\nhello\r\n0\r\n\r\n" the states run ChunkSize, ChunkData, ChunkDataEnd, ChunkSize
    // with size 0, then ChunkTrailer, whose empty line dispatches the body "hello".
    switch (m_state) {
    case State::ChunkSize: {
        if (!m_socket->canReadLine()) {
            if (m_socket->bytesAvailable() > kMaxChunkLineBytes)
                failAndClose(http::errorResponse(40001, 400, QStringLiteral("invalid request"), false));
            return false;
        }
        const QByteArray line = m_socket->readLine().trimmed();
        bool ok = false;
        // The size is hexadecimal and may be followed by an extension after a semicolon: "1a;x=y"
        // gives 26.
        const qint64 size = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).toLongLong(&ok, 16);
        if (!ok || size < 0) {
            failAndClose(http::errorResponse(40001, 400, QStringLiteral("invalid request"), false));
            return false;
        }
        // Checked against the sum of the chunks so far and before this one is read, so many small
        // chunks meet the same limit as one large body.
        if (m_request.body.size() + size > kMaxBodyBytes) {
            failAndClose(http::errorResponse(
                41301, 413, QStringLiteral("attachment too large, or bandwidth limit reached"), false));
            return false;
        }
        m_remaining = size;
        m_state = size == 0 ? State::ChunkTrailer : State::ChunkData;
        return true;
    }
    case State::ChunkData: {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            return false;
        const QByteArray data = m_socket->read(qMin(available, m_remaining));
        m_request.body += data;
        m_remaining -= data.size();
        if (m_remaining == 0)
            m_state = State::ChunkDataEnd;
        return true;
    }
    case State::ChunkDataEnd:
        if (!m_socket->canReadLine())
            return false;
        m_socket->readLine();
        m_state = State::ChunkSize;
        return true;
    case State::ChunkTrailer:
        if (!m_socket->canReadLine())
            return false;
        // Trailer lines are read and dropped until the empty one that ends the request.
        if (m_socket->readLine().trimmed().isEmpty()) {
            dispatch();
            return false;
        }
        return true;
    default:
        return false;
    }
}

void RelayConnection::dispatch() {
    // Set before the signal, because a receiver may answer inside it and move the state on;
    // setting it afterwards would overwrite that.
    m_state = State::Busy;
    emit requestReceived(this, m_request);
}

void RelayConnection::respond(const QByteArray& response, bool keepAlive, int delayMs) {
    // The response is captured by value, as a delayed write outlives the caller's reference. By
    // then the socket may be gone or released, hence the check inside.
    auto write = [this, response, keepAlive] {
        if (!m_socket || m_state == State::Released)
            return;
        m_socket->write(response);
        afterResponse(keepAlive);
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, write);
    else
        write();
}

void RelayConnection::becomeStream() { m_state = State::Stream; }

void RelayConnection::endStream(bool keepAlive) { afterResponse(keepAlive); }

void RelayConnection::refuseUpgrade(const QByteArray& response, int delayMs) {
    if (!m_socket)
        return;
    m_socket->read(m_request.headLength);
    respond(response, false, delayMs);
}

// The caller takes over a socket with no parent and no connections to this object. The closed
// signal goes out before the pointer is returned, although the network connection itself stays
// open.
QSslSocket* RelayConnection::releaseSocket() {
    QSslSocket* socket = m_socket;
    m_state = State::Released;
    if (socket) {
        socket->disconnect(this);
        socket->setParent(nullptr);
    }
    m_socket = nullptr;
    onDisconnected();
    return socket;
}

void RelayConnection::abort() {
    if (m_socket)
        m_socket->abort();
    // Aborting a connected socket already reports the end through its signal; this call covers one
    // that was unconnected or gone.
    onDisconnected();
}

void RelayConnection::failAndClose(const QByteArray& response) {
    m_state = State::Busy;
    // After a framing error the start of the next request can't be found, so the rest of the input
    // is dropped.
    m_socket->readAll();
    m_socket->write(response);
    afterResponse(false);
}

void RelayConnection::afterResponse(bool keepAlive) {
    if (!m_socket)
        return;
    if (!keepAlive) {
        m_state = State::Released;
        // Pending writes are still sent before the socket closes, so the answer is not cut short.
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::Head;
    // Receivers were given a reference to this object, so one that answers with keep-alive has to
    // take what it needs from the request first.
    m_request = RelayHttpRequest();
    // Pipelined requests may already wait in the buffer; read them once this answer is on its way.
    QMetaObject::invokeMethod(this, &RelayConnection::readRequests, Qt::QueuedConnection);
}

void RelayConnection::onDisconnected() {
    if (m_closedSignalled)
        return;
    // Set before emitting, so a nested call from a receiver does not signal twice.
    m_closedSignalled = true;
    emit closed(this);
}

}  // namespace testrelay
