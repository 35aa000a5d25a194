#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class QWebSocket;
class QWebSocketServer;

// The sockets of the local-network link. The hosting side (the Player) runs a
// plain WebSocket server on every IPv4 address; the connecting side (the
// Director) opens one socket to it. Every text frame that arrives is emitted
// with the id of its connection; the owner decodes it and reports back:
//
// - promote(id) after a frame opened under a known key. That connection becomes
//   the link that send() writes to. A new connection never displaces the link
//   before that; while there is no link at all, the first accepted connection
//   becomes the link at once.
// - reportUndecodable(id) after a frame that opened under no key. A connection
//   whose frames fail maxUndecodableFrames times in a row is closed.
//
// Connections that are not the link stay open and are still read. Only the end
// of the link itself is signalled.
class LocalNetworkLink : public QObject {
    Q_OBJECT
public:
    explicit LocalNetworkLink(QObject* parent = nullptr);
    ~LocalNetworkLink() override;

    // Limits; tests shorten them.
    int connectTimeoutMs = 5000;
    int maxUndecodableFrames = 3;
    // Accepted connections kept open at once; the oldest one that is not the
    // link makes room for a newcomer.
    int maxConnections = 8;
    qint64 maxFrameBytes = 16 * 1024 * 1024;
    // How long close() waits for the peers to acknowledge.
    int closeTimeoutMs = 1000;

    // Listens on every IPv4 address at the port (0 picks a free one, see hostPort());
    // replaces any earlier server and connection. False when binding failed.
    bool startPlayerHost(int port = 8899);
    // Opens "ws://<address>:<port>" within connectTimeoutMs; replaces any earlier
    // server and connection. True when the socket is open; it is then the link.
    // Frames that arrived while it opened are emitted just before this returns.
    QCoro::Task<bool> connectAsDirector(const QString& address, int port = 8899);

    // Writes one text frame to the link; false when there is none.
    bool send(const QString& text);
    void promote(quint64 connectionId);
    void reportUndecodable(quint64 connectionId);

    // Stops the server and closes every connection. Nothing is emitted once it
    // has been called; it completes when the peers acknowledged or the wait ran out.
    QCoro::Task<void> close();

    bool isHosting() const;
    quint16 hostPort() const;
    bool hasLink() const;
    // 0 when there is no link.
    quint64 linkId() const { return _linkId; }
    int connectionCount() const { return static_cast<int>(_connections.size()); }

    // "ws://" + address + ":" + port; an IPv6 literal is put in brackets.
    static QString directorUrl(const QString& address, int port);

signals:
    void frameReceived(const QString& text, quint64 connectionId);
    // Hosting side: a partner's connection became the link.
    void linkOpened(quint64 connectionId);
    // The link closed normally (also when it was closed for undecodable frames) ...
    void linkEnded(quint64 connectionId);
    // ... or with an error.
    void linkFailed(quint64 connectionId);

private:
    struct Connection {
        quint64 id = 0;
        QPointer<QWebSocket> socket;
        int undecodableInRow = 0;
    };

    void acceptPending();
    quint64 adopt(QWebSocket* socket);
    Connection* find(quint64 connectionId);
    void onConnectionClosed(quint64 connectionId, bool failed);
    void closeConnection(quint64 connectionId);
    void makeRoom();
    // Detaches the server and every connection, so that nothing of them is heard
    // again; returns the sockets that are still closing.
    QList<QPointer<QWebSocket>> detachAll();
    // Closes with the closing handshake, aborting after closeTimeoutMs, and deletes it.
    static void retire(QWebSocket* socket, int closeTimeoutMs);

    QPointer<QWebSocketServer> _server;
    QPointer<QWebSocket> _openingSocket;
    QList<Connection> _connections;  // in the order they arrived
    quint64 _linkId = 0;
    quint64 _nextId = 1;
    quint64 _connectAttempt = 0;
};
