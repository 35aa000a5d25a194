/*
 * Holds the one shared system clock, built on first use.
 */
#include "platform/clock.h"

Clock* Clock::system() {
    static SystemClock clock;
    return &clock;
}
