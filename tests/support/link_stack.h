#pragma once

// One complete installation for end-to-end link tests: an in-memory store and
// the application's services on it (AppServices: the order engine, quests,
// contacts, chat, the link itself, the schedule), built and started in the
// application's order, pointed at a TestRelay on 127.0.0.1, with short timers.
// Two or more stacks in one test process talk to each other through the relay
// exactly as two installations would. A stack leaves the process-wide facades
// (sounds, toasts, the background link's store) alone, so it never takes them
// from another stack or from an application set beside it; LinkEffects
// records what the stacks play and show.

#include "app/app_services.h"
#include "core/notifications/notification_service.h"
#include "core/sound/sound_service.h"
#include "domain/order_engine.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "models/partner_contact.h"
#include "platform/clock.h"
#include "support/closed_port.h"
#include "support/test_relay.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ChatService;
class OrderEngine;
class PartnerService;
class PreferencesStore;
class QuestService;
class ScheduleService;
class SqlitePreferencesStore;
class StorageService;

// The link's intervals and limits as tests shorten them, in milliseconds.
struct ShortTimers {
    int reconnectWatchdog = 300;
    int drain = 200;
    // The heartbeat's pings and broadcasts would only add traffic to most tests.
    int heartbeat = 60000;
    // Opening a relay subscription, an attachment download or a local
    // connection, and a publication's connect and answer limits.
    int open = 2000;
    int close = 300;
};

class LinkStack {
public:
    // Nothing listens there: a publication's retry on the backing host fails at once.
    static inline const QString kClosedHost = closedLocalHost();

    // Builds the services on a fresh in-memory store; start() runs them.
    LinkStack(QString relayHost, ConnectionRole role, Clock* clock = Clock::system());
    ~LinkStack();
    LinkStack(const LinkStack&) = delete;
    LinkStack& operator=(const LinkStack&) = delete;

    // The application's start-up order (AppServices::start), then the role.
    // True once the relay inbox is connected.
    bool start(int timeoutMs = 5000);
    // The same start-up order without waiting for the inbox: for a caller
    // that runs its own event loop (QTest's waits sleep between their turns).
    void launch();
    // Ends every service and builds them anew on the same store, as an
    // application restart would, then starts them.
    bool restart(int timeoutMs = 5000);
    // restart() without the wait, as launch() is start() without it.
    void relaunch();
    // Ends every service in the application's order, each flushing what it
    // still had to save (also done by the destructor).
    void stop();

    // The store survives restarts; the services are rebuilt by each.
    std::unique_ptr<SqlitePreferencesStore> store;
    // What the services are built on when it is not `store` itself: a test's
    // store in front of it (taken at the next build; not owned).
    PreferencesStore* servicesStore = nullptr;
    // The services of the current build; null once stopped.
    std::unique_ptr<AppServices> services;
    // The services' own, for short: set by each build, null once stopped.
    StorageService* storage = nullptr;
    OrderEngine* engine = nullptr;
    PartnerService* partners = nullptr;
    ChatService* chat = nullptr;
    QuestService* quests = nullptr;
    SyncService* sync = nullptr;
    ScheduleService* schedule = nullptr;

    ConnectionRole role() const { return _role; }
    QString code() const;
    QString ownTopic() const;
    // This stack's contact holding that pairing code (letter case ignored).
    std::optional<PartnerContact> contactWithCode(const QString& code) const;
    // This stack's contact for the other stack.
    std::optional<PartnerContact> contactFor(const LinkStack& other) const;

    // Short limits and intervals for tests; applied once the services are
    // built, before they start, at construction and after every restart.
    static void shortenTimers(SyncService& sync, const ShortTimers& timers = {});

private:
    void build();

    QString _relayHost;
    ConnectionRole _role;
    Clock* _clock;
};

// One installation's part in a pairing: its link and its contacts.
struct PairingSide {
    SyncService* sync = nullptr;
    PartnerService* partners = nullptr;
};
// The pairing handshake between two started installations: `requester` asks
// `answerer` (naming it `nickname`, in `answererRole`), the answerer accepts
// once the request is pending. True when both hold each other as contacts and
// the requester has the answerer's answer, with its name.
bool pairSides(PairingSide requester, PairingSide answerer, const QString& nickname, PartnerRole answererRole,
               int timeoutMs = 5000);
// The pairing handshake between two started stacks: `requester` asks
// `answerer` (whose role on the requester's side is `answererRole`), the
// answerer accepts once the request is pending. True when both hold each other
// as contacts and the requester has the answerer's answer, with its name.
bool pairStacks(LinkStack& requester, LinkStack& answerer, PartnerRole answererRole, int timeoutMs = 5000);
// Starts both stacks and pairs them, the requester asking: true when both
// started and the pairing went through.
bool startAndPair(LinkStack& requester, LinkStack& answerer, PartnerRole answererRole);
// startAndPair, then both subscribed anew to every topic they now listen on.
bool startPairAndListen(LinkStack& requester, LinkStack& answerer, PartnerRole answererRole);

// The toasts and alarms of every stack in this process: the facades are
// static, so one recorder serves all stacks. Installed for its lifetime.
class LinkEffects {
public:
    struct Toast {
        QString title;
        QString body;
    };

    LinkEffects();
    ~LinkEffects();
    LinkEffects(const LinkEffects&) = delete;
    LinkEffects& operator=(const LinkEffects&) = delete;

    QList<Toast> toasts() const { return _toasts; }
    int alarms() const { return _alarms; }
    void clear();
    // The number of toasts with exactly this title (and this body, when given).
    int countToasts(const QString& title, const std::optional<QString>& body = std::nullopt) const;

private:
    class Sounds;
    QList<Toast> _toasts;
    int _alarms = 0;
    std::unique_ptr<Sounds> _sounds;
    NotificationService::Backend _previousToasts;
    SoundBackend* _previousSounds = nullptr;
};

namespace linktest {

// State reports a test need not wait for: the throttle and the engine-change delay shortened.
inline void shortenReports(SyncService& sync) {
    sync.orderLink()->stateBroadcastPacer()->throttleMs = 100;
    sync.orderLink()->stateBroadcastPacer()->engineChangeDelayMs = 150;
}

// The ids of the envelopes the relay holds for `topic` that open under `secret`, in the order it took them.
QStringList envelopeIdsOn(const TestRelay& relay, const QString& topic, const QString& secret);

// Whether the stack holds a chat message with this text in that contact's conversation.
inline bool hasChat(const LinkStack& stack, const QString& contactId, const QString& text) {
    for (const ChatMessage& message : stack.chat->getMessages(contactId))
        if (message.text == text)
            return true;
    return false;
}

inline std::optional<ActiveOrder> orderWithId(const OrderEngine& engine, const QString& id) {
    for (const ActiveOrder& order : engine.activeOrders())
        if (order.id == id)
            return order;
    return std::nullopt;
}

}  // namespace linktest
