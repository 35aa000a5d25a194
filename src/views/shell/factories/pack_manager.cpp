#include "views/shell/screen_factories.h"

#include "views/shell/placeholder_page.h"

QWidget* ScreenFactories::packManager(AppServices*) { return new PlaceholderPage(QStringLiteral("Packs")); }
