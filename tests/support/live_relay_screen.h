#pragma once

// A screen's services on a live loopback relay, with partner installations
// beside it: the set-up of a screen test that sends and receives for real.
// The screen's services are a ScreenFixture (a hand-set clock, its own
// in-memory store); each partner is a LinkStack on the same TestRelay. The
// toasts and alarms of all of them are recorded, none reaches the desktop.

#include "link/sync_service.h"
#include "models/partner_contact.h"
#include "support/link_stack.h"
#include "support/screen_fixture.h"
#include "support/test_relay.h"

#include <QString>

#include <memory>
#include <vector>

class AppServices;

class LiveRelayScreen {
public:
    LiveRelayScreen() = default;
    // The partners first, then the screen's services, the recorder and the relay.
    ~LiveRelayScreen();
    LiveRelayScreen(const LiveRelayScreen&) = delete;
    LiveRelayScreen& operator=(const LiveRelayScreen&) = delete;

    // Starts the relay and the screen's services in `role`, their link with
    // the stacks' short timers and a backing host where nothing listens.
    // True once the link is connected.
    bool start(ConnectionRole role, int timeoutMs = 5000);
    // A partner installation on the same relay, started; null when it did not connect.
    LinkStack* addPartner(ConnectionRole role);
    // The screen's services ask `partner` to pair, naming it `nickname` in
    // `partnerRole`, and the partner accepts; then both listen anew on every
    // topic. True when both hold each other and the screen's side is accepted.
    bool pairWith(LinkStack& partner, const QString& nickname, PartnerRole partnerRole);

    TestRelay relay;
    LinkEffects effects;
    ScreenFixture screen;
    // The screen's services, once started.
    AppServices* services = nullptr;

private:
    std::vector<std::unique_ptr<LinkStack>> _partners;
};
