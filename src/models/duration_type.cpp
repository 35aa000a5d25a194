/*
 * Maps duration types to stored names and back; the legacy name is tried first and is never
 * written.
 */
#include "models/duration_type.h"

#include "models/enum_names.h"

QString valueName(DurationType value) { return enumnames::nameOf(value, durationTypeNames); }

std::optional<DurationType> durationTypeFromName(const QString& name) {
    if (name == QLatin1String("timedCountdown"))
        return DurationType::deadlineCountdown;
    return enumnames::valueOf<DurationType>(name, durationTypeNames);
}
