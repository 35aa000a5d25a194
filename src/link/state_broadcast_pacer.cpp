/*
 * Two single-shot timers, one for the waiting report and one for the gap after a burst, end in the
 * same callback. Sending does not record its own time: throttling works only because that callback
 * calls markSent(), which also stops the report timer.
 */
#include "link/state_broadcast_pacer.h"

#include <utility>

StateBroadcastPacer::StateBroadcastPacer(std::function<void()> sendNow, Clock* clock, QObject* parent)
    : QObject(parent), _sendNow(std::move(sendNow)), _clock(clock ? clock : Clock::system()) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _sendNow(); });
    _burstGap.setSingleShot(true);
    connect(&_burstGap, &QTimer::timeout, this, [this] {
        if (_holds == 0 && std::exchange(_immediateOwed, false))
            _sendNow();
    });
}

void StateBroadcastPacer::request() {
    const QDateTime now = _clock->now();
    if (!_lastBroadcastAt || _lastBroadcastAt->msecsTo(now) >= throttleMs) {
        _sendNow();
        return;
    }
    arm(throttleMs);
}

void StateBroadcastPacer::engineChanged() { arm(engineChangeDelayMs); }

void StateBroadcastPacer::requestImmediate() {
    if (_holds > 0 || _burstGap.isActive()) {
        _immediateOwed = true;
        return;
    }
    _sendNow();
}

void StateBroadcastPacer::hold() {
    ++_holds;
    // The owed flag survives this stop, so the release that ends the last hold starts a full gap
    // again.
    _burstGap.stop();
}

void StateBroadcastPacer::release() {
    // A release without a hold returns at the first test, which keeps the count from going below
    // zero.
    if (_holds == 0 || --_holds > 0 || !_immediateOwed)
        return;
    _burstGap.start(burstGapMs);
}

void StateBroadcastPacer::markSent() {
    _lastBroadcastAt = _clock->now();
    _timer.stop();
}

void StateBroadcastPacer::cancel() {
    _timer.stop();
    _burstGap.stop();
    _immediateOwed = false;
}

// A waiting report keeps the earliest time it was promised for: a running
// order changes the engine every second, and a report put off by each change
// would never leave.
void StateBroadcastPacer::arm(int intervalMs) {
    // With 3000 ms left, a call for 8000 changes nothing; with 9000 left, it restarts the timer at
    // 8000.
    if (_timer.isActive() && _timer.remainingTime() <= intervalMs)
        return;
    _timer.start(intervalMs);
}
