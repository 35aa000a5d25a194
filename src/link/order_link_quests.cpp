// The quest family of the order link on receipt: a quest dispatched to this
// Player, and a Player's progress reports to this Director; and the
// Player's progress reports going out. The dispatch of a quest is with the
// orders' (order_link.cpp).

#include "core/notifications/notification_service.h"
#include "core/sound/sound_service.h"
#include "core/utils/json_read.h"
#include "core/utils/saturating.h"
#include "core/utils/text_formats.h"
#include "domain/quest_service.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "platform/clock.h"

#include <QPointer>

namespace {

// Titles and bodies of the toasts these messages raise.
namespace toast {

// The body's first line holds the quest title and bonus, and the second holds the step count,
// sender and total tokens.
void questDispatched(const QString& senderName, const Quest& quest) {
    const QString description = TextFormats::count(quest.steps.size(), QStringLiteral("chained directive"),
                                                   QStringLiteral("chained directives")) +
                                QStringLiteral(" assigned by ") + senderName + QStringLiteral(". (") +
                                TextFormats::count(quest.totalPotentialTokens(), QStringLiteral("total token"),
                                                   QStringLiteral("total tokens")) +
                                QLatin1Char(')');
    QString body = QStringLiteral("Quest: ") + quest.title;
    // A bonus below 1 adds nothing to the line, whereas a bonus of 5 appends its count in brackets
    // with a plus sign.
    if (quest.bonusTokensOnComplete >= 1)
        body += QStringLiteral(" (+") +
                TextFormats::count(quest.bonusTokensOnComplete, QStringLiteral("token"), QStringLiteral("tokens")) +
                QLatin1Char(')');
    body += QLatin1Char('\n') + description;
    NotificationService::showGenericNotification(QString::fromUtf8("\u26A1 New Directive from ") +
                                                     (senderName.isEmpty() ? QStringLiteral("Director") : senderName),
                                                 body);
}

// An empty `tokens` leaves the bracketed amount out, but a present zero is still shown, so callers
// choose between "not reported" and "reported as 0".
void partnerFinished(const QString& senderName, const QString& title, std::optional<qint64> tokens) {
    QString body = QLatin1Char('"') + title + QStringLiteral("\" has been Verified & Approved");
    if (tokens)
        body += QStringLiteral(" (+") + TextFormats::count(*tokens, QStringLiteral("token"), QStringLiteral("tokens")) +
                QLatin1Char(')');
    body += QLatin1Char('.');
    NotificationService::showGenericNotification(QString::fromUtf8("\u2705 Directive Approved (") +
                                                     (senderName.isEmpty() ? QStringLiteral("Director") : senderName) +
                                                     QLatin1Char(')'),
                                                 body);
}

}  // namespace toast

}  // namespace

// Both payload checks come before any side effect, so a rejected dispatch starts nothing, shows
// nothing and sends nothing. After them the code for the reports is settled, then the quest
// starts, and only then do the toast, the alarm and the state broadcast follow.
void OrderLink::_onDispatchQuest(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    const auto questValue = payload.find("quest");
    // Without a quest to play the running one stays.
    if (questValue == payload.end() || !questValue->is_object() || questValue->empty())
        return;
    const Quest quest = Quest::fromJson(*questValue, _clock->now());
    if (quest.steps.isEmpty())
        return;
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Director"));
    // The payload's own code is just the starting value. Either lookup below replaces it when it
    // finds a contact; if neither does, this value stands.
    QString senderCode = jsonread::text(payload, "senderCode");
    // Progress reports go back to the contact whose key opened the dispatch.
    if (origin.key == MessageOrigin::Key::contactSecret && _partnerService)
        if (const std::optional<PartnerContact> contact = _partnerService->findContactById(origin.contactId))
            senderCode = contact->pairingCode;
    // A shared key does not by itself tell which contact sent the message, so the seam works that
    // out from the message and its origin.
    if (origin.isShared())
        if (const std::optional<PartnerContact> contact = _seams.sharedKeySender(message, origin))
            senderCode = contact->pairingCode;

    // sendQuestReport() later looks up its direct recipient by the active quest's
    // assignedByPartnerCode, so senderCode has to be final before this call.
    if (_questService)
        _questService->startQuest(quest, senderCode, senderName);
    // The quest has already been handed over here, so an exception while building or showing the
    // toast is swallowed to let the alarm and broadcast still run.
    try {
        toast::questDispatched(senderName, quest);
    } catch (...) {
    }
    SoundService::playAlarm();
    broadcastPlayerState();
}

