/*
 * Runs the WebSocket traffic of a link over the local network, as a server that accepts peers or
 * as a client that opens one socket. Either way a socket goes through adopt(), which gives it an
 * id, and from then on signals and calls name it by that id. One id at most is the link: the one
 * send() writes to and whose end is signalled. Starting either side first calls detachAll(), so a
 * new start drops whatever ran before. Slots may call back into the object, so state is updated
 * before signals go out and looked up again afterwards.
 */
#include "link/local_network_link.h"

#include "core/utils/wakeup.h"

#include <QHostAddress>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>

namespace {

// A peer that goes away without a closing handshake has ended the link; every
// other error is a failure.
bool isDrop(QAbstractSocket::SocketError error) { return error == QAbstractSocket::RemoteHostClosedError; }

// Port 0 passes, since a server may ask for a free port; connectAsDirector() rules it out itself.
bool isPort(int port) { return port >= 0 && port <= 65535; }

}  // namespace

LocalNetworkLink::LocalNetworkLink(QObject* parent) : QObject(parent) {}

// A destructor can't wait for closing handshakes: sockets still closing are children of this
// object and are deleted with it.
LocalNetworkLink::~LocalNetworkLink() { detachAll(); }

QString LocalNetworkLink::directorUrl(const QString& address, int port) {
    const bool ipv6Literal = address.contains(u':') && !address.startsWith(u'[');
    const QString host = ipv6Literal ? u'[' + address + u']' : address;
    return QStringLiteral("ws://") + host + u':' + QString::number(port);
}

bool LocalNetworkLink::isHosting() const { return _server && _server->isListening(); }

quint16 LocalNetworkLink::hostPort() const { return isHosting() ? _server->serverPort() : 0; }

bool LocalNetworkLink::hasLink() const { return _linkId != 0; }

// ---- Hosting ------------------------------------------------------------------

bool LocalNetworkLink::startPlayerHost(int port) {
    detachAll();
    if (!isPort(port))
        return false;
    auto* server = new QWebSocketServer(QStringLiteral("Quenvix"), QWebSocketServer::NonSecureMode, this);
    connect(server, &QWebSocketServer::newConnection, this, &LocalNetworkLink::acceptPending);
    if (!server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
        delete server;
        return false;
    }
    // Set only once listening succeeded, so a failed start leaves no server behind.
    _server = server;
    return true;
}

void LocalNetworkLink::acceptPending() {
    // _server is read again on each turn because a slot of linkOpened may have stopped or replaced
    // it.
    while (_server && _server->hasPendingConnections()) {
        QWebSocket* socket = _server->nextPendingConnection();
        if (!socket)
            return;
        const quint64 id = adopt(socket);
        makeRoom();
        // makeRoom() may just have closed the newcomer: with maxConnections 1 and a link in place,
        // the newcomer is the only connection that can go.
        if (_linkId == 0 && find(id)) {
            _linkId = id;
            emit linkOpened(id);
        }
    }
}

void LocalNetworkLink::makeRoom() {
    // A limit of zero or less counts as 1. With the default 8, a ninth connection closes one.
    while (_connections.size() > qMax(1, maxConnections)) {
        const auto oldest = std::find_if(_connections.begin(), _connections.end(),
                                         [this](const Connection& c) { return c.id != _linkId; });
        if (oldest == _connections.end())
            return;
        closeConnection(oldest->id);
    }
}

// ---- Connecting -----------------------------------------------------------------

QCoro::Task<bool> LocalNetworkLink::connectAsDirector(const QString& address, int port) {
    detachAll();
    // detachAll() raises this number too, so any later start or close during the wait below makes
    // this attempt stale.
    const quint64 attempt = ++_connectAttempt;
    if (!isPort(port) || port == 0 || address.isEmpty())
        co_return false;

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxFrameBytes));
    _openingSocket = socket;
    QPointer<LocalNetworkLink> self(this);
    QPointer<QWebSocket> opening(socket);
    QStringList early;
    {
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        // The host may write as soon as the handshake is done.
        connect(socket, &QWebSocket::textMessageReceived, wakeup.context(),
                [&early](const QString& frame) { early.append(frame); });
        connect(socket, &QWebSocket::connected, wakeup.context(), [&wakeup] { wakeup.fire(); });
        // Failure, loss and timeout wake the coroutine just as success does; the socket's state
        // afterwards tells them apart.
        connect(socket, &QWebSocket::disconnected, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), wakeup.context(),
                [&wakeup] { wakeup.fire(); });
        connect(socket, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(connectTimeoutMs);
        socket->open(QUrl(directorUrl(address, port)));
        co_await wakeup.wait();
    }
    // The object may have been destroyed during the wait, so this comes before any member is read.
    if (!self)
        co_return false;
    // Stale, destroyed or not connected in time. _openingSocket isn't reset here, as it may
    // already hold a newer attempt's socket.
    if (attempt != _connectAttempt || !opening || opening->state() != QAbstractSocket::ConnectedState) {
        if (opening) {
            opening->abort();
            opening->deleteLater();
        }
        co_return false;
    }
    _openingSocket = nullptr;
    const quint64 id = adopt(socket);
    // Set before the early frames go out, so that a slot can answer them with send(). No
    // linkOpened here: the caller learns of the link from the result.
    _linkId = id;
    for (const QString& frame : std::as_const(early)) {
        emit frameReceived(frame, id);
        if (!self || !find(id))
            break;
    }
    co_return true;
}

