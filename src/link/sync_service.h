#pragma once

#include "core/security/key_agreement.h"
#include "link/director_mirror.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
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
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ChatLink;
class ChatService;
class LocalNetworkLink;
class OrderEngine;
class OrderLink;
class PartnerService;
class PreferencesStore;
class QTimer;
class QuestService;
class RelayPublisher;
class RelayTransport;

// This device's role in the link.
enum class ConnectionRole { none, player, director };
// The state of the link; only equality is ever tested.
enum class ConnectionStatus { disconnected, connecting, connected, listening };
// How partner messages travel.
enum class ConnectionTransport { cloudRelay, localWifi, directIp };

QString connectionRoleName(ConnectionRole role);
QString connectionTransportName(ConnectionTransport transport);
// The value of a stored name; none for a name that is not one of the values.
std::optional<ConnectionRole> connectionRoleFromName(const QString& name);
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
    bool isDisposed() const { return _isDisposed; }
    // The processed-id record as it stands at a stop (see IncomingPipeline).
    std::function<void()> processedIdsWriteAtStop() const { return _incoming->processedIdsWriteAtStop(); }

    PartnerService* partnerService() const { return _partnerService; }
    ChatService* chatService() const { return _chatService; }
    QuestService* questService() const { return _questService; }
    OrderEngine* orderEngine() const { return _engine; }

    bool isReconnectWatchdogActive() const;
    bool isHeartbeatActive() const;
    bool isDrainTimerActive() const;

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
    QuestService* _questService = nullptr;
    QTimer* _reconnectWatchdog = nullptr;
    QTimer* _heartbeatTimer = nullptr;
    QTimer* _drainTimer = nullptr;
    bool _isDisposed = false;
    // When onAppResumed() last polled.
    std::optional<QDateTime> _lastResumePoll;
    // The stored identity has been read; before that the held one is a placeholder.
    bool _identityLoaded = false;

    // ---- publishing (sync_service.cpp; hosts and requests in RelayPublisher) ----
public:
    static constexpr int kDefaultPort = 8899;

    // Link state.
    ConnectionRole role() const { return _role; }
    ConnectionStatus status() const { return _status; }
    ConnectionTransport transport() const { return _transport; }
    QString statusMessage() const { return _statusMessage; }
    // The relay refused a publication for this address's limit: what waits goes later.
    bool isRelayLimitReached() const;
    static constexpr QStringView kRelayLimitMessage = u"The relay's limit was reached: messages wait and go out later";
    bool autoConnect() const { return _autoConnect; }
    QString deviceId() const { return _identity.deviceId(); }
    QString pairingCode() const { return _identity.code(); }
    QString pairingSecret() const { return _identity.secret(); }
    QString nickname() const { return _nickname; }
    std::optional<QString> hostIp() const { return _hostIp; }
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

    // Identity values, all drawn from the secure random source.
    static QString generateRandomCode();
    static QString generateRandomSecret(int length = 10);
    static QString generateRandomId();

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
    bool hasRelaySubscription() const;

