#include "support/screenshot_shots.h"

// Shots of the lock screen, the calculator decoy and the settings screen.
void ScreenshotRunner::_securityShots() {}
