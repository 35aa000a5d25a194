/*
 * Maps each preset to its stored name and its on-screen label, and finds the preset for a stored
 * name by comparing it with name() for each entry of all(), so the two directions cannot disagree.
 */
#include "core/sound/alarm_sound_preset.h"

const QList<AlarmSoundPreset>& AlarmSoundPresets::all() {
    static const QList<AlarmSoundPreset> presets{AlarmSoundPreset::melodicChime, AlarmSoundPreset::zenBell,
                                                 AlarmSoundPreset::cyberPulse, AlarmSoundPreset::digitalBeep};
    return presets;
}

// SoundService stores this string as the chosen preset; if one changes, a choice saved earlier no
// longer matches and init() falls back to melodicChime.
QString AlarmSoundPresets::name(AlarmSoundPreset preset) {
    switch (preset) {
    case AlarmSoundPreset::melodicChime:
        return QStringLiteral("melodicChime");
    case AlarmSoundPreset::zenBell:
        return QStringLiteral("zenBell");
    case AlarmSoundPreset::cyberPulse:
        return QStringLiteral("cyberPulse");
    case AlarmSoundPreset::digitalBeep:
        return QStringLiteral("digitalBeep");
    }
    return QStringLiteral("melodicChime");
}

QString AlarmSoundPresets::textForm(AlarmSoundPreset preset) {
    return QStringLiteral("AlarmSoundPreset.") + name(preset);
}

QString AlarmSoundPresets::label(AlarmSoundPreset preset) {
    switch (preset) {
    case AlarmSoundPreset::melodicChime:
        return QStringLiteral("Warm Cathedral Chime");
    case AlarmSoundPreset::zenBell:
        return QStringLiteral("Deep Tibetan Singing Bowl");
    case AlarmSoundPreset::cyberPulse:
        return QStringLiteral("Ambient Synth Swell");
    case AlarmSoundPreset::digitalBeep:
        return QStringLiteral("Minimalist Acoustic Ding");
    }
    return {};
}

// The match is exact and case-sensitive: "zenBell" is found, "AlarmSoundPreset.zenBell" is not. A
// preset left out of all() would not be found either.
std::optional<AlarmSoundPreset> AlarmSoundPresets::fromName(const QString& name) {
    for (AlarmSoundPreset preset : all())
        if (AlarmSoundPresets::name(preset) == name)
            return preset;
    return std::nullopt;
}
