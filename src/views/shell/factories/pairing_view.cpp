#include "views/shell/screen_factories.h"

#include "views/shell/placeholder_page.h"
#include "views/shell/screens.h"

QWidget* ScreenFactories::pairingView(AppServices*) {
    return Screens::page(QStringLiteral("Partner Link"), new PlaceholderPage(QStringLiteral("Partner Link")),
                         QStringLiteral("pairingPage"));
}