private:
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

    // The link's half of the quest service's partner link: a progress report
    // of `type` ("questStepCompleted" or "questCompleted") goes to the own
    // topic and straight to the partner that gave the running quest. True
    // when either publication was taken. Never throws.
    QCoro::Task<bool> sendQuestReport(QString type, Json payload);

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
    // An addressed message whose target code is not this device's, nor one a
    // contact not yet told of the current code still holds: the one rule
    // every receiver (the order link too) follows.
    bool _isAddressedToAnotherDevice(const Json& payload) const;
    // The contact a message comes from: the one whose secret opened it, else
    // the one its code or its sender id names.
    std::optional<PartnerContact> _contactOfSender(const SyncMessage& message, const MessageOrigin& origin,
                                                   const QString& senderCode) const;
    QString _chatConversationOfSender(const SyncMessage& message, const MessageOrigin& origin) const;
    // The name pairing and chat messages carry: the nickname, else the role's.
    QString _linkSenderName() const;
    void _onPing();
    void _onPairingRequest(const SyncMessage& message);
    void _onPairingAccept(const SyncMessage& message);
    // Sends the acceptance of a request this pair was made from once more, with the same key.
    void _answerRepeatedRequest(const PartnerContact& paired, const IncomingPairingRequest& request);
    void _onPairingDecline(const SyncMessage& message);
    void _onChatMessage(const SyncMessage& message, const MessageOrigin& origin);
    void _onChatEditMessage(const SyncMessage& message, const MessageOrigin& origin);
    void _onChatDeleteMessage(const SyncMessage& message, const MessageOrigin& origin);
    void _onChatReadReceipt(const SyncMessage& message, const MessageOrigin& origin);
    void _onDispatchQuest(const SyncMessage& message, const MessageOrigin& origin);
    void _onQuestStepCompleted(const SyncMessage& message);
    void _onQuestCompleted(const SyncMessage& message);
    QCoro::Task<void> _onIdentityMigrated(SyncMessage message, MessageOrigin origin);

    // ---- pairing and identity (sync_service_pairing.cpp) ----
public:
    // The shared secret a pairing request proposes has this many symbols.
    static constexpr int kPairingSecretLength = 12;

    // The own passphrase (trimmed); contacts are not told. The one it
    // replaces stays a key for incoming messages.
    void setPairingSecret(const QString& secret);
    // The own passphrase before the last change (empty when there was none):
    // partners that were told it may still encrypt with it.
    QString previousPairingSecret() const { return _previousPairingSecret; }
    // The contacts that may hold the own passphrase, or the previous one,
    // beyond those whose own secret equals it (older pairs were told it).
    QStringList ownSecretHolderIds() const { return _ownSecretHolders; }
    QStringList previousSecretHolderIds() const { return _previousSecretHolders; }

    static inline const QString kPreviousSecretKey = storekeys::previousSecret.text();
    static inline const QString kSecretHoldersKey = storekeys::secretHolders.text();
    static inline const QString kPreviousSecretHoldersKey = storekeys::previousSecretHolders.text();
    // The own display name (trimmed; empty means the role's default name).
    void setNickname(const QString& nickname);

    // A typed partner code written as codes are shown: trimmed, upper-cased,
    // without blanks, its dash after the fourth symbol.
    static QString normalisePairingCode(const QString& typed);
    // Four symbols, a dash and four symbols of the code alphabet.
    static bool isWellFormedPairingCode(const QString& code);
    // Why a partner code (normalised) cannot be paired with, as the user is
    // told it; none when it can. A code that `exceptContactId` holds itself
    // (its own edit) is not counted as taken.
    std::optional<QString> pairingCodeRefusal(const QString& code, const QString& exceptContactId = QString()) const;

    // Stores the partner as a contact awaiting acceptance, with a new shared
    // secret, and sends it an unencrypted pairing request. The result of the
    // publication; false with nothing stored or sent for a code that
    // pairingCodeRefusal refuses.
    QCoro::Task<bool> sendPairingRequest(QString code, QString name, PartnerRole role);
    // Stores the requester as a contact, forgets the request and answers it.
    QCoro::Task<bool> acceptPairingRequest(IncomingPairingRequest request,
                                           std::optional<QString> customName = std::nullopt);
    QCoro::Task<bool> declinePairingRequest(IncomingPairingRequest request);
    // Tells every contact and the own old topic, then adopts the new code and
    // passphrase (blank ones keep the current ones), saves and resubscribes.
    // A new code is all or nothing: unless a relay took the news for every
    // unblocked contact, the contacts told are told to stay, the code and the
    // passphrase stay as they were, and the result is false.
    QCoro::Task<bool> updatePersonalIdentity(std::optional<QString> newPassphrase,
                                             std::optional<QString> newCode = std::nullopt,
                                             std::optional<QString> newNickname = std::nullopt);
    // A new passphrase and a new code; false when they did not take effect.
    QCoro::Task<bool> regeneratePersonalIdentity();

    static inline const QString kOwedIdentitiesKey = storekeys::owedIdentities.text();
    // How often an identity that a contact has not been told yet is sent again.
    int owedIdentityRetryMs = 30000;
    // The codes contacts hold for this device that it does not use any more,
    // listened on until each of those contacts has been told the current one.
    QStringList owedIdentityCodes() const;

    // pairingCodeRefusal, except that a contact still awaiting the answer to
    // this device's request may be asked again.
    std::optional<QString> pairingRequestRefusal(const QString& code) const;

