#include "core/sound/sound_service.h"

namespace {
SoundBackend* silentBackend() {
    static SoundBackend silent;
    return &silent;
}

SoundBackend*& currentBackend() {
    static SoundBackend* current = silentBackend();
    return current;
}

// A sound is feedback only: whatever goes wrong while playing it must not
// reach the operation that asked for it.
template <typename Play>
void playSafely(Play play) {
    try {
        play(*currentBackend());
    } catch (...) {
    }
}
}  // namespace

void SoundService::playTick() { playSafely([](SoundBackend& b) { b.playTick(); }); }
void SoundService::playCompletionAlarm() { playSafely([](SoundBackend& b) { b.playCompletionAlarm(); }); }
void SoundService::playAlarm() { playSafely([](SoundBackend& b) { b.playAlarm(); }); }
void SoundService::playAlertSound() { playSafely([](SoundBackend& b) { b.playAlertSound(); }); }

SoundBackend* SoundService::setBackend(SoundBackend* backend) {
    SoundBackend* previous = currentBackend();
    currentBackend() = backend ? backend : silentBackend();
    return previous;
}

SoundBackend* SoundService::backend() { return currentBackend(); }
