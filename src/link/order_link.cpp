#include "link/order_link.h"

#include "core/notifications/notification_service.h"
#include "core/security/encryption_helper.h"
#include "core/sound/sound_service.h"
#include "core/utils/deferred_saver.h"
#include "core/utils/json_read.h"
#include "core/utils/text_formats.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/state_broadcast_pacer.h"
#include "models/imported_records.h"
#include "models/order_pack.h"
#include "platform/clock.h"
#include "platform/pool_task.h"
#include "platform/preferences_store.h"
#include "platform/store_keys.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QPointer>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <exception>

namespace {

const QString kSelfId = QString::fromLatin1(PartnerContact::kSelfId);

QString normalizedCode(const QString& code) { return code.trimmed().toUpper(); }

bool isUnfinished(OrderStatus status) {
    return status == OrderStatus::active || status == OrderStatus::pending || status == OrderStatus::paused ||
           status == OrderStatus::underReview;
}

// The key's text when it holds text; a value of another kind throws.
std::optional<QString> textAt(const Json& payload, const char* key) { return jsonread::optionalText(payload, key); }

}  // namespace

// ---- Shared helpers of the order link.

OrderLink::OrderLink(PreferencesStore* store, OrderEngine* engine, Clock* clock, const LinkIdentity* identity,
                     RelayPublisher* publisher, Seams seams, QObject* parent)
    : QObject(parent),
      _store(store),
      _engine(engine),
      _clock(clock),
      _identity(identity),
      _publisher(publisher),
      _seams(std::move(seams)) {
    _broadcastPacer = new StateBroadcastPacer([this] { _doBroadcastNow(); }, _clock, this);
    _mirrorSaver = new DeferredSaver(this);
    _mirrorSaver->shareTurnOf(_store);
    if (_engine) {
        connect(_engine, &OrderEngine::changed, this, &OrderLink::_onEngineChanged);
        connect(_engine, &OrderEngine::activeOrdersLoaded, this, [this] {
            if (std::exchange(_reportAwaitsOrders, false))
                _doBroadcastNow();  // not waited for
        });
    }
}

OrderLink::~OrderLink() {
    // The saver is a child: what it still holds is written while the mirrors it writes exist.
    _mirrorSaver->flush();
}

void OrderLink::setServices(PartnerService* partners, QuestService* quests) {
    _partnerService = partners;
    _questService = quests;
}

QString OrderLink::_orderSenderName() const {
    const QString nickname = _seams.nickname();
    if (!nickname.isEmpty())
        return nickname;
    return _seams.role() == ConnectionRole::director ? QStringLiteral("Director") : QStringLiteral("Dominant");
}

SyncMessage OrderLink::_newOrderEnvelope(SyncMessageType type, Json payload) const {
    return SyncMessage{
        .type = type, .senderId = _identity->deviceId(), .timestamp = _clock->now(), .payload = std::move(payload)};
}

bool OrderLink::mayReceive(const PartnerContact& contact) const {
    return PartnerService::mayReceive(_partnerService, contact);
}

bool OrderLink::_startPublicationTo(const PartnerContact& contact, const SyncMessage& message) {
    if (!mayReceive(contact))
        return false;
    _seams.sendToTopic(contact.pairingCode, contact.pairingSecret, message, _publisher->hostFor(contact));
    return true;
}

bool OrderLink::_startPublicationToCode(const QString& code, const SyncMessage& message) {
    if (code.isEmpty())
        return false;
    if (_partnerService)
        if (const std::optional<PartnerContact> contact = _partnerService->findContactByCode(code))
            return _startPublicationTo(*contact, message);
    _seams.sendToTopic(code, _identity->secret(), message, _publisher->ownHost());
    return true;
}

bool OrderLink::_startOwnTopicCopies(const SyncMessage& message) {
    bool started = false;
    if (!_identity->code().isEmpty()) {
        _seams.sendToTopic(_identity->code(), _identity->secret(), message, _publisher->ownHost());
        started = true;
    }
    _seams.sendToOwnTopic(message);
    return started;
}

void OrderLink::startDirectCopyOfOwnTopicMessage(const SyncMessage& message) {
    // A forfeit concerns the Director that assigned the order.
    if (message.type != SyncMessageType::orderStatusUpdate || !_partnerService || !_engine)
        return;
    if (!message.payload.is_object() || message.payload.value("status", Json()) != "failed")
        return;
    const std::optional<QString> activeOrderId = jsonread::optionalText(message.payload, "activeOrderId");
    if (!activeOrderId)
        return;
    const std::optional<ActiveOrder> order = _localOrder(*activeOrderId);
    if (!order)
        return;
    std::optional<PartnerContact> assigner;
    if (order->assignedByPartnerId && !order->assignedByPartnerId->isEmpty())
        assigner = _partnerService->findContactById(*order->assignedByPartnerId);
    if (!assigner && order->assignedByPartnerCode && !order->assignedByPartnerCode->isEmpty())
        assigner = _partnerService->findContactByCode(*order->assignedByPartnerCode);
    if (assigner && !assigner->isSelf() && !assigner->isBlocked)
        _startPublicationTo(*assigner, message);
}

PartnerContact OrderLink::_activePartnerOrSelf() const {
    return _partnerService ? _partnerService->activePartner() : PartnerContact::self(_clock->now());
}

QList<PartnerContact> OrderLink::_unblockedContactsOfRole(PartnerRole role) const {
    QList<PartnerContact> result;
    if (!_partnerService)
        return result;
    for (const PartnerContact& contact : _partnerService->unblockedContacts())
        if (contact.role == role)
            result.append(contact);
    return result;
}

bool OrderLink::_startPublicationToPlayers(const SyncMessage& message) {
    const QList<PartnerContact> players = _unblockedContactsOfRole(PartnerRole::submissive);
    if (players.isEmpty())
        return _startPublicationTo(_activePartnerOrSelf(), message);
    bool started = false;
    for (const PartnerContact& player : players)
        started = _startPublicationTo(player, message) || started;
    return started;
}

bool OrderLink::_isAddressedElsewhere(const Json& payload) const { return _seams.isAddressedElsewhere(payload); }

std::optional<PartnerContact> OrderLink::_reviewerOf(const ActiveOrder& order) const {
    if (!_partnerService)
        return std::nullopt;
    const bool byId = order.assignedByPartnerId && !order.assignedByPartnerId->isEmpty();
    const bool byCode = order.assignedByPartnerCode && !order.assignedByPartnerCode->isEmpty();
    std::optional<PartnerContact> reviewer;
    if (byId)
        reviewer = _partnerService->findContactById(*order.assignedByPartnerId);
    if (!reviewer && byCode)
        reviewer = _partnerService->findContactByCode(*order.assignedByPartnerCode);
    if (!reviewer && !byId && !byCode)
        reviewer = _activePartnerOrSelf();
    if (reviewer && reviewer->isSelf())
        return std::nullopt;
    return reviewer;
}

bool OrderLink::_decidesOn(const std::optional<PartnerContact>& sender, const ActiveOrder& order) const {
    // A Director decides on the orders it gave, never on another's.
    if (const std::optional<PartnerContact> reviewer = _reviewerOf(order))
        return sender && sender->id == reviewer->id;
    // An order from no contact here came over the hand link: only what no contact sent decides on it.
    return !sender || sender->isSelf();
}

bool OrderLink::_namesThisDevice(const ActiveOrder& entry) const {
    if (entry.assignedByPartnerId == kSelfId)
        return false;
    const bool byCode = entry.assignedByPartnerCode && !entry.assignedByPartnerCode->isEmpty() &&
                        normalizedCode(*entry.assignedByPartnerCode) == normalizedCode(_identity->code());
    const bool byId = entry.assignedByPartnerId && !entry.assignedByPartnerId->isEmpty() &&
                      *entry.assignedByPartnerId == _identity->deviceId();
    return byCode || byId;
}

ActiveOrder OrderLink::_routedToPlayer(const ActiveOrder& order, const std::optional<PartnerContact>& player) const {
    if (!player || player->pairingCode.isEmpty() || !_namesThisDevice(order))
        return order;
    return order.copyWith({.assignedByPartnerCode = player->pairingCode,
                           .assignedByPartnerId = player->id,
                           .assignedByPartnerName = player->displayName});
}

std::optional<PartnerContact> OrderLink::_senderContact(const SyncMessage& message, const MessageOrigin& origin) const {
    if (!_partnerService)
        return std::nullopt;
    if (origin.isShared())
        return _seams.sharedKeySender(message, origin);
    if (!origin.contactId.isEmpty())
        if (std::optional<PartnerContact> contact = _partnerService->findContactById(origin.contactId))
            return contact;
    return _partnerService->findContactById(message.senderId);
}

// ---- Director: the mirror.

QString OrderLink::_activePlayerId() const { return _activePartnerOrSelf().id; }

QString OrderLink::_playerKey(const std::optional<PartnerContact>& player, const SyncMessage& message) {
    return player ? player->id : message.senderId;
}

QString OrderLink::_playerWithActive(const QString& activeOrderId) const {
    const QString active = _activePlayerId();
    return _mirrors.playerWithActive(activeOrderId, active).value_or(active);
}

