#include "app/app_services.h"

#include "core/notifications/notification_service.h"
#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "core/theme/theme_provider.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/schedule_service.h"
#include "domain/storage_service.h"
#include "link/background_link_service.h"
#include "link/chat_service.h"
#include "link/partner_schedule_contacts.h"
#include "link/partner_service.h"
#include "link/sync_quest_link.h"
#include "link/sync_schedule_link.h"
#include "link/sync_service.h"
#include "platform/background_loader.h"

#include <functional>

AppServices::AppServices(PreferencesStore* store, Clock* clock, QObject* parent)
    : AppServices(store, clock, Options{}, parent) {}

AppServices::AppServices(PreferencesStore* store, Clock* clock, Options options, QObject* parent)
    : QObject(parent), _store(store), _clock(clock), _options(std::move(options)) {}

AppServices::~AppServices() { stop(); }

void AppServices::build() {
    if (_built || _stopped)
        return;
    _built = true;
    _theme = std::make_unique<ThemeProvider>(_store, AppThemePreset::obsidianCyberpunk);
    _security = std::make_unique<SecurityService>(_store, _clock);
    _storage = std::make_unique<StorageService>(_store, _clock);
    _engine = std::make_unique<OrderEngine>(_storage.get(), _clock);
    _partners = std::make_unique<PartnerService>(_store, _clock);
    _chat = std::make_unique<ChatService>(_store, _clock);
    // The quest service exists before the link; its reports reach the link
    // once that is made.
    _questLink = std::make_unique<SyncQuestLink>();
    _quests = std::make_unique<QuestService>(_store, _engine.get(), _questLink.get(), _clock);
    _sync = std::make_unique<SyncService>(_store, _engine.get(), _clock);
    _questLink->setSyncService(_sync.get());
    _schedule = std::make_unique<ScheduleService>(_store, _engine.get(), _clock);
    _scheduleContacts = std::make_unique<PartnerScheduleContacts>(_partners.get());
    _scheduleLink = std::make_unique<SyncScheduleLink>(_sync->orderLink(), _partners.get(), _clock);
    _schedule->attachDependencies(_engine.get(), _scheduleContacts.get(), _scheduleLink.get());
    if (_options.beforeStart)
        _options.beforeStart(*_sync);
}

QCoro::Task<void> AppServices::start() {
    build();
    if (_stopped)
        co_return;
    co_await _theme->init();
    co_await _security->init();
    if (_options.ownsProcessFacades) {
        // The alarm settings and the four synthesised presets, before the
        // engine that plays them.
        auto readingSounds = SoundService::init(_store);
        co_await readingSounds;
        NotificationService::init();
        // Locked from the start when a PIN is on: a message taken in before
        // the lock screen is up tells no more in a toast than one after.
        NotificationService::setLockShown(_security->isPinEnabled() && !_security->isUnlocked());
        BackgroundLinkService::setStore(_store);
        _holdsFacades = true;
    }

    _engine->init(_loader);
    _partners->init();
    _chat->startLoading(_loader);

    _sync->attachServices(_partners.get(), _chat.get(), _quests.get());
    co_await _sync->init();
}

void AppServices::stop() {
    if (_stopped)
        return;
    _stopped = true;
    // No read may still run on the store once the services that asked are gone.
    if (_loader)
        _loader->stop();
    if (_sync)
        _sync->dispose();
    if (_holdsFacades)
        BackgroundLinkService::setStore(nullptr);
    // Written after every service below has flushed what those ids stand for.
    const std::function<void()> writeProcessedIds = _sync ? _sync->processedIdsWriteAtStop() : nullptr;
    // Users go before what they use; each flushes its pending saves as it goes.
    _schedule.reset();
    _scheduleLink.reset();
    _scheduleContacts.reset();
    _sync.reset();
    _quests.reset();
    _questLink.reset();
    _chat.reset();
    _partners.reset();
    if (_engine)
        _engine->dispose();
    _engine.reset();
    if (writeProcessedIds)
        writeProcessedIds();
    _storage.reset();
    _security.reset();
    _theme.reset();
    if (_holdsFacades) {
        SoundService::setStore(nullptr);
        NotificationService::setLockShown(false);
    }
}
