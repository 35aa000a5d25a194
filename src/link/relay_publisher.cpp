#include "link/relay_publisher.h"

#include "core/security/encryption_helper.h"
#include "link/relay_config.h"
#include "link/relay_event_reader.h"
#include "link/relay_transport.h"
#include "link/tls_preparation.h"
#include "platform/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroTimer>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QHttp1Configuration>
#endif

#include <coroutine>
#include <memory>

namespace {

// Resumes the awaiting coroutine when the reply finishes, and also when it is
// destroyed without finishing (its client went away), so no publication is
// left waiting for ever.
class ReplyDone {
public:
    explicit ReplyDone(QNetworkReply* reply) : _reply(reply) {}
    bool await_ready() const noexcept { return !_reply || _reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [waiting, resumed] {
            if (std::exchange(*resumed, true))
                return;
            waiting.resume();
        };
        QObject::connect(_reply, &QNetworkReply::finished, _reply, resume);
        QObject::connect(_reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> _reply;
};

struct PushHeaders {
    QByteArray priority;
    QByteArray tags;
};

PushHeaders pushHeadersFor(SyncMessageType type) {
    switch (type) {
    case SyncMessageType::pairingRequest:
        return {"4", "link"};
    case SyncMessageType::dispatchOrder:
        return {"5", "warning,bell"};
    case SyncMessageType::approveProof:
        return {"4", "white_check_mark"};
    case SyncMessageType::rejectProof:
        return {"4", "x"};
    case SyncMessageType::chatMessage:
        return {"4", "speech_balloon"};
    default:
        return {"3", "bell"};
    }
}

constexpr QByteArrayView kTitle = "Quenvix";
constexpr QByteArrayView kTextContentType = "text/plain; charset=utf-8";
constexpr QByteArrayView kBinaryContentType = "application/octet-stream";

// Ends the relay's wait for an own publication's answer however the
// publication ends.
struct OwnPublication {
    QPointer<RelayTransport> relay;
    ~OwnPublication() {
        if (relay)
            relay->ownPublicationEnded();
    }
};

}  // namespace

RelayPublisher::RelayPublisher(QObject* parent)
    : QObject(parent),
      _defaultHost(relayconfig::defaultRelayHost()),
      _fallbackHost(relayconfig::fallbackRelayHost()),
      _ownHost(_defaultHost),
      _clock(Clock::system()),
      _network(new QNetworkAccessManager(this)) {
    // A publication is answered once; a redirect is a failure, not a second publication elsewhere.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void RelayPublisher::setHostNames(const QString& defaultHost, const QString& fallbackHost) {
    if (_ownHost == _defaultHost)
        _ownHost = defaultHost;
    _defaultHost = defaultHost;
    _fallbackHost = fallbackHost;
}

void RelayPublisher::setTransport(RelayTransport* relay) { _relay = relay; }

QString RelayPublisher::ownHostFromStored(const QString& stored) const {
    const bool useDefault = stored.isEmpty() || stored == _fallbackHost || !relayconfig::isUsableRelayHost(stored);
    return useDefault ? _defaultHost : stored;
}

QString RelayPublisher::hostFor(const std::optional<PartnerContact>& contact) const {
    return contact ? hostFor(*contact) : _ownHost;
}

QString RelayPublisher::hostOrOwn(const std::optional<QString>& host) const {
    return host && !host->isEmpty() ? *host : _ownHost;
}

std::optional<QString> RelayPublisher::listeningHostFor(const PartnerContact& contact) const {
    if (contact.customRelayHost.isEmpty() || !relayconfig::isUsableRelayHost(contact.customRelayHost))
        return std::nullopt;
    return contact.customRelayHost;
}

QStringList RelayPublisher::hostsBackingUp(const QString& firstHost) const {
    return {firstHost, firstHost == _defaultHost ? _fallbackHost : _defaultHost};
}

std::optional<QByteArray> RelayPublisher::bodyOf(const SyncMessage& message, const QString& passphrase) {
    try {
        if (!passphrase.isEmpty())
            return EncryptionHelper::encryptUtf8(message.encodeUtf8(), passphrase);
        // Without a shared secret only the handshake that sets one up may travel.
        if (travelsUnencrypted(message.type))
            return message.encodeUtf8();
    } catch (const std::exception&) {
        // A cipher or random source that fails sends nothing rather than something weaker.
    }
    return std::nullopt;
}

RelayPublisher::Headers RelayPublisher::directHeaders(SyncMessageType type) {
    const PushHeaders push = pushHeadersFor(type);
    return {{"Content-Type", kTextContentType.toByteArray()},
            {"X-Title", kTitle.toByteArray()},
            {"X-Priority", push.priority},
            {"X-Tags", push.tags}};
}

RelayPublisher::Headers RelayPublisher::ownTopicHeaders(qsizetype bodySize) {
    // Long bodies go up as an attachment, which a relay keeps whole where it
    // would refuse or cut a message that long.
    if (bodySize > kLongestInlinePublication)
        return {{"X-Filename", QByteArray(kAttachmentName)},
                {"Content-Type", kBinaryContentType.toByteArray()},
                {"X-Title", kTitle.toByteArray()}};
    return {{"Content-Type", kTextContentType.toByteArray()}, {"X-Title", kTitle.toByteArray()}};
}

QCoro::Task<bool> RelayPublisher::publishToTopic(QString topic, QByteArray body, SyncMessageType type,
                                                 QString firstHost) {
    const Headers headers = directHeaders(type);
    const QStringList hosts = hostsBackingUp(hostOrOwn(firstHost));
    const Limits limits = _directLimits;

    QPointer<RelayPublisher> self(this);
    for (const QString& host : hosts) {
        auto posting = post(host, topic, body, headers, limits);
        const bool published = co_await posting;
        if (!self)
            co_return false;
        if (published)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> RelayPublisher::publishToOwnTopic(QString topic, QByteArray body) {
    const Headers headers = ownTopicHeaders(body.size());
    const QString host = _ownHost;
    const Limits limits = _ownTopicLimits;
    auto posting = post(host, topic, std::move(body), headers, limits);
    co_return co_await posting;
}

QCoro::Task<bool> RelayPublisher::post(QString host, QString topic, QByteArray body, Headers headers, Limits limits) {
    QPointer<RelayPublisher> self(this);
    struct InFlight {
        QPointer<RelayPublisher> publisher;
        ~InFlight() {
            if (publisher)
                --publisher->_inFlight;
        }
    } inFlight{self};
    ++_inFlight;
    for (;;) {
        const bool mayGo = co_await waitOutBackOff();
        if (!mayGo || !self)
            co_return false;
        auto posting = postOnce(host, topic, body, headers, limits);
        const int status = co_await posting;
        if (!self)
            co_return false;
        if (status != 429) {
            if (status == 200) {
                _lastPublicationAt = _clock->now();
                _backOffMs = 0;
                setLimitReached(false);
            }
            co_return status == 200;
        }
        // The relay took nothing: the budget of this address is spent. The
        // publication waits, and so does every other, rather than being lost.
        _backOffMs = _backOffMs == 0 ? firstLimitBackOffMs : qMin(_backOffMs * 2, longestLimitBackOffMs);
        _backOffEnds = QDeadlineTimer(_backOffMs);
        setLimitReached(true);
    }
}

QCoro::Task<bool> RelayPublisher::waitOutBackOff() {
    QPointer<RelayPublisher> self(this);
    while (self && _limitReached && !_backOffEnds.hasExpired()) {
        const auto waiting = std::chrono::milliseconds(qMax<qint64>(1, _backOffEnds.remainingTime()));
        auto pause = QCoro::sleepFor(waiting);
        co_await pause;
    }
    co_return bool(self);
}

void RelayPublisher::setLimitReached(bool reached) {
    if (std::exchange(_limitReached, reached) != reached)
        emit limitReachedChanged(reached);
}

QCoro::Task<int> RelayPublisher::postOnce(QString host, QString topic, QByteArray body, Headers headers,
                                          Limits limits) {
    const QUrl url = relayconfig::relayUrl(QStringLiteral("https"), host, topic);
    if (!url.isValid())
        co_return 0;
    // A publication right at start-up (the role announced while the window is
    // built) waits for TLS without holding the window.
    QPointer<RelayPublisher> self(this);
    // What goes to a topic this device listens on comes back on the
    // subscription: its attachment is known by the relay's answer, which
    // downloads wait for.
    OwnPublication ownPublication;
    if (_relay && _listener.listensOn && _listener.listensOn(topic)) {
        ownPublication.relay = _relay;
        _relay->ownPublicationStarted();
    }
    QCoro::Task<void> prepared = TlsPreparation::whenPrepared();
    co_await prepared;
    if (!self)
        co_return 0;

    QPointer<QNetworkReply> reply = _network->post(request(url, headers), body);
    RelayTransport::limitPublication(reply, qMin(limits.connectMs, kClientConnectTimeoutMs), limits.responseMs);
    ReplyDone answered(reply);
    co_await answered;
    if (!reply || !self)
        co_return 0;  // the client went away with this publisher
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray answer;
    if (reply->isOpen())
        answer = reply->readAll();
    reply->deleteLater();
    // The relay answers with the message it keeps: an attachment of this
    // installation's own comes back on its subscription and needs no download.
    if (status == 200 && _relay && !answer.isEmpty() && answer.size() < kLongestPublicationAnswer) {
        const RelayEventReader::Event published = RelayEventReader::readEvent(QString::fromUtf8(answer));
        if (published.kind == RelayEventReader::Event::Kind::attachment)
            _relay->markAttachmentHeard(published.text);
        // Its id outlasts this run: a replay after a restart brings it again.
        if (published.kind != RelayEventReader::Event::Kind::ignored && _listener.taken)
            _listener.taken(published.id);
    }
    co_return status;
}

void RelayPublisher::abortAll() {
    // The replies are deleted, not only aborted, before the connection cache
    // is cleared: clearing waits for Qt's network thread, and that thread may
    // itself be waiting for this one to take a reply's signal (a TLS
    // handshake that just finished). Deleting the reply releases it.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply* reply : _network->findChildren<QNetworkReply*>())
        replies.append(reply);
    for (const QPointer<QNetworkReply>& reply : replies)
        if (reply)
            reply->abort();
    for (const QPointer<QNetworkReply>& reply : replies)
        delete reply.data();
    _network->clearConnectionCache();
}

QNetworkRequest RelayPublisher::request(const QUrl& url, const Headers& headers) const {
    QNetworkRequest request(url);
    request.setSslConfiguration(relayconfig::tlsConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kClientIdleTimeoutSeconds);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QHttp1Configuration http1;
    http1.setNumberOfConnectionsPerHost(kClientConnectionsPerHost);
    request.setHttp1Configuration(http1);
#endif
    // No transfer time-out of Qt's: it would run while the request still waits
    // for a free connection (RelayTransport::limitPublication keeps the limits).
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}