QString OrderLink::_playerWithReview(const QString& activeOrderId) const {
    const QString active = _activePlayerId();
    return _mirrors.playerWithReview(activeOrderId, active).value_or(active);
}

void OrderLink::load() {
    // An older build kept one mirror: it was the Player active then.
    if (_store)
        _mirrors.load(*_store, _activePlayerId());
}

void OrderLink::clearRemoteMirrors() {
    // What was received is stored before memory lets it go.
    releaseHeldMirrorSave();
    _mirrorSaver->flush();
    for (DirectorMirror& mirror : _mirrors.all()) {
        mirror.activeOrders.clear();
        mirror.reviewOrders.clear();
        mirror.pendingRedemptions.clear();
    }
}

void OrderLink::dispose() {
    _broadcastPacer->cancel();
    releaseHeldMirrorSave();
    _mirrorSaver->flush();
    if (_engine)
        QObject::disconnect(_engine, &OrderEngine::changed, this, &OrderLink::_onEngineChanged);
}

void OrderLink::_saveDirectorDispatchedOrders() {
    if (_store)
        _mirrors.queueSaveOrders(*_store);
}

void OrderLink::_saveConfirmedOrders() {
    if (_store)
        _mirrors.queueSaveConfirmedKeys(*_store);
}

void OrderLink::_saveDirectorFigures() {
    if (_store)
        _mirrors.queueSaveFigures(*_store);
}

void OrderLink::_scheduleMirrorSave() {
    // A replay brings many reports in a row: the mirror is written once they
    // are through, as it stands then, not once per report.
    if (_seams.incomingWaiting() > 0) {
        if (!_mirrorSaveHeld.isValid())
            _mirrorSaveHeld.start();
        if (_mirrorSaveHeld.elapsed() < kLongestHeldMirrorSaveMs)
            return;
    }
    _saveMirrorsNow();
}

void OrderLink::releaseHeldMirrorSave() {
    if (_mirrorSaveHeld.isValid())
        _saveMirrorsNow();
}

void OrderLink::_saveMirrorsNow() {
    _mirrorSaveHeld.invalidate();
    _mirrorSaver->schedule(QString::fromLatin1(DirectorMirror::kConfirmedKeysKey), [this] { _saveConfirmedOrders(); });
    _mirrorSaver->schedule(QString::fromLatin1(DirectorMirror::kActiveOrdersKey),
                           [this] { _saveDirectorDispatchedOrders(); });
    _mirrorSaver->schedule(QString::fromLatin1(PlayerMirrors::kFiguresKey), [this] { _saveDirectorFigures(); });
}

// ---- Director: dispatch.

bool OrderLink::dispatchOrderToPlayer(const OrderItem& order, const PartnerContact& target) {
    bool started = false;
    deliverOrderToPlayer(order, target, &started);  // not waited for
    return started;
}

QCoro::Task<bool> OrderLink::deliverOrderToPlayer(OrderItem order, PartnerContact target, bool* started) {
    // A blocked contact gets nothing, not even the own-topic copies addressed to it.
    if (!target.isSelf() && !mayReceive(target))
        co_return false;
    // Everything up to the wait for the relay runs before the caller goes on.
    // A confirmation of an earlier dispatch says nothing about this one.
    _mirrors.of(target.id).unconfirm(QString(), order.id, order.title);
    _saveConfirmedOrders();
    const QString activeOrderId = newUuid();
    if (target.isSelf()) {
        const bool assigned = _assignToThisDevice(order, activeOrderId);
        if (started)
            *started = assigned;
        co_return assigned;
    }

    const SyncMessage message =
        _newOrderEnvelope(SyncMessageType::dispatchOrder, _dispatchPayload(order, activeOrderId, target.pairingCode));
    std::optional<QCoro::Task<bool>> direct;
    if (!target.pairingCode.isEmpty()) {
        direct = _seams.sendToTopic(target.pairingCode, target.pairingSecret, message, _publisher->hostFor(target));
    }
    const bool copiesStarted = _startOwnTopicCopies(message);
    if (started)
        *started = direct.has_value() || copiesStarted;

    ActiveOrder entry{.id = activeOrderId,
                      .order = order,
                      .assignedAt = _clock->now(),
                      .status = OrderStatus::active,
                      .assignedByDirector = true};
    entry.assignedByPartnerCode = target.pairingCode;
    entry.assignedByPartnerId = target.id;
    entry.assignedByPartnerName = target.displayName;
    _mirrors.of(target.id).putDispatched(entry, false);
    _saveDirectorDispatchedOrders();
    _seams.announce();
    // Only the publication to the partner's own topic reaches it for sure:
    // the own-topic copies reach only partners that read this device's topic.
    if (!direct)
        co_return false;
    const bool taken = co_await *direct;
    co_return taken;
}

Json OrderLink::_dispatchPayload(const OrderItem& order, const QString& activeOrderId,
                                 const QString& targetCode) const {
    Json payload{{"order", order.toJson()},
                 {"activeOrderId", toJsonText(activeOrderId)},
                 {"senderCode", toJsonText(_identity->code())},
                 {"senderId", toJsonText(_identity->deviceId())},
                 {"senderName", toJsonText(_orderSenderName())}};
    if (!targetCode.isEmpty())
        payload["targetCode"] = toJsonText(targetCode);
    return payload;
}

bool OrderLink::_assignToThisDevice(const OrderItem& order, const QString& activeOrderId) {
    const QString assigner = _orderSenderName() + QStringLiteral(" (Self)");
    if (_engine) {
        const ActiveOrder assigned = _engine->assignOrder(order, {.assignedByDirector = true,
                                                                  .assignedByPartnerCode = _identity->code(),
                                                                  .assignedByPartnerId = kSelfId,
                                                                  .assignedByPartnerName = assigner,
                                                                  .id = activeOrderId});
        DirectorMirror& own = _mirrors.of(kSelfId);
        own.putDispatched(assigned, true);
        own.confirm(assigned);
        _saveConfirmedOrders();
        _saveDirectorDispatchedOrders();
    }
    NotificationService::showOrderDispatchedNotification(assigner, order.description, order.rewardTokens, order.title);
    SoundService::playAlarm();
    _seams.announce();
    return true;
}

bool OrderLink::dispatchQuestToPlayer(const Quest& quest, const std::optional<PartnerContact>& target) {
    bool started = false;
    deliverQuestToPlayer(quest, target, &started);  // not waited for
    return started;
}

QCoro::Task<bool> OrderLink::deliverQuestToPlayer(Quest quest, std::optional<PartnerContact> target, bool* started) {
    // A quest without steps could never complete, and a Player drops it.
    if (quest.steps.isEmpty())
        co_return false;
    // A quest goes to the partner it is for; without one named, to the active partner.
    const PartnerContact addressee = target ? *target : _activePartnerOrSelf();
    if (addressee.isSelf()) {
        const QString assigner = _orderSenderName() + QStringLiteral(" (Self)");
        if (_questService)
            _questService->startQuest(quest, _identity->code(), assigner);
        NotificationService::showOrderDispatchedNotification(
            assigner, QString::number(quest.steps.size()) + QStringLiteral(" chained directives assigned."),
            quest.bonusTokensOnComplete, QStringLiteral("Quest: ") + quest.title);
        SoundService::playAlarm();
        _seams.announce();
        if (started)
            *started = true;
        co_return true;
    }
    if (!mayReceive(addressee))
        co_return false;
    Json payload{{"quest", quest.toJson()},
                 {"senderCode", toJsonText(_identity->code())},
                 {"senderId", toJsonText(_identity->deviceId())},
                 {"senderName", toJsonText(_orderSenderName())}};
    if (!addressee.pairingCode.isEmpty())
        payload["targetCode"] = toJsonText(addressee.pairingCode);
    const SyncMessage message = _newOrderEnvelope(SyncMessageType::dispatchQuest, std::move(payload));
    // Only the publication to the recipient's own topic reaches it for sure.
    auto direct = _seams.sendToContact(addressee, message);
    _startOwnTopicCopies(message);
    if (started)
        *started = true;
    const bool taken = co_await direct;
    co_return taken;
}

std::optional<PartnerContact> OrderLink::_mirrorEntryTarget(const ActiveOrder& entry) const {
    if (!_partnerService)
        return std::nullopt;
    if (entry.assignedByPartnerId && !entry.assignedByPartnerId->isEmpty())
        if (std::optional<PartnerContact> contact = _partnerService->findContactById(*entry.assignedByPartnerId))
            return contact;
    if (entry.assignedByPartnerCode && !entry.assignedByPartnerCode->isEmpty())
        if (std::optional<PartnerContact> contact = _partnerService->findContactByCode(*entry.assignedByPartnerCode))
            return contact;
    return std::nullopt;
}