// ---- Connections ----------------------------------------------------------------

quint64 LocalNetworkLink::adopt(QWebSocket* socket) {
    const quint64 id = _nextId++;
    // An accepted socket starts as the server's child; without a new parent it would be deleted
    // with the server, before its closing handshake is through.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxFrameBytes));
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, id](const QString& frame) { emit frameReceived(frame, id); });
    // A frame of bytes never holds an envelope.
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id] { reportUndecodable(id); });
    // One loss can raise both this signal and the error; the first removes the entry and the
    // second then finds none.
    connect(socket, &QWebSocket::disconnected, this, [this, id] { onConnectionClosed(id, false); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, id](QAbstractSocket::SocketError error) { onConnectionClosed(id, !isDrop(error)); });
    _connections.append({id, socket, 0});
    return id;
}

// The pointer leads into _connections and is good only until that list changes. Ids start at 1, so
// looking up 0 finds nothing.
LocalNetworkLink::Connection* LocalNetworkLink::find(quint64 connectionId) {
    for (Connection& connection : _connections)
        if (connection.id == connectionId)
            return &connection;
    return nullptr;
}

void LocalNetworkLink::onConnectionClosed(quint64 connectionId, bool failed) {
    Connection* connection = find(connectionId);
    if (!connection)
        return;
    QPointer<QWebSocket> socket = connection->socket;
    _connections.removeIf([connectionId](const Connection& c) { return c.id == connectionId; });
    if (socket) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    // Another connection going away leaves the link alone.
    if (connectionId != _linkId)
        return;
    // Cleared before the signal, so that a slot sees no link and a new one it opens isn't wiped
    // afterwards.
    _linkId = 0;
    if (failed)
        emit linkFailed(connectionId);
    else
        emit linkEnded(connectionId);
}

// Ends a connection from this side. The socket is cut off from this object first, so its own
// disconnected signal can't report the end a second time.
void LocalNetworkLink::closeConnection(quint64 connectionId) {
    Connection* connection = find(connectionId);
    if (!connection)
        return;
    QPointer<QWebSocket> socket = connection->socket;
    _connections.removeIf([connectionId](const Connection& c) { return c.id == connectionId; });
    if (socket) {
        socket->disconnect(this);
        retire(socket, closeTimeoutMs);
    }
    if (connectionId == _linkId) {
        _linkId = 0;
        emit linkEnded(connectionId);
    }
}

void LocalNetworkLink::promote(quint64 connectionId) {
    Connection* connection = find(connectionId);
    if (!connection)
        return;
    // Only an unbroken run counts: with a limit of 3, two bad frames, a good one and another bad
    // one leave the count at 1.
    connection->undecodableInRow = 0;
    if (connectionId == _linkId)
        return;
    _linkId = connectionId;
    emit linkOpened(connectionId);
}

void LocalNetworkLink::reportUndecodable(quint64 connectionId) {
    Connection* connection = find(connectionId);
    if (!connection)
        return;
    if (++connection->undecodableInRow >= maxUndecodableFrames)
        closeConnection(connectionId);
}

bool LocalNetworkLink::send(const QString& text) {
    Connection* link = find(_linkId);
    if (!link || !link->socket || link->socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // True means the frame was handed to the socket, not that the peer has received it.
    link->socket->sendTextMessage(text);
    return true;
}

// ---- Closing --------------------------------------------------------------------

void LocalNetworkLink::retire(QWebSocket* socket, int closeTimeoutMs) {
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Connected before close() is called, so the signal can't be missed. The timer is tied to the
    // socket and lapses if the socket is deleted first.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closeTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close();
}

QList<QPointer<QWebSocket>> LocalNetworkLink::detachAll() {
    ++_connectAttempt;
    if (QWebSocket* opening = std::exchange(_openingSocket, nullptr)) {
        // This cuts only the connections to this object; those of the waiting connectAsDirector()
        // stay, and it deletes the socket when it wakes.
        opening->disconnect(this);
        opening->abort();
    }
    if (QWebSocketServer* server = std::exchange(_server, nullptr)) {
        server->disconnect(this);
        server->close();
        server->deleteLater();
    }
    QList<QPointer<QWebSocket>> closing;
    const QList<Connection> connections = std::exchange(_connections, {});
    _linkId = 0;
    for (const Connection& connection : connections) {
        if (!connection.socket)
            continue;
        connection.socket->disconnect(this);
        retire(connection.socket, closeTimeoutMs);
        if (connection.socket)
            closing.append(connection.socket);
    }
    return closing;
}

QCoro::Task<void> LocalNetworkLink::close() {
    const QList<QPointer<QWebSocket>> closing = detachAll();
    int remaining = 0;
    Wakeup wakeup;
    for (const QPointer<QWebSocket>& socket : closing) {
        if (!socket)
            continue;
        ++remaining;
        // Deletion is awaited because every path through retire() ends in it. Two sockets count 2,
        // 1, 0, and the last one wakes the wait.
        connect(socket, &QObject::destroyed, wakeup.context(), [&remaining, &wakeup] {
            if (--remaining == 0)
                wakeup.fire();
        });
    }
    if (remaining == 0)
        co_return;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
    // The sockets abort themselves at closeTimeoutMs; a little more lets that happen.
    limit.start(closeTimeoutMs + 100);
    // No member is used after this wait, so the object may be destroyed while it lasts.
    co_await wakeup.wait();
}
