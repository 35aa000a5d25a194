#pragma once

#include <QString>

#include <optional>

// How a directive is timed.
enum class DurationType { instant, actionTimer, deadlineCountdown, actionWithDeadline, dailyWindow };

inline constexpr const char* const durationTypeNames[] = {"instant", "actionTimer", "deadlineCountdown",
                                                          "actionWithDeadline", "dailyWindow"};

QString valueName(DurationType value);
// The value with exactly this name, or none. The legacy name "timedCountdown"
// still found in old packs and stores reads as deadlineCountdown.
std::optional<DurationType> durationTypeFromName(const QString& name);
