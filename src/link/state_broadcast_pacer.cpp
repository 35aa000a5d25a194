#include "link/state_broadcast_pacer.h"

#include <utility>

StateBroadcastPacer::StateBroadcastPacer(std::function<void()> sendNow, Clock* clock, QObject* parent)
    : QObject(parent), _sendNow(std::move(sendNow)), _clock(clock ? clock : Clock::system()) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _sendNow(); });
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

void StateBroadcastPacer::markSent() {
    _lastBroadcastAt = _clock->now();
    _timer.stop();
}

void StateBroadcastPacer::cancel() { _timer.stop(); }

void StateBroadcastPacer::arm(int intervalMs) {
    _timer.stop();
    _timer.start(intervalMs);
}
