// Processing of one incoming partner message: the common steps every envelope
// goes through, the dispatch on its type, and the effects of the link, chat
// and quest types. The order, proof and state types are OrderLink's, the
// pairing and identity types LinkPairing's.

#include "core/notifications/notification_service.h"
#include "core/sound/sound_service.h"
#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "core/utils/saturating.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/sync_service.h"
#include "models/chat_message.h"
#include "models/quest.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

// Titles and bodies of the toasts these messages raise.
namespace toast {

void questDispatched(const QString& senderName, const Quest& quest) {
    const QString description = TextFormats::count(quest.steps.size(), QStringLiteral("chained directive"),
                                                   QStringLiteral("chained directives")) +
                                QStringLiteral(" assigned by ") + senderName + QStringLiteral(". (") +
                                TextFormats::count(quest.totalPotentialTokens(), QStringLiteral("total token"),
                                                   QStringLiteral("total tokens")) +
                                QLatin1Char(')');
    QString body = QStringLiteral("Quest: ") + quest.title;
    if (quest.bonusTokensOnComplete >= 1)
        body += QStringLiteral(" (+") +
                TextFormats::count(quest.bonusTokensOnComplete, QStringLiteral("token"), QStringLiteral("tokens")) +
                QLatin1Char(')');
    body += QLatin1Char('\n') + description;
    NotificationService::showGenericNotification(QString::fromUtf8("\u26A1 New Directive from ") +
                                                     (senderName.isEmpty() ? QStringLiteral("Director") : senderName),
                                                 body);
}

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

// A payload text when it is a non-empty JSON string; anything else is none.
std::optional<QString> nonEmptyText(const Json& payload, const char* key) {
    const auto value = payload.find(key);
    if (value == payload.end() || !value->is_string())
        return std::nullopt;
    QString text = fromJsonText(value->get_ref<const std::string&>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The time a key names: none when the text does not parse; a value of
// another kind ends the processing like any other wrong kind.
std::optional<QDateTime> lenientDate(const Json& payload, const char* key) {
    return dates::parseIso(jsonread::text(payload, key));
}

bool isOrderLinkType(SyncMessageType type) {
    switch (type) {
    case SyncMessageType::dispatchOrder:
    case SyncMessageType::dispatchOrderAck:
    case SyncMessageType::orderStatusUpdate:
    case SyncMessageType::submitProof:
    case SyncMessageType::approveProof:
    case SyncMessageType::rejectProof:
    case SyncMessageType::adjustTokens:
    case SyncMessageType::syncPacks:
    case SyncMessageType::requestState:
    case SyncMessageType::sendState:
    case SyncMessageType::approveRedemption:
    case SyncMessageType::rejectRedemption:
        return true;
    default:
        return false;
    }
}

void soundTheAlarm() {
    // A sound that cannot play is no reason to stop processing the message.
    try {
        SoundService::playAlarm();
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<void> SyncService::_handleSyncMessage(SyncMessage message, MessageOrigin origin) {
    // Everything up to the dispatch runs before the first wait, so two copies
    // of one envelope arriving from two paths are never both processed. A
    // blocked sender's envelope stays recorded: unblocking does not replay it.
    // A message under a key several contacts hold acts only where its sender
    // is known to hold it, and never on a contact.
    const bool mayAct = !origin.isShared() || _mayActUnderSharedKey(message, origin);
    if (!_incoming->beginProcessing(message))
        co_return;
    // What the envelope brought is queued for the disk by the time this runs.
    const auto settle = qScopeGuard([self = QPointer<SyncService>(this), id = message.id] {
        if (self)
            self->_incoming->endProcessing(id);
    });
    _holdMarkWhileEngineSavesWait(message.id);
    if (onMessageForProcessing)
        onMessageForProcessing(message, origin);
    if (!mayAct || _isFromBlockedSender(message, origin) || !_pairing->isForThisDevice(message.payload))
        co_return;

    try {
        co_await _dispatchByType(std::move(message), std::move(origin));
    } catch (const std::exception&) {
        // A malformed value ends this envelope's processing; what was applied stays.
    }
}

void SyncService::_holdMarkWhileEngineSavesWait(const QString& messageId) {
    if (messageId.isEmpty() || !_engine || !_engine->holdsSaves())
        return;
    _incoming->holdProcessedMark(messageId);
    _engine->afterHeldSaves(this, [self = QPointer<SyncService>(this), messageId] {
        if (self && self->_incoming)
            self->_incoming->releaseProcessedMark(messageId);
    });
}

bool SyncService::_isFromBlockedSender(const SyncMessage& message, const MessageOrigin& origin) const {
    if (!_partnerService)
        return false;
    if (_partnerService->isSenderBlocked(message.senderId))
        return true;
    if (const std::optional<QString> code = nonEmptyText(message.payload, "senderCode");
        code && _partnerService->isSenderBlocked(*code))
        return true;
    // The key that opened the envelope names its sender whatever the payload claims.
    if (origin.key == MessageOrigin::Key::contactSecret) {
        const std::optional<PartnerContact> contact = _partnerService->findContactById(origin.contactId);
        return !contact || contact->isBlocked;
    }
    if (origin.isShared()) {
        const std::optional<PartnerContact> contact = _sharedKeySender(message, origin);
        return contact && contact->isBlocked;
    }
    return false;
}

std::optional<PartnerContact> SyncService::_sharedKeySender(const SyncMessage& message,
                                                            const MessageOrigin& origin) const {
    if (!_partnerService)
        return std::nullopt;
    std::optional<PartnerContact> named;
    if (const std::optional<QString> code = nonEmptyText(message.payload, "senderCode"))
        named = _partnerService->findContactByCode(*code);
    if (!named)
        if (const std::optional<QString> id = nonEmptyText(message.payload, "senderId"))
            named = _partnerService->findContactById(*id);
    if (!named)
        named = _partnerService->findContactById(message.senderId);
    if (named && named->isSelf())
        named.reset();
    // Anyone holding the key could have written any name: only a holder's counts.
    if (named)
        return origin.holderIds.contains(named->id) ? named : std::nullopt;
    if (origin.holderIds.size() == 1)
        return _partnerService->findContactById(origin.holderIds.first());
    return std::nullopt;
}

bool SyncService::_mayActUnderSharedKey(const SyncMessage& message, const MessageOrigin& origin) const {
    switch (message.type) {
    // What would change a contact, or what a contact wrote, needs the pair's own secret.
    case SyncMessageType::identityMigrated:
    case SyncMessageType::chatEditMessage:
    case SyncMessageType::chatDeleteMessage:
        return false;
    // Nothing here belongs to a contact: the handshake proves itself by its echoed secret.
    case SyncMessageType::ping:
    case SyncMessageType::pong:
    case SyncMessageType::partnerProfile:
    case SyncMessageType::identityMigratedAck:
    case SyncMessageType::pairingRequest:
    case SyncMessageType::pairingAccept:
    case SyncMessageType::pairingDecline:
        return true;
    default:
        return _sharedKeySender(message, origin).has_value();
    }
}

QCoro::Task<void> SyncService::_dispatchByType(SyncMessage message, MessageOrigin origin) {
    if (isOrderLinkType(message.type)) {
        co_await _orderLink->_handleOrderLinkMessage(std::move(message), std::move(origin));
        co_return;
    }
    switch (message.type) {
    case SyncMessageType::ping:
        _onPing();
        break;
    case SyncMessageType::pairingRequest:
        _pairing->receivePairingRequest(message);
        break;
    case SyncMessageType::pairingAccept:
        _pairing->receivePairingAccept(message);
        break;
    case SyncMessageType::pairingDecline:
        _pairing->receivePairingDecline(message);
        break;
    case SyncMessageType::chatMessage:
        _onChatMessage(message, origin);
        break;
    case SyncMessageType::chatEditMessage:
        _onChatEditMessage(message, origin);
        break;
    case SyncMessageType::chatDeleteMessage:
        _onChatDeleteMessage(message, origin);
        break;
    case SyncMessageType::chatReadReceipt:
        _onChatReadReceipt(message, origin);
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
    case SyncMessageType::identityMigrated: {
        QCoro::Task<void> migrating = _pairing->receiveIdentityMigrated(std::move(message), std::move(origin));
        co_await migrating;
        break;
    }
    default:
        // pong, partnerProfile and identityMigratedAck carry nothing to act on.
        break;
    }
}

std::optional<PartnerContact> SyncService::_contactOfSender(const SyncMessage& message, const MessageOrigin& origin,
                                                            const QString& senderCode) const {
    if (!_partnerService)
        return std::nullopt;
    // Opened under a contact's secret, the message is that contact's, whatever its payload names.
    if (origin.key == MessageOrigin::Key::contactSecret)
        return _partnerService->findContactById(origin.contactId);
    if (origin.isShared())
        return _sharedKeySender(message, origin);
    if (!senderCode.isEmpty())
        if (std::optional<PartnerContact> contact = _partnerService->findContactByCode(senderCode))
            return contact;
    return _partnerService->findContactById(message.senderId);
}

QString SyncService::_linkSenderName() const {
    if (!_nickname.isEmpty())
        return _nickname;
    return _role == ConnectionRole::director ? QStringLiteral("Director") : QStringLiteral("Submissive");
}

// ---- link ----

void SyncService::_onPing() {
    if (_role == ConnectionRole::player) {
        broadcastPlayerState();
        return;
    }
    sendMessageAsync(
        SyncMessage{.type = SyncMessageType::pong, .senderId = _identity.deviceId(), .timestamp = _clock->now()});
}

// ---- chat ----

void SyncService::_onChatMessage(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    const QString text = jsonread::text(payload, "text");
    const std::optional<QString> imageBase64 = jsonread::optionalText(payload, "imageBase64");
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Partner"));
    const QString messageId = jsonread::text(payload, "messageId", message.id);
    const QString senderCode = jsonread::text(payload, "senderCode");
    const std::optional<QString> packType = jsonread::optionalText(payload, "packType");
    const std::optional<QString> packData = jsonread::optionalText(payload, "packData");
    const std::optional<QString> packTitle = jsonread::optionalText(payload, "packTitle");
    const std::optional<qint64> packItemCount = jsonread::optionalInteger(payload, "packItemCount");
    const bool isEncryptedPack = jsonread::flag(payload, "isEncryptedPack");
    // Sent again after an edit, it carries the edit.
    const std::optional<QDateTime> editedAt =
        jsonread::flag(payload, "isEdited") ? lenientDate(payload, "editedTimestamp") : std::nullopt;

    if (!_partnerService || !_chatService)
        return;
    const std::optional<PartnerContact> contact = _contactOfSender(message, origin, senderCode);
    if (!contact || contact->isBlocked)
        return;
    // A partner's message never takes the place of one this device wrote;
    // under a shared key it only ever adds one.
    const std::optional<ChatMessage> existing = _chatService->findMessage(contact->id, messageId);
    if (existing && (existing->isOutgoing || origin.isShared()))
        return;

    const bool conversationOpen = _chatService->activeChatPartnerId() == contact->id;
    _chatService->addMessage(ChatMessage{.id = messageId,
                                         .partnerId = contact->id,
                                         .senderId = message.senderId,
                                         .senderName = senderName,
                                         .text = text,
                                         .imageBase64 = imageBase64,
                                         .timestamp = message.timestamp,
                                         .isOutgoing = false,
                                         .isRead = conversationOpen,
                                         .isEdited = editedAt.has_value(),
                                         .editedTimestamp = editedAt,
                                         .packType = packType,
                                         .packData = packData,
                                         .packTitle = packTitle,
                                         .packItemCount = packItemCount,
                                         .isEncryptedPack = isEncryptedPack});
    if (conversationOpen)
        _partnerService->resetUnread(contact->id);
    else
        _partnerService->incrementUnread(contact->id);
    // The desktop runs no background task to tell of a message while the
    // window is behind another: a new message of a conversation not on
    // screen raises its toast here (an edit or a repeat does not).
    if (!conversationOpen && !existing && !editedAt)
        NotificationService::showChatMessageNotification(text.isEmpty() ? QStringLiteral("New message received") : text,
                                                         senderName);
    // A message that could not be stored is taken again when it comes again.
    _incoming->holdProcessedMark(message.id);
    _chatService->whenStored(this, [this, id = message.id](bool stored) {
        if (!stored)
            _incoming->forgetProcessed(id);
        _incoming->releaseProcessedMark(id);
    });
}

QString SyncService::_chatConversationOfSender(const SyncMessage& message, const MessageOrigin& origin) const {
    const QString senderCode = jsonread::text(message.payload, "senderCode");
    if (const std::optional<PartnerContact> contact = _contactOfSender(message, origin, senderCode))
        return contact->id;
    return message.senderId;
}

void SyncService::_onChatEditMessage(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    const QString messageId = jsonread::text(payload, "messageId");
    const QString newText = jsonread::text(payload, "newText");
    const std::optional<QDateTime> editedAt =
        jsonread::find(payload, "editedTimestamp") ? lenientDate(payload, "editedTimestamp") : message.timestamp;
    const QString conversation = _chatConversationOfSender(message, origin);
    if (messageId.isEmpty() || !_chatService)
        return;
    _chatService->editMessage(conversation, messageId, newText, editedAt, ChatService::Author::partner);
}

void SyncService::_onChatDeleteMessage(const SyncMessage& message, const MessageOrigin& origin) {
    const QString messageId = jsonread::text(message.payload, "messageId");
    const QString conversation = _chatConversationOfSender(message, origin);
    if (messageId.isEmpty() || !_chatService)
        return;
    _chatService->deleteMessage(conversation, messageId, ChatService::Author::partner);
}

void SyncService::_onChatReadReceipt(const SyncMessage& message, const MessageOrigin& origin) {
    QString conversation = jsonread::text(message.payload, "partnerId", message.senderId);
    // A receipt opened under a contact's secret speaks for that contact's conversation only.
    if (origin.key == MessageOrigin::Key::contactSecret)
        conversation = origin.contactId;
    if (origin.isShared()) {
        const std::optional<PartnerContact> sender = _sharedKeySender(message, origin);
        if (!sender)
            return;
        conversation = sender->id;
    }
    if (_chatService)
        _chatService->markAsRead(conversation);
}

// ---- quests ----

void SyncService::_onDispatchQuest(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    const auto questValue = payload.find("quest");
    // Without a quest to play the running one stays.
    if (questValue == payload.end() || !questValue->is_object() || questValue->empty())
        return;
    const Quest quest = Quest::fromJson(*questValue, _clock->now());
    if (quest.steps.isEmpty())
        return;
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Director"));
    QString senderCode = jsonread::text(payload, "senderCode");
    // Progress reports go back to the contact whose key opened the dispatch.
    if (origin.key == MessageOrigin::Key::contactSecret && _partnerService)
        if (const std::optional<PartnerContact> contact = _partnerService->findContactById(origin.contactId))
            senderCode = contact->pairingCode;
    if (origin.isShared())
        if (const std::optional<PartnerContact> contact = _sharedKeySender(message, origin))
            senderCode = contact->pairingCode;

    if (_questService)
        _questService->startQuest(quest, senderCode, senderName);
    try {
        toast::questDispatched(senderName, quest);
    } catch (...) {
    }
    soundTheAlarm();
    broadcastPlayerState();
}

void SyncService::_onQuestStepCompleted(const SyncMessage& message) {
    const Json& payload = message.payload;
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Player"));
    const QString questTitle = jsonread::text(payload, "questTitle", QStringLiteral("Quest"));
    const qint64 stepIndex = jsonread::integer(payload, "stepIndex", 0);
    const QString stepTitle = jsonread::text(payload, "stepTitle", QStringLiteral("Step"));
    const qint64 totalSteps = jsonread::integer(payload, "totalSteps", 1);
    const std::optional<qint64> tokensAwarded = jsonread::optionalInteger(payload, "tokensAwarded");
    jsonread::text(payload, "questId");

    if (_questService)
        _questService->announceChange();
    toast::partnerFinished(senderName,
                           questTitle + QStringLiteral(" (Step ") + QString::number(saturatingAdd(stepIndex, 1)) +
                               QStringLiteral("/") + QString::number(totalSteps) + QStringLiteral(": ") + stepTitle +
                               QStringLiteral(")"),
                           tokensAwarded);
}

void SyncService::_onQuestCompleted(const SyncMessage& message) {
    const Json& payload = message.payload;
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Player"));
    const QString questTitle = jsonread::text(payload, "questTitle", QStringLiteral("Quest"));
    const qint64 bonusTokens = jsonread::integer(payload, "bonusTokens", 0);
    toast::partnerFinished(senderName, QStringLiteral("CONQUERED: ") + questTitle, bonusTokens);
    soundTheAlarm();
}

QCoro::Task<bool> SyncService::sendQuestReport(QString type, Json payload) {
    const std::optional<SyncMessageType> messageType = syncMessageTypeFromName(type);
    if (!messageType || !payload.is_object())
        co_return false;
    const SyncMessage message{.type = *messageType,
                              .senderId = _identity.deviceId(),
                              .timestamp = _clock->now(),
                              .payload = std::move(payload)};

    // The partner that gave the quest cannot open what goes to the own topic
    // until this device has told it its own passphrase, so the report also goes
    // straight to that partner's inbox (one id: the partner keeps one copy).
    std::optional<PartnerContact> assigner;
    if (_questService && _partnerService && _questService->activeQuest())
        if (const std::optional<QString> code = _questService->activeQuest()->assignedByPartnerCode)
            assigner = _partnerService->findContactByCode(*code);

    QPointer<SyncService> self(this);
    bool sent = co_await sendMessageAsync(message);
    if (!self)
        co_return sent;
    if (assigner && !assigner->isBlocked && !assigner->isSelf())
        sent = (co_await _sendToContact(*assigner, message)) || sent;
    co_return sent;
}
