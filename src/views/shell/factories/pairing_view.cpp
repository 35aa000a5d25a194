#include "views/shell/screen_factories.h"

#include "views/messenger/pairing_view.h"

QWidget* ScreenFactories::pairingView(AppServices* services) { return new PairingView(services); }
