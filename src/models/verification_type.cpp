/*
 * Translates between proof kinds and their names in both directions through one shared table.
 */
#include "models/verification_type.h"

#include "models/enum_names.h"

QString valueName(VerificationType value) { return enumnames::nameOf(value, verificationTypeNames); }

std::optional<VerificationType> verificationTypeFromName(const QString& name) {
    return enumnames::valueOf<VerificationType>(name, verificationTypeNames);
}
