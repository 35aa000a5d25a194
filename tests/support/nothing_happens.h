#pragma once

#include <QTest>

// The one fixed wait a test may make. Everything that is meant to happen is
// awaited (QTRY_*, QSignalSpy::wait, a condition the event loop is spun for).
// What must NOT happen has no event to await: no second copy arrives, nothing
// reconnects, no notice shows, a timer that was stopped stays quiet. A test of
// that runs the event loop for a while and then looks; `ms` is the time in which
// the thing, were it to happen, would have happened (a timer's interval, a relay's
// delay, a round trip on loopback).
inline void waitToShowNothingHappens(int ms) { QTest::qWait(ms); }
