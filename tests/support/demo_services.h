#pragma once

#include "support/demo_profile.h"
#include "support/screen_fixture.h"

#include <QTextStream>

#include <QCoro/QCoroTask>

#include <cstdio>

// The fixture's services started over a lived-in profile, its live state
// (running timers, pending proofs) applied; null, said on stderr, when the
// profile could not be written.
inline AppServices* startOnDemoProfile(ScreenFixture& fixture) {
    DemoProfileOptions options;
    options.now = fixture.clock.now();
    if (!QCoro::waitFor(DemoProfileWriter::write(fixture.store.get(), options))) {
        QTextStream(stderr) << "the demo profile could not be written\n";
        return nullptr;
    }
    AppServices* services = fixture.start();
    QCoro::waitFor(DemoProfileWriter::applyLiveState(services, fixture.clock.now()));
    return services;
}
