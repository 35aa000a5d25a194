#include "views/shell/screen_factories.h"

#include "views/shell/placeholder_page.h"

QWidget* ScreenFactories::questsHub(AppServices*, AppRole) { return new PlaceholderPage(QStringLiteral("Quests")); }
