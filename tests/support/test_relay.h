#pragma once
#include "support/test_certificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Clock;

// A loopback stand-in for the ntfy relay: TLS on 127.0.0.1, publishing, json/sse/raw/ws
// subscriptions with the relay's `since` and `poll` rules, attachments, and fault switches
// so that network tests can provoke what a real relay does on a bad day.
//
// Everything runs on the thread that owns it (the test's event loop). Stored messages survive
// stop() and a later start(), like a relay restarted with its cache kept.
class TestRelay : public QObject {
    Q_OBJECT
public:
    struct Published {
        QString id;  // 12 characters [A-Za-z0-9]
        QString topic;
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;                       // the raw body as received
        QString message;                       // inline text ("" when stored as attachment)
        bool isAttachment = false;
        QString attachmentName;
        qint64 time = 0;  // unix seconds
    };

    explicit TestRelay(QObject* parent = nullptr);
    ~TestRelay() override;

    bool start(quint16 port = 0);  // 0 = any free port; calls TestCertificates::trustInThisProcess()
    void stop();
    quint16 port() const;
    QString host() const;     // "127.0.0.1:<port>" (what the app calls a relay host)
    QString baseUrl() const;  // "https://127.0.0.1:<port>"

    // Fault switches
    void setRefuseWebSocket(bool refuse);   // answers 400 (code 40016-like) to /ws upgrades
    void setSseNotFound(bool notFound);     // answers 404 to /sse
    void setPublishStatus(int httpStatus);  // 0 = normal; otherwise every publish gets this status + JSON error body
                                            // (and is not stored: the relay did not take it)
    void setTopicRefused(const QString& topic, bool refused);  // publications to this topic only get 503
    // Publications to this topic are taken and listed in published(), but neither kept nor delivered:
    // a message gone from the relay before its reader came.
    void setTopicLost(const QString& topic, bool lost);
    void setResponseDelayMs(int ms);           // delays every HTTP answer and stream open by this long
                                               // (a publish is taken at once; only its answer waits)
    void setPublishAnswerDelayMs(int ms);      // on top of that, only the answers to accepted publications
                                               // wait this long (the message is stored and fanned out at once)
    void setDownloadDelayMs(int ms);           // on top of that, only attachment downloads wait this long
    void setAttachmentsEnabled(bool enabled);  // false: 400 code 40014 for attachment publishes
    void setDeliverTwice(bool twice);          // live messages are sent twice to each subscriber
    void setKeepaliveIntervalMs(int ms);       // default 45000: JSON keepalive on json/sse, ping frames on ws
    // A WebSocket reader that has not answered a ping for keepalive + this long is cut (default 15000).
    void setPongGraceMs(int ms);
    void setAttachmentBaseUrl(const QString& url);  // default baseUrl(); URLs are <base>/file/<id><ext>
    void dropAllConnections();                      // abrupt close of every open stream / socket
    // The relay's request limit: a bucket of 60 requests, one more every 5 s (429 code 42901),
    // and at most 30 open subscriptions (429 code 42903). Off by default.
    void setRateLimitEnabled(bool enabled);
    // The relay's "now": message times, `since`, cache and attachment expiry. Default Clock::system();
    // a ManualClock lets a test publish "yesterday" and watch a replay leave it out. Not owned.
    void setClock(Clock* clock);
    // Every attachment stored so far expires now: downloads answer 404 code 40401.
    void expireAttachments();

    // Inject a message as if published (same storage and fan-out); returns its id.
    // Headers are read like a publish request's (X-Title, X-Filename, ...); the publish-status,
    // delay and rate-limit switches do not apply. It is listed in published() like any other.
    // Returns "" when the relay would refuse it (attachments disabled, bad priority, bad topic).
    QString inject(const QString& topic, const QByteArray& body, const QMap<QByteArray, QByteArray>& headers = {});

    QList<Published> published() const;  // in arrival order
    QList<Published> publishedTo(const QString& topic) const;
    int openSubscriptionCount() const;  // open ws/sse/json streams
                                        // (polls are not counted and signal nothing)
    QStringList requestLog() const;     // "METHOD /path?query" of every request, in order
    void clearRequestLog();

signals:
    void messagePublished(const TestRelay::Published& message);
    void subscriptionOpened(const QString& topics, const QString& format);
    void subscriptionClosed();

private:
    class Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_METATYPE(TestRelay::Published)
