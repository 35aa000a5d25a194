// The drain of the queues that the background link task fills while the
// window is closed. The desktop build runs no such task, so the queues are
// normally absent; whatever a task on another platform queued is applied here.

#include "core/security/key_agreement.h"
#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "link/chat_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/chat_message.h"
#include "models/incoming_pairing_request.h"
#include "platform/preferences_store.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <QCoro/QCoroSignal>

#include <exception>
#include <functional>

namespace {

// The queues a drain is applying right now, by service and key.
QSet<QString>& queuesBeingDrained() {
    static QSet<QString> queues;
    return queues;
}

// Each queued entry is the JSON text of one payload object.
Json decodeEntry(const QString& text) {
    Json entry = parseJson(text);
    jsonread::requireObject(entry, "queued payload");
    return entry;
}

}  // namespace

QCoro::Task<void> SyncService::processPendingBackgroundMessages() {
    // A dispatch received meanwhile is checked against the stored orders and
    // joins them: the queues wait until they are in, which is after the
    // first frame, so neither the orders nor the store's check are read for it.
    if (_engine && !_engine->isActiveOrdersLoaded()) {
        QPointer<SyncService> self(this);
        co_await qCoro(_engine, &OrderEngine::activeOrdersLoaded);
        if (!self || _isDisposed)
            co_return;
    }
    try {
        if (!_store)
            co_return;
        _drainQueue(QString::fromLatin1(kPendingOrdersKey), [this](const Json& entry) { _drainOrder(entry); });
        _drainQueue(QString::fromLatin1(kPendingChatsKey), [this](const Json& entry) { _drainChat(entry); });
        _drainQueue(QString::fromLatin1(kPendingReviewsKey), [this](const Json& entry) { _drainReview(entry); });
        _drainQueue(QString::fromLatin1(kPendingPairingsKey), [this](const Json& entry) { _drainPairing(entry); });
    } catch (const std::exception&) {
        // A store that cannot be read ends the drain; the queues stay for the next one.
    }
    co_return;
}

bool SyncService::_drainQueue(const QString& key, const std::function<void(const Json&)>& apply) {
    // An entry whose effect calls back into the drain (a screen reacting to a
    // drained order) finds this queue taken and leaves it alone, so nothing is
    // applied twice.
    const QString owner = QString::number(reinterpret_cast<quintptr>(this)) + u'/' + key;
    if (queuesBeingDrained().contains(owner))
        return false;
    const std::optional<QStringList> entries = _store->getStringList(key);
    if (!entries || entries->isEmpty())
        return false;
    queuesBeingDrained().insert(owner);
    const auto release = qScopeGuard([&owner] { queuesBeingDrained().remove(owner); });
    for (const QString& text : *entries) {
        try {
            apply(decodeEntry(text));
        } catch (const std::exception&) {
            // This entry only: a failing entry is dropped, not retried.
        }
    }
    // Removed only now that its entries were applied: a drain cut short (the
    // application ends, a store error) leaves the queue for the next one.
    // What the background task appended meanwhile stays queued.
    const QStringList now = _store->getStringList(key).value_or(QStringList());
    if (now.size() > entries->size() && now.mid(0, entries->size()) == *entries)
        _store->setStringList(key, now.mid(entries->size()));
    else
        _store->remove(key);
    if (key == QLatin1String(kPendingOrdersKey))
        _orderLink->broadcastPlayerState();
    return true;
}

void SyncService::_drainOrder(const Json& entry) {
    if (!_engine)
        return;
    const Json* directive = jsonread::find(entry, "order");
    if (!directive || !directive->is_object() || directive->empty())
        return;
    const OrderItem order = OrderItem::fromJson(*directive);
    const std::optional<QString> senderCode = jsonread::optionalText(entry, "senderCode");
    const std::optional<QString> senderId = jsonread::optionalText(entry, "senderId");
    const std::optional<QString> senderName = jsonread::optionalText(entry, "senderName");

    if (_engine->isDirectiveRunningSince(order, drainedRepeatSeconds, _clock->now()))
        return;

    const ActiveOrder assigned =
        _engine->assignOrder(order, {.assignedByDirector = true,
                                     .assignedByPartnerCode = senderCode.value_or(QString()),
                                     .assignedByPartnerId = senderId.value_or(QString()),
                                     .assignedByPartnerName = senderName.value_or(QStringLiteral("Director"))});
    emit orderReceived(assigned);
}

void SyncService::_drainChat(const Json& entry) {
    if (!_partnerService || !_chatService)
        return;
    const std::optional<QString> text = jsonread::optionalText(entry, "text");
    const QString senderName = jsonread::text(entry, "senderName", QStringLiteral("Partner"));
    QString messageId = jsonread::text(entry, "messageId");
    const QString senderCode = jsonread::text(entry, "senderCode");
    const QString senderId = jsonread::text(entry, "senderId");

    std::optional<PartnerContact> contact;
    if (!senderCode.isEmpty())
        contact = _partnerService->findContactByCode(senderCode);
    if (!contact)
        contact = _partnerService->findContactById(senderId);
    if (!contact || contact->isBlocked || contact->isSelf())
        return;
    if (messageId.isEmpty())
        messageId = newUuid();

    _chatService->addMessage(ChatMessage{.id = messageId,
                                         .partnerId = contact->id,
                                         .senderId = senderId,
                                         .senderName = senderName,
                                         .text = text.value_or(QString()),
                                         .timestamp = _clock->now(),
                                         .isOutgoing = false,
                                         .isRead = false});
    _partnerService->incrementUnread(contact->id);
}

void SyncService::_drainReview(const Json& entry) {
    // The live verdict messages carry neither key, so a queued verdict
    // normally changes nothing; the live one does the work.
    const bool approved = jsonread::flag(entry, "approved");
    const qint64 reward = jsonread::integer(entry, "rewardTokens");
    const QString title = jsonread::text(entry, "orderTitle", QStringLiteral("Directive"));
    if (approved && reward > 0 && _engine)
        _engine->adjustTokens(reward, QStringLiteral("Approved directive: ") + title);
}

void SyncService::_drainPairing(const Json& entry) {
    const QString senderId = jsonread::text(entry, "senderId");
    const QString senderCode = jsonread::text(entry, "senderCode");
    const QString senderName = jsonread::text(entry, "senderName", QStringLiteral("Partner"));
    const QString sharedSecret = jsonread::text(entry, "sharedSecret");
    const QString keyAgreement = jsonread::text(entry, "keyAgreement");
    if (senderCode.isEmpty() || sharedSecret.isEmpty() || !_partnerService)
        return;
    if (!keyAgreement.isEmpty() && !KeyAgreement::decodeKey(keyAgreement))
        return;
    _partnerService->addIncomingRequest(IncomingPairingRequest{.senderId = senderId,
                                                               .senderCode = senderCode,
                                                               .senderName = senderName,
                                                               .role = PartnerRole::dominant,
                                                               .sharedSecret = sharedSecret,
                                                               .keyAgreement = keyAgreement});
}
