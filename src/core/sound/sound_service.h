#pragma once

#include "core/sound/alarm_sound_preset.h"
#include "platform/sound_output.h"
#include "platform/store_keys.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PreferencesStore;

// Replaces the whole alarm behaviour, for tests that only count which sound
// was asked for. Each call a service makes lands here instead of the player.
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

// The application's alarm: one of the four synthesised presets or a sound
// file the user picked, and the audio settings that choose between them.
// Static operations over static state that lives for the whole run. Alarms
// sound only while audio alerts are on (off by default); previews always
// play. Nothing is reported back: storage, file and playback failures end in
// silence (and a heavy haptic request).
class SoundService {
public:
    SoundService() = delete;

    static constexpr const char* kAlertsEnabledKey = storekeys::audioAlertsEnabled.name;
    static constexpr const char* kPresetKey = storekeys::alarmPreset.name;
    static constexpr const char* kCustomPathKey = storekeys::customSoundPath.name;
    static constexpr const char* kCustomNameKey = storekeys::customSoundName.name;
    static constexpr const char* kUseCustomKey = storekeys::useCustomSound.name;

    // Loads the settings from the store (which the setters then write to) and
    // synthesises the presets; once per run. A custom file that is gone is
    // dropped from memory while its keys stay stored.
    static QCoro::Task<void> init(PreferencesStore* store);
    static bool isInitialized();
    // The store the setters write to (not owned); null writes nothing.
    static void setStore(PreferencesStore* store);
    static PreferencesStore* store();

    // The alarms: nothing while audio alerts are off; otherwise the custom
    // file when chosen and present right now, else the current preset.
    static void playAlarm();
    static void playCompletionAlarm();
    static void playAlertSound();
    // The selection-click haptic when an action timer starts.
    static void playTick();
    // While the calculator disguise shows no alarm sounds (previews are the
    // user's own doing and still play).
    static void setDisguiseShown(bool shown);

    // Previews: play whatever the audio-alerts setting says.
    static void playPreset(AlarmSoundPreset preset);
    // The given file, or the stored custom file without one.
    static void playCustomSound(const std::optional<QString>& path = std::nullopt);
    static void requestHaptic(HapticFeedback feedback);

    // Each changes the state at once, then writes its keys.
    static void selectPreset(AlarmSoundPreset preset);
    static void setCustomSound(const QString& path, const QString& name);
    // Deletes the stored custom file, then forgets it.
    static void clearCustomSound();
    static void setAudioAlertsEnabled(bool enabled);

    static bool audioAlertsEnabled();
    static AlarmSoundPreset currentPreset();
    static std::optional<QString> customSoundPath();
    static std::optional<QString> customSoundName();
    static bool useCustomSound();
    // The preset's WAV bytes, synthesised on first need and kept.
    static QByteArray presetWav(AlarmSoundPreset preset);

    // Installs a backend (not owned) that takes the four alarm and tick calls,
    // and returns the one it replaces; null restores the real behaviour.
    static SoundBackend* setBackend(SoundBackend* backend);
    static SoundBackend* backend();
    // Installs where sounds are played (not owned) and returns the previous
    // one; null restores the audio device, made on first use.
    static SoundOutput* setOutput(SoundOutput* output);

    // Back to the start-up state: default settings, no store, no cache (tests).
    static void reset();

private:
    static void _synthesiseAlarmPresetInBackground();
    static void _playCompletionAlarm();
    static SoundOutput* _output();
};
