#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// Paces the Player's state reports on one shared one-shot timer: a request
// within the throttle window of the last report waits until the window has
// passed since the request (each new request restarting the wait), and every
// change of the order engine puts the report off until the engine has been
// quiet for the engine-change delay. Arming either wait cancels the other.
class StateBroadcastPacer : public QObject {
    Q_OBJECT
public:
    static constexpr int kThrottleMs = 8000;
    static constexpr int kEngineChangeDelayMs = 10000;

    // `sendNow` builds and publishes the report; it must call markSent().
    StateBroadcastPacer(std::function<void()> sendNow, Clock* clock = Clock::system(), QObject* parent = nullptr);

    int throttleMs = kThrottleMs;
    int engineChangeDelayMs = kEngineChangeDelayMs;

    // A report at once when none was built within the throttle window, else
    // one throttleMs after this request.
    void request();
    // A report engineChangeDelayMs after the last engine change.
    void engineChanged();
    // A report was just built: the window starts now and a waiting report is dropped.
    void markSent();
    // Drops a waiting report (at disposal).
    void cancel();

    bool isPending() const { return _timer.isActive(); }
    int pendingIntervalMs() const { return _timer.interval(); }
    std::optional<QDateTime> lastBroadcastAt() const { return _lastBroadcastAt; }

private:
    void arm(int intervalMs);

    std::function<void()> _sendNow;
    Clock* _clock;
    std::optional<QDateTime> _lastBroadcastAt;
    QTimer _timer;
};
