#pragma once

#include "link/sync_service.h"

#include <QString>

// The role this installation is used in; the home screen shows its tabs.
enum class AppRole { player, director };

QString appRoleName(AppRole role);
// The role of that value name; any other name reads as the Player.
AppRole appRoleFromName(const QString& name);
ConnectionRole toConnectionRole(AppRole role);
