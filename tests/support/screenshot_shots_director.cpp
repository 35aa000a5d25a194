#include "support/screenshot_shots.h"

// Shots of the Director dashboard, reviews, requests, dispatch and the custom directive.
void ScreenshotRunner::_directorShots() {}
