#pragma once

#include "link/relay_event_reader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QThreadPool;
class QWebSocket;
class Wakeup;

// The relay halves of the partner link: the WebSocket subscription, the
// server-sent-events stream, the poll for missed messages and attachment
// downloads. Every published body these deliver is emitted as
// rawTextReceived(), except what isOwnPublication() names; what the body
// means, and the link's state, is the owner's business. HTTP requests run on
// the owner's client.
//
// At most one WebSocket and one event stream are open at a time; opening a new
// one replaces the previous one of its kind. After cancel() (or a replacement)
// nothing from the old socket or stream is emitted again, not even a download
// it had started. Polls are independent of both and are not cancelled.
// When the owner destroys its HTTP client first, an open event stream is
// forgotten without a signal and later requests fail.
//
// A burst of frames or of polled lines is handed on in slices of the event
// loop, in the order it came, and a large attachment is decoded on a worker
// thread, so that a replay never holds the owner's thread for long.
class RelayTransport : public QObject {
    Q_OBJECT
public:
    explicit RelayTransport(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~RelayTransport() override;

    // Limits in milliseconds and bytes; tests shorten them.
    int webSocketOpenTimeoutMs = 8000;
    int streamOpenTimeoutMs = 8000;
    int pollOpenTimeoutMs = 6000;
    int pollResponseTimeoutMs = 6000;
    int attachmentTimeoutMs = 15000;
    qint64 maxAttachmentBytes = 16 * 1024 * 1024;
    // Bounds a WebSocket frame and an unterminated event-stream line alike.
    qint64 maxEventBytes = 16 * 1024 * 1024;
    // Attachments of the socket and the stream fetched at the same time; the
    // others wait their turn, so that a replay of many does not start them
    // all in one go.
    int maxParallelDownloads = 2;
    // How long cancel() waits for the relay to acknowledge the close.
    int closeTimeoutMs = 2000;
    // Received frames and polled lines are handed on for about this long per
    // event-loop turn (at least one per turn); the rest waits for the next.
    int deliverySliceMs = 4;
    // How long a download waits at most for the answers to own publications.
    int ownAnswerWaitMs = 2000;
    // Attachment bodies at least this long are decoded on a worker thread.
    qsizetype offThreadDecodeBytes = 64 * 1024;

    // "wss://<host>/<topics joined by ','>/ws?since=<since>". True when it opened
    // within the limit; afterwards socketEnded() or socketFailed() tells when it is gone.
    QCoro::Task<bool> openWebSocket(const QString& host, const QStringList& topics,
                                    const QString& since = QStringLiteral("24h"));
    // "https://<host>/<topic>/sse?since=<since>". True when the relay answered 200
    // within the limit; afterwards streamEnded() or streamFailed() tells when it is gone.
    QCoro::Task<bool> openServerSentEvents(const QString& host, const QString& topic,
                                           const QString& since = QStringLiteral("24h"));
    // "https://<host>/<topic>/json?poll=1&since=<since>" for one topic after the
    // other; completes when every topic was asked (a failed topic is skipped).
    QCoro::Task<void> pollTopics(const QString& host, const QStringList& topics,
                                 const QString& since = QStringLiteral("24h"));
    // Closes the WebSocket (waiting for it, within closeTimeoutMs) and the event stream.
    QCoro::Task<void> cancel();

    bool isWebSocketOpen() const;
    // Frames received and not yet handed on.
    int pendingFrameCount() const { return static_cast<int>(_pendingFrames.size()); }
    bool isStreamOpen() const;

    // An attachment is fetched only over https from the relay host the event came
    // from, port included (443 when none is written).
    static bool isRelayAttachmentUrl(const QUrl& url, const QString& relayHost);

    // The limits of one publication, counted from when the request really
    // starts: Qt opens only a few connections per host (six in Qt 6.4) and
    // holds further requests back without a word, so a limit that started at
    // post() would fail a publication that never left. The reply is aborted
    // when its connection is not open `connectMs` after it began connecting,
    // when nothing of the answer arrives for `responseMs` once the request is
    // written, or when it has not started at all within `queueMs`.
    static void limitPublication(QNetworkReply* reply, int connectMs, int responseMs,
                                 int queueMs = kLongestPublicationQueueMs);
    static constexpr int kLongestPublicationQueueMs = 60000;

    // An attachment this installation published or already fetched: the same
    // URL heard again (on the socket and in a poll, or in a replay) is not
    // downloaded again. One being fetched is not fetched a second time meanwhile.
    void markAttachmentHeard(const QString& url);
    bool isAttachmentHeardOrComing(const QString& url) const;
    static constexpr int kRememberedAttachments = 1000;
    // A publication of this installation's to a topic it listens to: the
    // relay hands the message to the subscription before it answers the
    // publication with the attachment's URL, so downloads wait until every
    // such publication was answered.
    void ownPublicationStarted() { ++_ownPublications; }
    void ownPublicationEnded();
    // Tells by the relay's id of a message whether this installation published
    // it: such a message is neither downloaded nor handed on, only told by
    // ownPublicationPassedOver(). Unset: every message is handed on.
    std::function<bool(const QString& relayId)> isOwnPublication;

signals:
    void rawTextReceived(const QString& text);
    // A message of this installation's own was heard and passed over.
    void ownPublicationPassedOver();
    // The same text, with the topic it was published to (empty when unknown).
    void textReceived(const QString& text, const QString& topic);
    void socketEnded();
    void socketFailed();
    void streamEnded();
    void streamFailed();

private:
    enum class Source { socket, stream, poll };

    QNetworkRequest relayRequest(const QUrl& url) const;
    bool isCurrent(Source source, quint64 generation) const;

    void onSocketClosed(quint64 generation, bool failed);
    void dropSocket();

    void onStreamData(quint64 generation);
    void onStreamFinished(quint64 generation);
    void dropStream();
    void failStream();

    QCoro::Task<void> pollTopic(QString host, QString topic, QString since);
    void deliverEvent(const QString& eventText, const QString& host, Source source, quint64 generation);
    bool passOverOwn(const RelayEventReader::Event& event);
    QCoro::Task<void> deliverEventAsync(QString url, QString topic, QString host, Source source, quint64 generation);
    void emitText(const QString& text, const QString& topic);
    QCoro::Task<std::optional<QString>> downloadAttachment(QString url, QString relayHost);
    QCoro::Task<std::optional<QString>> fetchAttachment(QString url, QString relayHost);
    QCoro::Task<std::optional<QString>> decodeAttachment(QByteArray body);

    // Frames waiting for their slice, oldest first.
    struct PendingFrame {
        QString text;
        QString host;
        Source source;
        quint64 generation;
    };
    void queueFrame(PendingFrame frame);
    void deliverQueuedFrames();
    std::deque<PendingFrame> _pendingFrames;
    bool _frameTurnQueued = false;
    // A socket that went away by itself while its frames waited: its end is
    // told once they are through (0 = none).
    quint64 _socketEndAfterFrames = 0;
    bool _socketEndFailed = false;
    void endSocket(bool failed);

    // The owner's client; when it goes away first, requests simply fail.
    QPointer<QNetworkAccessManager> _network;
    // Every socket and stream gets a generation of its own; a handler or a download
    // acts only while its generation is still the current one of its kind (0 = none).
    quint64 _generation = 0;

    QPointer<QWebSocket> _socket;
    quint64 _socketGeneration = 0;
    bool _socketOpened = false;
    QString _socketHost;

    QPointer<QNetworkReply> _stream;
    quint64 _streamGeneration = 0;
    bool _streamOpened = false;
    QString _streamHost;
    RelayEventReader _streamReader;

    QThreadPool* _decodePool = nullptr;

    QSet<QString> _attachmentsHeard;
    QList<QString> _attachmentsHeardOrder;
    QSet<QString> _attachmentsComing;
    int _ownPublications = 0;
    QList<Wakeup*> _waitingForOwnAnswers;

    int _downloadsRunning = 0;
    QList<Wakeup*> _waitingDownloads;
    void releaseDownload();
};
