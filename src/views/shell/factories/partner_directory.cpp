#include "views/shell/screen_factories.h"

#include "views/shell/placeholder_page.h"

QWidget* ScreenFactories::partnerDirectory(AppServices*) { return new PlaceholderPage(QStringLiteral("Partners")); }
