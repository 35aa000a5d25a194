#pragma once

#include "link/chat_link.h"
#include "link/director_mirror.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/link_pairing.h"
#include "models/chat_message.h"
#include "models/incoming_pairing_request.h"
#include "models/partner_contact.h"
#include "models/quest.h"
#include "models/sync_message.h"
#include "platform/clock.h"
#include "platform/store_keys.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ChatLink;
class ChatService;
class LinkPairing;
class LocalNetworkLink;
class OrderEngine;
class OrderLink;
class PartnerService;
class PreferencesStore;
class QTimer;
class QuestService;
class RelayPublisher;
class RelayTransport;

// The state of the link; only equality is ever tested.
enum class ConnectionStatus { disconnected, connecting, connected, listening };
// How partner messages travel.
enum class ConnectionTransport { cloudRelay, localWifi, directIp };

QString connectionTransportName(ConnectionTransport transport);
// The value of a stored name; none for a name that is not one of the values.
std::optional<ConnectionTransport> connectionTransportFromName(const QString& name);

// The partner link: this device's identity, the link state, the relay
// subscription and publications, the local-network link and the partner
// messages on receipt. Everything runs on the UI thread; operations are
// coroutines that interleave only while they wait for the network.
//
// The class is implemented over several files, one per concern; each section
// below belongs to one of them.
class SyncService : public QObject {
    Q_OBJECT
    // Tests and benchmarks hand an envelope to message processing past the relay.
    // Tests read the timers and settings no screen needs through it.
    friend struct SyncServiceTestAccess;

public:
    SyncService(PreferencesStore* store, OrderEngine* engine, Clock* clock = Clock::system(),
                QObject* parent = nullptr);
    ~SyncService() override;

    // ---- lifecycle (sync_service.cpp) ----
public:
    // Intervals of the link's timers; tests shorten them before init().
    int reconnectWatchdogIntervalMs = 30000;
    int heartbeatIntervalMs = 90000;
    // The heartbeat publishes only when a relay took nothing for longer than this.
    qint64 heartbeatQuietSeconds = 15 * 60;
    int drainIntervalMs = 3000;
    // onAppResumed() polls the relay at most once in this long.
    int resumePollIntervalMs = 30000;

    // Keeps the services (any may be null) and draws a new own code when a
    // contact already holds the current one. Called once, before init().
    void attachServices(PartnerService* partners, ChatService* chat, QuestService* quests);
    // Reads the stored settings, opens the relay inbox, drains the background
    // queue and starts the timers. Never throws.
    QCoro::Task<void> init();
    // Ends every link. An explicit disconnect also stops reconnecting and
    // forgets the role; the others are the first step of a new connection.
    QCoro::Task<void> disconnect(bool explicitly = true);
    void setAppRole(ConnectionRole role);
    // Always true.
    QCoro::Task<bool> switchActivePartner(PartnerContact contact);
    void onAppResumed();
    // After it no timer fires and nothing is announced.
    void dispose();
    // The processed-id record as it stands at a stop (see IncomingPipeline).
    std::function<void()> processedIdsWriteAtStop() const { return _incoming->processedIdsWriteAtStop(); }

private:
    void _setStatus(ConnectionStatus status, const QString& message);
    // The change announcement; silent once disposed.
    void _announce();
    void _startReconnectWatchdog();
    void _stopReconnectWatchdog();
    void _checkAndAutoReconnect();
    void _ensureInboxListener();
    void _openInboxListener();
    QCoro::Task<void> _performAutoConnect();
    void _startHeartbeat();
    void _stopHeartbeat();
    void _onHeartbeat();
    void _onRelayLimitChanged(bool reached);
    void _startDrainTimer();
    QCoro::Task<void> _startRelayWork();
    // What the background task received while the app was closed, then the
    // relay: once the engine's stored orders are in (after the first frame).
    QCoro::Task<void> _takeInPendingThenStartRelayWork();
    QCoro::Task<void> _listenToInboxOnceTlsIsReady();
    // init()'s reading of the stored settings; false when a write-back failed.
    bool _readPairingSettings();
    // Draws a new own code when a contact holds the current one; true when it did.
    bool _ensureOwnCodeUnique();

    OrderEngine* _engine;
    ChatService* _chatService = nullptr;
    QTimer* _reconnectWatchdog = nullptr;
    QTimer* _heartbeatTimer = nullptr;
    QTimer* _drainTimer = nullptr;
    bool _isDisposed = false;
    // When onAppResumed() last polled.
    std::optional<QDateTime> _lastResumePoll;

    // ---- publishing (sync_service.cpp; hosts and requests in RelayPublisher) ----
public:
    static constexpr int kDefaultPort = 8899;

    // Link state.
    ConnectionRole role() const { return _role; }
    ConnectionStatus status() const { return _status; }
    ConnectionTransport transport() const { return _transport; }
    QString statusMessage() const { return _statusMessage; }
    static constexpr QStringView kRelayLimitMessage = u"The relay's limit was reached: messages wait and go out later";
    QString deviceId() const { return _identity.deviceId(); }
    QString pairingCode() const { return _identity.code(); }
    QString pairingSecret() const { return _identity.secret(); }
    QString nickname() const { return _nickname; }
    QString relayHost() const;
    int port() const { return _port; }

