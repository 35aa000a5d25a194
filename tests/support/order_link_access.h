#pragma once

#include "link/order_link.h"
#include "link/sync_service.h"

#include <QCoro/QCoroTask>

// The order link's inner steps that tests and benchmarks drive directly: an
// envelope handed to the order link without the common steps of message
// processing, and a state report made at once, past its pace.
struct OrderLinkTestAccess {
    static QCoro::Task<void> handleOrderLinkMessage(OrderLink& link, SyncMessage message, MessageOrigin origin) {
        return link._handleOrderLinkMessage(std::move(message), std::move(origin));
    }
    static QCoro::Task<void> handleOrderLinkMessage(SyncService& sync, SyncMessage message, MessageOrigin origin) {
        return handleOrderLinkMessage(*sync.orderLink(), std::move(message), std::move(origin));
    }
    static QCoro::Task<void> doBroadcastNow(OrderLink& link) { return link._doBroadcastNow(); }
    static QCoro::Task<void> doBroadcastNow(SyncService& sync) { return doBroadcastNow(*sync.orderLink()); }
    // The same, sent even when it carries nothing the last one did not.
    static QCoro::Task<void> doBroadcastNowEvenIfUnchanged(SyncService& sync) {
        sync.orderLink()->_unchangedReport = OrderLink::UnchangedReport::toAll;
        return doBroadcastNow(sync);
    }
    // The bodies of the Player's state report as it stands, made here and
    // now under `passphrase`: one per part the report goes in.
    static QList<QByteArray> stateReportBodies(SyncService& sync, const QString& passphrase) {
        return sync.orderLink()->_stateReportBodiesNow(passphrase);
    }
    // What tells the report as it stands from the last one sent.
    static QByteArray stateFingerprint(SyncService& sync) { return sync.orderLink()->_stateFingerprintNow(); }
};
