/*
 * Makes a new stats screen on each call, passing the parent on.
 */
#include "views/player/stats/stats_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::stats(AppServices* services, QWidget* parent) { return new StatsView(services, parent); }
