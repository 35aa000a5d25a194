/*
 * Makes a new Director dashboard on each call, passing the parent on.
 */
#include "views/director/director_dashboard_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::directorDashboard(AppServices* services, QWidget* parent) {
    return new DirectorDashboardView(services, parent);
}
