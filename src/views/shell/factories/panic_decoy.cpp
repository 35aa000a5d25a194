/*
 * Makes the decoy screen from the security service, without a parent.
 */
#include "app/app_services.h"
#include "views/shell/panic_decoy_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::panicDecoy(AppServices* services) { return new PanicDecoyView(services->security()); }
