#include "support/screenshot_shots.h"

void ScreenshotRunner::_scheduleShots() {}