QCoro::Task<bool> OrderLink::resendDispatchedOrder(ActiveOrder entry) {
    std::optional<PartnerContact> found = _mirrorEntryTarget(entry);
    const PartnerContact target = found ? *found : _activePartnerOrSelf();
    // This device's own orders were assigned here; there is no one to send them
    // to. A blocked Player gets nothing.
    if (target.isSelf() || !mayReceive(target))
        co_return false;
    const SyncMessage message =
        _newOrderEnvelope(SyncMessageType::dispatchOrder, _dispatchPayload(entry.order, entry.id, target.pairingCode));

    // Every argument of an awaited call is a named local (docs/architecture.md, Coroutines).
    QPointer<OrderLink> self(this);
    // Only the publication to the Player's own topic reaches it for sure.
    bool taken = false;
    if (!target.pairingCode.isEmpty()) {
        const std::optional<QString> targetHost = _publisher->hostFor(target);
        auto sending = _seams.sendToTopic(target.pairingCode, target.pairingSecret, message, targetHost);
        taken = co_await sending;
        if (!self)
            co_return taken;
    }
    if (!_identity->code().isEmpty()) {
        const std::optional<QString> ownHost = _publisher->ownHost();
        const QString ownCode = _identity->code();
        const QString ownSecret = _identity->secret();
        auto mirroring = _seams.sendToTopic(ownCode, ownSecret, message, ownHost);
        co_await mirroring;
        if (!self)
            co_return taken;
    }
    _seams.sendToOwnTopic(message);
    std::optional<QString> targetCode;
    if (!target.pairingCode.isEmpty())
        targetCode = target.pairingCode;
    requestStateFromPlayer(targetCode);
    _seams.announce();
    co_return taken;
}

QCoro::Task<bool> OrderLink::recallDispatchedOrder(QString activeOrderId, QString orderId, QString orderTitle,
                                                   std::optional<QString> partnerCode) {
    const QString playerId = _playerWithActive(activeOrderId);
    const std::optional<ActiveOrder> entry = _mirrors.of(playerId).findForRecall(activeOrderId, orderId, orderTitle);
    const QString title = entry ? entry->order.title : orderTitle;
    const QString directiveId = entry ? entry->order.id : orderId;
    QString targetCode = partnerCode.value_or(QString());
    std::optional<QString> targetId;
    if (entry) {
        if (entry->assignedByPartnerCode && !entry->assignedByPartnerCode->isEmpty())
            targetCode = *entry->assignedByPartnerCode;
        targetId = entry->assignedByPartnerId;
    }

    Json payload{{"activeOrderId", toJsonText(activeOrderId)},
                 {"orderId", toJsonText(directiveId)},
                 {"orderTitle", toJsonText(title)},
                 {"status", "recalled"},
                 {"senderCode", toJsonText(_identity->code())},
                 {"senderId", toJsonText(_identity->deviceId())},
                 {"senderName", toJsonText(_orderSenderName())}};
    if (!targetCode.isEmpty() && normalizedCode(targetCode) != normalizedCode(_identity->code()))
        payload["targetCode"] = toJsonText(targetCode);
    const SyncMessage message = _newOrderEnvelope(SyncMessageType::orderStatusUpdate, std::move(payload));

    // A directive this device gave itself is withdrawn here only.
    if (entry && entry->assignedByPartnerId == kSelfId) {
        _clearActiveEntry(playerId, activeOrderId, directiveId, title);
        co_return true;
    }
    std::optional<PartnerContact> contact;
    if (!targetCode.isEmpty() && _partnerService) {
        contact = _partnerService->findContactByCode(targetCode);
        if (!contact && targetId)
            contact = _partnerService->findContactById(*targetId);
    }
    // A blocked Player gets nothing, not even the own-topic copies addressed to
    // it; its entry is cleared here all the same.
    if (contact && !mayReceive(*contact)) {
        _clearActiveEntry(playerId, activeOrderId, directiveId, title);
        co_return true;
    }
    // Nobody named: the Players reading this device's own topic are told.
    if (!contact && targetCode.isEmpty()) {
        _startOwnTopicCopies(message);
        _clearActiveEntry(playerId, activeOrderId, directiveId, title);
        co_return true;
    }
    QPointer<OrderLink> self(this);
    bool taken = false;
    if (contact) {
        const PartnerContact recipient = *contact;
        auto sending = _seams.sendToContact(recipient, message);
        taken = co_await sending;
    } else {
        const std::optional<QString> ownHost = _publisher->ownHost();
        const QString ownSecret = _identity->secret();
        auto sending = _seams.sendToTopic(targetCode, ownSecret, message, ownHost);
        taken = co_await sending;
    }
    if (!self)
        co_return taken;
    // Not taken, the Player still runs it: the entry stays, to be recalled again.
    if (!taken) {
        _seams.announce();
        co_return false;
    }
    _startOwnTopicCopies(message);
    _mirrors.of(playerId).recalledIds.insert(activeOrderId);
    _clearActiveEntry(playerId, activeOrderId, directiveId, title);
    co_return true;
}

// ---- Director: clean-ups (nothing is sent).

void OrderLink::_removeLocalOrdersWhere(const std::function<bool(const ActiveOrder&)>& matches) {
    if (!_engine)
        return;
    QStringList ids;
    for (const ActiveOrder& order : _engine->activeOrders())
        if (matches(order) && !ids.contains(order.id))
            ids.append(order.id);
    for (const QString& id : ids)
        _engine->removeActiveOrder(id);
}

void OrderLink::clearRemoteActiveOrder(const QString& activeOrderId, const QString& orderId,
                                       const QString& orderTitle) {
    _clearActiveEntry(_playerWithActive(activeOrderId), activeOrderId, orderId, orderTitle);
}

void OrderLink::_clearActiveEntry(const QString& playerId, const QString& activeOrderId, const QString& orderId,
                                  const QString& orderTitle) {
    DirectorMirror& mirror = _mirrors.of(playerId);
    mirror.removeActiveMatching(activeOrderId, orderId, orderTitle);
    mirror.unconfirm(activeOrderId, orderId, orderTitle);
    _saveConfirmedOrders();
    // This device's own orders are its own ("Myself") entries: a Player's
    // entry of the same directive or title leaves them alone. What this
    // device already finished stays in its history.
    if (playerId == kSelfId)
        _removeLocalOrdersWhere([&](const ActiveOrder& order) {
            if (!isUnfinished(order.status))
                return false;
            return order.id == activeOrderId ||
                   (!orderTitle.isEmpty() &&
                    DirectorMirror::matchesGivenLocally(order, activeOrderId, orderId, orderTitle));
        });
    _saveDirectorDispatchedOrders();
    _seams.announce();
}

void OrderLink::clearRemoteReviewOrder(const QString& activeOrderId, const QString& orderId,
                                       const QString& orderTitle) {
    const QString playerId = _playerWithReview(activeOrderId);
    _mirrors.of(playerId).removeReviewMatching(activeOrderId, orderId, orderTitle);
    if (playerId == kSelfId)
        _removeLocalOrdersWhere([&](const ActiveOrder& order) {
            return order.status == OrderStatus::underReview &&
                   DirectorMirror::matchesGivenLocally(order, activeOrderId, orderId, orderTitle);
        });
    _saveDirectorDispatchedOrders();
    _seams.announce();
}

void OrderLink::clearAllRemoteReviews() {
    for (DirectorMirror& mirror : _mirrors.all())
        mirror.reviewOrders.clear();
    _removeLocalOrdersWhere([](const ActiveOrder& order) { return order.status == OrderStatus::underReview; });
    _saveDirectorDispatchedOrders();
    _seams.announce();
}

void OrderLink::clearAllRemoteOrders() {
    for (DirectorMirror& mirror : _mirrors.all()) {
        mirror.activeOrders.clear();
        mirror.clearConfirmedKeys();
    }
    _saveConfirmedOrders();
    _removeLocalOrdersWhere([](const ActiveOrder&) { return true; });
    _saveDirectorDispatchedOrders();
    _seams.announce();
}

void OrderLink::clearAllFailedRemoteOrders() {
    for (DirectorMirror& mirror : _mirrors.all())
        mirror.removeFailed();
    _saveConfirmedOrders();
    _removeLocalOrdersWhere([](const ActiveOrder& order) { return order.status == OrderStatus::failed; });
    _saveDirectorDispatchedOrders();
    _seams.announce();
}

void OrderLink::purgeAllDirectivesAndReviews() {
    for (DirectorMirror& mirror : _mirrors.all()) {
        mirror.activeOrders.clear();
        mirror.reviewOrders.clear();
    }
    _removeLocalOrdersWhere([](const ActiveOrder&) { return true; });
    _saveDirectorDispatchedOrders();
    _seams.announce();
}

QCoro::Task<void> OrderLink::forceResyncDashboard() {
    requestStateFromPlayer();
    // The active Player's directives, as its dashboard shows them.
    const DirectorMirror mirror = _activeMirror();
    QPointer<OrderLink> self(this);
    for (const ActiveOrder& entry : mirror.activeOrders) {
        if (entry.status == OrderStatus::failed || mirror.isConfirmed(entry))
            continue;
        auto resending = resendDispatchedOrder(entry);
        co_await resending;
        if (!self)
            co_return;
    }
    _seams.announce();
}

QCoro::Task<bool> OrderLink::requestStateFromPlayer(std::optional<QString> targetCode) {
    const SyncMessage message = _newOrderEnvelope(SyncMessageType::requestState, Json::object());
    if (targetCode)
        co_return _startPublicationToCode(*targetCode, message);
    co_return _startPublicationToPlayers(message);
}

