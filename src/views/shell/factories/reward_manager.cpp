#include "views/shell/screen_factories.h"

#include "views/shell/placeholder_page.h"

QWidget* ScreenFactories::rewardManager(AppServices*) { return new PlaceholderPage(QStringLiteral("Privilege Shop")); }
