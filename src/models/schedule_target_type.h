#pragma once

#include <QString>

// What a schedule rule does when it fires.
enum class ScheduleTargetType {
    directorDispatch,  // dispatch a directive to a partner over the link
    playerSelfDraw,    // draw a random directive and assign it on this device
};

// Value names in declared order; the JSON form stores a value by its name.
inline constexpr const char* scheduleTargetTypeNames[] = {"directorDispatch", "playerSelfDraw"};

inline QString scheduleTargetTypeName(ScheduleTargetType value) {
    return QString::fromLatin1(scheduleTargetTypeNames[static_cast<int>(value)]);
}
