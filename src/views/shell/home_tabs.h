#pragma once

#include "views/shell/app_role.h"

#include <QList>
#include <QString>

// One destination of the home screen's navigation.
struct HomeTab {
    QString label;
    QString icon;          // outlined
    QString selectedIcon;  // filled, for the selected tab
    QString objectName;    // of its navigation button
};

namespace HomeTabs {
// The Player's seven and the Director's six tabs, in order.
QList<HomeTab> of(AppRole role);
// The tabs that carry a count badge.
constexpr int chatIndex = 4;
constexpr int partnersIndex = 3;  // the Director's
constexpr int playerDashboardIndex = 0;
}  // namespace HomeTabs
