#include "support/screenshot_shots.h"

// Shots of pairing, chat, inbox and partner directory.
void ScreenshotRunner::_messengerShots() {}
