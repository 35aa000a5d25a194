#include "link/sync_service.h"

#include "core/security/encryption_helper.h"
#include "core/security/secure_random.h"
#include "core/utils/deferred_saver.h"
#include "link/local_network_link.h"
#include "link/pairing_code.h"
#include "link/partner_service.h"
#include "link/relay_config.h"
#include "link/relay_event_reader.h"
#include "link/relay_transport.h"
#include "link/tls_preparation.h"
#include "platform/preferences_store.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QHttp1Configuration>
#endif

#include <array>
#include <coroutine>
#include <memory>

namespace {

constexpr char kSecretAlphabet[] = "23456789abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ";
constexpr char kDeviceIdAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

template <size_t N>
QString randomSymbols(const char (&alphabet)[N], int count) {
    constexpr quint32 size = N - 1;  // without the terminating zero
    QString result;
    result.reserve(qMax(count, 0));
    for (int i = 0; i < count; ++i)
        result.append(QLatin1Char(alphabet[SecureRandom::uniform(size)]));
    return result;
}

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

// Titles travel in the clear, so every title is the app's name; priority and
// tags tell the receiving device's notifier how loud to be.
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

}  // namespace

QString connectionRoleName(ConnectionRole role) {
    static constexpr std::array<const char*, 3> names = {"none", "player", "director"};
    return QString::fromLatin1(names.at(static_cast<size_t>(role)));
}

QString connectionTransportName(ConnectionTransport transport) {
    static constexpr std::array<const char*, 3> names = {"cloudRelay", "localWifi", "directIp"};
    return QString::fromLatin1(names.at(static_cast<size_t>(transport)));
}

std::optional<ConnectionRole> connectionRoleFromName(const QString& name) {
    for (ConnectionRole role : {ConnectionRole::none, ConnectionRole::player, ConnectionRole::director})
        if (connectionRoleName(role) == name)
            return role;
    return std::nullopt;
}

std::optional<ConnectionTransport> connectionTransportFromName(const QString& name) {
    for (ConnectionTransport transport :
         {ConnectionTransport::cloudRelay, ConnectionTransport::localWifi, ConnectionTransport::directIp})
        if (connectionTransportName(transport) == name)
            return transport;
    return std::nullopt;
}

SyncService::SyncService(PreferencesStore* store, OrderEngine* engine, Clock* clock, QObject* parent)
    : QObject(parent),
      _engine(engine),
      _store(store),
      _clock(clock),
      _statusMessage(QStringLiteral("Ready to pair")),
      _relayHost(relayconfig::defaultRelayHost()),
      _defaultRelayHost(relayconfig::defaultRelayHost()),
      _fallbackRelayHost(relayconfig::fallbackRelayHost()),
      _httpClient(new QNetworkAccessManager(this)) {
    // A publication is answered once; a redirect is a failure, not a second publication elsewhere.
    _httpClient->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    _setUpRelay();
    _setUpLocalLink();
    _setUpOrderLink();
}

SyncService::~SyncService() {
    // Nothing may be announced or started from the members' own tear-down.
    _isDisposed = true;
    _cancelIncoming();
    // The id records are members: what is still to be written of them is
    // handed to the store while they exist, not when the saver, a child, goes.
    if (_processedIdsSaver)
        _processedIdsSaver->flush();
}

// ---- Lifecycle ------------------------------------------------------------------

void SyncService::attachServices(PartnerService* partners, ChatService* chat, QuestService* quests) {
    _partnerService = partners;
    _chatService = chat;
    _questService = quests;
    // A contact owed this device's current identity is told as soon as it is unblocked.
    if (partners)
        connect(partners, &PartnerService::changed, this, [this] {
            if (!_owedIdentities.isEmpty() && _identityLoaded)
                _sendOwedIdentities(false);  // not waited for
        });
    // Before init() the held code is a placeholder about to be replaced by the
    // stored one; init() checks a newly drawn code once it is known. A code in
    // use is never redrawn here: partners and dispatches address it.
}

bool SyncService::_ensureOwnCodeUnique() {
    if (!_partnerService)
        return false;
    for (const PartnerContact& contact : _partnerService->contacts()) {
        if (!contact.pairingCode.isEmpty() && contact.pairingCode.compare(_identity.code(), Qt::CaseInsensitive) == 0) {
            _identity.drawNewCode();
            return true;
        }
    }
    return false;
}