// ---- Director: verdicts and tokens.

QCoro::Task<bool> OrderLink::_deliverToProofSender(QString activeOrderId, SyncMessage message) {
    const DirectorMirror& mirror = _mirrors.view(_playerWithReview(activeOrderId));
    const QString senderId = mirror.proofSenderIds.value(activeOrderId);
    const QString senderCode = mirror.proofSenderCodes.value(activeOrderId);
    std::optional<PartnerContact> contact;
    if (_partnerService) {
        if (!senderId.isEmpty())
            contact = _partnerService->findContactById(senderId);
        if (!contact && !senderCode.isEmpty())
            contact = _partnerService->findContactByCode(senderCode);
    }
    // After a restart the senders are forgotten; the review entry still names its Player.
    if (!contact && senderCode.isEmpty())
        if (const std::optional<ActiveOrder> review = mirror.firstReviewWithId(activeOrderId))
            if (!_namesThisDevice(*review))
                contact = _mirrorEntryTarget(*review);
    if (contact) {
        if (!mayReceive(*contact))
            co_return false;
        const PartnerContact recipient = *contact;
        auto sending = _seams.sendToContact(recipient, message);
        const bool taken = co_await sending;
        co_return taken;
    }
    if (!senderCode.isEmpty()) {
        const std::optional<QString> ownHost = _publisher->ownHost();
        const QString ownSecret = _identity->secret();
        auto sending = _seams.sendToTopic(senderCode, ownSecret, message, ownHost);
        const bool taken = co_await sending;
        co_return taken;
    }
    // No Player known: every one is told, the verdict reaching whichever holds the order.
    QList<PartnerContact> players = _unblockedContactsOfRole(PartnerRole::submissive);
    if (players.isEmpty())
        players.append(_activePartnerOrSelf());
    QPointer<OrderLink> self(this);
    bool taken = false;
    for (const PartnerContact& player : players) {
        if (!mayReceive(player))
            continue;
        auto sending = _seams.sendToContact(player, message);
        const bool took = co_await sending;
        if (!self)
            co_return took;
        taken = took || taken;
    }
    co_return taken;
}

QCoro::Task<bool> OrderLink::approvePlayerProof(QString activeOrderId) {
    const SyncMessage message = _newOrderEnvelope(
        SyncMessageType::approveProof, Json{{"activeOrderId", toJsonText(activeOrderId)}, {"directorNote", nullptr}});
    const QString playerId = _playerWithReview(activeOrderId);
    QPointer<OrderLink> self(this);
    auto delivering = _deliverToProofSender(activeOrderId, message);
    const bool taken = co_await delivering;
    // Not delivered, the review stays: the verdict can be given again.
    if (!self || !taken)
        co_return taken;
    _mirrors.of(playerId).removeApproved(activeOrderId);
    _saveDirectorDispatchedOrders();
    _seams.announce();
    co_return true;
}

QCoro::Task<bool> OrderLink::rejectPlayerProof(QString activeOrderId, QString reason, bool returnToQueue) {
    const QString playerId = _playerWithReview(activeOrderId);
    const std::optional<ActiveOrder> review = _mirrors.view(playerId).firstReviewWithId(activeOrderId);
    const SyncMessage message = _newOrderEnvelope(
        SyncMessageType::rejectProof, Json{{"activeOrderId", toJsonText(activeOrderId)},
                                           {"reason", toJsonText(reason)},
                                           {"returnToQueue", returnToQueue},
                                           {"orderTitle", review ? toJsonText(review->order.title) : Json()}});
    QPointer<OrderLink> self(this);
    auto delivering = _deliverToProofSender(activeOrderId, message);
    const bool taken = co_await delivering;
    if (!self || !taken)
        co_return taken;
    _mirrors.of(playerId).removeRejected(activeOrderId, returnToQueue, reason);
    _saveDirectorDispatchedOrders();
    _seams.announce();
    co_return true;
}

QCoro::Task<bool> OrderLink::adjustPlayerTokens(qint64 delta, QString reason, std::optional<PartnerContact> player) {
    const PartnerContact recipient = player ? *player : _activePartnerOrSelf();
    Json payload{{"delta", delta}, {"reason", toJsonText(reason)}};
    // Addressed like a dispatch: a Player that reads the copy meant for another leaves it.
    if (!recipient.pairingCode.isEmpty())
        payload["targetCode"] = toJsonText(recipient.pairingCode);
    const SyncMessage message = _newOrderEnvelope(SyncMessageType::adjustTokens, std::move(payload));
    auto sending = _seams.sendToContact(recipient, message);
    const bool taken = co_await sending;
    co_return taken;
}

bool OrderLink::hasAnsweredRedemption(const QString& redemptionId) const {
    if (_redemptionAnswersOut.contains(redemptionId) || _redemptionsAnswered.contains(redemptionId))
        return true;
    // The answers of earlier runs are kept with each Player's decided requests.
    const QMap<QString, DirectorMirror>& players = _mirrors.all();
    return std::any_of(players.cbegin(), players.cend(),
                       [&](const DirectorMirror& mirror) { return mirror.hasDecided(redemptionId); });
}

std::optional<ActiveRedemption> OrderLink::reportedRedemption(const QString& redemptionId) const {
    const std::optional<QString> playerId = _mirrors.playerWithRedemption(redemptionId, _activePlayerId());
    if (!playerId)
        return std::nullopt;
    for (const ActiveRedemption& redemption : _mirrors.view(*playerId).pendingRedemptions)
        if (redemption.id == redemptionId)
            return redemption;
    return std::nullopt;
}

QCoro::Task<bool> OrderLink::answerReportedRedemption(QString redemptionId, bool grant, std::optional<QString> reason) {
    // One answer per request: a second one, while the first is out or after
    // the relay took it, would leave the Player and this device disagreeing.
    if (hasAnsweredRedemption(redemptionId))
        co_return false;
    const std::optional<QString> playerId = _mirrors.playerWithRedemption(redemptionId, _activePlayerId());
    if (!playerId || !_partnerService)
        co_return false;
    const std::optional<PartnerContact> player = _partnerService->findContactById(*playerId);
    if (!player || player->isSelf() || !mayReceive(*player))
        co_return false;
    const std::optional<ActiveRedemption> request = reportedRedemption(redemptionId);
    Json payload{{"redemptionId", toJsonText(redemptionId)}};
    if (!grant && reason && !reason->isEmpty())
        payload["reason"] = toJsonText(*reason);
    const SyncMessage message = _newOrderEnvelope(
        grant ? SyncMessageType::approveRedemption : SyncMessageType::rejectRedemption, std::move(payload));
    QPointer<OrderLink> self(this);
    const PartnerContact recipient = *player;
    _redemptionAnswersOut.insert(redemptionId);
    _seams.announce();
    auto sending = _seams.sendToContact(recipient, message);
    const bool sent = co_await sending;
    if (!self)
        co_return sent;
    _redemptionAnswersOut.remove(redemptionId);
    if (!sent) {
        _seams.announce();
        co_return false;
    }
    // Answered: the request waits no longer here; the Player's next report says how it stands.
    _redemptionsAnswered.insert(redemptionId);
    if (request) {
        const QString note = grant ? QString() : reason.value_or(QString());
        const ActiveRedemption decided =
            request->copyWith(grant ? RedemptionStatus::approved : RedemptionStatus::rejected, _clock->now(),
                              note.isEmpty() ? std::nullopt : std::optional<QString>(note));
        _mirrors.recordDecided(*playerId, decided);
        _saveDirectorFigures();
    } else {
        _mirrors.of(*playerId).pendingRedemptions.removeIf(
            [&](const ActiveRedemption& redemption) { return redemption.id == redemptionId; });
    }
    _seams.announce();
    co_return true;
}

void OrderLink::_receiveRedemptionAnswer(const SyncMessage& message, const MessageOrigin& origin) {
    // Only this Player's Director answers its requests, under their pair's key.
    const std::optional<PartnerContact> director = _seams.contactOfSender(message, origin, QString());
    if (!director || director->isSelf() || director->isBlocked || director->role != PartnerRole::dominant || !_engine)
        return;
    const Json* idValue = jsonread::find(message.payload, "redemptionId");
    if (!idValue || !idValue->is_string())
        return;
    const QString id = fromJsonText(idValue->get<std::string>());
    const QList<ActiveRedemption>& own = _engine->redemptions();
    // Only the Director the request was sent to answers it.
    const bool pending = std::any_of(own.begin(), own.end(), [&](const ActiveRedemption& redemption) {
        return redemption.id == id && redemption.status == RedemptionStatus::pending &&
               (!redemption.askedPartnerId || *redemption.askedPartnerId == director->id);
    });
    if (pending) {
        if (message.type == SyncMessageType::approveRedemption) {
            _engine->approveRedemption(id);
        } else {
            const QString reason = jsonread::text(message.payload, "reason");
            _engine->rejectRedemption(id, reason.isEmpty() ? OrderEngine::kDeclinedByDirectorReason : reason);
        }
    }
    // Also after an answer that changed nothing: the Director's list follows the report.
    broadcastPlayerState();
}

