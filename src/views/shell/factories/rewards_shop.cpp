#include "views/shell/screen_factories.h"

#include "views/shell/placeholder_page.h"

QWidget* ScreenFactories::rewardsShop(AppServices*) { return new PlaceholderPage(QStringLiteral("Rewards")); }
