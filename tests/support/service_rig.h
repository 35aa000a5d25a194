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

class ChatService;
class OrderEngine;
class PartnerService;
class SqlitePreferencesStore;
class StorageService;
class SyncService;

class ServiceRig {
public:
    // `beforeStart` as in AppServices::Options: the link once every service is built.
    explicit ServiceRig(std::function<void(SyncService&)> beforeStart = {});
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
