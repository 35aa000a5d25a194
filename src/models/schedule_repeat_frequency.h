#pragma once

#include <QString>

// How the next trigger of a schedule rule follows a firing.
enum class RepeatFrequency {
    once,
    hourly,
    daily,
    weekly,
};

inline constexpr const char* repeatFrequencyNames[] = {"once", "hourly", "daily", "weekly"};

inline QString repeatFrequencyName(RepeatFrequency value) {
    return QString::fromLatin1(repeatFrequencyNames[static_cast<int>(value)]);
}
