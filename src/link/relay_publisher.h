#pragma once

#include "models/partner_contact.h"
#include "models/sync_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Clock;
class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;
class RelayTransport;

// Publishing on the relay: which host a publication goes to, the host that
// backs it up, the headers, and the link's one HTTP client (the relay
// subscription uses it too). It knows the relay hosts this device uses (the
// public one, its fallback and its own) and answers, in one place, which host
// a contact is reached on. It sends bodies already made; what they hold and
// whether a publication is due is the link's business.
class RelayPublisher : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Limits of the link's one HTTP client.
    static constexpr int kClientConnectTimeoutMs = 8000;
    static constexpr int kClientIdleTimeoutSeconds = 15;
    static constexpr int kClientConnectionsPerHost = 20;
    // Own-topic publications longer than this go up as an attachment.
    static constexpr int kLongestInlinePublication = 3500;
    // A relay's answer to a publication longer than this is not read.
    static constexpr int kLongestPublicationAnswer = 64 * 1024;
    static constexpr const char* kAttachmentName = "payload.bin";

    // How long one publication attempt on one host may take to connect and to answer.
    struct Limits {
        int connectMs = 0;
        int responseMs = 0;
    };
    static constexpr Limits kDirectLimits{6000, 6000};
    static constexpr Limits kOwnTopicLimits{8000, 8000};

    // What a publication tells the rest of the link; any may be empty.
    struct Listener {
        // Whether this device listens on the topic: its own publication there
        // comes back on the subscription.
        std::function<bool(const QString& topic)> listensOn;
        // The relay took a publication and kept it under this id.
        std::function<void(const QString& relayId)> taken;
    };

    // A relay that answers 429 has spent this address's budget (its request
    // bucket, or its messages of the day): the publication waits this long
    // and goes again, each further 429 doubling the wait up to the longest.
    static constexpr int kFirstLimitBackOffMs = 60 * 1000;
    static constexpr int kLongestLimitBackOffMs = 60 * 60 * 1000;

    // The hosts start as relay_config's; the own host is the public relay.
    explicit RelayPublisher(QObject* parent = nullptr);

    // "Now" for the record of the last publication.
    void setClock(Clock* clock) { _clock = clock; }
    // When a publication last went to a relay (attempted), none before the first.
    std::optional<QDateTime> lastPublicationAt() const { return _lastPublicationAt; }

    // ---- the relay's limit ----
    int firstLimitBackOffMs = kFirstLimitBackOffMs;
    int longestLimitBackOffMs = kLongestLimitBackOffMs;
    // A relay answered 429 and the publications wait for the back-off to pass.
    bool isLimitReached() const { return _limitReached; }
    // Publications started and not yet answered (or waiting out a back-off).
    int publicationsInFlight() const { return _inFlight; }

    // ---- the relay hosts ----
    // The public relay and the one a failed publication to it is retried on.
    QString defaultHost() const { return _defaultHost; }
    QString fallbackHost() const { return _fallbackHost; }
    // The own host follows a new default when it was the old one.
    void setHostNames(const QString& defaultHost, const QString& fallbackHost);
    // The host this device listens on, and its own publications go to.
    QString ownHost() const { return _ownHost; }
    void setOwnHost(const QString& host) { _ownHost = host; }
    // The own host a stored setting names: the public relay for an empty one,
    // for the fallback (which only backs up publications; nobody listens
    // there) and for one that cannot form a relay address.
    QString ownHostFromStored(const QString& stored) const;

    // The host a publication to the contact goes to first: its own relay,
    // else this device's. A host that cannot form an address is still named;
    // its publication fails there and goes to the backing host.
    QString hostFor(const PartnerContact& contact) const { return hostOrOwn(contact.customRelayHost); }
    // The same for a publication that may have no contact: this device's host.
    QString hostFor(const std::optional<PartnerContact>& contact) const;
    // A host asked for, else (when empty or none) this device's.
    QString hostOrOwn(const std::optional<QString>& host) const;
    // The host this device moves its own listening to when the contact
    // becomes the active partner: the contact's relay, but only one that forms
    // a relay address (any other would cut this device off); none keeps the
    // current one. Unlike hostFor, an empty or unusable host is never taken.
    std::optional<QString> listeningHostFor(const PartnerContact& contact) const;
    // The hosts a publication is tried on, in order: the first, then the
    // fallback for the public relay, the public relay for any other.
    QStringList hostsBackingUp(const QString& firstHost) const;

    // ---- publishing ----
    Limits directLimits() const { return _directLimits; }
    void setDirectLimits(Limits limits) { _directLimits = limits; }
    Limits ownTopicLimits() const { return _ownTopicLimits; }
    void setOwnTopicLimits(Limits limits) { _ownTopicLimits = limits; }
    // The subscription a publication to a listened topic is announced to.
    void setTransport(RelayTransport* relay);
    void setListener(Listener listener) { _listener = std::move(listener); }

    // The body of a publication: the envelope encrypted with the passphrase.
    // Without one only the pairing handshake travels (as clear text); none
    // for anything else and when encryption fails.
    static std::optional<QByteArray> bodyOf(const SyncMessage& message, const QString& passphrase);
    // The headers of a publication to a code's topic: the app's name as the
    // title (titles travel in the clear), and the priority and tags that tell
    // the receiving notifier how loud to be.
    static Headers directHeaders(SyncMessageType type);
    // The headers of an own-topic publication of that many bytes: above
    // kLongestInlinePublication it goes up as the attachment "payload.bin".
    static Headers ownTopicHeaders(qsizetype bodySize);

    // To the topic on the first host (empty: the own one), then on the host
    // backing it up; true on the first status 200. Never throws.
    QCoro::Task<bool> publishToTopic(QString topic, QByteArray body, SyncMessageType type, QString firstHost);
    // To the topic on the own host alone, under the own-topic limits.
    QCoro::Task<bool> publishToOwnTopic(QString topic, QByteArray body);
    // One publication on one host; true on status 200. A 429 keeps it: it
    // goes again on the same host once the back-off has passed.
    QCoro::Task<bool> post(QString host, QString topic, QByteArray body, Headers headers, Limits limits);

    // The client every relay request goes through.
    QNetworkAccessManager* network() const { return _network; }
    // Ends whatever is still on the wire; the waiting coroutines see a failure.
    void abortAll();

signals:
    // A relay answered 429 (true), or took a publication again (false).
    void limitReachedChanged(bool reached);

private:
    QNetworkRequest request(const QUrl& url, const Headers& headers) const;
    // One attempt: the HTTP status, 0 when there was no answer.
    QCoro::Task<int> postOnce(QString host, QString topic, QByteArray body, Headers headers, Limits limits);
    // Waits while a back-off runs; false when the publisher went meanwhile.
    QCoro::Task<bool> waitOutBackOff();
    void setLimitReached(bool reached);

    QString _defaultHost;
    QString _fallbackHost;
    QString _ownHost;
    Limits _directLimits = kDirectLimits;
    Limits _ownTopicLimits = kOwnTopicLimits;
    QPointer<RelayTransport> _relay;
    Listener _listener;
    Clock* _clock;
    std::optional<QDateTime> _lastPublicationAt;
    bool _limitReached = false;
    int _inFlight = 0;
    int _backOffMs = 0;
    QDeadlineTimer _backOffEnds;  // real waiting, whatever the clock says
    // A child, not a member: it goes (and takes its replies with it) only
    // after this object's guards read as gone, so a publication still waiting
    // then ends with false instead of touching a destroyed publisher.
    QNetworkAccessManager* _network;
};
