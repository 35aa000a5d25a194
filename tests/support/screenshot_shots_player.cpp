#include "support/screenshot_shots.h"

// Shots of the Player dashboard, order cards, proof and draw dialogs.
void ScreenshotRunner::_playerShots() {}
