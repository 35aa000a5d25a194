/*
 * Makes the pairing screen without a parent, so the caller places it.
 */
#include "views/messenger/pairing_view.h"

#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::pairingView(AppServices* services) { return new PairingView(services); }
