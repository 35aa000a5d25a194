#pragma once

// The application's services (AppServices) built but not started, on an
// in-memory store and a manual clock, the order engine and the contacts
// loaded: for tests that drive the services and the link directly, without
// the start-up's connection. It owns none of the process-wide facades. What
// the link is attached to, and whatever else starts, is the test's.

#include "app/app_services.h"
#include "platform/clock.h"

#include <functional>
#include <memory>

class BackgroundLoader;
class ChatService;
class OrderEngine;
class PartnerService;
class SqlitePreferencesStore;
class StorageService;
class SyncService;

class ServiceRig {
public:
    // How the engine reads what the profile holds.
    struct EngineStart {
        // Writes what the profile holds, and sets how it is read, before the engine reads it.
        std::function<void(ServiceRig&)> storedBefore;
        // The loader the engine reads its long lists on; none reads them at once.
        BackgroundLoader* loader = nullptr;
    };

    // `beforeStart` as in AppServices::Options: the link once every service is built.
    explicit ServiceRig(std::function<void(SyncService&)> beforeStart = {});
    ServiceRig(std::function<void(SyncService&)> beforeStart, EngineStart engineStart);
    ~ServiceRig();
    ServiceRig(const ServiceRig&) = delete;
    ServiceRig& operator=(const ServiceRig&) = delete;

    std::unique_ptr<SqlitePreferencesStore> store;
    ManualClock clock;

private:
    std::unique_ptr<AppServices> _services;

public:
    StorageService& storage;
    OrderEngine& engine;
    PartnerService& partners;
    ChatService& chat;
    SyncService& sync;
};