    // The public relay and the one a failed publication to it is retried on
    // (relay_config by default). The own relay host follows a new default
    // when it was the old one.
    void setRelayHostNames(const QString& defaultHost, const QString& fallbackHost);
    // The relay hosts, the publication limits and the HTTP client.
    RelayPublisher* publisher() const { return _publisher; }

    // The relay topic of a pairing code (trimmed, upper-cased, salted, hashed).
    static QString getHashedTopic(const QString& code);

    // Publishes the envelope to the code's topic on the given relay host (else
    // the own one), then on the host that backs it up; true on the first
    // status 200. Encrypted with the passphrase; only the pairing handshake
    // goes out with an empty one, anything else is then not sent (false).
    // Never throws.
    QCoro::Task<bool> sendDirectToTopic(QString code, QString passphrase, SyncMessage message,
                                        std::optional<QString> relayHost = std::nullopt);
    // Publishes the envelope to the own topic on the own relay host, encrypted
    // with the own passphrase; above RelayPublisher::kLongestInlinePublication
    // characters as an attachment. On another transport it goes over the
    // local-network socket instead. Never throws.
    QCoro::Task<bool> sendMessageAsync(SyncMessage message);

signals:
    void changed();

private:
    // A body made already: to the code's topic (with the backing host), or
    // the own topic (or the local-network socket), as the two above send theirs.
    QCoro::Task<bool> _postToTopic(QString code, QByteArray body, SyncMessageType type,
                                   std::optional<QString> relayHost);
    QCoro::Task<bool> _postToOwnTopic(QByteArray body);
    // To the contact's topic under its secret, on its relay host (else the
    // own one); nothing to a contact that may not receive (chat, orders and
    // quest reports alike).
    QCoro::Task<bool> _sendToContact(PartnerContact contact, SyncMessage message);
    // Writes the settings in their fixed order; the first failed write ends it.
    bool _savePairingSettings();

    PreferencesStore* _store;
    PartnerService* _partnerService = nullptr;
    Clock* _clock;

    ConnectionRole _role = ConnectionRole::none;
    ConnectionStatus _status = ConnectionStatus::disconnected;
    ConnectionTransport _transport = ConnectionTransport::cloudRelay;
    QString _statusMessage;
    // What the status said before the relay's limit was reached.
    QString _statusBeforeLimit;
    bool _autoConnect = false;
    LinkIdentity _identity;
    QString _nickname;
    std::optional<QString> _hostIp;
    int _port = kDefaultPort;

    // A child, made first: the HTTP client it owns goes only after this
    // object's guards read as gone, and before the relay transport that uses it.
    RelayPublisher* _publisher;

    // ---- relay subscription (sync_service_relay.cpp) ----
public:
    // Makes the code and passphrase the own identity and subscribes to the own
    // and every contact's topic: WebSocket first, then server-sent events on
    // the own topic. True when either opened.
    QCoro::Task<bool> connectViaCloudRelay(ConnectionRole role, QString code, QString passphrase, bool isAuto = false);
    // Re-opens the WebSocket over the current topic set (when it is the open
    // transport), then polls every topic.
    QCoro::Task<void> resubscribeAllTopics();
    // Asks every topic for the last 24 hours, one after the other.
    QCoro::Task<void> pollMissedMessages();

    // The relay halves; tests shorten their limits.
    RelayTransport* relayTransport() const { return _relay; }

private:
    // The WebSocket or the event stream is open.
    bool _hasRelaySubscription() const;
    // The own topics first, then every contact's (blocked ones too), without repeats.
    QStringList _subscriptionTopics() const;
    // The topics where this device is addressed: its code's.
    QStringList _ownTopics() const;

    void _setUpRelay();
    void _onRelaySocketClosed(bool failed);
    void _onRelayStreamClosed(bool failed);
    void _markRelayLost(const QString& message);
    void _afterRelayConnected();

    RelayTransport* _relay = nullptr;
    // Whether the open WebSocket came from resubscribeAllTopics(): its end then
    // counts only while connected, and re-arms the watchdog.
    bool _relaySocketFromResubscription = false;
    // Bumped by every connection attempt so a slower, older one gives way.
    quint64 _relayAttempt = 0;

    // ---- incoming path (sync_service_incoming.cpp; decoding and processed ids in IncomingPipeline) ----
public:
    // Decoding, the line of received texts and the processed-id records.
    IncomingPipeline* incoming() const { return _incoming; }

private:
    // Construction, once the order link and its pacer are there: the pipeline and its seams.
    void _setUpIncoming();
    // Hands a decoded envelope to message processing; an error there stays there.
    QCoro::Task<void> _processDecoded(IncomingEnvelope envelope);

    IncomingPipeline* _incoming = nullptr;

