#include "views/shell/screen_factories.h"

bool ScreenFactories::openScheduleDialog(QWidget*, AppServices*, AppRole) { return false; }
