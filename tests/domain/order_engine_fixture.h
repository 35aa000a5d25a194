#pragma once

// Shared by the order-engine and storage tests: a sound backend that records
// its calls, and an engine on a store that counts its writes, with a manual
// clock.

#include "core/sound/sound_service.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "support/counting_store.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimeZone>

#include <ctime>
#include <memory>

// Streak and deadline cases name local wall-clock times, daylight-saving
// nights included, so every test runs in one fixed zone set before any date is used.
inline const bool kBerlinTimeZone = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

inline QDateTime localTime(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::LocalTime);
}

class RecordingSound final : public SoundBackend {
public:
    RecordingSound() { _previous = SoundService::setBackend(this); }
    ~RecordingSound() override { SoundService::setBackend(_previous); }
    int ticks = 0;
    int completionAlarms = 0;
    void playTick() override { ++ticks; }
    void playCompletionAlarm() override { ++completionAlarms; }

private:
    SoundBackend* _previous = nullptr;
};

// Runs the event-loop turn in which deferred saves are written.
inline void runSaves() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// An engine on an in-memory store with a clock that only moves when told.
struct EngineRig {
    explicit EngineRig(const QDateTime& start = localTime(2025, 6, 10, 12, 0))
        : clock(start), storage(&store, &clock), engine(&storage, &clock) {}

    // Starts the engine as the application does, then forgets what start-up wrote.
    void start() {
        engine.init();
        runSaves();
        store.writes.clear();
    }

    CountingStore store;
    ManualClock clock;
    StorageService storage;
    OrderEngine engine;
    RecordingSound sound;
};

inline OrderItem directive(const QString& title, VerificationType verification = VerificationType::honorCheck,
                           DurationType duration = DurationType::instant) {
    return OrderItem{
        .title = title,
        .description = QStringLiteral("Do it."),
        .durationType = duration,
        .verificationType = verification,
        .rewardTokens = 10,
    };
}
