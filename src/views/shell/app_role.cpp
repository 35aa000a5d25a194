/*
 * Converts the role to and from its stored name and to the link's role; whatever is not Director
 * becomes Player.
 */
#include "views/shell/app_role.h"

QString appRoleName(AppRole role) {
    return role == AppRole::director ? QStringLiteral("director") : QStringLiteral("player");
}

AppRole appRoleFromName(const QString& name) {
    return name == QLatin1String("director") ? AppRole::director : AppRole::player;
}

ConnectionRole toConnectionRole(AppRole role) {
    return role == AppRole::director ? ConnectionRole::director : ConnectionRole::player;
}
