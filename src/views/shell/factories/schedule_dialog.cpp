/*
 * Shows the schedule dialog over a widget; false means the context or the services were null and
 * nothing was shown.
 */
#include "views/schedules/schedule_order_dialog.h"
#include "views/shell/screen_factories.h"

bool ScreenFactories::openScheduleDialog(QWidget* context, AppServices* services, AppRole role) {
    if (!context || !services)
        return false;
    ScheduleOrderDialog::show(context, services, role == AppRole::director);
    return true;
}
