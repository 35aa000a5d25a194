// The order link is OrderLink's; here it is made over the seams it uses of
// this front, and the operations the rest of the program calls are handed on.

#include "link/incoming_pipeline.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"

void SyncService::_setUpOrderLink() {
    OrderLink::Seams seams{
        .sendToTopic =
            [this](QString code, QString passphrase, SyncMessage message, std::optional<QString> host) {
                return sendDirectToTopic(std::move(code), std::move(passphrase), std::move(message), std::move(host));
            },
        .sendToOwnTopic = [this](SyncMessage message) { return sendMessageAsync(std::move(message)); },
        .sendToContact = [this](PartnerContact contact,
                                SyncMessage message) { return _sendToContact(std::move(contact), std::move(message)); },
        .postToTopic =
            [this](QString code, QByteArray body, SyncMessageType type, std::optional<QString> host) {
                return _postToTopic(std::move(code), std::move(body), type, std::move(host));
            },
        .postToOwnTopic = [this](QByteArray body) { return _postToOwnTopic(std::move(body)); },
        .nickname = [this] { return _nickname; },
        .role = [this] { return _role; },
        .isDisposed = [this] { return _isDisposed; },
        .announce = [this] { _announce(); },
        // The pipeline is made after the order link: these ask it only once the link runs.
        .holdProcessedMark = [this](const QString& id) { _incoming->holdProcessedMark(id); },
        .releaseProcessedMark = [this](const QString& id) { _incoming->releaseProcessedMark(id); },
        .forgetProcessedMark = [this](const QString& id) { _incoming->forgetProcessed(id); },
        .incomingWaiting = [this] { return _incoming->pendingIncomingCount(); },
        .releaseOffThread = [this](std::shared_ptr<const void> held) { _incoming->releaseOffThread(std::move(held)); },
        .contactOfSender = [this](const SyncMessage& message, const MessageOrigin& origin,
                                  const QString& senderCode) { return _contactOfSender(message, origin, senderCode); },
        .sharedKeySender = [this](const SyncMessage& message,
                                  const MessageOrigin& origin) { return _sharedKeySender(message, origin); },
        .isAddressedElsewhere = [this](const Json& payload) { return !_pairing->isForThisDevice(payload); },
    };
    _orderLink = new OrderLink(_store, _engine, _clock, &_identity, _publisher, std::move(seams), this);
    connect(_orderLink, &OrderLink::orderReceived, this, &SyncService::orderReceived);
}

QList<ActiveOrder> SyncService::remoteActiveOrders() const { return _orderLink->remoteActiveOrders(); }
QList<ActiveOrder> SyncService::remoteReviewOrders() const { return _orderLink->remoteReviewOrders(); }
QList<ActiveRedemption> SyncService::pendingRedemptions() const { return _orderLink->pendingRedemptions(); }
qint64 SyncService::remoteTokens() const { return _orderLink->remoteTokens(); }
qint64 SyncService::remoteStreak() const { return _orderLink->remoteStreak(); }
QStringList SyncService::confirmedOrderKeys() const { return _orderLink->confirmedOrderKeys(); }

bool SyncService::isOrderConfirmedOnPlayer(const ActiveOrder& entry) const {
    return _orderLink->isOrderConfirmedOnPlayer(entry);
}

const DirectorMirror& SyncService::mirrorOf(const QString& playerId) const { return _orderLink->mirrorOf(playerId); }

QCoro::Task<bool> SyncService::answerReportedRedemption(QString redemptionId, bool grant,
                                                        std::optional<QString> reason) {
    return _orderLink->answerReportedRedemption(std::move(redemptionId), grant, std::move(reason));
}

bool SyncService::hasAnsweredRedemption(const QString& redemptionId) const {
    return _orderLink->hasAnsweredRedemption(redemptionId);
}

std::optional<ActiveRedemption> SyncService::reportedRedemption(const QString& redemptionId) const {
    return _orderLink->reportedRedemption(redemptionId);
}

bool SyncService::dispatchOrderToPlayer(const OrderItem& order, const PartnerContact& target) {
    return _orderLink->dispatchOrderToPlayer(order, target);
}

QCoro::Task<bool> SyncService::deliverOrderToPlayer(OrderItem order, PartnerContact target, bool* started) {
    return _orderLink->deliverOrderToPlayer(std::move(order), std::move(target), started);
}

bool SyncService::dispatchQuestToPlayer(const Quest& quest, const std::optional<PartnerContact>& target) {
    return _orderLink->dispatchQuestToPlayer(quest, target);
}

QCoro::Task<bool> SyncService::deliverQuestToPlayer(Quest quest, std::optional<PartnerContact> target, bool* started) {
    return _orderLink->deliverQuestToPlayer(std::move(quest), std::move(target), started);
}

QCoro::Task<bool> SyncService::resendDispatchedOrder(ActiveOrder entry) {
    return _orderLink->resendDispatchedOrder(std::move(entry));
}

QCoro::Task<bool> SyncService::recallDispatchedOrder(QString activeOrderId, QString orderId, QString orderTitle,
                                                     std::optional<QString> partnerCode) {
    return _orderLink->recallDispatchedOrder(std::move(activeOrderId), std::move(orderId), std::move(orderTitle),
                                             std::move(partnerCode));
}

void SyncService::clearRemoteActiveOrder(const QString& activeOrderId, const QString& orderId,
                                         const QString& orderTitle) {
    _orderLink->clearRemoteActiveOrder(activeOrderId, orderId, orderTitle);
}

void SyncService::clearRemoteReviewOrder(const QString& activeOrderId, const QString& orderId,
                                         const QString& orderTitle) {
    _orderLink->clearRemoteReviewOrder(activeOrderId, orderId, orderTitle);
}

void SyncService::clearAllRemoteReviews() { _orderLink->clearAllRemoteReviews(); }
void SyncService::clearAllRemoteOrders() { _orderLink->clearAllRemoteOrders(); }
void SyncService::clearAllFailedRemoteOrders() { _orderLink->clearAllFailedRemoteOrders(); }
void SyncService::purgeAllDirectivesAndReviews() { _orderLink->purgeAllDirectivesAndReviews(); }
QCoro::Task<void> SyncService::forceResyncDashboard() { return _orderLink->forceResyncDashboard(); }

QCoro::Task<bool> SyncService::requestStateFromPlayer(std::optional<QString> targetCode) {
    return _orderLink->requestStateFromPlayer(std::move(targetCode));
}

QCoro::Task<bool> SyncService::approvePlayerProof(QString activeOrderId) {
    return _orderLink->approvePlayerProof(std::move(activeOrderId));
}

QCoro::Task<bool> SyncService::rejectPlayerProof(QString activeOrderId, QString reason, bool returnToQueue) {
    return _orderLink->rejectPlayerProof(std::move(activeOrderId), std::move(reason), returnToQueue);
}

QCoro::Task<bool> SyncService::adjustPlayerTokens(qint64 delta, QString reason,
                                                  std::optional<PartnerContact> recipient) {
    return _orderLink->adjustPlayerTokens(delta, std::move(reason), std::move(recipient));
}

void SyncService::broadcastPlayerState() { _orderLink->broadcastPlayerState(); }
void SyncService::sendProofForReview(const ActiveOrder& order) { _orderLink->sendProofForReview(order); }
