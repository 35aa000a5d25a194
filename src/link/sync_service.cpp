#include "link/sync_service.h"

#include "core/utils/deferred_saver.h"
#include "link/chat_link.h"
#include "link/link_pairing.h"
#include "link/local_network_link.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_config.h"
#include "link/relay_publisher.h"
#include "link/relay_transport.h"
#include "link/tls_preparation.h"
#include "platform/preferences_store.h"
#include "platform/store_keys.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

QString connectionTransportName(ConnectionTransport transport) {
    static constexpr std::array<const char*, 3> names = {"cloudRelay", "localWifi", "directIp"};
    return QString::fromLatin1(names.at(static_cast<size_t>(transport)));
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
      _publisher(new RelayPublisher(this)) {
    _publisher->setListener({.listensOn =
                                 [this](const QString& topic) {
                                     return !_identity.code().isEmpty() && _subscriptionTopics().contains(topic);
                                 },
                             .taken = [this](const QString& relayId) { _incoming->recordOwnPublication(relayId); }});
    _publisher->setClock(_clock);
    connect(_publisher, &RelayPublisher::limitReachedChanged, this, &SyncService::_onRelayLimitChanged);
    _setUpRelay();
    _setUpLocalLink();
    _setUpPairing();
    _setUpOrderLink();
    _setUpIncoming();
    _setUpChatLink();
}

SyncService::~SyncService() {
    // Nothing may be announced or started from the members' own tear-down.
    _isDisposed = true;
    _incoming->cancel();
    _incoming->flushSaves();
}

// ---- Lifecycle ------------------------------------------------------------------

void SyncService::attachServices(PartnerService* partners, ChatService* chat, QuestService* quests) {
    _partnerService = partners;
    _incoming->setPartnerService(partners);
    _chatService = chat;
    _chatLink->setServices(partners, chat);
    _orderLink->setServices(partners, quests);
    _pairing->setPartnerService(partners);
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
    if (!codeWasStored && _ensureOwnCodeUnique() && !_savePairingSettings())
        co_return;
    _pairing->load();
    _incoming->load();
    _orderLink->load();
    _autoConnect = _store->getBool(storekeys::autoConnect.text()).value_or(false);
    _announce();

    _ensureInboxListener();
    _takeInPendingThenStartRelayWork();  // not waited for: it waits for the stored orders
}

QCoro::Task<void> SyncService::_takeInPendingThenStartRelayWork() {
    QPointer<SyncService> self(this);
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

    if (const auto nickname = _store->getString(storekeys::nickname.text()))
        _nickname = *nickname;
    if (const auto hostIp = _store->getString(storekeys::hostIp.text()))
        _hostIp = *hostIp;

    // A stored host nobody listens on, or that cannot form a relay address,
    // would leave the inbox closed for good.
    const std::optional<QString> storedRelay = _store->getString(storekeys::customRelay.text());
    _publisher->setOwnHost(_publisher->ownHostFromStored(storedRelay.value_or(QString())));
    // Only a host that changed is written: a write at every start would wait
    // for the check of the store's pages before the window could show.
    if (storedRelay != _publisher->ownHost() &&
        !_store->setString(storekeys::customRelay.text(), _publisher->ownHost()))
        return false;

    if (const auto port = _store->getInt(storekeys::port.text()); port && *port > 0 && *port <= 65535)
        _port = static_cast<int>(*port);
    if (const auto name = _store->getString(storekeys::transport.text()))
        _transport = connectionTransportFromName(*name).value_or(ConnectionTransport::cloudRelay);
    if (const auto name = _store->getString(storekeys::role.text()))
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
    if (_status == ConnectionStatus::connected && _hasRelaySubscription())
        return;
    connectViaCloudRelay(_role, _identity.code(), _identity.secret(), true);  // not waited for
}

QCoro::Task<void> SyncService::_performAutoConnect() {
    if (_isDisposed || _status == ConnectionStatus::connecting || _status == ConnectionStatus::connected)
        co_return;
    switch (_transport) {
    case ConnectionTransport::cloudRelay: {
        const QString code = _identity.code();
        const QString secret = _identity.secret();
        auto connecting = connectViaCloudRelay(_role, code, secret, true);
        co_await connecting;
        break;
    }
    case ConnectionTransport::localWifi:
        if (_role == ConnectionRole::player) {
            auto hosting = startPlayerHost(_port, true);
            co_await hosting;
        }
        break;
    case ConnectionTransport::directIp:
        if (_role == ConnectionRole::director && _hostIp && !_hostIp->isEmpty()) {
            const QString address = *_hostIp;
            auto connecting = connectAsDirector(address, _port, true);
            co_await connecting;
        }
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
    // Anything published since says this device is there: the relay's daily
    // budget is for what the partners need to read, not for keeping time.
    const std::optional<QDateTime> last = _publisher->lastPublicationAt();
    if (last && last->secsTo(_clock->now()) <= heartbeatQuietSeconds)
        return;
    if (_role == ConnectionRole::player)
        _orderLink->sendHeartbeatReport();
    else
        // Not waited for.
        sendMessageAsync(
            SyncMessage{.type = SyncMessageType::ping, .senderId = _identity.deviceId(), .timestamp = _clock->now()});
}

void SyncService::_onRelayLimitChanged(bool reached) {
    if (_isDisposed)
        return;
    if (reached) {
        _statusBeforeLimit = _statusMessage;
        _statusMessage = kRelayLimitMessage.toString();
    } else if (_statusMessage == kRelayLimitMessage) {
        _statusMessage = _statusBeforeLimit;
    }
    _announce();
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
        _store->setBool(storekeys::autoConnect.text(), false);  // a failure changes nothing here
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
    _orderLink->clearRemoteMirrors();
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
        _orderLink->requestStateFromPlayer();  // not waited for
    else
        _orderLink->_doBroadcastNow();  // not waited for
    _announce();
}

QCoro::Task<bool> SyncService::switchActivePartner(PartnerContact contact) {
    if (_partnerService)
        _partnerService->setActivePartner(contact.id);
    if (const std::optional<QString> host = _publisher->listeningHostFor(contact)) {
        _publisher->setOwnHost(*host);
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
    _pairing->dispose();
    if (QTimer* timer = std::exchange(_drainTimer, nullptr)) {
        timer->stop();
        timer->deleteLater();
    }
    _stopHeartbeat();
    _orderLink->dispose();
    _incoming->cancel();
    ++_localAttempt;
    _local->close();  // not waited for; nothing of it is heard again
    ++_relayAttempt;
    _relay->cancel();  // likewise
    // Whatever is still on the wire ends now; its coroutines see a failure.
    _publisher->abortAll();
    _incoming->flushSaves();
}

QString SyncService::relayHost() const { return _publisher->ownHost(); }

void SyncService::setRelayHostNames(const QString& defaultHost, const QString& fallbackHost) {
    _publisher->setHostNames(defaultHost, fallbackHost);
}

QString SyncService::getHashedTopic(const QString& code) { return LinkIdentity::topicOf(code); }

QCoro::Task<bool> SyncService::sendDirectToTopic(QString code, QString passphrase, SyncMessage message,
                                                 std::optional<QString> relayHost) {
    if (code.trimmed().isEmpty())
        co_return false;
    std::optional<QByteArray> body = RelayPublisher::bodyOf(message, passphrase);
    if (!body)
        co_return false;
    QByteArray bytes = std::move(*body);
    auto posting = _postToTopic(std::move(code), std::move(bytes), message.type, std::move(relayHost));
    co_return co_await posting;
}

QCoro::Task<bool> SyncService::_postToTopic(QString code, QByteArray body, SyncMessageType type,
                                            std::optional<QString> relayHost) {
    _incoming->rememberOwnPublication(body);
    const QString topic = getHashedTopic(code);
    // The publisher takes an empty host for the own one.
    const QString firstHost = relayHost.value_or(QString());
    auto publishing = _publisher->publishToTopic(topic, std::move(body), type, firstHost);
    co_return co_await publishing;
}

QCoro::Task<bool> SyncService::sendMessageAsync(SyncMessage message) {
    try {
        _orderLink->startDirectCopyOfOwnTopicMessage(message);
    } catch (const std::exception&) {
        // The own-topic copy still goes out.
    }
    std::optional<QByteArray> body = RelayPublisher::bodyOf(message, _identity.secret());
    if (!body)
        co_return false;
    QByteArray bytes = std::move(*body);
    auto posting = _postToOwnTopic(std::move(bytes));
    co_return co_await posting;
}

QCoro::Task<bool> SyncService::_postToOwnTopic(QByteArray body) {
    _incoming->rememberOwnPublication(body);
    if (_transport != ConnectionTransport::cloudRelay)
        co_return sendOverLocalNetwork(QString::fromUtf8(body));
    if (_identity.code().isEmpty())
        co_return false;
    const QString topic = getHashedTopic(_identity.code());
    auto publishing = _publisher->publishToOwnTopic(topic, std::move(body));
    co_return co_await publishing;
}

QCoro::Task<bool> SyncService::_sendToContact(PartnerContact contact, SyncMessage message) {
    // Nothing goes to a blocked contact, packs and chat included.
    if (!PartnerService::mayReceive(_partnerService, contact))
        co_return false;
    const QString host = _publisher->hostFor(contact);
    auto sending = sendDirectToTopic(contact.pairingCode, contact.pairingSecret, std::move(message), host);
    co_return co_await sending;
}

bool SyncService::_savePairingSettings() {
    // Written in a fixed order; the first write that fails ends the save.
    const bool saved =
        _identity.saveDeviceId(*_store) && _store->setBool(storekeys::autoConnect.text(), _autoConnect) &&
        _identity.saveCodeAndSecret(*_store) && _store->setString(storekeys::nickname.text(), _nickname) &&
        _store->setString(storekeys::role.text(), connectionRoleName(_role)) &&
        _store->setString(storekeys::transport.text(), connectionTransportName(_transport)) &&
        _store->setString(storekeys::customRelay.text(), _publisher->ownHost()) &&
        _store->setInt(storekeys::port.text(), _port) &&
        (!_hostIp || _store->setString(storekeys::hostIp.text(), *_hostIp));
    return saved;
}
