#include "views/shell/screen_factories.h"

#include "views/player/stats/stats_view.h"

QWidget* ScreenFactories::stats(AppServices* services, QWidget* parent) {
    return new StatsView(services, parent);
}