    // ---- local network (sync_service_local.cpp) ----
public:
    // Player: serves a WebSocket on every IPv4 address at the port.
    QCoro::Task<bool> startPlayerHost(int port = kDefaultPort, bool isAuto = false);
    // Director: opens "ws://address:port" within 5 seconds.
    QCoro::Task<bool> connectAsDirector(QString address, int port = kDefaultPort, bool isAuto = false);

    LocalNetworkLink* localLink() const { return _local; }

private:
    void _setUpLocalLink();
    bool sendOverLocalNetwork(const QString& body);
    void _onLocalFrame(const QString& text, quint64 connectionId);
    void _onLocalLinkOpened(quint64 connectionId);
    void _onLocalLinkClosed(quint64 connectionId, bool failed);
    QCoro::Task<void> _closeLocalLink();

    LocalNetworkLink* _local = nullptr;
    // Whether this device hosts (Player) or connected (Director) the local link.
    bool _localHosting = false;
    // Bumped by every start, connection and close so a slower, older one gives way.
    quint64 _localAttempt = 0;

    // ---- message processing (sync_service_dispatch.cpp) ----
public:
    // Observes every envelope handed to message processing (tests).
    std::function<void(const SyncMessage&, const MessageOrigin&)> onMessageForProcessing;

private:
    // Message processing of one received envelope: own test, repeats, blocked
    // senders, then the effect of its type.
    QCoro::Task<void> _handleSyncMessage(SyncMessage message, MessageOrigin origin);
    QCoro::Task<void> _dispatchByType(SyncMessage message, MessageOrigin origin);
    bool _isFromBlockedSender(const SyncMessage& message, const MessageOrigin& origin) const;
    // While the engine's stored history or library is still being read, what
    // an envelope changes there cannot be saved yet: its mark waits for that
    // save, so that both reach the disk in one commit.
    void _holdMarkWhileEngineSavesWait(const QString& messageId);
    // The contact a message opened under a shared key speaks for: the one its
    // payload names (code, else sender id) when that one holds the key; with
    // nobody named, the only holder. None otherwise.
    std::optional<PartnerContact> _sharedKeySender(const SyncMessage& message, const MessageOrigin& origin) const;
    // Whether a message opened under a shared key may act at all.
    bool _mayActUnderSharedKey(const SyncMessage& message, const MessageOrigin& origin) const;
    // The contact a message comes from: the one whose secret opened it, else
    // the one its code or its sender id names.
    std::optional<PartnerContact> _contactOfSender(const SyncMessage& message, const MessageOrigin& origin,
                                                   const QString& senderCode) const;
    // The name pairing and chat messages carry: the nickname, else the role's.
    QString _linkSenderName() const;
    void _onPing();

    // ---- pairing and identity (LinkPairing; forwards in sync_service_pairing.cpp) ----
public:
    // The handshake, identity rotation, the own passphrases and what is owed.
    LinkPairing* pairing() const { return _pairing; }

    // The own passphrase (trimmed); contacts are not told. The one it
    // replaces stays a key for incoming messages.
    void setPairingSecret(const QString& secret);
    // The own display name (trimmed; empty means the role's default name).
    void setNickname(const QString& nickname);

    // The screens' pairing operations are LinkPairing's: pairing()->sendPairingRequest(...).

private:
    // Construction: the pairing over the seams it uses of this one.
    void _setUpPairing();

    LinkPairing* _pairing = nullptr;

    // ---- chat (sync_service_chat.cpp; sending and receiving in ChatLink) ----
public:
    // Chat both ways: chatLink()->send(...), retry, edit, remove.
    ChatLink* chatLink() const { return _chatLink; }

private:
    void _setUpChatLink();

    ChatLink* _chatLink = nullptr;

    // ---- order link (OrderLink; made in sync_service_orders.cpp) ----
public:
    // The order link of both roles: dispatch, mirrors, verdicts, state
    // reports, proof, quests, and the order and quest messages on receipt.
    // The screens call its operations there.
    OrderLink* orderLink() const { return _orderLink; }

signals:
    // Every order assigned from a received or drained dispatch.
    void orderReceived(const ActiveOrder& order);

private:
    // Construction: the order link over the seams it uses of this one.
    void _setUpOrderLink();

    OrderLink* _orderLink = nullptr;

    // ---- background queue (sync_service_background.cpp) ----
public:
    // The queues the background link task fills (one payload's JSON text per entry).
    static constexpr const char* kPendingOrdersKey = storekeys::pendingOrders.name;
    static constexpr const char* kPendingChatsKey = storekeys::pendingChats.name;
    static constexpr const char* kPendingReviewsKey = storekeys::pendingReviews.name;
    static constexpr const char* kPendingPairingsKey = storekeys::pendingPairings.name;
    // A drained directive matching a running one assigned this recently is that one.
    int drainedRepeatSeconds = 15;

    // Applies and removes every queue; never fails.
    QCoro::Task<void> processPendingBackgroundMessages();

private:
    bool _drainQueue(const QString& key, const std::function<void(const Json&)>& apply);
    void _drainOrder(const Json& entry);
    void _drainChat(const Json& entry);
    void _drainReview(const Json& entry);
    void _drainPairing(const Json& entry);
};
