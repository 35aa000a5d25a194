#pragma once

#include "link/director_mirror.h"
#include "link/recorded_ids.h"
#include "models/order_item.h"
#include "models/sync_message.h"
#include "platform/store_keys.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class DeferredSaver;
class LinkIdentity;
class PartnerService;
class PreferencesStore;
class QThreadPool;
class RelayTransport;
class StateBroadcastPacer;

// Which key opened a received envelope, and how it came. Only what belongs to
// the contact whose secret opened it may be changed by it.
struct MessageOrigin {
    enum class Key {
        plain,          // a pairing message, which travels unencrypted
        ownPassphrase,  // this installation's own passphrase (own-topic copies)
        contactSecret,  // the secret shared with `contactId` alone
        sharedSecret,   // a contact secret that several contacts hold
    };
    Key key = Key::plain;
    // The contact whose secret opened the envelope; empty for the other keys.
    QString contactId = {};
    // "relay" or "local".
    QString via = QStringLiteral("relay");
    // For a key several may hold (the own passphrases, a shared secret): the
    // contacts known to hold it. Such a message may bring only new chat,
    // orders and reports of one of them, and never changes a contact.
    QStringList holderIds = {};

    bool isShared() const { return key == Key::ownPassphrase || key == Key::sharedSecret; }
    bool operator==(const MessageOrigin&) const = default;
};

// A received envelope and the key that opened it.
struct IncomingEnvelope {
    SyncMessage message;
    MessageOrigin origin;
};

// The way of every received text up to message processing: decoding it (the
// texts that need no opening, the keys in the order worth trying, large texts
// opened on a worker thread), handing the envelopes over in arrival order a
// slice of the event loop at a time, and the records that keep an envelope
// from being processed twice (the processed ids with their holds, the relay
// ids of the own publications). What an envelope means is message
// processing's business; it is handed in as `Seams::handOver`.
class IncomingPipeline : public QObject {
    Q_OBJECT
public:
    static inline const QString kProcessedIdsKey = storekeys::processedMessageIds.text();
    // Replays reach back 24 hours; ids are remembered for twice that.
    static constexpr qint64 kProcessedIdRetentionMs = 48LL * 60 * 60 * 1000;
    // The relay's ids of this installation's own publications, kept as long
    // as processed ids are, so that a replay after a restart passes over them
    // before anything is downloaded or opened. Bounded: at the heartbeat's
    // pace with five Directors this covers more than a day; an own
    // publication beyond it is downloaded and then dropped as before.
    static inline const QString kOwnPublicationIdsKey = storekeys::ownPublicationIds.text();
    static constexpr qsizetype kRememberedOwnPublications = 8192;

    // What decoding read of an envelope along the way, on the worker thread
    // when it ran there, so that message processing need not read it again.
    struct ReadAhead {
        // A state report's content.
        std::shared_ptr<const DirectorMirror::ReadState> state;
        // A directive's order.
        std::shared_ptr<const OrderItem> order;
    };

    // The own passphrases this device may receive under, and the contacts
    // told them (beyond those whose own secret equals one).
    struct OwnKeys {
        QString previousSecret;
        QStringList holders;
        QStringList previousHolders;
    };

    struct Seams {
        std::function<OwnKeys()> ownKeys;
        // The contacts whose own secret (current or previous) is this one.
        std::function<QStringList(const QString& secret)> contactsHoldingSecret;
        // The topics where this device is addressed.
        std::function<QStringList()> ownTopics;
        // Reads what processing will need of an opened envelope. Runs on the
        // decoding worker: it may touch nothing but its argument.
        std::function<ReadAhead(const SyncMessage& message)> readAhead;
        // Message processing of a decoded envelope; the task completes when
        // its processing has, and an error there stays there. Called on this
        // thread, in arrival order.
        std::function<QCoro::Task<void>(IncomingEnvelope envelope, const ReadAhead& readAhead)> handOver;
        // Every received text waiting in line has been handed over.
        std::function<void()> drained;
    };

