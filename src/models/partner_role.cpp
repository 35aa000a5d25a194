/*
 * Maps roles to their stored names and back through one table.
 */
#include "models/partner_role.h"

#include <array>

namespace {
// Indexed by enum value, so it must keep PartnerRole's order; a role without an entry makes at()
// throw.
constexpr std::array<const char*, 3> kNames = {"submissive", "dominant", "peer"};
}

QString partnerRoleName(PartnerRole role) { return QString::fromLatin1(kNames.at(static_cast<size_t>(role))); }

PartnerRole partnerRoleFromName(const QString& name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i]))
            return static_cast<PartnerRole>(i);
    return PartnerRole::submissive;
}

QString partnerRoleText(PartnerRole role) { return QStringLiteral("PartnerRole.") + partnerRoleName(role); }
