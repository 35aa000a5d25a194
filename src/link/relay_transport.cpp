#include "link/relay_transport.h"

#include "core/utils/wakeup.h"
#include "link/relay_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A peer that goes away without a closing handshake has ended the link; every
// other error is a failure.
bool isDrop(QAbstractSocket::SocketError error) { return error == QAbstractSocket::RemoteHostClosedError; }

bool isDrop(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError || error == QNetworkReply::RemoteHostClosedError;
}

int httpStatus(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Only the handlers of `receiver` are cut: a coroutine still waiting on the reply
// hears it finish.
void discardReply(QNetworkReply* reply, const QObject* receiver) {
    if (!reply)
        return;
    QObject::disconnect(reply, nullptr, receiver, nullptr);
    reply->abort();
    reply->deleteLater();
}

// Lets the event loop run once before the caller goes on.
QCoro::Task<void> nextEventLoopTurn() {
    Wakeup wakeup;
    QTimer::singleShot(0, wakeup.context(), [&wakeup] { wakeup.fire(); });
    co_await wakeup.wait();
}

}  // namespace

RelayTransport::RelayTransport(QNetworkAccessManager* network, QObject* parent) : QObject(parent), _network(network) {}

RelayTransport::~RelayTransport() {
    // Waiting downloads wake up to find this gone.
    for (Wakeup* waiting : std::exchange(_waitingDownloads, {}))
        waiting->fire();
    _socketGeneration = 0;
    _streamGeneration = 0;
    discardReply(_stream, this);
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

bool RelayTransport::isRelayAttachmentUrl(const QUrl& url, const QString& relayHost) {
    const QUrl relay(QStringLiteral("https://") + relayHost, QUrl::StrictMode);
    if (!url.isValid() || !relay.isValid() || relay.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           url.host().compare(relay.host(), Qt::CaseInsensitive) == 0 && url.port(443) == relay.port(443);
}

void RelayTransport::limitPublication(QNetworkReply* reply, int connectMs, int responseMs, int queueMs) {
    if (!reply)
        return;
    const auto makeLimit = [reply] {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
        return timer;
    };
    QTimer* queued = makeLimit();
    QTimer* connecting = makeLimit();
    QTimer* answering = makeLimit();
    // A new connection for this request: from now on it has connectMs to open.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, connecting, [=] {
        queued->stop();
        connecting->start(connectMs);
    });
    // The connection counts as open once the request's first bytes went out
    // over it, or an answer came (a connection kept from an earlier request
    // never reports connecting).
    const auto opened = [=] {
        queued->stop();
        connecting->stop();
    };
    const auto awaitAnswer = [=] {
        opened();
        answering->start(responseMs);
    };
    QObject::connect(reply, &QNetworkReply::encrypted, connecting, opened);
    QObject::connect(reply, &QNetworkReply::uploadProgress, connecting, [=](qint64 sent, qint64) {
        if (sent > 0)
            awaitAnswer();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, connecting, awaitAnswer);
    // Waiting for the answer ends when nothing of it has moved for that long.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, connecting, awaitAnswer);
    QObject::connect(reply, &QNetworkReply::downloadProgress, connecting, awaitAnswer);
    QObject::connect(reply, &QNetworkReply::finished, connecting, [=] {
        queued->stop();
        connecting->stop();
        answering->stop();
    });
    queued->start(queueMs);
}

QNetworkRequest RelayTransport::relayRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    // The same trust as publications: the system's authorities plus QUENVIX_EXTRA_CA.
    request.setSslConfiguration(relayconfig::tlsConfiguration());
    // A redirect could lead anywhere; the relay never needs one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

bool RelayTransport::isCurrent(Source source, quint64 generation) const {
    switch (source) {
    case Source::socket:
        return generation != 0 && generation == _socketGeneration;
    case Source::stream:
        return generation != 0 && generation == _streamGeneration;
    case Source::poll:
        return true;
    }
    return false;
}

bool RelayTransport::isWebSocketOpen() const {
    return _socket && _socketOpened && _socket->state() == QAbstractSocket::ConnectedState;
}

bool RelayTransport::isStreamOpen() const { return _stream && _streamOpened && _stream->isRunning(); }

// ---- WebSocket --------------------------------------------------------------

QCoro::Task<bool> RelayTransport::openWebSocket(const QString& host, const QStringList& topics, const QString& since) {
    dropSocket();
    const quint64 generation = ++_generation;
    _socketGeneration = generation;
    _socketOpened = false;
    _socketHost = host;

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxEventBytes));
    socket->setSslConfiguration(relayconfig::tlsConfiguration());
    _socket = socket;
    // Connected before the socket opens: the relay sends its replay right after the upgrade.
    // The socket hands over every frame of what it read at once; they are
    // taken a slice at a time.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, generation](const QString& frame) {
        if (isCurrent(Source::socket, generation))
            queueFrame({frame, _socketHost, Source::socket, generation});
    });
    connect(socket, &QWebSocket::disconnected, this, [this, generation] { onSocketClosed(generation, false); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, generation](QAbstractSocket::SocketError error) { onSocketClosed(generation, !isDrop(error)); });

    const QUrl url(QStringLiteral("wss://") + host + u'/' + topics.join(u',') + QStringLiteral("/ws?since=") + since);
    QPointer<RelayTransport> self(this);
    QPointer<QWebSocket> opening(socket);
    {
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        connect(socket, &QWebSocket::connected, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(socket, &QWebSocket::disconnected, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), wakeup.context(),
                [&wakeup] { wakeup.fire(); });
        connect(socket, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(webSocketOpenTimeoutMs);
        socket->open(url);
        co_await wakeup.wait();
    }
    if (!self)
        co_return false;
    if (!isCurrent(Source::socket, generation))
        co_return false;  // cancelled or replaced meanwhile; whoever did it dropped the socket
    if (!opening || opening->state() != QAbstractSocket::ConnectedState) {
        dropSocket();
        co_return false;
    }
    _socketOpened = true;
    co_return true;
}

