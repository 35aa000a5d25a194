#pragma once

#include "link/director_mirror.h"
#include "link/player_mirrors.h"
#include "models/order_item.h"
#include "models/partner_contact.h"
#include "models/quest.h"
#include "models/sync_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeferredSaver;
class LinkIdentity;
class OrderEngine;
class PartnerService;
class PreferencesStore;
class QThreadPool;
class QuestService;
class RelayPublisher;
class StateBroadcastPacer;
class SyncService;
struct MessageOrigin;
struct OrderLinkTestAccess;
enum class ConnectionRole;

// The order link of both roles. The Director's half: dispatch (orders and
// quests), re-send and recall, the clean-ups, a mirror of each Player's
// orders, reviews and redemptions, the verdicts on proof, the answers to
// privilege requests, token adjustments and the proof photos it asks for.
// The Player's half: its state reports and their pace, proof for review and
// the photos asked for again. And what the order, proof and state messages
// do on receipt, on either side.
//
// It publishes, names the sender and holds the processed marks through the
// seams the link hands it; everything else it needs (engine, store, clock,
// identity, relay hosts, partners) it is given directly. UI thread only.
class OrderLink : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // ---- publishing (the link's, so its own publications are recognised when they come back)
        // To the code's topic under the passphrase, on the host (else the own one); true when a relay took it.
        std::function<QCoro::Task<bool>(QString code, QString passphrase, SyncMessage message,
                                        std::optional<QString> host)>
            sendToTopic;
        // To the own topic (or over the local link) under the own passphrase.
        std::function<QCoro::Task<bool>(SyncMessage message)> sendToOwnTopic;
        // To the contact's topic under its secret, on its relay host; nothing to a blocked contact.
        std::function<QCoro::Task<bool>(PartnerContact contact, SyncMessage message)> sendToContact;
        // A body made already, to the code's topic / the own topic.
        std::function<QCoro::Task<bool>(QString code, QByteArray body, SyncMessageType type,
                                        std::optional<QString> host)>
            postToTopic;
        std::function<QCoro::Task<bool>(QByteArray body)> postToOwnTopic;

        // ---- the link's state
        std::function<QString()> nickname;
        std::function<ConnectionRole()> role;
        // After disposal no report is made.
        std::function<bool()> isDisposed;
        // The link's change announcement.
        std::function<void()> announce;

        // ---- the incoming path
        // An envelope's processed mark waits for what it brought to be stored:
        // held, let go, or forgotten so that a repeat is processed again.
        std::function<void(const QString& messageId)> holdProcessedMark;
        std::function<void(const QString& messageId)> releaseProcessedMark;
        std::function<void(const QString& messageId)> forgetProcessedMark;
        // Received texts still waiting in line.
        std::function<int()> incomingWaiting;
        // Lets a large parsed value go on a worker thread.
        std::function<void(std::shared_ptr<const void> held)> releaseOffThread;
        // The contact a message comes from: the one whose secret opened it,
        // else the one its code or sender id names.
        std::function<std::optional<PartnerContact>(const SyncMessage&, const MessageOrigin&,
                                                    const QString& senderCode)>
            contactOfSender;
        // The contact a message opened under a shared key speaks for.
        std::function<std::optional<PartnerContact>(const SyncMessage&, const MessageOrigin&)> sharedKeySender;
        // The link's one addressing rule: an addressed payload whose target
        // is neither this device's code nor one a contact still holds for it.
        std::function<bool(const Json& payload)> isAddressedElsewhere;
    };

    OrderLink(PreferencesStore* store, OrderEngine* engine, Clock* clock, const LinkIdentity* identity,
              RelayPublisher* publisher, Seams seams, QObject* parent = nullptr);
    ~OrderLink() override;

    // Either may be null. Called once, before load().
    void setServices(PartnerService* partners, QuestService* quests);
    // The Director's stored mirrors and confirmed keys.
    void load();
    // The in-memory mirrors of the Players' orders, reviews and redemptions
    // (a disconnect); what was received is stored first.
    void clearRemoteMirrors();
    // Timers, engine listening and the held saves; nothing is sent afterwards.
    void dispose();

    // A dispatch received again within this many whole seconds of the same
    // directive's assignment is the same dispatch.
    int repeatDispatchSeconds = 10;
    // Player: a proof photo asked for again is sent at most once in this many seconds.
    int proofPhotoResendSeconds = 600;

    // ---- Director: the mirrors.
    // The active Player's mirror (newest first) and last report; each
    // Player's is kept apart (mirrorOf).
    QList<ActiveOrder> remoteActiveOrders() const { return _activeMirror().activeOrders; }
    QList<ActiveOrder> remoteReviewOrders() const { return _activeMirror().reviewOrders; }
    QList<ActiveRedemption> pendingRedemptions() const { return _activeMirror().pendingRedemptions; }
    qint64 remoteTokens() const { return _activeMirror().remoteTokens; }
    qint64 remoteStreak() const { return _activeMirror().remoteStreak; }
    // Keys of the directives the active Player is known to hold, in the order learnt.
    QStringList confirmedOrderKeys() const { return _activeMirror().confirmedKeys(); }
    bool isOrderConfirmedOnPlayer(const ActiveOrder& entry) const { return _activeMirror().isConfirmed(entry); }
    // The mirror of the Player with that contact id ("__self__": this device).
    const DirectorMirror& mirrorOf(const QString& playerId) const { return _mirrors.view(playerId); }

    // ---- Director: privilege requests.
    // Answers a privilege request that a Player reported, to that Player
    // alone. True once the relay took the answer; the request then leaves the
    // Player's reported list until its next report. A request this device
    // already answered, or is answering, gets no second answer: false
    // without sending.
    QCoro::Task<bool> answerReportedRedemption(QString redemptionId, bool grant,
                                               std::optional<QString> reason = std::nullopt);
    // An answer to that request is on its way or was taken by the relay.
    bool hasAnsweredRedemption(const QString& redemptionId) const;
    // A pending request of any Player's report, the active Player's first.
    std::optional<ActiveRedemption> reportedRedemption(const QString& redemptionId) const;

    // ---- Director: dispatch, re-send, recall.
    // Assigns here for this device itself, else publishes to the target (and
    // the own-topic copies) and mirrors the entry. True when a publication
    // was started (always for this device).
    bool dispatchOrderToPlayer(const OrderItem& order, const PartnerContact& target);
    // The same, finishing when the relay answered the publication to the
    // target: true when it took it (always for this device). `started`, when
    // given, is what dispatchOrderToPlayer returns, set before the first wait.
    QCoro::Task<bool> deliverOrderToPlayer(OrderItem order, PartnerContact target, bool* started = nullptr);
    // The same for a quest; without a target it goes to the active partner.
    bool dispatchQuestToPlayer(const Quest& quest, const std::optional<PartnerContact>& target = std::nullopt);
    // The same, finishing when the relay answered the publication to the
    // recipient: true when it took it (always for this device).
    QCoro::Task<bool> deliverQuestToPlayer(Quest quest, std::optional<PartnerContact> target = std::nullopt,
                                           bool* started = nullptr);
    // Dispatches a mirror entry again under its own active-order id: true
    // once the relay took the publication to the entry's Player.
    QCoro::Task<bool> resendDispatchedOrder(ActiveOrder entry);
    // Withdraws a dispatched directive from its Player and clears it here once
    // the relay took the recall: true then (and for an entry with nobody to
    // tell). Not taken, the entry stays and false says so.
    QCoro::Task<bool> recallDispatchedOrder(QString activeOrderId, QString orderId, QString orderTitle,
                                            std::optional<QString> partnerCode = std::nullopt);

    // ---- Director: local clean-ups; nothing is sent.
    void clearRemoteActiveOrder(const QString& activeOrderId, const QString& orderId, const QString& orderTitle);
    void clearRemoteReviewOrder(const QString& activeOrderId, const QString& orderId, const QString& orderTitle);
    void clearAllRemoteReviews();
    void clearAllRemoteOrders();
    void clearAllFailedRemoteOrders();
    void purgeAllDirectivesAndReviews();

    // ---- Director: state, verdicts, tokens.
    // Asks for the Player's state and re-sends what it has not confirmed.
    QCoro::Task<void> forceResyncDashboard();
    // Asks the Player (or the one with that code) for its state.
    QCoro::Task<bool> requestStateFromPlayer(std::optional<QString> targetCode = std::nullopt);
    // The verdicts, to the Player who sent the proof: true once the relay took
    // it, and only then does the review leave the mirror.
    QCoro::Task<bool> approvePlayerProof(QString activeOrderId);
    QCoro::Task<bool> rejectPlayerProof(QString activeOrderId, QString reason, bool returnToQueue);
    // The token adjustment, to the recipient (else the active partner): true once the relay took it.
    QCoro::Task<bool> adjustPlayerTokens(qint64 delta, QString reason,
                                         std::optional<PartnerContact> recipient = std::nullopt);

    // ---- Player: state reports and proof.
    // Sends the own state, throttled (see StateBroadcastPacer), when it holds
    // something the last report did not: the counters of running orders (time
    // spent, a running action timer) are not that, the Director counts them on.
    void broadcastPlayerState();
    // The same, sent even when nothing changed: a Director asked, or a new
    // connection may follow reports that never arrived.
    void broadcastPlayerStateEvenIfUnchanged();
    // The heartbeat's report: like the one above, but a report that holds
    // nothing new goes to the Directors' topics only, one publication each.
    void sendHeartbeatReport();
    // Sends an order under review to the partner who assigned it.
    void sendProofForReview(const ActiveOrder& order);
    // The quest service's progress report of `type` ("questStepCompleted" or
    // "questCompleted") goes to the own topic and straight to the partner
    // that gave the running quest. True when either publication was taken.
    // Never throws.
    QCoro::Task<bool> sendQuestReport(QString type, Json payload);
    // A report is being made or handed to the relay.
    bool isStateReportInFlight() const { return _stateReportInFlight; }
    // The state reports' pace; tests shorten its intervals.
    StateBroadcastPacer* stateBroadcastPacer() const { return _broadcastPacer; }
    // The one thread report bodies are made on; tests occupy it to keep a
    // report in the making.
    QThreadPool* stateReportPool();

    // ---- For the rest of the link.
    // What the incoming path read ahead, off the UI thread, for the envelope
    // with `id`: a state report's content and a directive's order. Taken
    // before that envelope is handed over; an empty one after it lets the
    // last go (a large report on a worker thread).
    struct Prepared {
        QString id;
        std::shared_ptr<const DirectorMirror::ReadState> state;
        std::shared_ptr<const OrderItem> order;
    };
    void acceptPrepared(Prepared prepared);
    // The order of a dispatch payload, or none when it holds no readable one.
    // Any thread.
    static std::shared_ptr<const OrderItem> readDispatchedOrder(const Json& payload);
    // The received texts in line are through: a mirror save held back for them is made now.
    void releaseHeldMirrorSave();
    // What goes to the own topic for one partner also goes to it directly:
    // only partners that hold the own passphrase read the own topic.
    void startDirectCopyOfOwnTopicMessage(const SyncMessage& message);
    // A publication may go to this contact: it has a code, has accepted the
    // pairing and is not blocked now.
    bool mayReceive(const PartnerContact& contact) const;

