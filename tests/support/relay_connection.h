#pragma once
#include "support/relay_http_request.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>

namespace testrelay {

// One accepted TLS connection: reads HTTP/1.1 requests one at a time (keep-alive, Content-Length
// and chunked bodies) and writes their answers. A WebSocket upgrade request is only peeked at,
// so that its bytes are still unread when the socket is handed to the WebSocket server.
class RelayConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qint64 kMaxBodyBytes = 15 * 1024 * 1024;

    explicit RelayConnection(QSslSocket* socket, QObject* parent = nullptr);
    ~RelayConnection() override;

    QSslSocket* socket() const { return m_socket; }

    // Writes a complete response after delayMs; then reads the next request or closes.
    void respond(const QByteArray& response, bool keepAlive, int delayMs);
    // The answer is a stream written by a subscriber; no further request is read.
    void becomeStream();
    // A poll's stream has ended: go on with the next request, or close.
    void endStream(bool keepAlive);
    // Reads the peeked upgrade request and answers it (a refused WebSocket), then closes.
    void refuseUpgrade(const QByteArray& response, int delayMs);
    // Gives up the socket, its upgrade request still unread; the connection then deletes itself.
    QSslSocket* releaseSocket();
    void abort();

signals:
    void requestReceived(testrelay::RelayConnection* connection, const testrelay::RelayHttpRequest& request);
    void upgradeRequested(testrelay::RelayConnection* connection, const testrelay::RelayHttpRequest& request);
    void closed(testrelay::RelayConnection* connection);

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, ChunkTrailer, Busy, Stream, Released };

    void readRequests();
    bool readHead();
    bool readBody();
    bool readChunked();
    void dispatch();
    void failAndClose(const QByteArray& response);
    void afterResponse(bool keepAlive);
    void onDisconnected();

    QPointer<QSslSocket> m_socket;
    State m_state = State::Head;
    RelayHttpRequest m_request;
    qint64 m_remaining = 0;
    bool m_closedSignalled = false;
};

bool isWebSocketUpgrade(const RelayHttpRequest& request);

}  // namespace testrelay
