#pragma once

// Work started at start-up beside the window (setting up TLS, synthesising the
// alarm sounds) runs at a lower priority than the window's thread, so on a
// machine with few cores it takes what the window leaves instead of sharing
// the time before the first frame evenly. It is only lowered, never stopped:
// on a busy machine it still finishes.
void lowerCurrentThreadPriority();