signals:
    // Every order assigned from a received dispatch.
    void orderReceived(const ActiveOrder& order);

private:
    // The link front hands envelopes over and sends the state on a role change.
    friend class SyncService;
    friend struct OrderLinkTestAccess;

    // The effects of the order, proof and state messages on receipt.
    QCoro::Task<void> _handleOrderLinkMessage(SyncMessage message, MessageOrigin origin);
    // Player: sends the own state now (or, while one is being made, once more after it).
    QCoro::Task<void> _doBroadcastNow();
    QCoro::Task<void> _broadcastStateOnce();

    // A report at once for a new redemption request, else one after the
    // engine-change delay.
    void _onEngineChanged();
    QSet<QString> _pendingRedemptionIds() const;
    void _saveDirectorDispatchedOrders();
    void _saveDirectorFigures();
    void _saveConfirmedOrders();
    // Both, on the next event-loop turn; while received texts wait in line,
    // once they are through (or kLongestHeldMirrorSaveMs after the first
    // held save at the latest).
    void _scheduleMirrorSave();
    void _saveMirrorsNow();
    QCoro::Task<bool> _deliverToProofSender(QString activeOrderId, SyncMessage message);

    QString _orderSenderName() const;
    SyncMessage _newOrderEnvelope(SyncMessageType type, Json payload) const;
    Json _dispatchPayload(const OrderItem& order, const QString& activeOrderId, const QString& targetCode) const;
    // What a state report says, taken on this thread and made into JSON,
    // encoded once and encrypted under every recipient's passphrase on a worker.
    struct StateSnapshot;
    StateSnapshot _stateSnapshot() const;
    static QList<QByteArray> _stateReportBodies(SyncMessage envelope, StateSnapshot snapshot, QStringList passphrases);
    // What a report to this Director lists: the orders it reviews and the
    // requests asked of it, with the figures; everything for the own topic.
    StateSnapshot _snapshotFor(const StateSnapshot& full, const std::optional<PartnerContact>& director) const;
    // The public relay takes at most this much in one publication, body and
    // attachment alike; a report's JSON text of kLongestReportText bytes comes
    // to about 1.78 MB once enciphered and encoded twice.
    static constexpr qsizetype kLongestPublication = 1'900'000;
    static constexpr qsizetype kLongestReportText = 1'000'000;
    // The report as parts that each fit: the first with the requests and the
    // reviews (each whole, or left out when it alone would not fit) and the
    // running orders that fit beside them, the next with further running
    // orders only. A Director merges every part into what it holds.
    static QList<StateSnapshot> _stateReportParts(StateSnapshot snapshot);
    // The report as it stands, made on this thread under one passphrase: a body per part.
    QList<QByteArray> _stateReportBodiesNow(const QString& passphrase) const;
    // A digest of what the report carries, without the counters the Director counts on by itself.
    static QByteArray _stateFingerprint(const StateSnapshot& snapshot);
    // The fingerprint of the state as it stands (for tests).
    QByteArray _stateFingerprintNow() const;
    bool _assignToThisDevice(const OrderItem& order, const QString& activeOrderId);
    // Publications started and not waited for; false when nothing was started.
    bool _startPublicationTo(const PartnerContact& contact, const SyncMessage& message);
    bool _startPublicationToCode(const QString& code, const SyncMessage& message);
    bool _startPublicationToPlayers(const SyncMessage& message);
    bool _startOwnTopicCopies(const SyncMessage& message);
    PartnerContact _activePartnerOrSelf() const;
    QList<PartnerContact> _unblockedContactsOfRole(PartnerRole role) const;
    std::optional<PartnerContact> _mirrorEntryTarget(const ActiveOrder& entry) const;
    std::optional<PartnerContact> _senderContact(const SyncMessage& message, const MessageOrigin& origin) const;
    // An addressed message whose address is not this device's (the link's rule).
    bool _isAddressedElsewhere(const Json& payload) const;
    // Player: the contact whose verdict on an order counts and whose reports
    // list it: the one that assigned it, else, for an order this device drew
    // itself, the active partner its proof goes to. None when that is no
    // contact here (a Director linked by hand, or this device).
    std::optional<PartnerContact> _reviewerOf(const ActiveOrder& order) const;
    // Whether a verdict on that order from this sender counts.
    bool _decidesOn(const std::optional<PartnerContact>& sender, const ActiveOrder& order) const;
    // The Player's own record names this Director; the mirror names the Player instead.
    bool _namesThisDevice(const ActiveOrder& entry) const;
    ActiveOrder _routedToPlayer(const ActiveOrder& order, const std::optional<PartnerContact>& player) const;
    void _removeLocalOrdersWhere(const std::function<bool(const ActiveOrder&)>& matches);
    // "Clear" on one Player's entry.
    void _clearActiveEntry(const QString& playerId, const QString& activeOrderId, const QString& orderId,
                           const QString& orderTitle);
    std::optional<ActiveOrder> _localOrder(const QString& id) const;

    bool _isRepeatDispatch(const OrderItem& order, const std::optional<QString>& activeOrderId) const;
    void _receiveDispatchOrder(const SyncMessage& message);
    void _acknowledgeDispatch(const QString& dispatchSenderId, const QString& senderCode, const QString& activeOrderId,
                              const OrderItem& order);
    void _receiveOrderStatusUpdate(const SyncMessage& message, const MessageOrigin& origin);
    void _removeRecalledOrders(const std::optional<QString>& activeOrderId, const QString& orderId,
                               const QString& orderTitle, const std::optional<PartnerContact>& sender);
    void _receiveProof(const SyncMessage& message, const MessageOrigin& origin);
    // A proof's photo the Player sent again on request: it fills the entry, nothing more.
    void _receiveProofPhoto(const SyncMessage& message, const std::optional<PartnerContact>& player,
                            const ActiveOrder& order);
    // The envelope stays unprocessed until the review mirror is written (or is taken again when that fails).
    void _holdMarkUntilReviewsStored(const QString& messageId);
    // Director: asks the reporting Player for the photos of its waiting proofs
    // that this device never got; each entry at its second report without
    // one, and once while this device runs.
    void _askForMissingProofPhotos(const DirectorMirror& mirror, const std::optional<PartnerContact>& player);
    // Player: sends again the photos a Director asked for, each at most once per resend interval.
    void _sendAskedProofPhotos(const Json& payload);
    // Player: to the partner who assigned the order, else its code, else the active partner.
    void _sendToReviewer(const ActiveOrder& order, const SyncMessage& message);
    void _receiveApproval(const Json& payload, const std::optional<PartnerContact>& sender);
    void _receiveRejection(const Json& payload, const std::optional<PartnerContact>& sender);
    void _receivePack(const Json& payload, const std::optional<PartnerContact>& sender);
    // Packs received over the link: which partner each came from, under
    // which id it came and under which it is installed here.
    struct ReceivedPack {
        QString partnerId;
        QString receivedId;
        QString installedId;
    };
    QList<ReceivedPack> _loadReceivedPacks() const;
    void _saveReceivedPacks(const QList<ReceivedPack>& packs);
    void _receiveState(const SyncMessage& message, const MessageOrigin& origin);
    void _receiveRedemptionAnswer(const SyncMessage& message, const MessageOrigin& origin);
    // The quest family on receipt (order_link_quests.cpp): a quest to play
    // here, and a Player's progress on one this device gave.
    void _onDispatchQuest(const SyncMessage& message, const MessageOrigin& origin);
    void _onQuestStepCompleted(const SyncMessage& message);
    void _onQuestCompleted(const SyncMessage& message);

    // The Player a Director's dashboard acts for: the active partner.
    QString _activePlayerId() const;
    const DirectorMirror& _activeMirror() const { return _mirrors.view(_activePlayerId()); }
    // The Player a received message is about: its contact, else its sender's device id.
    static QString _playerKey(const std::optional<PartnerContact>& player, const SyncMessage& message);
    // The Player holding an entry with that id (the active one first), else the active one.
    QString _playerWithActive(const QString& activeOrderId) const;
    QString _playerWithReview(const QString& activeOrderId) const;

    PreferencesStore* _store;
    OrderEngine* _engine;
    Clock* _clock;
    const LinkIdentity* _identity;
    RelayPublisher* _publisher;
    Seams _seams;
    PartnerService* _partnerService = nullptr;
    QuestService* _questService = nullptr;

    PlayerMirrors _mirrors;
    // The privilege requests whose answer is out, and those the relay took.
    QSet<QString> _redemptionAnswersOut;
    QSet<QString> _redemptionsAnswered;
    // The pending redemptions the engine held at its last change.
    QSet<QString> _reportedRedemptionIds;
    // Director: the review entries a report showed without a photo, and those whose photo was asked for.
    QSet<QString> _proofPhotosMissedOnce;
    QSet<QString> _proofPhotosAsked;
    // Player: when each proof photo was last sent again.
    QHash<QString, QDateTime> _proofPhotosResentAt;
    DeferredSaver* _mirrorSaver = nullptr;
    static constexpr qint64 kLongestHeldMirrorSaveMs = 1000;
    QElapsedTimer _mirrorSaveHeld;
    Prepared _prepared;
    StateBroadcastPacer* _broadcastPacer = nullptr;
    // One thread: the state reports are made in the order they were asked for.
    QThreadPool* _reportPool = nullptr;
    bool _stateReportInFlight = false;
    bool _stateReportWanted = false;
    // A report was asked for while the engine's stored orders were still being read.
    bool _reportAwaitsOrders = false;
    // What the last report carried, counters of running orders left out.
    QByteArray _lastReportFingerprint;
    enum class UnchangedReport { skipped, toAll, toDirectors };
    // What the next report does when it carries nothing new.
    UnchangedReport _unchangedReport = UnchangedReport::skipped;
};
