#pragma once

#include <QList>
#include <QString>

#include <optional>

// The four synthesised alarm sounds, in the order the settings list them.
enum class AlarmSoundPreset { melodicChime, zenBell, cyberPulse, digitalBeep };

namespace AlarmSoundPresets {
// Every preset in enumeration order.
const QList<AlarmSoundPreset>& all();
// The value name ("melodicChime"), the form the preference keeps.
QString name(AlarmSoundPreset preset);
// "AlarmSoundPreset." and the value name.
QString textForm(AlarmSoundPreset preset);
// What the settings screen shows ("Warm Cathedral Chime", …).
QString label(AlarmSoundPreset preset);
// The preset of that value name, or none.
std::optional<AlarmSoundPreset> fromName(const QString& name);
}  // namespace AlarmSoundPresets
