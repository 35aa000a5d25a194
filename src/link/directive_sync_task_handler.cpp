#include "link/directive_sync_task_handler.h"

#include "core/notifications/notification_service.h"
#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "link/background_task_host.h"
#include "link/link_identity.h"
#include "link/partner_service.h"
#include "link/relay_config.h"
#include "link/relay_transport.h"
#include "platform/preferences_store.h"
#include "platform/store_keys.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

#include <exception>
#include <limits>
#include <stdexcept>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

QString normalizedCode(const QString& code) { return code.trimmed().toUpper(); }

bool travelsInPlain(SyncMessageType type) {
    return type == SyncMessageType::pairingRequest || type == SyncMessageType::pairingAccept ||
           type == SyncMessageType::pairingDecline;
}

// A payload object inside the payload ("order"), or an empty one.
Json objectOrEmpty(const Json& payload, const char* name) {
    const Json* value = jsonread::find(payload, name);
    return value && value->is_object() ? *value : Json::object();
}

}  // namespace

DirectiveSyncTaskHandler::DirectiveSyncTaskHandler(BackgroundTaskHost* host, Clock* clock, QObject* parent)
    : QObject(parent),
      _host(host),
      _clock(clock ? clock : Clock::system()),
      _network(new QNetworkAccessManager(this)),
      _relay(new RelayTransport(_network, this)),
      _reconnectTimer(new QTimer(this)),
      _relayHost(relayconfig::defaultRelayHost()) {
    _reconnectTimer->setSingleShot(true);
    connect(_reconnectTimer, &QTimer::timeout, this, [this] { _reconnect(); });  // not waited for
    // Frames and poll lines, attachments already fetched, each as it comes.
    connect(_relay, &RelayTransport::rawTextReceived, this, [this](const QString& text) { _processIncomingRaw(text); });
    connect(_relay, &RelayTransport::socketEnded, this, [this] {
        _stateText = QStringLiteral("Disconnected (Auto-reconnecting)");
        _scheduleReconnect();
    });
    connect(_relay, &RelayTransport::socketFailed, this, [this] {
        _stateText = QStringLiteral("Connection Error");
        _lastError = QStringLiteral("Socket error: the connection to the relay failed");
        _scheduleReconnect();
    });
}

DirectiveSyncTaskHandler::~DirectiveSyncTaskHandler() = default;

bool DirectiveSyncTaskHandler::isSocketLive() const { return _relay && _relay->isWebSocketOpen(); }

bool DirectiveSyncTaskHandler::hasPendingReconnect() const { return _reconnectTimer->isActive(); }

void DirectiveSyncTaskHandler::_applyLimits() {
    _relay->webSocketOpenTimeoutMs = connectTimeoutMs;
    _relay->pollOpenTimeoutMs = pollOpenTimeoutMs;
    _relay->pollResponseTimeoutMs = pollResponseTimeoutMs;
    _relay->attachmentTimeoutMs = attachmentTimeoutMs;
}

// ---- Lifecycle ------------------------------------------------------------

QCoro::Task<void> DirectiveSyncTaskHandler::onStart() {
    QPointer<DirectiveSyncTaskHandler> self(this);
    _destroyed = false;
    try {
        NotificationService::init();
    } catch (...) {
        // Toasts are a courtesy; the task listens without them.
    }
    _loadConfig();
    co_await _connectWebSocket();
    if (self)
        _saveDiagnostics();
}

QCoro::Task<void> DirectiveSyncTaskHandler::onRepeatEvent() {
    QPointer<DirectiveSyncTaskHandler> self(this);
    if (_destroyed)
        co_return;
    if (!isSocketLive() && !_connecting) {
        _loadConfig();
        co_await _connectWebSocket();
        if (!self)
            co_return;
    }
    if (!_pairingCode.isEmpty()) {
        co_await _poll();
        if (!self)
            co_return;
    }
    _saveDiagnostics();
}

QCoro::Task<void> DirectiveSyncTaskHandler::onDestroy() {
    QPointer<DirectiveSyncTaskHandler> self(this);
    _destroyed = true;
    _reconnectTimer->stop();
    co_await _relay->cancel();
    if (!self)
        co_return;
    _reconnectTimer->stop();
    // Dropping the client aborts whatever it still has in flight.
    delete _network;
    _network = nullptr;
}

// ---- Configuration --------------------------------------------------------

