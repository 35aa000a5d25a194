#pragma once

#include <QString>

// How a schedule rule chooses the moment it fires.
enum class ScheduleTimingMode {
    specificTime,  // at the time of day of the rule's chosen date-time
    randomWindow,  // at a random moment inside a daily window
};

inline constexpr const char* scheduleTimingModeNames[] = {"specificTime", "randomWindow"};

inline QString scheduleTimingModeName(ScheduleTimingMode value) {
    return QString::fromLatin1(scheduleTimingModeNames[static_cast<int>(value)]);
}
