#include "views/shell/screen_factories.h"

#include "views/player/player_dashboard_view.h"

QWidget* ScreenFactories::playerDashboard(AppServices* services) { return new PlayerDashboardView(services); }