void DirectiveSyncTaskHandler::_loadConfig() {
    std::optional<QString> contactsText;
    try {
        PreferencesStore* store = _host ? _host->preferencesStore() : nullptr;
        if (!store)
            throw std::runtime_error("no preferences store");
        _deviceId = store->getString(storekeys::deviceId.text()).value_or(QString());
        _pairingCode = store->getString(storekeys::pairingCode.text()).value_or(QString());
        _passphrase = store->getString(storekeys::pairingSecret.text()).value_or(QString());
        const QString relay = store->getString(storekeys::customRelay.text()).value_or(QString());
        _relayHost = relay.isEmpty() ? relayconfig::defaultRelayHost() : relay;
        if (const std::optional<QStringList> ids = store->getStringList(key(kProcessedIdsKey))) {
            _processedIds = *ids;
            _processedIdSet = QSet<QString>(ids->cbegin(), ids->cend());
        }
        contactsText = store->getString(key(PartnerService::kContactsKey));
        if (!contactsText)
            contactsText = store->getString(key(PartnerService::kContactsCopyKey));
    } catch (const std::exception& error) {
        _lastError = QStringLiteral("Config error: ") + QString::fromUtf8(error.what());
        return;
    }
    if (!contactsText || contactsText->isEmpty())
        return;
    try {
        const Json contacts = parseJson(*contactsText);
        if (!contacts.is_array())
            return;
        QStringList passphrases;
        QStringList codes;
        for (const Json& contact : contacts) {
            jsonread::requireObject(contact, "contact");
            const QString code = jsonread::text(contact, "pairingCode");
            if (!code.isEmpty())
                codes.append(code);
            // A blocked contact's secret is never tried: what it sends stays unread.
            if (jsonread::flag(contact, "isBlocked"))
                continue;
            const QString secret = jsonread::text(contact, "pairingSecret");
            if (!secret.isEmpty())
                passphrases.append(secret);
        }
        // A partner that rotated still seals with the secret it was paired with.
        for (const Json& contact : contacts) {
            if (jsonread::flag(contact, "isBlocked"))
                continue;
            const QString previous = jsonread::text(contact, "previousPairingSecret");
            if (!previous.isEmpty() && !passphrases.contains(previous))
                passphrases.append(previous);
        }
        _contactPassphrases = passphrases;
        _contactCodes = codes;
    } catch (const std::exception&) {
        // The lists stay as they were.
    }
}

// ---- The subscription -----------------------------------------------------

QStringList DirectiveSyncTaskHandler::_topics() const {
    QStringList topics{LinkIdentity::topicOf(_pairingCode)};
    for (const QString& code : _contactCodes) {
        const QString topic = LinkIdentity::topicOf(code);
        if (!topics.contains(topic))
            topics.append(topic);
    }
    return topics;
}

QCoro::Task<void> DirectiveSyncTaskHandler::_connectWebSocket() {
    QPointer<DirectiveSyncTaskHandler> self(this);
    if (_destroyed || _connecting)
        co_return;
    if (_pairingCode.isEmpty()) {
        _stateText = QStringLiteral("No Pairing Code Set");
        _updateServiceNotification(QStringLiteral("Ready to pair \u2022 Open app to configure"));
        co_return;
    }
    _connecting = true;
    co_await _relay->cancel();
    if (!self)
        co_return;
    const QString host = _relayHost;
    const QStringList topics = _topics();
    const QString since = QStringLiteral("2h");
    _stateText = QStringLiteral("Connecting to ") + host + QStringLiteral("...");
    _applyLimits();
    auto opening = _relay->openWebSocket(host, topics, since);
    const bool opened = co_await opening;
    if (!self)
        co_return;
    _connecting = false;
    if (_destroyed) {
        co_await _relay->cancel();
        co_return;
    }
    if (opened) {
        _stateText = QStringLiteral("Connected (") + host + u')';
        _lastError = QStringLiteral("None");
        // A repeat event connected first: the pending retry has nothing left to do.
        _reconnectTimer->stop();
        _updateServiceNotification(QStringLiteral("Listening for directives & sync updates"));
    } else {
        _stateText = QStringLiteral("Connect Failed");
        _lastError = QStringLiteral("Connect error: the relay did not open the subscription within ") +
                     QString::number(connectTimeoutMs) + QStringLiteral(" ms");
        _scheduleReconnect();
    }
}

void DirectiveSyncTaskHandler::_scheduleReconnect() {
    if (_destroyed)
        return;
    _reconnectTimer->stop();
    _reconnectTimer->start(reconnectDelayMs);
}

