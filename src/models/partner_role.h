#pragma once

#include <QString>

// A partner's role as this device sees it; travels and is stored by value name.
enum class PartnerRole { submissive, dominant, peer };

QString partnerRoleName(PartnerRole role);
// The value name matched exactly; any other name reads as `submissive`.
PartnerRole partnerRoleFromName(const QString& name);
// "PartnerRole." + value name, for diagnostics.
QString partnerRoleText(PartnerRole role);
