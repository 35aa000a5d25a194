#pragma once

#include "platform/clock.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class BackgroundLoader;
class ChatService;
class OrderEngine;
class PartnerScheduleContacts;
class PartnerService;
class PreferencesStore;
class QuestService;
class ScheduleService;
class StorageService;
class SyncQuestLink;
class SyncScheduleLink;
class SecurityService;
class SyncService;
class ThemeProvider;

// Every application-wide service of the order domain and the partner link,
// created and started in the application's start-up order on one store.
// The screens get them from here by pointer; nothing here knows a widget.
class AppServices : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Whether these services take the process-wide facades: the sound
        // settings, the toasts' backend and the background link's store, set
        // at start() and let go at stop(). The application's one set does. A
        // test installation beside others in the same process does not, so it
        // never takes the facades another set holds, nor drops them when it
        // stops; the theme, security and schedule it still builds are its own.
        bool ownsProcessFacades = true;
        // Called with the link once every service is built and before any is
        // started: where a test points the link at its relay and shortens its
        // timers. The application leaves it empty.
        std::function<void(SyncService&)> beforeStart;
    };

    explicit AppServices(PreferencesStore* store, Clock* clock = Clock::system(), QObject* parent = nullptr);
    AppServices(PreferencesStore* store, Clock* clock, Options options, QObject* parent = nullptr);
    ~AppServices() override;

    // Makes every service, none started, then calls the options'
    // beforeStart; the accessors below are set from here on. start() does it
    // first when it has not been done; a caller that must reach the services
    // before they run calls it itself.
    void build();
    // The start-up order, once built: the theme and the security state; the
    // sound settings, toasts and the background link's store (when these
    // services own the facades); the order engine (loaded, its ticker
    // running); contacts and chat; the link (attached, initialised). The
    // quests read their store on the next turn, and the schedule's ticker
    // runs from when it was built.
    // With a background loader the statistics history and the chat
    // conversations are read on it: start() does not wait for them, and the
    // engine and the chat service announce them when they arrive.
    QCoro::Task<void> start();
    // Before start(); the loader must outlive the services (stop() ends its work).
    void setBackgroundLoader(BackgroundLoader* loader) { _loader = loader; }
    BackgroundLoader* backgroundLoader() const { return _loader; }
    // Ends the link and the engine's ticker and writes what is still pending,
    // users before what they use; also done by the destructor. The services
    // are gone afterwards: a restart is a new AppServices on the same store.
    void stop();

    PreferencesStore* store() const { return _store; }
    Clock* clock() const { return _clock; }
    ThemeProvider* theme() const { return _theme.get(); }
    SecurityService* security() const { return _security.get(); }
    StorageService* storage() const { return _storage.get(); }
    OrderEngine* engine() const { return _engine.get(); }
    PartnerService* partners() const { return _partners.get(); }
    ChatService* chat() const { return _chat.get(); }
    QuestService* quests() const { return _quests.get(); }
    SyncService* sync() const { return _sync.get(); }
    ScheduleService* schedule() const { return _schedule.get(); }

private:
    PreferencesStore* _store;
    Clock* _clock;
    Options _options;
    BackgroundLoader* _loader = nullptr;
    std::unique_ptr<StorageService> _storage;
    std::unique_ptr<OrderEngine> _engine;
    std::unique_ptr<PartnerService> _partners;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<SyncQuestLink> _questLink;
    std::unique_ptr<QuestService> _quests;
    std::unique_ptr<SyncService> _sync;
    std::unique_ptr<PartnerScheduleContacts> _scheduleContacts;
    std::unique_ptr<SyncScheduleLink> _scheduleLink;
    std::unique_ptr<ScheduleService> _schedule;
    std::unique_ptr<ThemeProvider> _theme;
    std::unique_ptr<SecurityService> _security;
    bool _built = false;
    bool _holdsFacades = false;
    bool _stopped = false;
};
