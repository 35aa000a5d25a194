/*
 * Makes a new Player dashboard on each call, passing the parent on.
 */
#include "views/player/player_dashboard_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::playerDashboard(AppServices* services, QWidget* parent) {
    return new PlayerDashboardView(services, parent);
}
