#pragma once

// The application's sounds, as static operations over a replaceable backend.
// Callers start a sound and never wait for it; nothing is reported back.
// Until a real audio backend is installed every operation does nothing, so
// services can make their calls from the start and tests can observe them.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // The selection-click feedback when an action timer starts (no sound).
    virtual void playTick() {}
    // The alarm when an action timer runs out.
    virtual void playCompletionAlarm() {}
    // The alarm for incoming directives and partner messages.
    virtual void playAlarm() { playCompletionAlarm(); }
    // The alarm of a schedule rule that fired.
    virtual void playAlertSound() { playCompletionAlarm(); }
};

class SoundService {
public:
    SoundService() = delete;

    static void playTick();
    static void playCompletionAlarm();
    static void playAlarm();
    static void playAlertSound();

    // Installs a backend (not owned) and returns the one it replaces; null
    // restores the silent default.
    static SoundBackend* setBackend(SoundBackend* backend);
    static SoundBackend* backend();
};
