/*
 * Builds the application's services on an in-memory store and a fixed starting time, then loads
 * the engine and the contacts. Stored data can be prepared through a callback that runs between
 * these two stages. The services are never started here.
 */
#include "support/service_rig.h"

#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "platform/sqlite_preferences_store.h"

namespace {

// build() creates the services without starting them, and has to run before the constructor below
// takes references to them.
std::unique_ptr<AppServices> builtServices(PreferencesStore* store, Clock* clock,
                                           std::function<void(SyncService&)> beforeStart) {
    AppServices::Options options;
    options.ownsProcessFacades = false;
    options.beforeStart = std::move(beforeStart);
    auto services = std::make_unique<AppServices>(store, clock, std::move(options));
    services->build();
    return services;
}

}  // namespace

ServiceRig::ServiceRig(std::function<void(SyncService&)> beforeStart)
    : ServiceRig(std::move(beforeStart), EngineStart{}) {}

// Members are initialised in the order they are declared: the store and clock before the services
// that use them, and the references last.
ServiceRig::ServiceRig(std::function<void(SyncService&)> beforeStart, EngineStart engineStart)
    : store(SqlitePreferencesStore::openInMemory()),
      clock(QDateTime(QDate(2025, 6, 10), QTime(12, 0))),
      _services(builtServices(store.get(), &clock, std::move(beforeStart))),
      storage(*_services->storage()),
      engine(*_services->engine()),
      partners(*_services->partners()),
      chat(*_services->chat()),
      sync(*_services->sync()) {
    // Anything written after init would miss the engine's first read.
    if (engineStart.storedBefore)
        engineStart.storedBefore(*this);
    engine.init(engineStart.loader);
    partners.init();
}

// The services stop in the application's order (AppServices::stop).
ServiceRig::~ServiceRig() = default;
