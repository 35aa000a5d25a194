/*
 * Lets a test play the far side of the link. addContact() registers a contact and returns it,
 * receive() hands the sync service one message from that contact, and report() builds a state
 * payload and sends it through receive(). The remaining helpers read what the window shows
 * afterwards.
 */
#pragma once

// Shared by the Director screen tests: the dashboard in a window with a page
// stack on fixture services, and ways to put data where the link would.

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "support/sync_service_access.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace directortest {

// The secret is derived from the id, so contacts with different ids never share one. The relay
// host is taken from the running sync service, so both name the same host.
inline PartnerContact addContact(AppServices* services, const QString& id, const QString& code,
                                 const QString& name = QStringLiteral("Sam")) {
    PartnerContact contact;
    contact.id = id;
    contact.displayName = name;
    contact.pairingCode = code;
    contact.pairingSecret = QStringLiteral("secret-") + id;
    contact.role = PartnerRole::submissive;
    contact.customRelayHost = services->sync()->relayHost();
    services->partners()->addContact(contact);
    return contact;
}

// A message as if it had arrived from the contact under its secret.
inline void receive(AppServices* services, const PartnerContact& from, SyncMessageType type, Json payload) {
    // Sender and origin below carry the same id, so the message and the key it came under agree on
    // who sent it.
    const SyncMessage message{
        .type = type, .senderId = from.id, .timestamp = recordTime(), .payload = std::move(payload)};
    const MessageOrigin origin{MessageOrigin::Key::contactSecret, from.id, QStringLiteral("relay")};
    // Waits for the handler to finish, so a test can check the effects as soon as this returns.
    QCoro::waitFor(SyncServiceTestAccess::handleSyncMessage(*services->sync(), message, origin));
}

// The Player's state report: its figures, reviews, orders and pending requests.
inline void report(AppServices* services, const PartnerContact& from, qint64 tokens, qint64 streak,
                   const QList<ActiveOrder>& active = {}, const QList<ActiveOrder>& reviews = {},
                   const QList<ActiveRedemption>& requests = {}) {
    Json payload = Json::object();
    payload["tokens"] = tokens;
    payload["streak"] = streak;
    // Made an array explicitly, so an empty list is sent as [] and the key is still present.
    Json activeJson = Json::array();
    for (const ActiveOrder& order : active)
        activeJson.push_back(order.toJson());
    payload["activeOrders"] = activeJson;
    Json reviewJson = Json::array();
    for (const ActiveOrder& order : reviews)
        reviewJson.push_back(order.toJson());
    payload["underReviewOrders"] = reviewJson;
    Json requestJson = Json::array();
    for (const ActiveRedemption& request : requests)
        requestJson.push_back(request.toJson());
    payload["pendingRedemptions"] = requestJson;
    receive(services, from, SyncMessageType::sendState, payload);
}

// Empty when there is no notice, which looks the same as a notice without text.
inline QString noticeText(QWidget* window) {
    FloatingNotice* notice = FloatingNotice::current(window);
    return notice ? notice->text() : QString();
}

// Null if the window has no dialog host, so it can be asked before a dialog was opened.
inline OverlayPanel* topPanel(QWidget* window) {
    OverlayDialogHost* host = OverlayDialogHost::existing(window);
    return host ? host->topPanel() : nullptr;
}

}  // namespace directortest