// ---- Player: state reports and proof.

void OrderLink::broadcastPlayerState() { _broadcastPacer->request(); }

void OrderLink::broadcastPlayerStateEvenIfUnchanged() {
    _unchangedReport = UnchangedReport::toAll;
    _broadcastPacer->request();
}

void OrderLink::sendHeartbeatReport() {
    if (_unchangedReport == UnchangedReport::skipped)
        _unchangedReport = UnchangedReport::toDirectors;
    _broadcastPacer->request();
}

QSet<QString> OrderLink::_pendingRedemptionIds() const {
    QSet<QString> ids;
    for (const ActiveRedemption& redemption : _engine->pendingRedemptions())
        ids.insert(redemption.id);
    return ids;
}

void OrderLink::_onEngineChanged() {
    // A running order changes the engine every second; a redemption request
    // waits for the Director's answer and must not wait behind that.
    QSet<QString> pending = _pendingRedemptionIds();
    const bool requested = std::any_of(pending.begin(), pending.end(),
                                       [this](const QString& id) { return !_reportedRedemptionIds.contains(id); });
    _reportedRedemptionIds = std::move(pending);
    if (requested)
        _broadcastPacer->requestImmediate();
    else
        _broadcastPacer->engineChanged();
}

struct OrderLink::StateSnapshot {
    qint64 tokens = 0;
    qint64 streak = 0;
    int score = 0;
    QList<ActiveOrder> activeOrders;
    QList<ActiveOrder> underReviewOrders;
    QList<ActiveRedemption> pendingRedemptions;
    // A report without the key leaves the Director's list as it stands.
    bool withReviews = true;
    bool withRedemptions = true;
};

OrderLink::StateSnapshot OrderLink::_stateSnapshot() const {
    const UserStats& stats = _engine->stats();
    // A proof's photo travels with the proof, which the Director keeps. In
    // every report it would make each one about 1.8 MB a photo: two photos
    // and the relay refuses the report.
    QList<ActiveOrder> underReview = _engine->underReviewOrders();
    for (ActiveOrder& order : underReview)
        if (order.proofImageBase64)
            order.proofImageBase64.reset();
    // The lists share their records with the engine's: taking them copies nothing.
    return StateSnapshot{.tokens = stats.tokens,
                         .streak = stats.currentStreakDays,
                         .score = stats.disciplineScore(),
                         .activeOrders = _engine->currentRunningOrders(),
                         .underReviewOrders = std::move(underReview),
                         .pendingRedemptions = _engine->pendingRedemptions()};
}

namespace {

// A fingerprint built one record at a time: the report's whole tree and text
// at once would hold several times the report's size (tens of megabytes with
// thousands of running orders) on top of what the report's parts need.
class StateFingerprint {
public:
    void add(const Json& value) {
        const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        _hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
        _hash.addData(QByteArrayView("\n", 1));
    }
    void addList(const char* name, const QList<ActiveRedemption>& requests) {
        add(Json{{name, requests.size()}});
        for (const ActiveRedemption& request : requests)
            add(request.toJson());
    }
    // What the Director counts on by itself is left out: a running order's
    // time spent, and the seconds of a running action timer.
    void addWithoutCounters(const char* name, const QList<ActiveOrder>& orders) {
        add(Json{{name, orders.size()}});
        for (ActiveOrder order : orders) {
            order.timeSpentSeconds = 0;
            if (order.isActionTimerRunning)
                order.actionSecondsRemaining = 0;
            add(order.toJson());
        }
    }
    QByteArray result() const { return _hash.result(); }

private:
    QCryptographicHash _hash{QCryptographicHash::Sha256};
};

}  // namespace

QByteArray OrderLink::_stateFingerprint(const StateSnapshot& snapshot) {
    StateFingerprint fingerprint;
    fingerprint.add(Json{{"tokens", snapshot.tokens}, {"streak", snapshot.streak}, {"score", snapshot.score}});
    fingerprint.addWithoutCounters("activeOrders", snapshot.activeOrders);
    fingerprint.addWithoutCounters("underReviewOrders", snapshot.underReviewOrders);
    fingerprint.addList("pendingRedemptions", snapshot.pendingRedemptions);
    return fingerprint.result();
}

QByteArray OrderLink::_stateFingerprintNow() const { return _stateFingerprint(_stateSnapshot()); }

OrderLink::StateSnapshot OrderLink::_snapshotFor(const StateSnapshot& full,
                                                 const std::optional<PartnerContact>& director) const {
    // The own topic's readers hold this device's own passphrase: they see it all.
    if (!director)
        return full;
    // Another Director learns nothing of an order it did not give, so it
    // cannot name one in a verdict either.
    const auto reviewedByDirector = [&](const ActiveOrder& order) {
        const std::optional<PartnerContact> reviewer = _reviewerOf(order);
        return reviewer && reviewer->id == director->id;
    };
    StateSnapshot copy = full;
    copy.activeOrders.clear();
    copy.underReviewOrders.clear();
    copy.pendingRedemptions.clear();
    for (const ActiveOrder& order : full.activeOrders)
        if (reviewedByDirector(order))
            copy.activeOrders.append(order);
    for (const ActiveOrder& order : full.underReviewOrders)
        if (reviewedByDirector(order))
            copy.underReviewOrders.append(order);
    for (const ActiveRedemption& request : full.pendingRedemptions)
        if (!request.askedPartnerId || *request.askedPartnerId == director->id)
            copy.pendingRedemptions.append(request);
    return copy;
}

namespace {

template <typename Record>
qsizetype textSize(const Record& record) {
    return qsizetype(record.toJson().dump(-1, ' ', false, Json::error_handler_t::replace).size()) + 1;  // and a comma
}

template <typename Record>
qsizetype textSize(const QList<Record>& records) {
    qsizetype size = 2;
    for (const Record& record : records)
        size += textSize(record);
    return size;
}

}  // namespace

QList<OrderLink::StateSnapshot> OrderLink::_stateReportParts(StateSnapshot snapshot) {
    // What every part carries besides its lists: the envelope and the figures.
    constexpr qsizetype kFrame = 1024;
    QList<StateSnapshot> parts;
    StateSnapshot part = snapshot;
    part.activeOrders.clear();
    qsizetype room = kLongestReportText - kFrame;
    // The requests are small; the reviews come without photos, and whole or
    // not at all: the Director replaces its list with what a report holds.
    // Left out, they stay as the Director has them from the proof messages.
    const qsizetype redemptions = textSize(snapshot.pendingRedemptions);
    part.withRedemptions = redemptions <= room;
    if (part.withRedemptions)
        room -= redemptions;
    const qsizetype reviews = textSize(snapshot.underReviewOrders);
    part.withReviews = reviews <= room;
    if (part.withReviews)
        room -= reviews;
    if (!part.withRedemptions)
        part.pendingRedemptions.clear();
    if (!part.withReviews)
        part.underReviewOrders.clear();

    // The running orders, newest first, as many as fit in each part. One
    // that alone would not fit is left out: the Director keeps the entry it
    // made when it dispatched it.
    for (const ActiveOrder& order : snapshot.activeOrders) {
        const qsizetype size = textSize(order);
        if (size > kLongestReportText - kFrame)
            continue;
        if (size > room) {
            parts.append(std::move(part));
            part = StateSnapshot{.tokens = snapshot.tokens,
                                 .streak = snapshot.streak,
                                 .score = snapshot.score,
                                 .withReviews = false,
                                 .withRedemptions = false};
            room = kLongestReportText - kFrame;
        }
        part.activeOrders.append(order);
        room -= size;
    }
    parts.append(std::move(part));
    return parts;
}

QList<QByteArray> OrderLink::_stateReportBodiesNow(const QString& passphrase) const {
    QList<QByteArray> bodies;
    const SyncMessage envelope = _newOrderEnvelope(SyncMessageType::sendState, Json::object());
    for (StateSnapshot& part : _stateReportParts(_stateSnapshot()))
        bodies.append(_stateReportBodies(envelope, std::move(part), {passphrase}));
    return bodies;
}