    // The pacer is held while received texts wait in line: the reports that
    // what is handed over asks for go out once the line is through.
    IncomingPipeline(const LinkIdentity* identity, PreferencesStore* store, Clock* clock, StateBroadcastPacer* pacer,
                     Seams seams, QObject* parent = nullptr);
    ~IncomingPipeline() override;

    // The contacts whose keys are tried; may be null (only the own keys then).
    void setPartnerService(PartnerService* partners) { _partnerService = partners; }
    // Takes every text the relay delivers, and tells it which of the relay's
    // ids are the own publications.
    void listenTo(RelayTransport* relay);
    // Reads the stored id records.
    void load();
    // Drops every text waiting in line; nothing is decoded or handed over after it.
    void cancel();
    // Hands what is still to be written of the id records to the store now.
    void flushSaves();

    // ---- decoding ----
    // A received text as the relay would deliver it (benchmarks and fuzzing
    // feed texts here); the task completes when its processing has.
    QCoro::Task<void> receive(QString raw, QString via = QStringLiteral("relay"), QString topic = QString());
    // The envelope of a received text: unencrypted pairing messages, then the
    // unblocked contacts whose topic it came on, then the own passphrase,
    // then each other unblocked contact's secret; the installation's own
    // envelopes are never taken.
    std::optional<IncomingEnvelope> decode(const QString& raw, const QString& via,
                                           const QString& topic = QString()) const;

    // Received texts at least this long are opened and read on a worker
    // thread; decoded envelopes are handed to processing for at most about
    // this long per event-loop turn (at least one per turn).
    qsizetype offThreadDecodeChars = 16 * 1024;
    int incomingSliceMs = 8;
    // Runs on the worker thread before each text it opens (tests hold it there).
    std::function<void()> beforeOffThreadDecode;
    // Passphrases tried on received texts so far (counted where they were tried).
    qint64 decryptionAttempts() const { return _decryptionAttempts; }
    // Received texts waiting for their decoding or for their turn.
    int pendingIncomingCount() const { return static_cast<int>(_incoming.size()); }
    // Received texts dropped unopened: the own publications coming back and
    // copies of envelopes already processed.
    qint64 droppedUnopenedCount() const { return _droppedUnopened; }

    // Lets a large parsed value go on the decoding worker: freeing a tree of
    // thousands of nodes is work the UI thread need not do.
    void releaseOffThread(std::shared_ptr<const void> held);

    // ---- processed ids ----
    // The first steps of message processing, taken before anything is awaited
    // so that two copies arriving together count once: false for an own
    // envelope and for a repeat; otherwise the id is recorded.
    bool beginProcessing(const SyncMessage& message);
    // Its processing's own hold is let go: the mark goes to disk in the
    // commit that carries what the envelope changed.
    void endProcessing(const QString& id);

    // The de-duplication store. `recordProcessed` adds the id and saves, and
    // is false when the id was already there (nothing changes then).
    bool isProcessed(const QString& id) const;
    bool recordProcessed(const QString& id);
    // Lets a repeat of the envelope be processed again: what it brought could
    // not be stored.
    void forgetProcessed(const QString& id);
    // An envelope's id goes to disk in the same commit as what it changed
    // (the services' savers and this one share a turn of the store): a crash
    // neither passes over its replay for good nor applies it twice. Its
    // processing holds the mark until it ends; a change that cannot be saved
    // yet (a record still being read) holds it until its save is scheduled,
    // and a handler that must hear its record was written holds it until then.
    void holdProcessedMark(const QString& id);
    void releaseProcessedMark(const QString& id);
    // Oldest first.
    QStringList processedMessageIds() const;
    // The processed-id record as it stands at a stop, with the marks still
    // held back for their records' saves. Run it once the services have
    // flushed those saves (the store commits in queue order), so a clean
    // restart replays nothing already shown. Envelopes whose processing was
    // cut short stay off it and are taken again.
    std::function<void()> processedIdsWriteAtStop() const;