private:
    // The unblocked contact with this (normalised) code that has not answered
    // this device's pairing request yet.
    std::optional<PartnerContact> _contactAwaitingAnswer(const QString& code) const;
    struct PairSecrets {
        QString current;
        std::optional<QString> previous;
        // The request belongs to a handshake the pair went through already.
        bool unchanged = false;
    };
    // The keys a contact keeps once a request from it with `requestSecret`
    // is answered: the request's, or, when both devices asked each other,
    // the same choice both sides make; each request secret turned into the
    // pair's key through the agreement's shared value when there is one.
    PairSecrets _secretsOfAnsweredRequest(const PartnerContact& known, const QString& partnerCode,
                                          const QString& requestSecret, const std::optional<QByteArray>& shared) const;
    // The agreement key a pending contact's request carried, else a fresh one;
    // none when no key can be drawn.
    static std::optional<KeyAgreement::KeyPair> _agreementKeyOf(const std::optional<PartnerContact>& pending);
    // The answer to a pairing request, echoing its secret, with the own agreement key when there is one.
    SyncMessage _pairingAcceptance(const QString& requestSecret, const QString& ownAgreementKey) const;
    // Makes `passphrase` the own one; a different one it replaces becomes the
    // previous key, held by whoever held it. Saves the keys, not the settings.
    void _adoptOwnPassphrase(const QString& passphrase);
    // init(): the previous passphrase and the holders. A profile that never
    // recorded holders comes from a build that told every contact the own
    // passphrase when it rotated, so every contact may hold it.
    void _loadOwnKeys();
    void _saveOwnKeys();
    // The contacts whose own secret (current or previous) is this one.
    QStringList _contactsHoldingSecret(const QString& secret) const;
    // Tells one contact of an identity change under a secret drawn for it
    // alone, and keeps that secret once the message went out; true then.
    QCoro::Task<bool> _tellContactOfIdentity(PartnerContact contact, QString oldCode, QString newCode,
                                             QString oldPassphrase);
    // Tells a contact that was told of a new code to stay on the old one;
    // true when the relay took it.
    QCoro::Task<bool> _takeBackNewCode(PartnerContact contact, QString newCode, QString oldCode);

    // A contact that holds a code for this device that this device does not
    // use (a take-back the relay refused, or blocked while the code changed):
    // kept across restarts until the contact has been told the current one.
    struct OwedIdentity {
        QString contactId;
        QString heldCode;
    };
    bool _owesIdentityTo(const QString& contactId) const;
    // True when the contact was not owed one already.
    bool _oweIdentity(const QString& contactId, const QString& heldCode);
    void _forgetOwedIdentity(const QString& contactId);
    void _loadOwedIdentities();
    void _saveOwedIdentities();
    void _startOwedIdentityRetries();
    void _stopOwedIdentityRetries();
    // Tells every unblocked contact owed the current identity; one whose
    // last try failed only when `retryFailed`.
    QCoro::Task<void> _sendOwedIdentities(bool retryFailed);
    // The `identityMigrated` envelope of a move from one code to another.
    SyncMessage _identityAnnouncement(const QString& oldCode, const QString& newCode, const QString& oldSecret,
                                      const QString& newSecret) const;

    QList<OwedIdentity> _owedIdentities;
    QSet<QString> _owedInFlight;
    QSet<QString> _owedFailed;
    QTimer* _owedIdentityTimer = nullptr;

    QString _previousPairingSecret;
    QStringList _ownSecretHolders;
    QStringList _previousSecretHolders;

    // ---- chat (sync_service_chat.cpp; the messages in ChatLink) ----