QList<QByteArray> OrderLink::_stateReportBodies(SyncMessage envelope, StateSnapshot snapshot, QStringList passphrases) {
    QList<QByteArray> bodies;
    try {
        envelope.payload = Json{{"tokens", snapshot.tokens},
                                {"streak", snapshot.streak},
                                {"score", snapshot.score},
                                {"activeOrders", jsonwrite::records(snapshot.activeOrders)}};
        if (snapshot.withReviews)
            envelope.payload["underReviewOrders"] = jsonwrite::records(snapshot.underReviewOrders);
        if (snapshot.withRedemptions)
            envelope.payload["pendingRedemptions"] = jsonwrite::records(snapshot.pendingRedemptions);
        snapshot = StateSnapshot{};
        QByteArray text;
        {
            const Json json = std::move(envelope).toJson();
            text = QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        for (qsizetype i = 0; i < passphrases.size(); ++i) {
            // The last recipient's body is enciphered in the encoded text itself.
            QByteArray plaintext = i + 1 == passphrases.size() ? std::move(text) : text;
            bodies.append(EncryptionHelper::encryptUtf8(std::move(plaintext), passphrases[i]));
        }
    } catch (const std::exception&) {
        // A cipher or random source that fails sends nothing rather than something weaker.
        bodies.clear();
    }
    return bodies;
}

QCoro::Task<void> OrderLink::_doBroadcastNow() {
    if (_seams.isDisposed())
        co_return;
    // A report made before the stored orders are in would tell every
    // Director that none runs: it goes out once they have arrived.
    if (_engine && !_engine->isActiveOrdersLoaded()) {
        _reportAwaitsOrders = true;
        co_return;
    }
    _broadcastPacer->markSent();
    // While one report is being made, the requests that come meanwhile (a
    // replay of many dispatches asks once for each) become one more report,
    // made when it is out, of the state as it is then.
    if (_stateReportInFlight) {
        _stateReportWanted = true;
        co_return;
    }
    _stateReportInFlight = true;
    QPointer<OrderLink> self(this);
    do {
        _stateReportWanted = false;
        co_await _broadcastStateOnce();
        if (!self)
            co_return;
    } while (_stateReportWanted && !_seams.isDisposed());
    _stateReportInFlight = false;
}

QThreadPool* OrderLink::stateReportPool() {
    if (!_reportPool) {
        _reportPool = new QThreadPool(this);
        _reportPool->setMaxThreadCount(1);
    }
    return _reportPool;
}

QCoro::Task<void> OrderLink::_broadcastStateOnce() {
    if (!_engine)
        co_return;
    // The own topic, then every Director's (or the active partner's), each
    // with a report of its own: a Director's lists what concerns it alone.
    struct Recipient {
        std::optional<PartnerContact> contact;  // none: the own topic
        QString passphrase;
        StateSnapshot snapshot;
    };
    QList<Recipient> recipients;
    const StateSnapshot full = _stateSnapshot();
    // An unchanged report asked for by the heartbeat goes where Directors listen.
    const UnchangedReport unchanged = std::exchange(_unchangedReport, UnchangedReport::skipped);
    // Without a passphrase a state report is not sent at all.
    if (!_identity->secret().isEmpty())
        recipients.append(Recipient{std::nullopt, _identity->secret(), full});
    QList<PartnerContact> directors = _unblockedContactsOfRole(PartnerRole::dominant);
    if (directors.isEmpty())
        directors.append(_activePartnerOrSelf());
    for (const PartnerContact& director : directors)
        if (!director.pairingCode.isEmpty() && !director.pairingSecret.isEmpty() && director.isAccepted)
            recipients.append(Recipient{director, director.pairingSecret, _snapshotFor(full, director)});
    if (recipients.isEmpty())
        co_return;

    SyncMessage envelope = _newOrderEnvelope(SyncMessageType::sendState, Json::object());
    struct Made {
        QByteArray fingerprint;
        // Per recipient, a body per part of its report; none when the report
        // holds nothing new and is not wanted then.
        QList<QList<QByteArray>> bodies;
    };
    QList<std::pair<QString, StateSnapshot>> copies;
    for (const Recipient& recipient : std::as_const(recipients))
        copies.append({recipient.passphrase, recipient.snapshot});
    for (Recipient& recipient : recipients)
        recipient.snapshot = StateSnapshot{};
    QFuture<Made> made = runInPool(stateReportPool(), [envelope = std::move(envelope), copies = std::move(copies), full,
                                                       last = _lastReportFingerprint, unchanged]() mutable {
        Made result{.fingerprint = _stateFingerprint(full)};
        if (result.fingerprint == last && unchanged == UnchangedReport::skipped)
            return result;
        for (auto& [passphrase, snapshot] : copies) {
            // A report too long for the relay goes as several, each a report of its own.
            QList<StateSnapshot> parts = _stateReportParts(std::move(snapshot));
            QList<QByteArray> bodies;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                SyncMessage part = envelope;
                if (i > 0)
                    part.id = newUuid();
                QList<QByteArray> body = _stateReportBodies(std::move(part), std::move(parts[i]), {passphrase});
                if (body.size() != 1)
                    return Made{.fingerprint = result.fingerprint};
                bodies.append(std::move(body.first()));
            }
            result.bodies.append(std::move(bodies));
        }
        return result;
    });
    QPointer<OrderLink> self(this);
    co_await made;
    if (!self || _seams.isDisposed() || made.resultCount() == 0)
        co_return;
    const Made result = made.result();
    const bool isNew = result.fingerprint != _lastReportFingerprint;
    if (result.bodies.size() != recipients.size())
        co_return;
    _lastReportFingerprint = result.fingerprint;
    const bool directorsOnly = !isNew && unchanged == UnchangedReport::toDirectors && recipients.size() > 1;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const Recipient& recipient = recipients[i];
        for (const QByteArray& body : result.bodies[i]) {
            // What the public relay would refuse is not sent at all.
            if (body.size() > kLongestPublication)
                continue;
            if (!recipient.contact) {
                if (directorsOnly)
                    continue;
                _seams.postToOwnTopic(body);  // not waited for
                continue;
            }
            const PartnerContact& contact = *recipient.contact;
            _seams.postToTopic(contact.pairingCode, body, SyncMessageType::sendState,
                               _publisher->hostFor(contact));  // not waited for
        }
    }
}

void OrderLink::sendProofForReview(const ActiveOrder& order) {
    const SyncMessage message =
        _newOrderEnvelope(SyncMessageType::submitProof, Json{{"activeOrder", order.toJson()},
                                                             {"senderCode", toJsonText(_identity->code())},
                                                             {"senderId", toJsonText(_identity->deviceId())}});
    _sendToReviewer(order, message);
}

void OrderLink::_sendAskedProofPhotos(const Json& payload) {
    const Json* asked = jsonread::find(payload, "proofPhotosFor");
    if (!asked || !asked->is_array() || !_engine)
        return;
    QSet<QString> ids;
    for (const Json& id : *asked)
        if (id.is_string())
            ids.insert(fromJsonText(id.get<std::string>()));
    const QDateTime now = _clock->now();
    for (const ActiveOrder& order : _engine->underReviewOrders()) {
        if (!ids.contains(order.id) || !order.proofImageBase64 || order.proofImageBase64->isEmpty())
            continue;
        // A Director that keeps asking gets the photo once per interval, not once per request.
        const auto sent = _proofPhotosResentAt.constFind(order.id);
        if (sent != _proofPhotosResentAt.cend() && sent->secsTo(now) < proofPhotoResendSeconds)
            continue;
        _proofPhotosResentAt.insert(order.id, now);
        // The proof message as it first went, marked as only bringing its photo.
        const SyncMessage message =
            _newOrderEnvelope(SyncMessageType::submitProof, Json{{"activeOrder", order.toJson()},
                                                                 {"senderCode", toJsonText(_identity->code())},
                                                                 {"senderId", toJsonText(_identity->deviceId())},
                                                                 {"photoOnly", true}});
        _sendToReviewer(order, message);
    }
}

void OrderLink::_sendToReviewer(const ActiveOrder& order, const SyncMessage& message) {
    std::optional<PartnerContact> reviewer;
    if (_partnerService) {
        if (order.assignedByPartnerId && !order.assignedByPartnerId->isEmpty())
            reviewer = _partnerService->findContactById(*order.assignedByPartnerId);
        if (!reviewer && order.assignedByPartnerCode && !order.assignedByPartnerCode->isEmpty())
            reviewer = _partnerService->findContactByCode(*order.assignedByPartnerCode);
    }
    if (reviewer) {
        _startPublicationTo(*reviewer, message);
        return;
    }
    if (order.assignedByPartnerCode && _startPublicationToCode(*order.assignedByPartnerCode, message))
        return;
    _startPublicationTo(_activePartnerOrSelf(), message);
}

// ---- On receipt.

