#include "views/shell/screen_factories.h"

#include "views/schedules/schedule_order_dialog.h"

bool ScreenFactories::openScheduleDialog(QWidget* context, AppServices* services, AppRole role) {
    if (!context || !services)
        return false;
    ScheduleOrderDialog::show(context, services, role == AppRole::director);
    return true;
}