    // ---- own publications ----
    // A body this device publishes: the same text coming back needs no opening.
    void rememberOwnPublication(const QByteArray& body);
    // The relay took an own publication and keeps it under this id.
    void recordOwnPublication(const QString& relayId);
    // The relay ids of the own publications the relay took, oldest first.
    QStringList ownPublicationIds() const { return _ownPublicationIds.ids(); }

private:
    friend class TestIncomingPipeline;
    friend class TestSyncIncoming;

    // One passphrase to try on a received text, and what it says of the sender.
    struct DecodeKey {
        QString secret;
        MessageOrigin origin;
    };
    // Everything decoding needs, taken on the UI thread so that it can run on another.
    struct DecodePlan {
        QString via;
        QString deviceId;
        QString pairingCode;
        QList<DecodeKey> keys;
        // The text came where this device is addressed (an own topic, or the
        // local link), so a handshake in it is meant for this device.
        bool handshakesHere = true;
        std::function<ReadAhead(const SyncMessage&)> readAhead;
    };
    struct DecodeOutcome {
        std::optional<IncomingEnvelope> envelope;
        // Some key opened it, and it was this installation's own.
        bool onlyOwn = false;
        int attempts = 0;
        ReadAhead readAhead;
    };
    struct IncomingSlot;

    // Decodes a received text and hands a partner's envelope to message
    // processing. `via` is "relay" or "local"; `topic` is the relay topic the
    // text came on, when known. Texts are handed over in the order they
    // arrive, whichever finishes decoding first; the task completes when this
    // one's processing has.
    QCoro::Task<void> _processIncomingRaw(QString raw, QString via = QStringLiteral("relay"),
                                          QString topic = QString());
    // From this installation: its device id as the sender (envelope or
    // payload) or its code as the payload's `senderCode`. A payload whose
    // `senderId` or `senderCode` is there but not a text counts as well, so
    // that such an envelope is never taken for a partner's.
    bool _isOwnMessage(const SyncMessage& message) const;

    DecodePlan _decodePlan(const QString& via, const QString& topic) const;
    static DecodeOutcome _decodeWithPlan(const QString& raw, const DecodePlan& plan, const QDateTime& now);
    static bool _isOwnEnvelope(const SyncMessage& message, const QString& deviceId, const QString& pairingCode);
    QCoro::Task<void> _drainIncoming();
    void _applyIncoming(IncomingSlot& slot);
    void _setDrainingIncoming(bool draining);
    QThreadPool* _workerPool();
    // Tags (EncryptionHelper::envelopeTag) of texts that need no opening.
    bool _isKnownEnvelope(const QString& tag) const;
    void _rememberTag(const QString& tag, const QString& processedId);

    void _pruneProcessedMessageIds();
    void _saveProcessedMessageIds();
    // Writes one of the id records (a member) under its key, at the next
    // turn, leaving out the `unwritten` ids.
    void _saveRecordedIds(const QString& key, const RecordedIds& ids, const QHash<QString, int>* unwritten = nullptr);

    const LinkIdentity* _identity;
    PreferencesStore* _store;
    Clock* _clock;
    StateBroadcastPacer* _pacer;
    Seams _seams;
    PartnerService* _partnerService = nullptr;
    bool _cancelled = false;

    std::deque<std::shared_ptr<IncomingSlot>> _incoming;
    bool _drainingIncoming = false;
    qint64 _expectedApplyNs = 0;
    qint64 _decryptionAttempts = 0;
    qint64 _droppedUnopened = 0;
    QThreadPool* _decodePool = nullptr;
    // Own publications (empty id) and processed envelopes (their id), the
    // oldest forgotten first.
    static constexpr qsizetype kRememberedTags = 4096;
    QHash<QString, QString> _knownTags;
    QList<QString> _knownTagOrder;

    RecordedIds _processedIds;
    // Processed ids not yet to be written, with how many holds each has.
    QHash<QString, int> _unsettledProcessedIds;
    // Envelopes whose processing has begun and not yet ended.
    QSet<QString> _processingIds;
    RecordedIds _ownPublicationIds{kRememberedOwnPublications};
    // Writes both id records.
    DeferredSaver* _processedIdsSaver = nullptr;
};