QCoro::Task<void> OrderLink::_handleOrderLinkMessage(SyncMessage message, MessageOrigin origin) {
    try {
        switch (message.type) {
        case SyncMessageType::dispatchOrder:
            _receiveDispatchOrder(message);
            break;
        case SyncMessageType::dispatchOrderAck:
            _mirrors
                .of(_playerKey(_seams.contactOfSender(message, origin, jsonread::text(message.payload, "senderCode")),
                               message))
                .applyAcknowledgement(message.payload);
            _saveConfirmedOrders();
            _seams.announce();
            break;
        case SyncMessageType::orderStatusUpdate:
            _receiveOrderStatusUpdate(message, origin);
            break;
        case SyncMessageType::submitProof:
            _receiveProof(message, origin);
            break;
        case SyncMessageType::approveProof:
            _receiveApproval(message.payload, _seams.contactOfSender(message, origin, QString()));
            break;
        case SyncMessageType::rejectProof:
            _receiveRejection(message.payload, _seams.contactOfSender(message, origin, QString()));
            break;
        case SyncMessageType::adjustTokens:
            if (_engine)
                _engine->adjustTokens(jsonread::integer(message.payload, "delta"),
                                      jsonread::text(message.payload, "reason", QStringLiteral("Director Adjustment")));
            broadcastPlayerState();
            break;
        case SyncMessageType::syncPacks:
            _receivePack(message.payload, _seams.contactOfSender(message, origin, QString()));
            break;
        case SyncMessageType::requestState:
            broadcastPlayerStateEvenIfUnchanged();
            _sendAskedProofPhotos(message.payload);
            break;
        case SyncMessageType::approveRedemption:
        case SyncMessageType::rejectRedemption:
            _receiveRedemptionAnswer(message, origin);
            break;
        case SyncMessageType::dispatchQuest:
            _onDispatchQuest(message, origin);
            break;
        case SyncMessageType::questStepCompleted:
            _onQuestStepCompleted(message);
            break;
        case SyncMessageType::questCompleted:
            _onQuestCompleted(message);
            break;
        case SyncMessageType::sendState:
            _receiveState(message, origin);
            // A report of many orders is a large tree; nothing reads it any more.
            _seams.releaseOffThread(std::make_shared<const Json>(std::move(message.payload)));
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // A malformed value ends this envelope; what was applied stays.
    }
    co_return;
}

bool OrderLink::_isRepeatDispatch(const OrderItem& order, const std::optional<QString>& activeOrderId) const {
    // One order, one entry: an id that a running order already holds is that order.
    if (activeOrderId && !activeOrderId->isEmpty() &&
        _engine->anyOrderWithId(*activeOrderId, [](const ActiveOrder& local) { return isUnfinished(local.status); }))
        return true;
    return _engine->isDirectiveRunningSince(order, repeatDispatchSeconds, _clock->now());
}

void OrderLink::acceptPrepared(Prepared prepared) {
    if (_prepared.state)
        _seams.releaseOffThread(std::move(_prepared.state));
    _prepared = std::move(prepared);
}

std::shared_ptr<const OrderItem> OrderLink::readDispatchedOrder(const Json& payload) {
    const Json* orderJson = jsonread::find(payload, "order");
    if (!orderJson || !orderJson->is_object() || orderJson->empty())
        return nullptr;
    try {
        return std::make_shared<const OrderItem>(OrderItem::fromJson(*orderJson));
    } catch (const std::exception&) {
        return nullptr;  // read again where it is acted on, and dropped there
    }
}

void OrderLink::_receiveDispatchOrder(const SyncMessage& message) {
    const Json& payload = message.payload;
    if (_isAddressedElsewhere(payload))
        return;
    const Json* orderJson = jsonread::find(payload, "order");
    if (!orderJson || !orderJson->is_object() || orderJson->empty() || !_engine)
        return;
    // Read ahead by the incoming path where it could be, off this thread.
    const bool prepared = _prepared.order && _prepared.id == message.id;
    const OrderItem order = prepared ? *_prepared.order : OrderItem::fromJson(*orderJson);
    const QString senderCode = jsonread::text(payload, "senderCode", message.senderId);
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Director"));
    const std::optional<QString> activeOrderId = textAt(payload, "activeOrderId");

    QString acknowledgedId = activeOrderId.value_or(order.id);
    if (!_isRepeatDispatch(order, activeOrderId)) {
        const ActiveOrder assigned = _engine->assignOrder(order, {.assignedByDirector = true,
                                                                  .assignedByPartnerCode = senderCode,
                                                                  .assignedByPartnerId = message.senderId,
                                                                  .assignedByPartnerName = senderName,
                                                                  .id = activeOrderId});
        acknowledgedId = assigned.id;
        emit orderReceived(assigned);
        NotificationService::showOrderDispatchedNotification(senderName, order.description, order.rewardTokens,
                                                             order.title);
        SoundService::playAlarm();
    }
    // The Director learns the order arrived only once it is on disk here: a
    // failed store sends nothing, so the Director's repeat brings it again.
    // The report after it waits for the orders received along with it, so a
    // burst of them is one report.
    _broadcastPacer->hold();
    _seams.holdProcessedMark(message.id);
    _engine->whenActiveOrdersStored(this, [this, messageId = message.id, senderId = message.senderId, senderCode,
                                           acknowledgedId, order](bool stored) {
        if (!stored)
            _seams.forgetProcessedMark(messageId);
        _seams.releaseProcessedMark(messageId);
        if (!stored) {
            _broadcastPacer->release();
            return;
        }
        try {
            if (!senderCode.isEmpty())
                _acknowledgeDispatch(senderId, senderCode, acknowledgedId, order);
            _broadcastPacer->requestImmediate();
        } catch (const std::exception&) {
            // Nothing more to tell; the order is stored.
        }
        _broadcastPacer->release();
    });
}

void OrderLink::_acknowledgeDispatch(const QString& dispatchSenderId, const QString& senderCode,
                                     const QString& activeOrderId, const OrderItem& order) {
    const QString nickname = _seams.nickname();
    const SyncMessage ack = _newOrderEnvelope(
        SyncMessageType::dispatchOrderAck,
        Json{{"activeOrderId", toJsonText(activeOrderId)},
             {"orderId", toJsonText(order.id)},
             {"orderTitle", toJsonText(order.title)},
             {"senderCode", toJsonText(_identity->code())},
             {"senderName", toJsonText(nickname.isEmpty() ? QStringLiteral("Submissive") : nickname)}});
    std::optional<PartnerContact> contact;
    if (_partnerService) {
        contact = _partnerService->findContactByCode(senderCode);
        if (!contact)
            contact = _partnerService->findContactById(dispatchSenderId);
    }
    const QString passphrase = contact ? contact->pairingSecret : _identity->secret();
    const QString host = _publisher->hostFor(contact);
    _seams.sendToTopic(senderCode, passphrase, ack, host);
}

void OrderLink::_receiveOrderStatusUpdate(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    const std::optional<QString> activeOrderId = textAt(payload, "activeOrderId");
    const QString status = jsonread::text(payload, "status");
    const QString orderTitle = jsonread::text(payload, "orderTitle", QStringLiteral("Directive"));
    const QString orderId = jsonread::text(payload, "orderId");
    const std::optional<QString> reason = textAt(payload, "reason");
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Player"));

    const auto sendersMirror = [&]() -> DirectorMirror& {
        return _mirrors.of(
            _playerKey(_seams.contactOfSender(message, origin, jsonread::text(payload, "senderCode")), message));
    };
    if (status == QLatin1String("failed")) {
        if (sendersMirror().markFailed(activeOrderId, orderId, orderTitle,
                                       reason.value_or(QStringLiteral("Failed / Forfeited by Player")), _clock->now()))
            _saveDirectorDispatchedOrders();
        NotificationService::showOrderFailedNotification(senderName, reason, orderTitle);
        SoundService::playAlarm();
        _seams.announce();
    } else if (status == QLatin1String("recalled")) {
        if (_isAddressedElsewhere(payload))
            return;
        _removeRecalledOrders(activeOrderId, orderId, orderTitle,
                              _seams.contactOfSender(message, origin, jsonread::text(payload, "senderCode")));
        NotificationService::showProofReviewedNotification(
            false, senderName + QStringLiteral(" (Directive Recalled)"),
            orderTitle.isEmpty() ? QStringLiteral("Directive") : orderTitle);
        broadcastPlayerState();
        _seams.announce();
    } else if (status == QLatin1String("completed")) {
        sendersMirror().removeCompleted(activeOrderId, orderId, orderTitle);
        _saveDirectorDispatchedOrders();
        _seams.announce();
    }
}

void OrderLink::_removeRecalledOrders(const std::optional<QString>& activeOrderId, const QString& orderId,
                                      const QString& orderTitle, const std::optional<PartnerContact>& sender) {
    // A recall withdraws what is still open; what was completed or failed
    // stays in the history. A Director withdraws only what it gave.
    const QString titleKey = DirectorMirror::titleKey(orderTitle);
    _removeLocalOrdersWhere([&](const ActiveOrder& order) {
        if (!isUnfinished(order.status) || !_decidesOn(sender, order))
            return false;
        return (activeOrderId && order.id == *activeOrderId) || (!orderId.isEmpty() && order.order.id == orderId) ||
               (!orderTitle.isEmpty() && DirectorMirror::titleKey(order.order.title) == titleKey);
    });
}

void OrderLink::_receiveProof(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    try {
        const Json* orderJson = jsonread::find(payload, "activeOrder");
        if (orderJson) {
            const QString senderCode = jsonread::text(payload, "senderCode");
            const QString senderId = jsonread::text(payload, "senderId");
            // The Player is who the key says, else who the payload names.
            std::optional<PartnerContact> player = _seams.contactOfSender(message, origin, senderCode);
            if (!player && _partnerService)
                player = _partnerService->findContactById(senderId);
            jsonread::requireObject(*orderJson, "activeOrder");
            const ActiveOrder order = _routedToPlayer(ActiveOrder::fromJson(*orderJson), player);
            if (jsonread::flag(payload, "photoOnly")) {
                _receiveProofPhoto(message, player, order);
                return;
            }
            _mirrors.of(_playerKey(player, message)).takeProof(order, senderCode, senderId);
            _saveDirectorDispatchedOrders();
            _holdMarkUntilReviewsStored(message.id);

            const std::optional<QString> displayName =
                player ? std::optional<QString>(player->displayName) : std::nullopt;
            const bool timed = order.order.durationType == DurationType::actionTimer ||
                               order.order.durationType == DurationType::actionWithDeadline;
            const bool early = timed && !order.isActionTimerFinished && order.actionSecondsRemaining >= 1;
            NotificationService::showProofSubmittedNotification(
                early, early ? std::optional<qint64>(order.actionSecondsRemaining) : std::nullopt, displayName,
                order.order.title);
            SoundService::playAlarm();
            _seams.announce();
        }
    } catch (const std::exception&) {
        // The state request below still goes out.
    }
    requestStateFromPlayer();
}

void OrderLink::_receiveProofPhoto(const SyncMessage& message, const std::optional<PartnerContact>& player,
                                   const ActiveOrder& order) {
    // Only the sender's own entry takes the photo, and only when it holds none.
    if (!_mirrors.of(_playerKey(player, message)).takeProofPhoto(order))
        return;
    _saveDirectorDispatchedOrders();
    _holdMarkUntilReviewsStored(message.id);
    _seams.announce();
}

void OrderLink::_holdMarkUntilReviewsStored(const QString& messageId) {
    if (!_store)
        return;
    _seams.holdProcessedMark(messageId);
    _store->whenWritten(QString::fromLatin1(DirectorMirror::kReviewOrdersKey), this, [this, messageId](bool stored) {
        if (!stored)
            _seams.forgetProcessedMark(messageId);
        _seams.releaseProcessedMark(messageId);
    });
}

void OrderLink::_askForMissingProofPhotos(const DirectorMirror& mirror, const std::optional<PartnerContact>& player) {
    if (!player || player->pairingCode.isEmpty())
        return;
    Json asked = Json::array();
    for (const QString& id : mirror.reviewsWithoutPhoto()) {
        if (_proofPhotosAsked.contains(id))
            continue;
        // A report can overtake the proof message it follows (a photo comes
        // as an attachment, fetched afterwards): only an entry still without
        // its photo at the next report is asked for.
        if (!_proofPhotosMissedOnce.contains(id)) {
            _proofPhotosMissedOnce.insert(id);
            continue;
        }
        _proofPhotosAsked.insert(id);
        asked.push_back(toJsonText(id));
    }
    if (asked.empty())
        return;
    const SyncMessage message =
        _newOrderEnvelope(SyncMessageType::requestState, Json{{"proofPhotosFor", std::move(asked)}});
    _startPublicationTo(*player, message);
}

void OrderLink::_receiveApproval(const Json& payload, const std::optional<PartnerContact>& sender) {
    const Json* idValue = jsonread::find(payload, "activeOrderId");
    if (!idValue || !idValue->is_string() || !_engine)
        return;
    const QString id = fromJsonText(idValue->get<std::string>());
    // Another Director's verdict changes nothing; the report after it says so.
    if (const std::optional<ActiveOrder> decided = _localOrder(id); !decided || !_decidesOn(sender, *decided)) {
        broadcastPlayerState();
        return;
    }
    const std::optional<QString> note = textAt(payload, "directorNote");
    _engine->approveProof(id, note);
    try {
        std::optional<ActiveOrder> order;
        for (const ActiveOrder& completed : _engine->completedOrders())
            if (completed.id == id) {
                order = completed;
                break;
            }
        if (!order)
            order = _localOrder(id);
        if (order) {
            NotificationService::showProofReviewedNotification(true, order->assignedByPartnerName, order->order.title,
                                                               order->order.rewardTokens);
            SoundService::playAlarm();
        }
    } catch (const std::exception&) {
    }
    broadcastPlayerState();
}

std::optional<ActiveOrder> OrderLink::_localOrder(const QString& id) const {
    if (_engine)
        for (const ActiveOrder& order : _engine->activeOrders())
            if (order.id == id)
                return order;
    return std::nullopt;
}

void OrderLink::_receiveRejection(const Json& payload, const std::optional<PartnerContact>& sender) {
    const Json* idValue = jsonread::find(payload, "activeOrderId");
    if (!idValue || !idValue->is_string() || !_engine)
        return;
    const QString id = fromJsonText(idValue->get<std::string>());
    // Another Director's verdict changes nothing; the report after it says so.
    if (const std::optional<ActiveOrder> decided = _localOrder(id); !decided || !_decidesOn(sender, *decided)) {
        broadcastPlayerState();
        return;
    }
    const QString reason = jsonread::text(payload, "reason", QStringLiteral("Rejected by Director"));
    const Json* returnValue = jsonread::find(payload, "returnToQueue");
    const bool returnToQueue = returnValue && returnValue->is_boolean() && returnValue->get<bool>();

    if (returnToQueue)
        _engine->returnProofToQueue(id, reason);
    else
        _engine->failOrder(id, reason);
    if (const std::optional<ActiveOrder> order = _localOrder(id)) {
        const QString name = order->assignedByPartnerName.value_or(QString()).isEmpty() ? QStringLiteral("Director")
                                                                                        : *order->assignedByPartnerName;
        const QString verdict = returnToQueue ? QStringLiteral(" (Returned to Queue - Try Again)")
                                              : QStringLiteral(" (Penalized -") +
                                                    TextFormats::tokens(order->order.penaltyTokens) + QLatin1Char(')');
        NotificationService::showProofReviewedNotification(false, name + verdict, order->order.title);
        SoundService::playAlarm();
    }
    broadcastPlayerState();
}

void OrderLink::_receivePack(const Json& payload, const std::optional<PartnerContact>& sender) {
    const Json* pack = jsonread::find(payload, "pack");
    if (!pack || !pack->is_object())
        return;
    if (_engine) {
        // A partner's pack is an import like a file: bounded, its ids made
        // unique. It replaces only what that same partner sent before under
        // its id; a pack of this device's own, or another partner's, with
        // that id stays, and the received one goes beside it under a new id.
        try {
            OrderPack received = importedrecords::orderPack(*pack);
            const QString partnerId = sender ? sender->id : QString();
            QList<ReceivedPack> sources = _loadReceivedPacks();
            const auto earlier = std::find_if(sources.begin(), sources.end(), [&](const ReceivedPack& source) {
                return source.partnerId == partnerId && source.receivedId == received.id;
            });
            const QString receivedId = received.id;
            if (earlier != sources.end() && _engine->isOrderPackInstalled(std::nullopt, earlier->installedId)) {
                received.id = earlier->installedId;
                _engine->updatePack(received);
            } else {
                if (_engine->isOrderPackInstalled(std::nullopt, received.id))
                    received.id = newUuid();
                _engine->addPack(received);
                if (earlier != sources.end())
                    earlier->installedId = received.id;
                else
                    sources.append({partnerId, receivedId, received.id});
            }
            _saveReceivedPacks(sources);
        } catch (const std::exception&) {
            // A pack past the limits, or not a pack, installs nothing.
        }
    }
    broadcastPlayerState();
}

QList<OrderLink::ReceivedPack> OrderLink::_loadReceivedPacks() const {
    QList<ReceivedPack> packs;
    if (!_store)
        return packs;
    const std::optional<QString> stored = _store->getString(storekeys::receivedPackSources.text());
    if (!stored || stored->isEmpty())
        return packs;
    try {
        const Json list = parseJson(*stored);
        if (!list.is_array())
            return packs;
        for (const Json& entry : list)
            if (entry.is_object())
                packs.append({jsonread::text(entry, "partnerId"), jsonread::text(entry, "receivedId"),
                              jsonread::text(entry, "installedId")});
    } catch (const std::exception&) {
        // What could be read is kept; a pack without its source installs beside.
    }
    return packs;
}

void OrderLink::_saveReceivedPacks(const QList<ReceivedPack>& packs) {
    if (!_store)
        return;
    Json list = Json::array();
    for (const ReceivedPack& pack : packs)
        list.push_back(Json{{"partnerId", jsonwrite::text(pack.partnerId)},
                            {"receivedId", jsonwrite::text(pack.receivedId)},
                            {"installedId", jsonwrite::text(pack.installedId)}});
    _store->setString(storekeys::receivedPackSources.text(), QString::fromStdString(list.dump()));
}

void OrderLink::_receiveState(const SyncMessage& message, const MessageOrigin& origin) {
    // The Player's records name this Director; the mirror names the Player, so
    // a recall or re-send of them is addressed to that Player.
    const std::optional<PartnerContact> player = _senderContact(message, origin);
    const auto adopt = [&](const ActiveOrder& order) { return _routedToPlayer(order, player); };
    try {
        // The incoming path may have read the report already, off the UI thread.
        // Only the sender's orders, reviews, requests and figures are replaced.
        DirectorMirror& mirror = _mirrors.of(_playerKey(player, message));
        if (_prepared.state && _prepared.id == message.id)
            mirror.applyState(
                *_prepared.state, [] {}, adopt);
        else
            mirror.applyState(
                message.payload, [] {}, adopt);
        // Reports leave the photos out: a proof message this device missed left its entry without one.
        _askForMissingProofPhotos(mirror, player);
    } catch (const std::exception&) {
        // What the report held up to the bad value is taken; the rest waits for the next report.
    }
    _scheduleMirrorSave();
    _seams.announce();
}
