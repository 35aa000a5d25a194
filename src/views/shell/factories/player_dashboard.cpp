#include "views/shell/screen_factories.h"

#include "views/player/player_dashboard_view.h"

QWidget* ScreenFactories::playerDashboard(AppServices* services, QWidget* parent) {
    return new PlayerDashboardView(services, parent);
}
