/*
 * Assembles the application's services on an in-memory store, points their link at a given relay
 * and pairs such installations with each other. A restart is stop, build and launch in that order,
 * with the store kept throughout and the service pointers cleared and refilled. The pairing
 * helpers exchange real messages, so both sides must be started and the event loop must turn while
 * they wait. Separately, LinkEffects replaces the process-wide toast and sound backends with
 * recorders and puts the previous ones back when it ends.
 */
#include "support/link_stack.h"

#include "core/security/encryption_helper.h"
#include "core/utils/json.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/local_network_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/relay_transport.h"
#include "platform/sqlite_preferences_store.h"

#include <QTest>

#include <QCoro/QCoroTask>

LinkStack::LinkStack(QString relayHost, ConnectionRole role, Clock* clock)
    : store(SqlitePreferencesStore::openInMemory()), _relayHost(std::move(relayHost)), _role(role), _clock(clock) {
    build();
}

LinkStack::~LinkStack() { stop(); }

void LinkStack::build() {
    // `servicesStore` is still null during construction, so the first build uses `store`; one set
    // later takes effect with restart() or relaunch().
    PreferencesStore* used = servicesStore ? servicesStore : store.get();
    AppServices::Options options;
    options.ownsProcessFacades = false;
    // Applied before the link starts, so its first connection already goes to the test relay under
    // the short limits.
    options.beforeStart = [this](SyncService& link) {
        link.setRelayHostNames(_relayHost, kClosedHost);
        shortenTimers(link);
    };
    // Callers on a running stack stop it first: this assignment creates the new services before it
    // destroys old ones, which would put two sets on one store at once.
    services = std::make_unique<AppServices>(used, _clock, std::move(options));
    // Built here, not at start: a test may still change the link before it runs.
    services->build();
    // These pointers are borrowed from `services`. A copy that a test took before a restart points
    // at a destroyed object afterwards.
    storage = services->storage();
    engine = services->engine();
    partners = services->partners();
    chat = services->chat();
    quests = services->quests();
    sync = services->sync();
    schedule = services->schedule();
}

// Static, so it also serves a SyncService outside any stack. The transport, local link and
// publisher must already exist, as their limits are set directly.
void LinkStack::shortenTimers(SyncService& sync, const ShortTimers& timers) {
    sync.reconnectWatchdogIntervalMs = timers.reconnectWatchdog;
    sync.drainIntervalMs = timers.drain;
    sync.heartbeatIntervalMs = timers.heartbeat;
    RelayTransport* relay = sync.relayTransport();
    relay->webSocketOpenTimeoutMs = timers.open;
    relay->streamOpenTimeoutMs = timers.open;
    relay->pollOpenTimeoutMs = timers.open;
    relay->pollResponseTimeoutMs = timers.open;
    relay->attachmentTimeoutMs = timers.open;
    relay->closeTimeoutMs = timers.close;
    sync.localLink()->connectTimeoutMs = timers.open;
    sync.localLink()->closeTimeoutMs = timers.close;
    // The connect and the answer limit both take `open`, so by default each is 2000 ms.
    sync.publisher()->setDirectLimits({timers.open, timers.open});
    sync.publisher()->setOwnTopicLimits({timers.open, timers.open});
}

void LinkStack::launch() {
    // Runs a nested event loop until start-up completes; the relay inbox may still be connecting
    // when launch() returns.
    QCoro::waitFor(services->start());
    sync->setAppRole(_role);
}

// The timeout covers only the wait for the connection, not launch(). On false the services keep
// running, so a caller may go on waiting or stop them.
bool LinkStack::start(int timeoutMs) {
    launch();
    return QTest::qWaitFor([this] { return sync->status() == ConnectionStatus::connected; }, timeoutMs);
}

void LinkStack::relaunch() {
    // The old services flush what they still had to save while they stop, so the new ones must not
    // be built before that.
    stop();
    build();
    launch();
}

bool LinkStack::restart(int timeoutMs) {
    stop();
    build();
    return start(timeoutMs);
}

// A second call finds nothing left to end, which lets the destructor follow an explicit stop().
// Until the next build, code(), ownTopic() and the contact lookups have no services to ask and
// must not be called.
void LinkStack::stop() {
    // The services stop, in their order, as they go.
    services.reset();
    storage = nullptr;
    engine = nullptr;
    partners = nullptr;
    chat = nullptr;
    quests = nullptr;
    sync = nullptr;
    schedule = nullptr;
}

QString LinkStack::code() const { return sync->pairingCode(); }

QString LinkStack::ownTopic() const { return SyncService::getHashedTopic(code()); }

std::optional<PartnerContact> LinkStack::contactWithCode(const QString& code) const {
    return partners->findContactByCode(code);
}

// Asks the other stack for its code at the time of the call, so both stacks need their services
// built.
std::optional<PartnerContact> LinkStack::contactFor(const LinkStack& other) const {
    return contactWithCode(other.code());
}