void RelayTransport::onSocketClosed(quint64 generation, bool failed) {
    // While the socket opens, openWebSocket() reports the outcome itself.
    if (!isCurrent(Source::socket, generation) || !_socketOpened || _socketEndAfterFrames == generation)
        return;
    // What the socket read before it went is still heard, and before its end.
    const bool framesWaiting = std::any_of(
        _pendingFrames.cbegin(), _pendingFrames.cend(),
        [&](const PendingFrame& frame) { return frame.source == Source::socket && frame.generation == generation; });
    if (framesWaiting) {
        _socketEndAfterFrames = generation;
        _socketEndFailed = failed;
        return;
    }
    endSocket(failed);
}

void RelayTransport::endSocket(bool failed) {
    dropSocket();
    if (failed)
        emit socketFailed();
    else
        emit socketEnded();
}

void RelayTransport::dropSocket() {
    _socketEndAfterFrames = 0;
    _socketGeneration = 0;
    _socketOpened = false;
    QWebSocket* socket = std::exchange(_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// ---- Server-sent events ------------------------------------------------------

QCoro::Task<bool> RelayTransport::openServerSentEvents(const QString& host, const QString& topic,
                                                       const QString& since) {
    dropStream();
    const quint64 generation = ++_generation;
    _streamGeneration = generation;
    _streamOpened = false;
    _streamHost = host;
    _streamReader = RelayEventReader();

    QNetworkRequest request =
        relayRequest(QUrl(QStringLiteral("https://") + host + u'/' + topic + QStringLiteral("/sse?since=") + since));
    request.setRawHeader("Accept", "text/event-stream");
    // The stream stays open for as long as the relay keeps it.
    request.setTransferTimeout(0);
    if (!_network) {
        _streamGeneration = 0;
        co_return false;
    }
    QNetworkReply* reply = _network->get(request);
    _stream = reply;
    connect(reply, &QIODevice::readyRead, this, [this, generation] { onStreamData(generation); });
    connect(reply, &QNetworkReply::finished, this, [this, generation] { onStreamFinished(generation); });

    QPointer<RelayTransport> self(this);
    QPointer<QNetworkReply> opening(reply);
    {
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        connect(reply, &QNetworkReply::metaDataChanged, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(reply, &QNetworkReply::finished, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(reply, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(streamOpenTimeoutMs);
        co_await wakeup.wait();
    }
    if (!self)
        co_return false;
    if (!isCurrent(Source::stream, generation))
        co_return false;
    if (!opening || opening->isFinished() || httpStatus(opening) != 200) {
        dropStream();
        co_return false;
    }
    _streamOpened = true;
    co_return true;
}

void RelayTransport::onStreamData(quint64 generation) {
    if (!isCurrent(Source::stream, generation) || !_stream)
        return;
    const QByteArray chunk = _stream->readAll();
    if (httpStatus(_stream) != 200)
        return;
    QStringList lines;
    const bool decoded = _streamReader.feed(chunk, lines);
    for (const QString& line : std::as_const(lines)) {
        if (const auto eventText = RelayEventReader::serverSentEventText(line))
            deliverEvent(*eventText, _streamHost, Source::stream, generation);
        if (!isCurrent(Source::stream, generation))
            return;
    }
    if (!decoded || _streamReader.pendingLineLength() > maxEventBytes)
        failStream();
}

void RelayTransport::onStreamFinished(quint64 generation) {
    if (!isCurrent(Source::stream, generation) || !_stream || !_streamOpened)
        return;
    onStreamData(generation);
    if (!isCurrent(Source::stream, generation) || !_stream)
        return;
    QStringList lines;
    const bool complete = _streamReader.finish(lines);
    for (const QString& line : std::as_const(lines))
        if (const auto eventText = RelayEventReader::serverSentEventText(line))
            deliverEvent(*eventText, _streamHost, Source::stream, generation);
    if (!isCurrent(Source::stream, generation))
        return;
    const bool ended = complete && isDrop(_stream->error());
    dropStream();
    if (ended)
        emit streamEnded();
    else
        emit streamFailed();
}

void RelayTransport::failStream() {
    const bool wasOpen = _streamOpened;
    dropStream();
    if (wasOpen)
        emit streamFailed();
}

void RelayTransport::dropStream() {
    _streamGeneration = 0;
    _streamOpened = false;
    discardReply(std::exchange(_stream, nullptr), this);
}

// ---- Cancel -------------------------------------------------------------------

QCoro::Task<void> RelayTransport::cancel() {
    dropStream();
    _socketEndAfterFrames = 0;
    _socketGeneration = 0;
    _socketOpened = false;
    QPointer<QWebSocket> socket = std::exchange(_socket, nullptr);
    if (!socket)
        co_return;
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        connect(socket, &QWebSocket::disconnected, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(socket, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(closeTimeoutMs);
        socket->close();
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            co_await wakeup.wait();
    }
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
}

// ---- Poll ---------------------------------------------------------------------

QCoro::Task<void> RelayTransport::pollTopics(const QString& host, const QStringList& topics, const QString& since) {
    QPointer<RelayTransport> self(this);
    const QString pollHost = host;
    const QStringList pollTopicsList = topics;
    const QString pollSince = since;
    for (const QString& topic : pollTopicsList) {
        if (!self)
            co_return;
        auto polling = pollTopic(pollHost, topic, pollSince);
        co_await polling;
    }
}

QCoro::Task<void> RelayTransport::pollTopic(QString host, QString topic, QString since) {
    QPointer<RelayTransport> self(this);
    const int responseTimeoutMs = pollResponseTimeoutMs;
    if (!_network)
        co_return;
    QPointer<QNetworkReply> reply = _network->get(relayRequest(
        QUrl(QStringLiteral("https://") + host + u'/' + topic + QStringLiteral("/json?poll=1&since=") + since)));
    bool inTime = false;
    {
        // Opening: until the request is on its way (or answered).
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        connect(reply, &QNetworkReply::requestSent, wakeup.context(), [&] {
            inTime = true;
            wakeup.fire();
        });
        connect(reply, &QNetworkReply::metaDataChanged, wakeup.context(), [&] {
            inTime = true;
            wakeup.fire();
        });
        connect(reply, &QNetworkReply::finished, wakeup.context(), [&] {
            inTime = true;
            wakeup.fire();
        });
        connect(reply, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(pollOpenTimeoutMs);
        co_await wakeup.wait();
    }
    if (inTime && reply && !reply->isFinished()) {
        // The response, body included.
        inTime = false;
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, wakeup.context(), [&] {
            inTime = true;
            wakeup.fire();
        });
        connect(reply, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(responseTimeoutMs);
        co_await wakeup.wait();
    }
    if (!self || !reply || !inTime || reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200) {
        discardReply(reply, this);
        co_return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const auto lines = RelayEventReader::splitBody(body);
    if (!lines)
        co_return;
    QElapsedTimer turn;
    turn.start();
    const qint64 sliceNs = qint64(deliverySliceMs) * 1000000;
    for (const QString& line : *lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (turn.nsecsElapsed() >= sliceNs) {
            auto turnEnds = nextEventLoopTurn();
            co_await turnEnds;
            if (!self)
                co_return;
            turn.restart();
        }
        const RelayEventReader::Event event = RelayEventReader::readEvent(line);
        const QString eventTopic = event.topic.isEmpty() ? topic : event.topic;
        if (passOverOwn(event))
            continue;
        if (event.kind == RelayEventReader::Event::Kind::message) {
            emitText(event.text, eventTopic);
        } else if (event.kind == RelayEventReader::Event::Kind::attachment) {
            const QString url = event.text;
            const QString relayHost = host;
            auto downloading = downloadAttachment(url, relayHost);
            const std::optional<QString> body = co_await downloading;
            if (!self)
                co_return;
            if (body)
                emitText(*body, eventTopic);
            turn.restart();
        }
        if (!self)
            co_return;
    }
}

// ---- Events and attachments ---------------------------------------------------

void RelayTransport::queueFrame(PendingFrame frame) {
    _pendingFrames.push_back(std::move(frame));
    if (_frameTurnQueued)
        return;
    _frameTurnQueued = true;
    QTimer::singleShot(0, this, [this] { deliverQueuedFrames(); });
}

void RelayTransport::deliverQueuedFrames() {
    _frameTurnQueued = false;
    QPointer<RelayTransport> self(this);
    QElapsedTimer turn;
    turn.start();
    const qint64 sliceNs = qint64(deliverySliceMs) * 1000000;
    bool delivered = false;
    while (!_pendingFrames.empty()) {
        if (delivered && turn.nsecsElapsed() >= sliceNs) {
            _frameTurnQueued = true;
            QTimer::singleShot(0, this, [this] { deliverQueuedFrames(); });
            return;
        }
        PendingFrame frame = std::move(_pendingFrames.front());
        _pendingFrames.pop_front();
        // A frame of a socket that was replaced or cancelled meanwhile is not heard.
        if (!isCurrent(frame.source, frame.generation))
            continue;
        deliverEvent(frame.text, frame.host, frame.source, frame.generation);
        if (!self)
            return;
        delivered = true;
    }
    if (_socketEndAfterFrames != 0 && _socketEndAfterFrames == _socketGeneration)
        endSocket(_socketEndFailed);
}

void RelayTransport::deliverEvent(const QString& eventText, const QString& host, Source source, quint64 generation) {
    const RelayEventReader::Event event = RelayEventReader::readEvent(eventText);
    if (passOverOwn(event))
        return;
    if (event.kind == RelayEventReader::Event::Kind::message)
        emitText(event.text, event.topic);
    else if (event.kind == RelayEventReader::Event::Kind::attachment)
        deliverEventAsync(event.text, event.topic, host, source, generation);  // not waited for
}

QCoro::Task<void> RelayTransport::deliverEventAsync(QString url, QString topic, QString host, Source source,
                                                    quint64 generation) {
    if (isAttachmentHeardOrComing(url))
        co_return;
    QPointer<RelayTransport> self(this);
    if (_downloadsRunning >= maxParallelDownloads) {
        // A finishing download hands its place over to the first one waiting.
        Wakeup turn;
        _waitingDownloads.append(&turn);
        co_await turn.wait();
        if (!self)
            co_return;
    } else {
        ++_downloadsRunning;
    }
    if (!isCurrent(source, generation)) {
        releaseDownload();
        co_return;
    }
    auto downloading = downloadAttachment(url, host);
    const std::optional<QString> body = co_await downloading;
    if (!self)
        co_return;
    releaseDownload();
    if (body && isCurrent(source, generation))
        emitText(*body, topic);
}

bool RelayTransport::passOverOwn(const RelayEventReader::Event& event) {
    if (event.kind == RelayEventReader::Event::Kind::ignored || event.id.isEmpty() || !isOwnPublication ||
        !isOwnPublication(event.id))
        return false;
    emit ownPublicationPassedOver();
    return true;
}

void RelayTransport::releaseDownload() {
    if (!_waitingDownloads.isEmpty())
        _waitingDownloads.takeFirst()->fire();
    else
        --_downloadsRunning;
}

void RelayTransport::emitText(const QString& text, const QString& topic) {
    QPointer<RelayTransport> self(this);
    emit rawTextReceived(text);
    if (self)
        emit textReceived(text, topic);
}

void RelayTransport::markAttachmentHeard(const QString& url) {
    if (url.isEmpty() || _attachmentsHeard.contains(url))
        return;
    _attachmentsHeard.insert(url);
    _attachmentsHeardOrder.append(url);
    if (_attachmentsHeardOrder.size() > kRememberedAttachments)
        _attachmentsHeard.remove(_attachmentsHeardOrder.takeFirst());
}

bool RelayTransport::isAttachmentHeardOrComing(const QString& url) const {
    return _attachmentsHeard.contains(url) || _attachmentsComing.contains(url);
}

void RelayTransport::ownPublicationEnded() {
    if (_ownPublications > 0 && --_ownPublications == 0)
        for (Wakeup* waiting : std::exchange(_waitingForOwnAnswers, {}))
            waiting->fire();
}

QCoro::Task<std::optional<QString>> RelayTransport::downloadAttachment(QString url, QString relayHost) {
    QPointer<RelayTransport> self(this);
    if (_ownPublications > 0) {
        // A publication that hangs holds no download for long.
        Wakeup answered;
        _waitingForOwnAnswers.append(&answered);
        QTimer::singleShot(ownAnswerWaitMs, answered.context(), [&answered] { answered.fire(); });
        co_await answered.wait();
        if (!self)
            co_return std::nullopt;
        _waitingForOwnAnswers.removeOne(&answered);
    }
    if (isAttachmentHeardOrComing(url))
        co_return std::nullopt;
    _attachmentsComing.insert(url);
    auto fetching = fetchAttachment(url, relayHost);
    std::optional<QString> body = co_await fetching;
    if (!self)
        co_return std::nullopt;
    _attachmentsComing.remove(url);
    // A download that failed may be heard and tried again.
    if (body)
        markAttachmentHeard(url);
    co_return body;
}

QCoro::Task<std::optional<QString>> RelayTransport::fetchAttachment(QString url, QString relayHost) {
    const QUrl target(url, QUrl::StrictMode);
    if (!isRelayAttachmentUrl(target, relayHost))
        co_return std::nullopt;
    const qint64 limitBytes = maxAttachmentBytes;
    QPointer<RelayTransport> self(this);
    if (!_network)
        co_return std::nullopt;
    QPointer<QNetworkReply> reply = _network->get(relayRequest(target));
    bool tooLarge = false;
    bool finished = false;
    {
        Wakeup wakeup;
        QTimer limit;
        limit.setSingleShot(true);
        // Refused as early as the relay announces the size, and counted while reading
        // in case it does not.
        connect(reply, &QNetworkReply::metaDataChanged, wakeup.context(), [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limitBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
        // The body stays in the reply's buffer, as the chunks it came in,
        // until it is complete: read it here and each chunk is copied once
        // more on this thread.
        connect(reply, &QIODevice::readyRead, wakeup.context(), [&] {
            if (reply->bytesAvailable() > limitBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, wakeup.context(), [&] {
            finished = true;
            wakeup.fire();
        });
        connect(reply, &QObject::destroyed, wakeup.context(), [&wakeup] { wakeup.fire(); });
        connect(&limit, &QTimer::timeout, wakeup.context(), [&wakeup] { wakeup.fire(); });
        limit.start(attachmentTimeoutMs);
        co_await wakeup.wait();
    }
    if (!reply || !finished || tooLarge || reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200) {
        discardReply(reply, this);
        co_return std::nullopt;
    }
    QByteArray body = reply->readAll();
    reply->deleteLater();
    if (!self || body.size() > limitBytes)
        co_return std::nullopt;
    if (body.size() < offThreadDecodeBytes)
        co_return RelayEventReader::decodeBody(body);
    auto decoding = decodeAttachment(std::move(body));
    co_return co_await decoding;
}

QCoro::Task<std::optional<QString>> RelayTransport::decodeAttachment(QByteArray body) {
    if (!_decodePool) {
        _decodePool = new QThreadPool(this);
        _decodePool->setMaxThreadCount(1);
    }
    auto promise = std::make_shared<QPromise<void>>();
    auto result = std::make_shared<std::optional<QString>>();
    QFuture<void> done = promise->future();
    promise->start();
    // The worker holds only plain values; the body is freed there too.
    _decodePool->start([promise, result, body = std::move(body)]() mutable {
        *result = RelayEventReader::decodeBody(body);
        body = QByteArray();
        promise->finish();
    });
    co_await done;
    co_return std::move(*result);
}
