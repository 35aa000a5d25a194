#include "support/screenshot_shots.h"

// Shots of statistics, equipment and the rewards shop.
void ScreenshotRunner::_playerPeripheryShots() {}
