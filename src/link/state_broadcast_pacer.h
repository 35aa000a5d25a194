#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// Paces the Player's state reports on one shared one-shot timer: a request
// within the throttle window of the last report waits until the window has
// passed since the request, and a change of the order engine waits for the
// engine-change delay. A waiting report is never put off: a later request or
// change only brings it forward, so a report leaves at most the engine-change
// delay after the first change it carries.
// A report wanted at once (a received directive) goes out at once, unless a
// burst of incoming messages is being handled: then it goes out as one
// report once the burst has been over for the burst gap, of the state after
// its last message (messages of a replay come a few at a time, turns apart).
class StateBroadcastPacer : public QObject {
    Q_OBJECT
public:
    static constexpr int kThrottleMs = 8000;
    static constexpr int kEngineChangeDelayMs = 10000;
    static constexpr int kBurstGapMs = 50;

    // `sendNow` builds and publishes the report; it must call markSent().
    StateBroadcastPacer(std::function<void()> sendNow, Clock* clock = Clock::system(), QObject* parent = nullptr);

    int throttleMs = kThrottleMs;
    int engineChangeDelayMs = kEngineChangeDelayMs;
    int burstGapMs = kBurstGapMs;

    // A report at once when none was built within the throttle window, else
    // one throttleMs after this request (or sooner, when one waits already).
    void request();
    // A report engineChangeDelayMs after this change (or sooner, when one waits already).
    void engineChanged();
    // A report at once, unthrottled; within a burst, one after it.
    void requestImmediate();
    // Incoming work begins / ends (holds nest). Immediate reports asked for
    // while any is held, or within the burst gap after the last release,
    // become one, sent when the gap has passed with nothing held.
    void hold();
    void release();
    bool isHeld() const { return _holds > 0; }
    bool isImmediateOwed() const { return _immediateOwed; }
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
    QTimer _burstGap;
    int _holds = 0;
    bool _immediateOwed = false;
};
