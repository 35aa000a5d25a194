#pragma once
#include "support/relay_message.h"
#include "support/relay_since.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

class Clock;
class QSslSocket;
class QWebSocket;

namespace testrelay {

// What a subscription lets through: the relay's optional id/message/title/priority/tags filters.
struct SubscriptionFilter {
    QString id;
    QString message;
    QString title;
    QList<int> priorities;  // any of these; a message without priority counts as 3
    QStringList tags;       // all of these
    bool passes(const RelayMessage& message) const;
};

// One reader of the relay: an HTTP stream (json, sse, raw, or a poll of those) or a WebSocket.
// It is registered before it is opened, so live messages that arrive in between are queued
// and follow the cached ones (each message once).
class RelaySubscriber : public QObject {
    Q_OBJECT
public:
    enum class Format { Json, Sse, Raw, WebSocket };

    RelaySubscriber(QStringList topics, QString topicsText, Format format, SinceMarker since, SubscriptionFilter filter,
                    bool poll, QObject* parent = nullptr);
    ~RelaySubscriber() override;

    static QString formatName(Format format);

    const QStringList& topics() const { return m_topics; }
    const QString& topicsText() const { return m_topicsText; }
    Format format() const { return m_format; }
    const SinceMarker& since() const { return m_since; }
    bool isPoll() const { return m_poll; }
    bool isStarted() const { return m_started; }
    bool isOpenStream() const { return m_started && !m_poll && !m_finished; }

    // The HTTP connection's socket; the subscriber writes the response head and chunks.
    void attachHttp(QSslSocket* socket);
    // The TLS socket whose upgrade request the WebSocket server is reading; a handshake that
    // fails, or does not finish within timeoutMs, ends the subscriber.
    void awaitHandshake(QSslSocket* transport, int timeoutMs);
    // The WebSocket after the handshake; the subscriber owns it.
    void attachWebSocket(QWebSocket* webSocket);

    bool wants(const RelayMessage& message) const;
    void deliver(const RelayMessage& message);
    // Sends the open event (streams only), the cached messages, the queued live ones; a poll then ends.
    void start(const QList<RelayMessage>& cached, qint64 nowSeconds);
    void setKeepaliveInterval(int milliseconds);
    void setPongGraceMs(int milliseconds) { m_pongGraceMs = milliseconds; }
    void setClock(Clock* clock) { m_clock = clock; }
    // Abrupt end: the TCP connection is cut without a closing chunk or close frame.
    void abort();

signals:
    // A poll has written its last message; the HTTP connection may take the next request.
    void pollCompleted();
    // The reader is gone (closed by either side, cut, or never completed its handshake).
    void closed();

private:
    void write(const RelayMessage& event);
    QByteArray encode(const RelayMessage& event) const;
    void sendKeepalive();
    void finish();
    void endPoll();

    QStringList m_topics;
    QString m_topicsText;
    Format m_format;
    SinceMarker m_since;
    SubscriptionFilter m_filter;
    bool m_poll = false;
    bool m_started = false;
    bool m_finished = false;
    QList<RelayMessage> m_queued;
    QPointer<QSslSocket> m_httpSocket;
    QPointer<QWebSocket> m_webSocket;
    QPointer<QSslSocket> m_transport;
    QTimer m_keepalive;
    QElapsedTimer m_sinceLastPong;
    int m_pongGraceMs = 15000;
    Clock* m_clock = nullptr;
};

}  // namespace testrelay
