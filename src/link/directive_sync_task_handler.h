#pragma once

#include "models/sync_message.h"
#include "platform/clock.h"
#include "platform/store_keys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class BackgroundTaskHost;
class QNetworkAccessManager;
class QTimer;
class RelayTransport;

// The background link task: keeps listening to the partners while the
// application window is closed, under a foreground-service host. It subscribes
// to the relay over a WebSocket of its own, polls on every repeat event, opens
// what arrives with this device's and the contacts' secrets, shows a toast for
// the kinds that matter and queues the payloads the application applies when
// it runs again. It never publishes and never changes the order domain; its
// only channel to the application is the preferences store.
//
// On the desktop nothing starts it (there is no background service there).
class DirectiveSyncTaskHandler : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPendingOrdersKey = storekeys::pendingOrders.name;
    static constexpr const char* kPendingChatsKey = storekeys::pendingChats.name;
    static constexpr const char* kPendingReviewsKey = storekeys::pendingReviews.name;
    static constexpr const char* kPendingPairingsKey = storekeys::pendingPairings.name;
    static constexpr const char* kProcessedIdsKey = storekeys::backgroundProcessedIds.name;
    static constexpr const char* kStateKey = storekeys::backgroundState.name;
    static constexpr const char* kHostKey = storekeys::backgroundHost.name;
    static constexpr const char* kLastMessageKey = storekeys::backgroundLastMessage.name;
    static constexpr const char* kMessageCountKey = storekeys::backgroundMessageCount.name;
    static constexpr const char* kLastErrorKey = storekeys::backgroundLastError.name;
    static constexpr const char* kSocketLiveKey = storekeys::backgroundSocketLive.name;

    static inline const QString kNotificationTitle = QStringLiteral("Quenvix Link Active");

    // `host` is not owned and must outlive the handler.
    explicit DirectiveSyncTaskHandler(BackgroundTaskHost* host, Clock* clock = Clock::system(),
                                      QObject* parent = nullptr);
    ~DirectiveSyncTaskHandler() override;

    // Called by the host once, when the task starts.
    QCoro::Task<void> onStart();
    // Called by the host at its repeat interval.
    QCoro::Task<void> onRepeatEvent();
    // Called by the host when the task ends.
    QCoro::Task<void> onDestroy();

    // Limits in milliseconds; tests shorten them.
    int connectTimeoutMs = 10000;
    int reconnectDelayMs = 10000;
    int pollOpenTimeoutMs = 5000;
    int pollResponseTimeoutMs = 5000;
    int attachmentTimeoutMs = 15000;
    // Both grow by what partners send while the application is closed; the
    // oldest entries go first.
    qsizetype maxProcessedIds = 5000;
    qsizetype maxQueueEntries = 1000;

    QString stateText() const { return _stateText; }
    QString lastError() const { return _lastError; }
    QString lastMessage() const { return _lastMessage; }
    qint64 messageCount() const { return _messageCount; }
    bool isSocketLive() const;
    bool hasPendingReconnect() const;

private:
    void _loadConfig();
    QCoro::Task<void> _connectWebSocket();
    void _scheduleReconnect();
    QCoro::Task<void> _reconnect();
    void _updateServiceNotification(const QString& text);
    void _processIncomingRaw(const QString& text);
    std::optional<SyncMessage> _tryDecode(const QString& text) const;
    std::optional<SyncMessage> _readMessage(const QString& json) const;
    bool _isOwnMessage(const SyncMessage& message) const;
    void _handleBackgroundMessage(const SyncMessage& message);
    void _queuePendingOrder(const Json& payload);
    void _queuePendingChat(const Json& payload);
    void _queuePendingReview(const Json& payload);
    void _queuePendingPairing(const Json& payload);
    void _queuePending(const char* key, const Json& payload);
    void _persistProcessedIds();
    void _saveDiagnostics();
    QCoro::Task<void> _poll();
    QStringList _topics() const;
    void _applyLimits();

    BackgroundTaskHost* _host;
    Clock* _clock;
    QNetworkAccessManager* _network = nullptr;
    RelayTransport* _relay = nullptr;
    QTimer* _reconnectTimer = nullptr;
    bool _connecting = false;
    bool _destroyed = false;

    QString _deviceId;
    QString _pairingCode;
    QString _passphrase;
    QString _relayHost;
    QStringList _processedIds;
    QSet<QString> _processedIdSet;
    QStringList _contactPassphrases;
    QStringList _contactCodes;
    qint64 _messageCount = 0;
    QString _stateText = QStringLiteral("Initializing");
    QString _lastError = QStringLiteral("None");
    QString _lastMessage = QStringLiteral("None");
};

// The entry point the foreground-service host calls in its own context: makes
// sure the toolkit is set up, creates the task handler and registers it with
// the host.
void startBackgroundSyncCallback(BackgroundTaskHost& host);
