#pragma once

// A Director installation as the whole application builds it (AppServices on
// its own store), pointed at a test relay, for end-to-end tests that drive
// the Director's real screens against LinkStack Players.

#include "app/app_services.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/link_stack.h"
#include "support/test_relay.h"

#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace directorapp {

// Started, in the Director role under `nickname`, connected to the relay; none on failure.
inline std::unique_ptr<AppServices> start(PreferencesStore* store, const TestRelay& relay, const QString& nickname) {
    qputenv("QUENVIX_DEFAULT_RELAY", relay.host().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", LinkStack::kClosedHost.toUtf8());
    auto director = std::make_unique<AppServices>(store);
    QCoro::waitFor(director->start());
    LinkStack::shortenTimers(*director->sync());
    director->sync()->setAppRole(ConnectionRole::director);
    director->sync()->setNickname(nickname);
    if (!QTest::qWaitFor([&] { return director->sync()->status() == ConnectionStatus::connected; }, 5000))
        return nullptr;
    return director;
}

// The Director asks the Player to pair and the Player accepts: true once the
// Director holds the Player under the Player's name.
inline bool pair(AppServices& director, LinkStack& player) {
    return pairSides({.sync = director.sync(), .partners = director.partners()},
                     {.sync = player.sync, .partners = player.partners}, QString(), PartnerRole::submissive);
}

}  // namespace directorapp