QCoro::Task<void> SyncService::init() {
    QPointer<SyncService> self(this);
    if (_isDisposed)
        co_return;
    if (_partnerService && !_partnerService->isLoaded())
        _partnerService->init();
    // Only a code drawn for this start may still change: a stored one is what
    // partners know this device by, whoever else claims it.
    const bool codeWasStored = LinkIdentity::hasStoredCode(*_store);
    if (!_readPairingSettings())
        co_return;
    _identityLoaded = true;
    if (!codeWasStored && _ensureOwnCodeUnique() && !_savePairingSettings())
        co_return;
    _loadOwnKeys();
    _loadOwedIdentities();
    if (!_owedIdentities.isEmpty())
        _startOwedIdentityRetries();
    _loadProcessedMessageIds();
    _loadOrderLinkState();
    _autoConnect = _store->getBool(QStringLiteral("pairing_auto_connect")).value_or(false);
    _announce();

    _ensureInboxListener();
    co_await processPendingBackgroundMessages();
    if (!self || _isDisposed)
        co_return;
    _startDrainTimer();
    _startRelayWork();
}

QCoro::Task<void> SyncService::_startRelayWork() {
    // The first poll and the automatic connection need TLS, which is still
    // being set up while the window shows its first frame.
    QPointer<SyncService> self(this);
    QCoro::Task<void> prepared = TlsPreparation::whenPrepared();
    co_await prepared;
    if (!self || _isDisposed)
        co_return;
    pollMissedMessages();
    if (_autoConnect && !_identity.code().isEmpty() && !_identity.secret().isEmpty() && _role != ConnectionRole::none) {
        _startReconnectWatchdog();
        _performAutoConnect();
    }
}

bool SyncService::_readPairingSettings() {
    // The identity: a stored value wins, else the one drawn at construction is kept for good.
    if (!_identity.readOrStore(*_store))
        return false;

    if (const auto nickname = _store->getString(QStringLiteral("pairing_nickname")))
        _nickname = *nickname;
    if (const auto hostIp = _store->getString(QStringLiteral("pairing_host_ip")))
        _hostIp = *hostIp;

    // The fallback relay only backs up publications; nobody listens there. A
    // host that cannot form a relay address would leave the inbox closed for good.
    const QString storedRelay = _store->getString(QStringLiteral("pairing_custom_relay")).value_or(QString());
    const bool useDefault =
        storedRelay.isEmpty() || storedRelay == _fallbackRelayHost || !relayconfig::isUsableRelayHost(storedRelay);
    _relayHost = useDefault ? _defaultRelayHost : storedRelay;
    if (!_store->setString(QStringLiteral("pairing_custom_relay"), _relayHost))
        return false;

    if (const auto port = _store->getInt(QStringLiteral("pairing_port")); port && *port > 0 && *port <= 65535)
        _port = static_cast<int>(*port);
    if (const auto name = _store->getString(QStringLiteral("pairing_transport")))
        _transport = connectionTransportFromName(*name).value_or(ConnectionTransport::cloudRelay);
    if (const auto name = _store->getString(QStringLiteral("pairing_role")))
        _role = connectionRoleFromName(*name).value_or(ConnectionRole::none);
    return true;
}

void SyncService::_setStatus(ConnectionStatus status, const QString& message) {
    _status = status;
    _statusMessage = message;
}

void SyncService::_announce() {
    if (!_isDisposed)
        emit changed();
}

void SyncService::_startReconnectWatchdog() {
    if (_isDisposed)
        return;
    _stopReconnectWatchdog();
    _reconnectWatchdog = new QTimer(this);
    connect(_reconnectWatchdog, &QTimer::timeout, this, &SyncService::_checkAndAutoReconnect);
    _reconnectWatchdog->start(reconnectWatchdogIntervalMs);
}