// The report only informs the Director: the quest service is told to announce a change, but no
// step or token figure from the payload is passed to it.
void OrderLink::_onQuestStepCompleted(const SyncMessage& message) {
    const Json& payload = message.payload;
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Player"));
    const QString questTitle = jsonread::text(payload, "questTitle", QStringLiteral("Quest"));
    const qint64 stepIndex = jsonread::integer(payload, "stepIndex", 0);
    const QString stepTitle = jsonread::text(payload, "stepTitle", QStringLiteral("Step"));
    const qint64 totalSteps = jsonread::integer(payload, "totalSteps", 1);
    // Kept optional, unlike the fields above, so that a report without an amount gives a toast
    // without one rather than "+0".
    const std::optional<qint64> tokensAwarded = jsonread::optionalInteger(payload, "tokensAwarded");
    jsonread::text(payload, "questId");

    if (_questService)
        _questService->announceChange();
    // stepIndex counts from zero and is shown from one: index 0 of 3 reads "(Step 1/3: ...)". The
    // saturating add keeps the largest index a peer could send from overflowing.
    toast::partnerFinished(senderName,
                           questTitle + QStringLiteral(" (Step ") + QString::number(saturatingAdd(stepIndex, 1)) +
                               QStringLiteral("/") + QString::number(totalSteps) + QStringLiteral(": ") + stepTitle +
                               QStringLiteral(")"),
                           tokensAwarded);
}

void OrderLink::_onQuestCompleted(const SyncMessage& message) {
    const Json& payload = message.payload;
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Player"));
    const QString questTitle = jsonread::text(payload, "questTitle", QStringLiteral("Quest"));
    // A missing bonus becomes 0 and is passed on as a present value, so this toast does carry an
    // amount, unlike the one for a step without tokens.
    const qint64 bonusTokens = jsonread::integer(payload, "bonusTokens", 0);
    toast::partnerFinished(senderName, QStringLiteral("CONQUERED: ") + questTitle, bonusTokens);
    SoundService::playAlarm();
}

// The parameters are taken by value because the coroutine outlives the call expression once it
// suspends, and references could dangle. The result is true when at least one of the two sends
// succeeds; an unknown type name or a payload that is not an object gives false before anything is
// sent.
QCoro::Task<bool> OrderLink::sendQuestReport(QString type, Json payload) {
    const std::optional<SyncMessageType> messageType = syncMessageTypeFromName(type);
    if (!messageType || !payload.is_object())
        co_return false;
    const SyncMessage message{.type = *messageType,
                              .senderId = _identity->deviceId(),
                              .timestamp = _clock->now(),
                              .payload = std::move(payload)};

    // The partner that gave the quest cannot open what goes to the own topic
    // until this device has told it its own passphrase, so the report also goes
    // straight to that partner's inbox (one id: the partner keeps one copy).
    std::optional<PartnerContact> assigner;
    // Looked up and copied before the first co_await, since the active quest or the contact list
    // may have changed by the time the coroutine resumes.
    if (_questService && _partnerService && _questService->activeQuest())
        if (const std::optional<QString> code = _questService->activeQuest()->assignedByPartnerCode)
            assigner = _partnerService->findContactByCode(*code);

    QPointer<OrderLink> self(this);
    auto toOwnTopic = _seams.sendToOwnTopic(message);
    bool sent = co_await toOwnTopic;
    // This object may be destroyed during the wait. The QPointer is then null, and touching _seams
    // below would be a use of freed memory, so only the local result is returned.
    if (!self)
        co_return sent;
    // A blocked contact gets no direct copy, and a self contact is already served by the own
    // topic.
    if (assigner && !assigner->isBlocked && !assigner->isSelf()) {
        auto toAssigner = _seams.sendToContact(*assigner, message);
        // The await stands left of the || so that it is carried out even when the own topic
        // succeeded; swapped, a true `sent` would skip it.
        sent = (co_await toAssigner) || sent;
    }
    co_return sent;
}