public:
    // Each makes its local change first and keeps it whatever the
    // publication's result; true when a relay took the message. Never throws.
    QCoro::Task<bool> sendChatMessage(PartnerContact contact, QString text,
                                      std::optional<QString> imageBase64 = std::nullopt,
                                      std::optional<QString> packType = std::nullopt,
                                      std::optional<QString> packTitle = std::nullopt,
                                      std::optional<qint64> packItemCount = std::nullopt,
                                      std::optional<QString> packData = std::nullopt);
    // Sends this device's stored message again under its own id (the partner
    // drops a copy it has); true when a relay took it.
    QCoro::Task<bool> retryChatMessage(PartnerContact contact, QString messageId);
    QCoro::Task<bool> sendEditChatMessage(PartnerContact contact, QString messageId, QString newText);
    QCoro::Task<bool> sendDeleteChatMessage(PartnerContact contact, QString messageId);

private:
    // To the contact's topic under its secret, on its relay host (else the own one).
    QCoro::Task<bool> _sendToContact(PartnerContact contact, SyncMessage message);
    void _setUpChatLink();

    ChatLink* _chatLink = nullptr;

    // ---- order link (OrderLink; forwards in sync_service_orders.cpp) ----
public:
    // The order link of both roles: dispatch, mirrors, verdicts, state
    // reports, proof, and the order messages on receipt.
    OrderLink* orderLink() const { return _orderLink; }

    // What the screens and services call, as OrderLink declares them.
    QList<ActiveOrder> remoteActiveOrders() const;
    QList<ActiveOrder> remoteReviewOrders() const;
    QList<ActiveRedemption> pendingRedemptions() const;
    qint64 remoteTokens() const;
    qint64 remoteStreak() const;
    QStringList confirmedOrderKeys() const;
    bool isOrderConfirmedOnPlayer(const ActiveOrder& entry) const;
    const DirectorMirror& mirrorOf(const QString& playerId) const;
    QCoro::Task<bool> answerReportedRedemption(QString redemptionId, bool grant,
                                               std::optional<QString> reason = std::nullopt);
    bool hasAnsweredRedemption(const QString& redemptionId) const;
    std::optional<ActiveRedemption> reportedRedemption(const QString& redemptionId) const;
    bool dispatchOrderToPlayer(const OrderItem& order, const PartnerContact& target);
    QCoro::Task<bool> deliverOrderToPlayer(OrderItem order, PartnerContact target, bool* started = nullptr);
    bool dispatchQuestToPlayer(const Quest& quest, const std::optional<PartnerContact>& target = std::nullopt);
    QCoro::Task<bool> deliverQuestToPlayer(Quest quest, std::optional<PartnerContact> target = std::nullopt,
                                           bool* started = nullptr);
    QCoro::Task<bool> resendDispatchedOrder(ActiveOrder entry);
    QCoro::Task<bool> recallDispatchedOrder(QString activeOrderId, QString orderId, QString orderTitle,
                                            std::optional<QString> partnerCode = std::nullopt);
    void clearRemoteActiveOrder(const QString& activeOrderId, const QString& orderId, const QString& orderTitle);
    void clearRemoteReviewOrder(const QString& activeOrderId, const QString& orderId, const QString& orderTitle);
    void clearAllRemoteReviews();
    void clearAllRemoteOrders();
    void clearAllFailedRemoteOrders();
    void purgeAllDirectivesAndReviews();
    QCoro::Task<void> forceResyncDashboard();
    QCoro::Task<bool> requestStateFromPlayer(std::optional<QString> targetCode = std::nullopt);
    QCoro::Task<bool> approvePlayerProof(QString activeOrderId);
    QCoro::Task<bool> rejectPlayerProof(QString activeOrderId, QString reason, bool returnToQueue);
    QCoro::Task<bool> adjustPlayerTokens(qint64 delta, QString reason,
                                         std::optional<PartnerContact> recipient = std::nullopt);
    void broadcastPlayerState();
    void sendProofForReview(const ActiveOrder& order);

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