void SyncService::_stopReconnectWatchdog() {
    if (QTimer* timer = std::exchange(_reconnectWatchdog, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
}

bool SyncService::isReconnectWatchdogActive() const { return _reconnectWatchdog && _reconnectWatchdog->isActive(); }

bool SyncService::isHeartbeatActive() const { return _heartbeatTimer && _heartbeatTimer->isActive(); }

bool SyncService::isDrainTimerActive() const { return _drainTimer && _drainTimer->isActive(); }

void SyncService::_checkAndAutoReconnect() {
    // A lost link of any kind comes back through the relay.
    if (_status == ConnectionStatus::disconnected && !_identity.code().isEmpty())
        _ensureInboxListener();
}

void SyncService::_ensureInboxListener() { _listenToInboxOnceTlsIsReady(); }

QCoro::Task<void> SyncService::_listenToInboxOnceTlsIsReady() {
    // Asked for at start-up and when the application comes to the front, both
    // while TLS may still be being set up: the window is not held for it.
    QPointer<SyncService> self(this);
    QCoro::Task<void> prepared = TlsPreparation::whenPrepared();
    co_await prepared;
    if (self)
        _openInboxListener();
}

void SyncService::_openInboxListener() {
    if (_isDisposed || _identity.code().isEmpty() || _status == ConnectionStatus::connecting)
        return;
    if (_status == ConnectionStatus::connected && hasRelaySubscription())
        return;
    connectViaCloudRelay(_role, _identity.code(), _identity.secret(), true);  // not waited for
}

QCoro::Task<void> SyncService::_performAutoConnect() {
    if (_isDisposed || _status == ConnectionStatus::connecting || _status == ConnectionStatus::connected)
        co_return;
    switch (_transport) {
    case ConnectionTransport::cloudRelay:
        co_await connectViaCloudRelay(_role, _identity.code(), _identity.secret(), true);
        break;
    case ConnectionTransport::localWifi:
        if (_role == ConnectionRole::player)
            co_await startPlayerHost(_port, true);
        break;
    case ConnectionTransport::directIp:
        if (_role == ConnectionRole::director && _hostIp && !_hostIp->isEmpty())
            co_await connectAsDirector(*_hostIp, _port, true);
        break;
    }
}

void SyncService::_startHeartbeat() {
    if (_isDisposed)
        return;
    _stopHeartbeat();
    _heartbeatTimer = new QTimer(this);
    connect(_heartbeatTimer, &QTimer::timeout, this, &SyncService::_onHeartbeat);
    _heartbeatTimer->start(heartbeatIntervalMs);
}

void SyncService::_stopHeartbeat() {
    if (QTimer* timer = std::exchange(_heartbeatTimer, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
}

void SyncService::_onHeartbeat() {
    if (_isDisposed || _status != ConnectionStatus::connected)
        return;
    if (_role == ConnectionRole::player)
        broadcastPlayerState();
    else
        // Not waited for.
        sendMessageAsync(
            SyncMessage{.type = SyncMessageType::ping, .senderId = _identity.deviceId(), .timestamp = _clock->now()});
}

void SyncService::_startDrainTimer() {
    if (_drainTimer) {
        _drainTimer->stop();
        _drainTimer->deleteLater();
    }
    _drainTimer = new QTimer(this);
    connect(_drainTimer, &QTimer::timeout, this, [this] { processPendingBackgroundMessages(); });
    _drainTimer->start(drainIntervalMs);
}

QCoro::Task<void> SyncService::disconnect(bool explicitly) {
    QPointer<SyncService> self(this);
    _stopHeartbeat();
    if (explicitly) {
        _autoConnect = false;
        _stopReconnectWatchdog();
        _store->setBool(QStringLiteral("pairing_auto_connect"), false);  // a failure changes nothing here
    }
    co_await _closeLocalLink();
    if (!self)
        co_return;
    // A relay connection still opening gives way to this disconnect.
    ++_relayAttempt;
    _relaySocketFromResubscription = false;
    co_await _relay->cancel();
    if (!self)
        co_return;
    _clearRemoteMirrors();
    if (explicitly) {
        _role = ConnectionRole::none;
        _setStatus(ConnectionStatus::disconnected, QStringLiteral("Disconnected"));
    } else {
        _setStatus(ConnectionStatus::disconnected, QStringLiteral("Reconnecting in background..."));
    }
    _announce();
}

void SyncService::setAppRole(ConnectionRole role) {
    if (_isDisposed || role == _role)
        return;
    _role = role;
    _savePairingSettings();
    if (_role == ConnectionRole::director)
        requestStateFromPlayer();  // not waited for
    else
        _doBroadcastNow();  // not waited for
    _announce();
}

QCoro::Task<bool> SyncService::switchActivePartner(PartnerContact contact) {
    if (_partnerService)
        _partnerService->setActivePartner(contact.id);
    // A host that could not form a relay address would cut this device off.
    if (!contact.customRelayHost.isEmpty() && relayconfig::isUsableRelayHost(contact.customRelayHost)) {
        _relayHost = contact.customRelayHost;
        _savePairingSettings();
    }
    _announce();
    co_return true;
}

void SyncService::onAppResumed() {
    if (_isDisposed)
        return;
    processPendingBackgroundMessages();  // not waited for
    _checkAndAutoReconnect();
    // On the desktop every switch back to the window resumes: polled each
    // time, a user going back and forth would empty the relay's request
    // bucket. A clock set back allows the next poll.
    const QDateTime now = _clock->now();
    if (_lastResumePoll && *_lastResumePoll <= now && _lastResumePoll->msecsTo(now) < resumePollIntervalMs)
        return;
    _lastResumePoll = now;
    pollMissedMessages();  // not waited for
}

void SyncService::dispose() {
    if (_isDisposed)
        return;
    _isDisposed = true;
    _stopReconnectWatchdog();
    _stopOwedIdentityRetries();
    if (QTimer* timer = std::exchange(_drainTimer, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
    _stopHeartbeat();
    _disposeOrderLink();
    _cancelIncoming();
    ++_localAttempt;
    _local->close();  // not waited for; nothing of it is heard again
    ++_relayAttempt;
    _relay->cancel();  // likewise
    // Whatever is still on the wire ends now; its coroutines see a failure.
    // The replies are deleted, not only aborted, before the connection cache
    // is cleared: clearing waits for Qt's network thread, and that thread may
    // itself be waiting for this one to take a reply's signal (a TLS
    // handshake that just finished). Deleting the reply releases it.
    const QList<QPointer<QNetworkReply>> replies = [this] {
        QList<QPointer<QNetworkReply>> found;
        for (QNetworkReply* reply : _httpClient->findChildren<QNetworkReply*>())
            found.append(reply);
        return found;
    }();
    for (const QPointer<QNetworkReply>& reply : replies)
        if (reply)
            reply->abort();
    for (const QPointer<QNetworkReply>& reply : replies)
        delete reply.data();
    _httpClient->clearConnectionCache();
    if (_processedIdsSaver)
        _processedIdsSaver->flush();
}

void SyncService::setRelayHostNames(const QString& defaultHost, const QString& fallbackHost) {
    if (_relayHost == _defaultRelayHost)
        _relayHost = defaultHost;
    _defaultRelayHost = defaultHost;
    _fallbackRelayHost = fallbackHost;
}

QString SyncService::getHashedTopic(const QString& code) {
    const QByteArray salted = QByteArray(relayconfig::kTopicSalt) + code.trimmed().toUpper().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(relayconfig::kTopicPrefix) + QString::fromLatin1(digest.left(24));
}

QString SyncService::generateRandomCode() {
    constexpr int half = PairingCode::kSymbols / 2;
    return randomSymbols(PairingCode::kAlphabet, half) + QLatin1Char('-') + randomSymbols(PairingCode::kAlphabet, half);
}

QString SyncService::normalisePairingCode(const QString& typed) {
    QString symbols;
    symbols.reserve(typed.size());
    for (const QChar c : typed)
        if (!c.isSpace() && c != QLatin1Char('-'))
            symbols.append(c.toUpper());
    if (symbols.size() > 4)
        symbols.insert(4, QLatin1Char('-'));
    return symbols;
}

bool SyncService::isWellFormedPairingCode(const QString& code) {
    if (code.size() != 9 || code.at(4) != QLatin1Char('-'))
        return false;
    const QLatin1String alphabet(PairingCode::kAlphabet);
    for (int i = 0; i < code.size(); ++i)
        if (i != 4 && !alphabet.contains(code.at(i)))
            return false;
    return true;
}

QString SyncService::generateRandomSecret(int length) { return randomSymbols(kSecretAlphabet, length); }

QString SyncService::generateRandomId() { return randomSymbols(kDeviceIdAlphabet, 8); }

std::optional<QByteArray> SyncService::publicationBody(const SyncMessage& message, const QString& passphrase) const {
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

QStringList SyncService::hostsBackingUp(const QString& firstHost) const {
    // The default relay is backed up by the fallback; anything else by the default.
    return {firstHost, firstHost == _defaultRelayHost ? _fallbackRelayHost : _defaultRelayHost};
}

QCoro::Task<bool> SyncService::sendDirectToTopic(QString code, QString passphrase, SyncMessage message,
                                                 std::optional<QString> relayHost) {
    if (code.trimmed().isEmpty())
        co_return false;
    std::optional<QByteArray> body = publicationBody(message, passphrase);
    if (!body)
        co_return false;
    QByteArray bytes = std::move(*body);
    co_return co_await _postToTopic(std::move(code), std::move(bytes), message.type, std::move(relayHost));
}

QCoro::Task<bool> SyncService::_postToTopic(QString code, QByteArray body, SyncMessageType type,
                                            std::optional<QString> relayHost) {
    _rememberOwnPublication(body);
    const PushHeaders push = pushHeadersFor(type);
    const Headers headers = {{"Content-Type", kTextContentType.toByteArray()},
                             {"X-Title", kTitle.toByteArray()},
                             {"X-Priority", push.priority},
                             {"X-Tags", push.tags}};
    const QString topic = getHashedTopic(code);
    const QString firstHost = relayHost && !relayHost->isEmpty() ? *relayHost : _relayHost;
    const QStringList hosts = hostsBackingUp(firstHost);
    const PublishLimits limits = _directLimits;

    QPointer<SyncService> self(this);
    for (const QString& host : hosts) {
        const bool published = co_await postToRelay(host, topic, body, headers, limits);
        if (!self)
            co_return false;
        if (published)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> SyncService::sendMessageAsync(SyncMessage message) {
    try {
        _startDirectCopyOfOwnTopicMessage(message);
    } catch (const std::exception&) {
        // The own-topic copy still goes out.
    }
    std::optional<QByteArray> body = publicationBody(message, _identity.secret());
    if (!body)
        co_return false;
    QByteArray bytes = std::move(*body);
    co_return co_await _postToOwnTopic(std::move(bytes));
}

QCoro::Task<bool> SyncService::_postToOwnTopic(QByteArray body) {
    _rememberOwnPublication(body);
    if (_transport != ConnectionTransport::cloudRelay)
        co_return sendOverLocalNetwork(QString::fromUtf8(body));
    if (_identity.code().isEmpty())
        co_return false;

    // Long bodies go up as an attachment, which a relay keeps whole where it
    // would refuse or cut a message that long.
    Headers headers;
    if (body.size() > kLongestInlinePublication)
        headers = {{"X-Filename", QByteArray(kAttachmentName)},
                   {"Content-Type", kBinaryContentType.toByteArray()},
                   {"X-Title", kTitle.toByteArray()}};
    else
        headers = {{"Content-Type", kTextContentType.toByteArray()}, {"X-Title", kTitle.toByteArray()}};

    // Awaited calls take named locals: GCC 12 mishandles temporaries inside co_await.
    const QString host = _relayHost;
    const QString topic = getHashedTopic(_identity.code());
    co_return co_await postToRelay(host, topic, std::move(body), headers, _ownTopicLimits);
}

QCoro::Task<bool> SyncService::postToRelay(QString host, QString topic, QByteArray body, Headers headers,
                                           PublishLimits limits) {
    const QUrl url = relayconfig::relayUrl(QStringLiteral("https"), host, topic);
    if (!url.isValid())
        co_return false;
    // A publication right at start-up (the role announced while the window is
    // built) waits for TLS without holding the window.
    QPointer<SyncService> self(this);
    // What goes to the own topic or a contact's comes back on the
    // subscription: its attachment is known by the relay's answer, which
    // downloads wait for.
    struct OwnPublication {
        QPointer<RelayTransport> relay;
        ~OwnPublication() {
            if (relay)
                relay->ownPublicationEnded();
        }
    } ownPublication;
    if (_relay && !_identity.code().isEmpty() && _subscriptionTopics().contains(topic)) {
        ownPublication.relay = _relay;
        _relay->ownPublicationStarted();
    }
    QCoro::Task<void> prepared = TlsPreparation::whenPrepared();
    co_await prepared;
    if (!self)
        co_return false;

    QPointer<QNetworkReply> reply = _httpClient->post(relayRequest(url, headers), body);
    RelayTransport::limitPublication(reply, qMin(limits.connectMs, kClientConnectTimeoutMs), limits.responseMs);
    co_await ReplyDone(reply);
    if (!reply)
        co_return false;  // the client went away with this service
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
        if (published.kind != RelayEventReader::Event::Kind::ignored)
            _recordOwnPublication(published.id);
    }
    co_return status == 200;
}

QNetworkRequest SyncService::relayRequest(const QUrl& url, const Headers& headers) const {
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

bool SyncService::_savePairingSettings() {
    // Written in a fixed order; the first write that fails ends the save.
    const bool saved =
        _identity.saveDeviceId(*_store) && _store->setBool(QStringLiteral("pairing_auto_connect"), _autoConnect) &&
        _identity.saveCodeAndSecret(*_store) && _store->setString(QStringLiteral("pairing_nickname"), _nickname) &&
        _store->setString(QStringLiteral("pairing_role"), connectionRoleName(_role)) &&
        _store->setString(QStringLiteral("pairing_transport"), connectionTransportName(_transport)) &&
        _store->setString(QStringLiteral("pairing_custom_relay"), _relayHost) &&
        _store->setInt(QStringLiteral("pairing_port"), _port) &&
        (!_hostIp || _store->setString(QStringLiteral("pairing_host_ip"), *_hostIp));
    return saved;
}
