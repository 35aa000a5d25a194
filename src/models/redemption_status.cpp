/*
 * Turns a redemption state into its name and back through one shared name table, and builds the
 * printed form from that name.
 */
#include "models/redemption_status.h"

#include "models/enum_names.h"

QString valueName(RedemptionStatus value) { return enumnames::nameOf(value, redemptionStatusNames); }

std::optional<RedemptionStatus> redemptionStatusFromName(const QString& name) {
    return enumnames::valueOf<RedemptionStatus>(name, redemptionStatusNames);
}

QString displayText(RedemptionStatus value) { return QStringLiteral("RedemptionStatus.") + valueName(value); }