bool startAndPair(LinkStack& requester, LinkStack& answerer, PartnerRole answererRole) {
    // Stops at the first failure: if the requester does not connect, the answerer is never
    // started.
    return requester.start() && answerer.start() && pairStacks(requester, answerer, answererRole);
}

bool startPairAndListen(LinkStack& requester, LinkStack& answerer, PartnerRole answererRole) {
    if (!startAndPair(requester, answerer, answererRole))
        return false;
    // Comes after pairing, since the new contacts decide which topics each side listens on.
    for (LinkStack* stack : {&requester, &answerer})
        QCoro::waitFor(stack->sync->resubscribeAllTopics());
    return true;
}

bool pairStacks(LinkStack& requester, LinkStack& answerer, PartnerRole answererRole, int timeoutMs) {
    return pairSides({.sync = requester.sync, .partners = requester.partners},
                     {.sync = answerer.sync, .partners = answerer.partners}, QString(), answererRole, timeoutMs);
}

// Each of the two waits gets the full `timeoutMs`, so with 5000 they can take up to 10 seconds
// together, besides the time for sending the request and the acceptance.
bool pairSides(PairingSide requester, PairingSide answerer, const QString& nickname, PartnerRole answererRole,
               int timeoutMs) {
    const QString requesterCode = requester.sync->pairingCode();
    const QString answererCode = answerer.sync->pairingCode();
    if (!QCoro::waitFor(requester.sync->pairing()->sendPairingRequest(answererCode, nickname, answererRole)))
        return false;
    // Matches on the sender's code, so requests pending from other installations are passed over.
    const auto pendingFromRequester = [&]() -> std::optional<IncomingPairingRequest> {
        for (const IncomingPairingRequest& request : answerer.partners->pendingRequests())
            if (request.senderCode == requesterCode)
                return request;
        return std::nullopt;
    };
    if (!QTest::qWaitFor([&] { return pendingFromRequester().has_value(); }, timeoutMs))
        return false;
    // The lookup is repeated here and dereferenced unchecked: the wait above has just seen the
    // request, and no events run in between.
    if (!QCoro::waitFor(answerer.sync->pairing()->acceptPairingRequest(*pendingFromRequester())))
        return false;
    // With the name "Bea", a contact displayed under anything else keeps the wait going; if the
    // answerer has no name, the names are not compared.
    const QString answererName = answerer.sync->nickname();
    return QTest::qWaitFor(
        [&] {
            // Both sides are checked because one can be ahead of the other while a message is
            // still on its way through the relay.
            const std::optional<PartnerContact> contact = requester.partners->findContactByCode(answererCode);
            // The requester sends nothing to the answerer before its answer is in.
            return contact && contact->isAccepted && answerer.partners->findContactByCode(requesterCode) &&
                   (answererName.isEmpty() || contact->displayName == answererName);
        },
        timeoutMs);
}

// Counts into the owner's `_alarms` by reference, so LinkEffects::clear() resets the same counter
// that playAlarm() raises.
class LinkEffects::Sounds final : public SoundBackend {
public:
    explicit Sounds(int& alarms) : _alarms(alarms) {}
    void playAlarm() override { ++_alarms; }

private:
    int& _alarms;
};

LinkEffects::LinkEffects() : _sounds(std::make_unique<Sounds>(_alarms)) {
    // setBackend() hands back the backend it replaces, which is kept for the destructor. The
    // recorder captures `this`, one reason a LinkEffects must not be copied.
    _previousToasts = NotificationService::setBackend([this](const QString& title, const QString& body) {
        _toasts.append({title, body});
    });
    _previousSounds = SoundService::setBackend(_sounds.get());
}

LinkEffects::~LinkEffects() {
    // Restored before the members go, while `_sounds` is still alive. Recorders whose lifetimes
    // overlap must end in reverse order, or the last one would put back a backend that no longer
    // exists.
    NotificationService::setBackend(_previousToasts);
    SoundService::setBackend(_previousSounds);
}

void LinkEffects::clear() {
    _toasts.clear();
    _alarms = 0;
}

// Without a body, the title alone decides: after "Paired"/"A" and "Paired"/"B", the title counts
// 2, and with body "A" it counts 1.
int LinkEffects::countToasts(const QString& title, const std::optional<QString>& body) const {
    int count = 0;
    for (const Toast& toast : _toasts)
        if (toast.title == title && (!body || toast.body == *body))
            ++count;
    return count;
}

QStringList linktest::envelopeIdsOn(const TestRelay& relay, const QString& topic, const QString& secret) {
    QStringList ids;
    for (const TestRelay::Published& published : relay.publishedTo(topic)) {
        // An attachment carries its sealed text in the body, other publications in the message.
        const QString sealed = published.isAttachment ? QString::fromUtf8(published.body) : published.message;
        try {
            const Json envelope = parseJson(EncryptionHelper::decryptString(sealed, secret));
            // A missing or non-text id throws as well, so such a publication is skipped like one
            // sealed under another key.
            ids.append(QString::fromStdString(envelope.at("id").get<std::string>()));
        } catch (const std::exception&) {
            // Sealed under another key, or no envelope.
        }
    }
    return ids;
}
