// The incoming path of every received text, up to the hand-over to message
// processing: the texts that need no opening, the keys in the order worth
// trying, opening large texts on a worker thread, handing the envelopes over
// in arrival order a slice of the event loop at a time, and the records of
// processed envelopes and own publications.

#include "link/incoming_pipeline.h"

#include "core/security/encryption_helper.h"
#include "core/utils/deferred_saver.h"
#include "core/utils/json.h"
#include "core/utils/wakeup.h"
#include "link/link_identity.h"
#include "link/partner_service.h"
#include "link/relay_transport.h"
#include "link/state_broadcast_pacer.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroFuture>

namespace {

// The envelope in a text, or none when it is not one.
std::optional<SyncMessage> readEnvelope(const QString& text, const QDateTime& now) {
    try {
        const Json json = parseJson(text);
        if (!json.is_object())
            return std::nullopt;
        return SyncMessage::fromJson(json, now);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A payload text field: none when missing or null, and also none (with
// `malformed` set) when it is there but not a text.
std::optional<QString> payloadText(const Json& payload, const char* key, bool& malformed) {
    if (!payload.is_object())
        return std::nullopt;
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        malformed = true;
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// Lets the event loop run once before the caller goes on.
QCoro::Task<void> nextEventLoopTurn() {
    Wakeup wakeup;
    QTimer::singleShot(0, wakeup.context(), [&wakeup] { wakeup.fire(); });
    co_await wakeup.wait();
}

}  // namespace

// One received text on its way: decoded (here or on a worker), then handed
// to processing when every text that arrived before it has been.
struct IncomingPipeline::IncomingSlot {
    QString tag;
    bool decoded = false;
    // Off-thread decoding: the worker fills `result` and then finishes `future`.
    QFuture<void> future;
    std::shared_ptr<DecodeOutcome> result;
    DecodeOutcome outcome;
    // Fired when the envelope was handed over, dropped, or the link went away.
    Wakeup handedOver;
    bool cancelled = false;
    std::optional<QCoro::Task<void>> processing;
};

IncomingPipeline::IncomingPipeline(const LinkIdentity* identity, PreferencesStore* store, Clock* clock,
                                   StateBroadcastPacer* pacer, Seams seams, QObject* parent)
    : QObject(parent),
      _identity(identity),
      _store(store),
      _clock(clock),
      _pacer(pacer),
      _seams(std::move(seams)),
      _processedIdsSaver(new DeferredSaver(this)) {
    _processedIdsSaver->shareTurnOf(_store);
}

IncomingPipeline::~IncomingPipeline() {
    cancel();
    // The id records are members: what is still to be written of them is
    // handed to the store while they exist, not when the saver, a child, goes.
    flushSaves();
}

void IncomingPipeline::listenTo(RelayTransport* relay) {
    connect(relay, &RelayTransport::textReceived, this, [this](const QString& text, const QString& topic) {
        _processIncomingRaw(text, QStringLiteral("relay"), topic);  // not waited for
    });
    // What this installation published itself is passed over before it is
    // downloaded or opened: it would be dropped as its own after both.
    relay->isOwnPublication = [this](const QString& relayId) { return _ownPublicationIds.contains(relayId); };
    connect(relay, &RelayTransport::ownPublicationPassedOver, this, [this] { ++_droppedUnopened; });
}

void IncomingPipeline::cancel() {
    _cancelled = true;
    for (const std::shared_ptr<IncomingSlot>& slot : _incoming) {
        slot->cancelled = true;
        slot->handedOver.fire();
    }
    _incoming.clear();
    _setDrainingIncoming(false);
}

void IncomingPipeline::flushSaves() { _processedIdsSaver->flush(); }

// ---- The line of received texts ---------------------------------------------------

QCoro::Task<void> IncomingPipeline::receive(QString raw, QString via, QString topic) {
    return _processIncomingRaw(std::move(raw), std::move(via), std::move(topic));
}

QCoro::Task<void> IncomingPipeline::_processIncomingRaw(QString raw, QString via, QString topic) {
    if (_cancelled)
        co_return;
    auto slot = std::make_shared<IncomingSlot>();
    slot->tag = EncryptionHelper::envelopeTag(raw);
    if (_isKnownEnvelope(slot->tag)) {
        ++_droppedUnopened;
        co_return;
    }
    DecodePlan plan = _decodePlan(via, topic);
    const QDateTime now = _clock->now();
    if (raw.size() >= offThreadDecodeChars) {
        auto promise = std::make_shared<QPromise<void>>();
        auto result = std::make_shared<DecodeOutcome>();
        slot->future = promise->future();
        slot->result = result;
        promise->start();
        // The worker holds only plain values: nothing of it belongs to this thread's objects.
        _workerPool()->start(
            [promise, result, raw = std::move(raw), plan = std::move(plan), now, before = beforeOffThreadDecode] {
                if (before)
                    before();
                *result = _decodeWithPlan(raw, plan, now);
                promise->finish();
            });
    } else {
        slot->outcome = _decodeWithPlan(raw, plan, now);
        slot->decoded = true;
    }
    _incoming.push_back(slot);
    if (!_drainingIncoming) {
        _setDrainingIncoming(true);
        _drainIncoming();  // runs until the queue is empty; not waited for
    }
    co_await slot->handedOver.wait();
    if (slot->cancelled || !slot->processing)
        co_return;
    QCoro::Task<void> processing = std::move(*slot->processing);
    slot->processing.reset();
    co_await processing;
}

QCoro::Task<void> IncomingPipeline::_drainIncoming() {
    QPointer<IncomingPipeline> self(this);
    QElapsedTimer turn;
    turn.start();
    bool handedOverThisTurn = false;
    while (!_incoming.empty()) {
        const std::shared_ptr<IncomingSlot> slot = _incoming.front();
        if (!slot->decoded) {
            QFuture<void> decoding = slot->future;
            co_await decoding;
            if (!self || _cancelled || slot->cancelled)
                co_return;
            slot->outcome = std::move(*slot->result);
            slot->result.reset();
            slot->decoded = true;
            turn.restart();
            handedOverThisTurn = false;
            continue;
        }
        // A turn ends before the next hand-over would take it past the slice.
        const qint64 sliceNs = qint64(incomingSliceMs) * 1000000;
        if (handedOverThisTurn && turn.nsecsElapsed() + _expectedApplyNs > sliceNs) {
            auto turnEnds = nextEventLoopTurn();
            co_await turnEnds;
            if (!self || _cancelled)
                co_return;
            turn.restart();
            handedOverThisTurn = false;
            continue;
        }
        _incoming.pop_front();
        QElapsedTimer cost;
        cost.start();
        _applyIncoming(*slot);
        if (!self)
            co_return;
        _expectedApplyNs = cost.nsecsElapsed();
        handedOverThisTurn = true;
    }
    _setDrainingIncoming(false);
    if (_seams.drained)
        _seams.drained();
}

void IncomingPipeline::_applyIncoming(IncomingSlot& slot) {
    DecodeOutcome& outcome = slot.outcome;
    _decryptionAttempts += outcome.attempts;
    if (!outcome.envelope) {
        // Opens under no key, or yields only this installation's own: dropped without notice.
        if (outcome.onlyOwn)
            _rememberTag(slot.tag, QString());
        slot.handedOver.fire();
        return;
    }
    const QString id = outcome.envelope->message.id;
    slot.processing = _seams.handOver(std::move(*outcome.envelope), outcome.readAhead);
    releaseOffThread(std::move(outcome.readAhead.state));
    outcome.readAhead = ReadAhead{};
    outcome.envelope.reset();
    // The same text again is the same envelope: while its id stays recorded
    // it needs no opening.
    if (!id.isEmpty() && _processedIds.contains(id))
        _rememberTag(slot.tag, id);
    slot.handedOver.fire();
}

QThreadPool* IncomingPipeline::_workerPool() {
    if (!_decodePool) {
        _decodePool = new QThreadPool(this);
        _decodePool->setMaxThreadCount(2);
    }
    return _decodePool;
}

void IncomingPipeline::releaseOffThread(std::shared_ptr<const void> held) {
    if (!held)
        return;
    // The worker's task holds the last reference, and drops it there.
    _workerPool()->start([held = std::move(held)]() mutable { held.reset(); });
}

void IncomingPipeline::_setDrainingIncoming(bool draining) {
    if (draining == _drainingIncoming)
        return;
    _drainingIncoming = draining;
    // The reports that what is handed over asks for wait until the queue is through.
    if (draining)
        _pacer->hold();
    else
        _pacer->release();
}

// ---- Texts that need no opening -------------------------------------------------------

bool IncomingPipeline::_isKnownEnvelope(const QString& tag) const {
    if (tag.isEmpty())
        return false;
    const auto known = _knownTags.constFind(tag);
    if (known == _knownTags.cend())
        return false;
    // An own publication, or an envelope whose id is still recorded (a
    // forgotten one is processed again, as its id says).
    return known->isEmpty() || _processedIds.contains(*known);
}

void IncomingPipeline::rememberOwnPublication(const QByteArray& body) {
    _rememberTag(EncryptionHelper::envelopeTag(body), QString());
}

void IncomingPipeline::_rememberTag(const QString& tag, const QString& processedId) {
    if (tag.isEmpty())
        return;
    if (!_knownTags.contains(tag))
        _knownTagOrder.append(tag);
    _knownTags.insert(tag, processedId);
    if (_knownTagOrder.size() > kRememberedTags)
        _knownTags.remove(_knownTagOrder.takeFirst());
}

// ---- Decoding -----------------------------------------------------------------------

std::optional<IncomingEnvelope> IncomingPipeline::decode(const QString& raw, const QString& via,
                                                         const QString& topic) const {
    return _decodeWithPlan(raw, _decodePlan(via, topic), _clock->now()).envelope;
}

IncomingPipeline::DecodePlan IncomingPipeline::_decodePlan(const QString& via, const QString& topic) const {
    const OwnKeys own = _seams.ownKeys();
    DecodePlan plan{via, _identity->deviceId(), _identity->code(), {}};
    plan.readAhead = _seams.readAhead;
    // A handshake seen on a contact's topic was sent to that contact: this
    // device reads that topic only for the contact's own publications.
    plan.handshakesHere = topic.isEmpty() || _seams.ownTopics().contains(topic);
    QSet<QString> tried;
    const auto addContactKeys = [&](const PartnerContact& contact) {
        // A blocked partner's key opens nothing: what it sends is not heard.
        if (contact.isBlocked)
            return;
        // The current secret, then the one the pair shared before the partner rotated.
        for (const QString& secret : contact.incomingSecrets()) {
            if (secret == _identity->secret() || secret == own.previousSecret || tried.contains(secret))
                continue;
            tried.insert(secret);
            // A secret names its sender only when one contact alone holds it.
            const QStringList holders = _seams.contactsHoldingSecret(secret);
            if (holders.size() <= 1)
                plan.keys.append({secret, MessageOrigin{MessageOrigin::Key::contactSecret, contact.id, via}});
            else
                plan.keys.append({secret, MessageOrigin{MessageOrigin::Key::sharedSecret, QString(), via, holders}});
        }
    };

    // What comes on a contact's topic is most likely sealed with that contact's key.
    QList<PartnerContact> contacts;
    if (_partnerService)
        contacts = _partnerService->contacts();
    if (!topic.isEmpty() && topic != LinkIdentity::topicOf(_identity->code())) {
        for (const PartnerContact& contact : std::as_const(contacts))
            if (!contact.pairingCode.isEmpty() && LinkIdentity::topicOf(contact.pairingCode) == topic)
                addContactKeys(contact);
    }

    // The own passphrases: whoever was told one may have sent it, so such a
    // message speaks for nobody in particular.
    const auto holdersOfOwnKey = [this](const QString& key, const QStringList& told) {
        QStringList holders = told;
        for (const QString& id : _seams.contactsHoldingSecret(key))
            if (!holders.contains(id))
                holders.append(id);
        return holders;
    };
    const QString& secret = _identity->secret();
    if (!secret.isEmpty())
        plan.keys.append({secret, MessageOrigin{MessageOrigin::Key::ownPassphrase, QString(), via,
                                                holdersOfOwnKey(secret, own.holders)}});
    if (!own.previousSecret.isEmpty() && own.previousSecret != secret)
        plan.keys.append({own.previousSecret, MessageOrigin{MessageOrigin::Key::ownPassphrase, QString(), via,
                                                            holdersOfOwnKey(own.previousSecret, own.previousHolders)}});

    for (const PartnerContact& contact : std::as_const(contacts))
        addContactKeys(contact);
    return plan;
}

IncomingPipeline::DecodeOutcome IncomingPipeline::_decodeWithPlan(const QString& raw, const DecodePlan& plan,
                                                                  const QDateTime& now) {
    DecodeOutcome outcome;
    const auto isOwn = [&](const SyncMessage& message) {
        return _isOwnEnvelope(message, plan.deviceId, plan.pairingCode);
    };
    // The handshake travels unencrypted, and nothing else may.
    if (const auto plain = readEnvelope(raw, now); plain && travelsUnencrypted(plain->type)) {
        if (!plan.handshakesHere)
            return outcome;
        if (!isOwn(*plain)) {
            outcome.envelope = IncomingEnvelope{*plain, MessageOrigin{MessageOrigin::Key::plain, QString(), plan.via}};
            return outcome;
        }
        outcome.onlyOwn = true;
    }
    if (plan.keys.isEmpty())
        return outcome;
    std::optional<EncryptionHelper::Envelope> sealed;
    try {
        sealed = EncryptionHelper::readEnvelope(raw);
    } catch (const std::exception&) {
        return outcome;  // no key opens what is not an envelope
    }
    for (const DecodeKey& key : plan.keys) {
        ++outcome.attempts;
        std::optional<SyncMessage> opened;
        try {
            opened = readEnvelope(EncryptionHelper::open(*sealed, key.secret), now);
        } catch (const std::exception&) {
            continue;
        }
        if (!opened)
            continue;
        if (isOwn(*opened)) {
            outcome.onlyOwn = true;
            continue;
        }
        if (travelsUnencrypted(opened->type) && !plan.handshakesHere)
            return outcome;
        if (plan.readAhead)
            outcome.readAhead = plan.readAhead(*opened);
        outcome.envelope = IncomingEnvelope{std::move(*opened), key.origin};
        outcome.onlyOwn = false;
        return outcome;
    }
    return outcome;
}

bool IncomingPipeline::_isOwnMessage(const SyncMessage& message) const {
    return _isOwnEnvelope(message, _identity->deviceId(), _identity->code());
}

bool IncomingPipeline::_isOwnEnvelope(const SyncMessage& message, const QString& deviceId, const QString& pairingCode) {
    if (!deviceId.isEmpty() && message.senderId == deviceId)
        return true;
    bool malformed = false;
    const std::optional<QString> payloadSender = payloadText(message.payload, "senderId", malformed);
    const std::optional<QString> senderCode = payloadText(message.payload, "senderCode", malformed);
    // A sender field that is not a text is no partner's envelope either.
    if (malformed)
        return true;
    if (!deviceId.isEmpty() && payloadSender == deviceId)
        return true;
    return !pairingCode.isEmpty() && senderCode && senderCode->trimmed().toUpper() == pairingCode.trimmed().toUpper();
}

// ---- Processed ids and own publications --------------------------------------------

bool IncomingPipeline::beginProcessing(const SyncMessage& message) {
    if (_isOwnMessage(message))
        return false;
    if (message.id.isEmpty())
        return true;
    if (_processedIds.contains(message.id))
        return false;
    _unsettledProcessedIds.insert(message.id, 1);
    _processingIds.insert(message.id);
    return recordProcessed(message.id);
}

void IncomingPipeline::endProcessing(const QString& id) {
    _processingIds.remove(id);
    // What the envelope changed waits on the savers that share the mark's
    // turn: let go now, the mark is written in the same commit as that.
    if (!id.isEmpty())
        releaseProcessedMark(id);
}

void IncomingPipeline::holdProcessedMark(const QString& id) {
    const auto held = _unsettledProcessedIds.find(id);
    if (held != _unsettledProcessedIds.end())
        ++held.value();
}

void IncomingPipeline::releaseProcessedMark(const QString& id) {
    const auto held = _unsettledProcessedIds.find(id);
    if (held == _unsettledProcessedIds.end() || --held.value() > 0)
        return;
    _unsettledProcessedIds.erase(held);
    _saveProcessedMessageIds();
}

bool IncomingPipeline::isProcessed(const QString& id) const { return _processedIds.contains(id); }

bool IncomingPipeline::recordProcessed(const QString& id) {
    if (id.isEmpty())
        return true;
    if (!_processedIds.record(id, _clock->now().toMSecsSinceEpoch()))
        return false;
    _pruneProcessedMessageIds();
    _saveProcessedMessageIds();
    return true;
}

void IncomingPipeline::forgetProcessed(const QString& id) {
    if (_processedIds.forget(id))
        _saveProcessedMessageIds();
}

void IncomingPipeline::_pruneProcessedMessageIds() {
    // Kept well past the relay's replay window, so a replayed envelope is
    // always recognised; ids are dropped by age, never by count.
    _processedIds.pruneRecordedBefore(_clock->now().toMSecsSinceEpoch() - kProcessedIdRetentionMs);
}

std::function<void()> IncomingPipeline::processedIdsWriteAtStop() const {
    QList<RecordedIds::Entry> entries = _processedIds.entries();
    entries.removeIf([this](const RecordedIds::Entry& entry) { return _processingIds.contains(entry.id); });
    return [store = _store, entries = std::move(entries)] {
        store->queueMadeStringList(kProcessedIdsKey, [entries] { return RecordedIds::storedForm(entries); });
    };
}

void IncomingPipeline::_saveProcessedMessageIds() {
    _saveRecordedIds(kProcessedIdsKey, _processedIds, &_unsettledProcessedIds);
}

void IncomingPipeline::_saveRecordedIds(const QString& key, const RecordedIds& ids,
                                        const QHash<QString, int>* unwritten) {
    _processedIdsSaver->schedule(key, [this, key, &ids, unwritten] {
        QList<RecordedIds::Entry> entries = ids.entries();
        if (unwritten && !unwritten->isEmpty())
            entries.removeIf([unwritten](const RecordedIds::Entry& entry) { return unwritten->contains(entry.id); });
        // The texts are made on the store's writer; a failure keeps the ids in
        // memory (losing own publication ids only costs their download at the
        // next replay).
        _store->queueMadeStringList(key, [entries = std::move(entries)] { return RecordedIds::storedForm(entries); });
    });
}

void IncomingPipeline::load() {
    const qint64 now = _clock->now().toMSecsSinceEpoch();
    // An id stored without its time counts from now, so it is kept a full period.
    if (const std::optional<QStringList> stored = _store->getStringList(kProcessedIdsKey))
        _processedIds.load(*stored, now);
    _pruneProcessedMessageIds();
    if (const std::optional<QStringList> stored = _store->getStringList(kOwnPublicationIdsKey))
        _ownPublicationIds.load(*stored, now);
    _ownPublicationIds.pruneRecordedBefore(now - kProcessedIdRetentionMs);
}

QStringList IncomingPipeline::processedMessageIds() const { return _processedIds.ids(); }

void IncomingPipeline::recordOwnPublication(const QString& relayId) {
    const qint64 now = _clock->now().toMSecsSinceEpoch();
    if (!_ownPublicationIds.record(relayId, now))
        return;
    _ownPublicationIds.pruneRecordedBefore(now - kProcessedIdRetentionMs);
    _saveRecordedIds(kOwnPublicationIdsKey, _ownPublicationIds);
}
