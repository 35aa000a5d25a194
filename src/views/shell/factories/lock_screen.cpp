/*
 * Makes the PIN lock screen from the security service, without a parent.
 */
#include "views/shell/lock_screen.h"

#include "app/app_services.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::lockScreen(AppServices* services) { return new PinLockScreen(services->security()); }
