#pragma once

// One installation whose link is never started: only the drain of the
// background task's queues runs. The services are the application's
// (AppServices, built but not started) on an in-memory store and a manual
// clock; the engine, the contacts and the chat are loaded and the link is
// attached to the contacts and the chat.

#include "app/app_services.h"
#include "core/utils/json.h"
#include "platform/clock.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class ChatService;
class OrderEngine;
class PartnerService;
class SqlitePreferencesStore;
class StorageService;
class SyncService;

class DrainRig {
public:
    DrainRig();
    ~DrainRig();
    DrainRig(const DrainRig&) = delete;
    DrainRig& operator=(const DrainRig&) = delete;

    // The queue stored under `key`, as the background task left it.
    std::optional<QStringList> queued(const char* key) const;
    void setQueue(const char* key, const QStringList& entries);
    // The queue of these payloads, as texts, after the raw entries.
    void queuePayloads(const char* key, const QList<Json>& payloads, const QStringList& raw = {});
    // Takes in every queue, as a start or a resume does.
    void drain();
    // Whether the link has sent a state report since it was built.
    bool reported() const;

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
