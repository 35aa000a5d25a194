/*
 * Builds a live set-up in steps: a relay, the screen's services pointed at it, then partner stacks
 * paired with them. start() has to come first, because addPartner() uses the relay's host and
 * pairWith() reads the services pointer that start() fills in.
 */
#include "support/live_relay_screen.h"

#include "app/app_services.h"
#include "link/partner_service.h"

#include <QTest>

#include <QCoro/QCoroTask>

LiveRelayScreen::~LiveRelayScreen() { _partners.clear(); }

bool LiveRelayScreen::start(ConnectionRole role, int timeoutMs) {
    if (!relay.start())
        return false;
    services = screen.start(relay.host());
    SyncService* sync = services->sync();
    LinkStack::shortenTimers(*sync);
    sync->setRelayHostNames(relay.host(), LinkStack::kClosedHost);
    sync->setAppRole(role);
    return QTest::qWaitFor([sync] { return sync->status() == ConnectionStatus::connected; }, timeoutMs);
}

LinkStack* LiveRelayScreen::addPartner(ConnectionRole role) {
    auto partner = std::make_unique<LinkStack>(relay.host(), role);
    if (!partner->start())
        return nullptr;
    // The vector holds pointers, so the address returned here stays valid when later partners make
    // it grow.
    _partners.push_back(std::move(partner));
    return _partners.back().get();
}

bool LiveRelayScreen::pairWith(LinkStack& partner, const QString& nickname, PartnerRole partnerRole) {
    const PairingSide mine{.sync = services->sync(), .partners = services->partners()};
    const PairingSide theirs{.sync = partner.sync, .partners = partner.partners};
    if (!pairSides(mine, theirs, nickname, partnerRole))
        return false;
    // waitFor() spins the event loop until the task ends, so both sides have finished
    // resubscribing on return.
    QCoro::waitFor(mine.sync->resubscribeAllTopics());
    QCoro::waitFor(theirs.sync->resubscribeAllTopics());
    return true;
}