QCoro::Task<void> DirectiveSyncTaskHandler::_reconnect() {
    QPointer<DirectiveSyncTaskHandler> self(this);
    _loadConfig();
    co_await _connectWebSocket();
    if (self)
        _saveDiagnostics();
}

QCoro::Task<void> DirectiveSyncTaskHandler::_poll() {
    // One request for every topic; a failure leaves no trace.
    const QString host = _relayHost;
    const QStringList topics{_topics().join(u',')};
    const QString since = QStringLiteral("2m");
    _applyLimits();
    auto polling = _relay->pollTopics(host, topics, since);
    co_await polling;
}

void DirectiveSyncTaskHandler::_updateServiceNotification(const QString& text) {
    try {
        if (_host)
            _host->updateNotification(kNotificationTitle, text);
    } catch (...) {
        // A host that refuses (its service is not running) changes nothing here.
    }
}

// ---- Incoming messages ----------------------------------------------------

std::optional<SyncMessage> DirectiveSyncTaskHandler::_readMessage(const QString& json) const {
    try {
        const Json value = parseJson(json);
        if (!value.is_object())
            return std::nullopt;
        SyncMessage message = SyncMessage::fromJson(value, _clock->now());
        if (_isOwnMessage(message))
            return std::nullopt;
        return message;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<SyncMessage> DirectiveSyncTaskHandler::_tryDecode(const QString& text) const {
    if (std::optional<SyncMessage> plain = _readMessage(text); plain && travelsInPlain(plain->type))
        return plain;
    QStringList secrets;
    if (!_passphrase.isEmpty())
        secrets.append(_passphrase);
    secrets.append(_contactPassphrases);
    for (const QString& secret : secrets) {
        QString opened;
        try {
            opened = EncryptionHelper::decryptString(text, secret);
        } catch (const std::exception&) {
            continue;
        }
        if (std::optional<SyncMessage> message = _readMessage(opened))
            return message;
    }
    return std::nullopt;
}

bool DirectiveSyncTaskHandler::_isOwnMessage(const SyncMessage& message) const {
    if (!_deviceId.isEmpty() && message.senderId == _deviceId)
        return true;
    const Json& payload = message.payload;
    if (!payload.is_object())
        return false;
    const auto text = [&payload](const char* name) -> std::optional<QString> {
        const auto it = payload.find(name);
        if (it == payload.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get_ref<const std::string&>());
    };
    if (!_deviceId.isEmpty() && text("senderId") == _deviceId)
        return true;
    if (!_pairingCode.isEmpty())
        if (const std::optional<QString> code = text("senderCode"))
            return normalizedCode(*code) == normalizedCode(_pairingCode);
    return false;
}

void DirectiveSyncTaskHandler::_processIncomingRaw(const QString& text) {
    if (_destroyed)
        return;
    std::optional<SyncMessage> message = _tryDecode(text);
    if (!message) {
        // A contact may have been paired since the last load.
        _loadConfig();
        message = _tryDecode(text);
    }
    if (!message || _isOwnMessage(*message))
        return;
    if (!message->id.isEmpty()) {
        if (_processedIdSet.contains(message->id))
            return;
        _processedIds.append(message->id);
        _processedIdSet.insert(message->id);
        while (_processedIds.size() > maxProcessedIds && !_processedIds.isEmpty())
            _processedIdSet.remove(_processedIds.takeFirst());
        _persistProcessedIds();
    }
    _messageCount = _messageCount < std::numeric_limits<qint64>::max() ? _messageCount + 1 : _messageCount;
    _lastMessage = _clock->now().toString(QStringLiteral("HH:mm:ss"));
    _handleBackgroundMessage(*message);
    _saveDiagnostics();
}

void DirectiveSyncTaskHandler::_handleBackgroundMessage(const SyncMessage& message) {
    if (_isOwnMessage(message))
        return;
    const Json& payload = message.payload;
    try {
        switch (message.type) {
        case SyncMessageType::pairingRequest:
            _queuePendingPairing(payload);
            NotificationService::showPairingRequestNotification(
                jsonread::text(payload, "senderCode"),
                jsonread::text(payload, "senderName", QStringLiteral("Partner")));
            break;
        case SyncMessageType::dispatchOrder: {
            _queuePendingOrder(payload);
            const Json order = objectOrEmpty(payload, "order");
            NotificationService::showOrderDispatchedNotification(
                jsonread::text(payload, "senderName", QStringLiteral("Director")),
                jsonread::text(order, "description", QStringLiteral("You have received a new directive.")),
                jsonread::optionalInteger(order, "rewardTokens"),
                jsonread::text(order, "title", QStringLiteral("New Directive")));
            break;
        }
        case SyncMessageType::submitProof: {
            const Json order = objectOrEmpty(payload, "order");
            NotificationService::showProofSubmittedNotification(
                jsonread::flag(payload, "isIncompleteTimer"), jsonread::optionalInteger(payload, "secondsRemaining"),
                jsonread::text(payload, "senderName", QStringLiteral("Player")),
                jsonread::text(order, "title", QStringLiteral("Directive")));
            break;
        }
        case SyncMessageType::approveProof:
            _queuePendingReview(payload);
            NotificationService::showProofReviewedNotification(
                true, jsonread::text(payload, "senderName", QStringLiteral("Director")),
                jsonread::text(payload, "orderTitle", QStringLiteral("Your directive")),
                jsonread::integer(payload, "rewardTokens", 0));
            break;
        case SyncMessageType::rejectProof: {
            _queuePendingReview(payload);
            const QString name =
                jsonread::text(payload, "senderName", QStringLiteral("Director")) +
                (jsonread::flag(payload, "returnToQueue") ? QStringLiteral(" (Returned to Queue - Try Again)")
                                                          : QStringLiteral(" (Rejected & Penalized)"));
            NotificationService::showProofReviewedNotification(
                false, name, jsonread::text(payload, "orderTitle", QStringLiteral("Your directive")));
            break;
        }
        case SyncMessageType::chatMessage:
            _queuePendingChat(payload);
            NotificationService::showChatMessageNotification(
                jsonread::text(payload, "text", QStringLiteral("New message received")),
                jsonread::text(payload, "senderName", QStringLiteral("Partner")));
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        _lastError = QStringLiteral("Background handler: ") + QString::fromUtf8(error.what());
    }
}

// ---- The store ------------------------------------------------------------

void DirectiveSyncTaskHandler::_queuePendingOrder(const Json& payload) { _queuePending(kPendingOrdersKey, payload); }
void DirectiveSyncTaskHandler::_queuePendingChat(const Json& payload) { _queuePending(kPendingChatsKey, payload); }
void DirectiveSyncTaskHandler::_queuePendingReview(const Json& payload) { _queuePending(kPendingReviewsKey, payload); }
void DirectiveSyncTaskHandler::_queuePendingPairing(const Json& payload) {
    _queuePending(kPendingPairingsKey, payload);
}

void DirectiveSyncTaskHandler::_queuePending(const char* name, const Json& payload) {
    try {
        PreferencesStore* store = _host ? _host->preferencesStore() : nullptr;
        if (!store)
            return;
        // Read and written back in one step on this thread, so no other append
        // of this task falls between them.
        QStringList entries = store->getStringList(key(name)).value_or(QStringList());
        entries.append(dumpJson(payload));
        if (entries.size() > maxQueueEntries)
            entries.erase(entries.begin(), entries.begin() + (entries.size() - maxQueueEntries));
        store->setStringList(key(name), entries);
    } catch (...) {
        // A lost entry costs the application one queued payload, nothing more.
    }
}

void DirectiveSyncTaskHandler::_persistProcessedIds() {
    try {
        if (PreferencesStore* store = _host ? _host->preferencesStore() : nullptr)
            store->setStringList(key(kProcessedIdsKey), _processedIds);
    } catch (...) {
    }
}

void DirectiveSyncTaskHandler::_saveDiagnostics() {
    try {
        PreferencesStore* store = _host ? _host->preferencesStore() : nullptr;
        if (!store)
            return;
        store->setString(key(kStateKey), _stateText);
        store->setString(key(kHostKey), _relayHost);
        store->setString(key(kLastMessageKey), _lastMessage);
        store->setInt(key(kMessageCountKey), _messageCount);
        store->setString(key(kLastErrorKey), _lastError);
        store->setString(key(kSocketLiveKey), isSocketLive() ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (...) {
    }
}

// ---- Entry point ----------------------------------------------------------

void startBackgroundSyncCallback(BackgroundTaskHost& host) {
    if (!QCoreApplication::instance()) {
        // The host's context has no application object yet; it lives as long as the process.
        static int argc = 1;
        static char name[] = "quenvix-background-link";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    host.setTaskHandler(std::make_unique<DirectiveSyncTaskHandler>(&host));
}
