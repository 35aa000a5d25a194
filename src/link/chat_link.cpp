/*
 * Carries chat messages, edits, deletions and read receipts between the chat store and the link.
 * Outgoing calls change the local conversation first, then build a JSON payload, wrap it in an
 * envelope and await the send seam, whose answer becomes their result. Incoming envelopes enter
 * through receive, which picks a handler by type; the handler works out whose conversation is
 * meant from the envelope's origin and then updates the chat service. A message's id ties the two
 * directions together: retries, edits, deletions and duplicate checks go by it.
 */
#include "link/chat_link.h"

#include "core/notifications/notification_service.h"
#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "link/chat_service.h"
#include "link/incoming_pipeline.h"
#include "link/link_identity.h"
#include "link/partner_service.h"
#include "platform/clock.h"

#include <QPointer>

// Envelopes are built in named variables before an awaited call takes them
// (docs/architecture.md, Coroutines). Receiving runs without a wait.

namespace {

// None becomes an explicit JSON null, so the key stays in the payload: a count of 12 is sent as
// 12, no count as null.
Json optionalNumber(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

// The time a key names: none when the text does not parse; a value of
// another kind ends the processing like any other wrong kind.
std::optional<QDateTime> lenientDate(const Json& payload, const char* key) {
    return dates::parseIso(jsonread::text(payload, key));
}

}  // namespace

ChatLink::ChatLink(const LinkIdentity* identity, Clock* clock, Seams seams, QObject* parent)
    : QObject(parent), _identity(identity), _clock(clock), _seams(std::move(seams)) {}

// Either may be null. Without a chat service, send, edit and remove still publish but keep nothing
// locally, and retry returns false; an incoming message is dropped unless both are set.
void ChatLink::setServices(PartnerService* partners, ChatService* chat) {
    _partners = partners;
    _chat = chat;
}

// The parameters are taken by value because the coroutine can outlive the caller's variables once
// it suspends. The result is whether the envelope was delivered; a false leaves the message in the
// conversation, marked notDelivered, where retry can pick it up by its id.
QCoro::Task<bool> ChatLink::send(PartnerContact contact, QString text, std::optional<QString> imageBase64,
                                 std::optional<QString> packType, std::optional<QString> packTitle,
                                 std::optional<qint64> packItemCount, std::optional<QString> packData) {
    const ChatMessage message{.id = newUuid(),
                              .partnerId = contact.id,
                              .senderId = _identity->deviceId(),
                              .senderName = _seams.senderName(),
                              .text = text,
                              .imageBase64 = imageBase64,
                              .timestamp = _clock->now(),
                              .isOutgoing = true,
                              .isRead = true,
                              .isEdited = false,
                              .packType = packType,
                              .packData = packData,
                              .packTitle = packTitle,
                              .packItemCount = packItemCount,
                              .isEncryptedPack = false,
                              .delivery = ChatMessage::Delivery::sending};
    // Stored as sending before the publish begins, so that _publish finds an entry to mark when
    // the outcome is known.
    if (_chat)
        _chat->addMessage(message);
    _seams.recordSent(message.id);
    QCoro::Task<bool> publishing = _publish(std::move(contact), message);
    co_return co_await publishing;
}

// Sends a stored message again under its old id. Returns false without sending when there is no
// chat service, the id is unknown in this contact's conversation, or the message came from the
// partner.
QCoro::Task<bool> ChatLink::retry(PartnerContact contact, QString messageId) {
    const std::optional<ChatMessage> stored = _chat ? _chat->findMessage(contact.id, messageId) : std::nullopt;
    if (!stored || !stored->isOutgoing)
        co_return false;
    // Must come before _publish: a QCoro task starts running at the call and may finish there, and
    // setting sending afterwards would overwrite its delivered or notDelivered.
    _chat->setDelivery(contact.id, messageId, ChatMessage::Delivery::sending);
    _seams.recordSent(messageId);
    const ChatMessage again = *stored;
    QCoro::Task<bool> publishing = _publish(std::move(contact), again);
    co_return co_await publishing;
}

// Shared last step of send and retry. The envelope keeps the message's own timestamp, so a message
// written at 10:00 and retried at 10:30 still goes out as one of 10:00. Sender id and code are
// read from the identity at each attempt, not from the stored message.
QCoro::Task<bool> ChatLink::_publish(PartnerContact contact, ChatMessage chat) {
    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(chat.id);
    payload["senderId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    payload["senderName"] = jsonwrite::text(chat.senderName);
    payload["text"] = jsonwrite::text(chat.text);
    payload["imageBase64"] = jsonwrite::optionalText(chat.imageBase64);
    payload["packType"] = jsonwrite::optionalText(chat.packType);
    payload["packData"] = jsonwrite::optionalText(chat.packData);
    payload["packTitle"] = jsonwrite::optionalText(chat.packTitle);
    payload["packItemCount"] = optionalNumber(chat.packItemCount);
    payload["isEncryptedPack"] = false;
    // A message edited before it was delivered is sent again as it reads now.
    if (chat.isEdited && chat.editedTimestamp) {
        payload["isEdited"] = true;
        payload["editedTimestamp"] = jsonwrite::text(dates::toIsoLocal(*chat.editedTimestamp));
    }
    // The envelope takes the message's id, so a retry is the same envelope
    // and the partner keeps one copy.
    SyncMessage message{.id = chat.id,
                        .type = SyncMessageType::chatMessage,
                        .senderId = _identity->deviceId(),
                        .targetId = contact.id,
                        .timestamp = chat.timestamp,
                        .payload = std::move(payload)};
    // Both objects can be destroyed while the send is awaited, so they are watched from here and
    // members are not touched after the wait without a check.
    QPointer<ChatLink> self(this);
    QPointer<ChatService> chatService(_chat);
    // Copied out now because contact is moved into the send call below, and the id is needed again
    // after it.
    const QString contactId = contact.id;
    auto sending = _seams.sendToContact(std::move(contact), std::move(message));
    const bool delivered = co_await sending;
    // When either object is gone the delivery state is not updated, but the caller still gets the
    // outcome.
    if (self && chatService)
        chatService->setDelivery(contactId, chat.id,
                                 delivered ? ChatMessage::Delivery::delivered : ChatMessage::Delivery::notDelivered);
    co_return delivered;
}

// The local edit is made first and stays even when the send returns false. Unlike _publish, this
// does not touch the message's delivery state, so the returned value alone tells of a failure.
QCoro::Task<bool> ChatLink::edit(PartnerContact contact, QString messageId, QString newText) {
    // Read once, so that the stored edit, the payload's editedTimestamp and the envelope all carry
    // the same moment.
    const QDateTime now = _clock->now();
    if (_chat)
        _chat->editMessage(contact.id, messageId, newText, now);

    Json payload = Json::object();
    // This device's own id, since seen from the receiving side the partner is this device.
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    payload["newText"] = jsonwrite::text(newText);
    payload["editedTimestamp"] = jsonwrite::text(dates::toIsoLocal(now));
    SyncMessage message{.type = SyncMessageType::chatEditMessage,
                        .senderId = _identity->deviceId(),
                        .targetId = contact.id,
                        .timestamp = now,
                        .payload = std::move(payload)};
    auto sending = _seams.sendToContact(std::move(contact), std::move(message));
    co_return co_await sending;
}

// The message is deleted here before the partner is told, and a failed send does not bring it
// back; false means the partner was not reached by this attempt.
QCoro::Task<bool> ChatLink::remove(PartnerContact contact, QString messageId) {
    if (_chat)
        _chat->deleteMessage(contact.id, messageId);

    Json payload = Json::object();
    payload["messageId"] = jsonwrite::text(messageId);
    payload["partnerId"] = jsonwrite::text(_identity->deviceId());
    payload["senderCode"] = jsonwrite::text(_identity->code());
    SyncMessage message{.type = SyncMessageType::chatDeleteMessage,
                        .senderId = _identity->deviceId(),
                        .targetId = contact.id,
                        .timestamp = _clock->now(),
                        .payload = std::move(payload)};
    auto sending = _seams.sendToContact(std::move(contact), std::move(message));
    co_return co_await sending;
}

// ---- receiving ----

void ChatLink::receive(const SyncMessage& message, const MessageOrigin& origin) {
    // Types that are not about chat fall through to default and are ignored, so an envelope of
    // another kind may be passed in without harm to the conversations.
    switch (message.type) {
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
    default:
        break;
    }
}

void ChatLink::_onChatMessage(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    // The whole payload is read before anything is changed, so a value of the wrong kind ends the
    // processing with the conversation and unread count untouched.
    const QString text = jsonread::text(payload, "text");
    const std::optional<QString> imageBase64 = jsonread::optionalText(payload, "imageBase64");
    const QString senderName = jsonread::text(payload, "senderName", QStringLiteral("Partner"));
    // Falls back to the envelope's id, which is the same value in what _publish sends.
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

    if (!_partners || !_chat)
        return;
    // The conversation is chosen by the contact found for the sender, not by an id in the payload;
    // unknown and blocked senders are dropped without a trace in the chat.
    const std::optional<PartnerContact> contact = _seams.contactOfSender(message, origin, senderCode);
    if (!contact || contact->isBlocked)
        return;
    // A partner's message never takes the place of one this device wrote;
    // under a shared key it only ever adds one.
    const std::optional<ChatMessage> existing = _chat->findMessage(contact->id, messageId);
    // Example: a partner's message that comes again under that contact's secret passes and is
    // added again with its current text, which is how an edit made before delivery arrives; the
    // same repeat under a shared key stops here.
    if (existing && (existing->isOutgoing || origin.isShared()))
        return;

    // Decided once, before the message is added, so that its read flag, the unread count and the
    // toast agree with each other.
    const bool conversationOpen = _chat->activeChatPartnerId() == contact->id;
    _chat->addMessage(ChatMessage{.id = messageId,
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
        _partners->resetUnread(contact->id);
    else
        _partners->incrementUnread(contact->id);
    // The desktop runs no background task to tell of a message while the
    // window is behind another: a new message of a conversation not on
    // screen raises its toast here (an edit or a repeat does not).
    if (!conversationOpen && !existing && !editedAt)
        NotificationService::showChatMessageNotification(text.isEmpty() ? QStringLiteral("New message received") : text,
                                                         senderName);
    // A message that could not be stored is taken again when it comes again.
    _seams.holdProcessedMark(message.id);
    // The hold is placed before this request, so it is already there whenever the answer comes. On
    // failure the mark is forgotten first and then released; the release runs on both outcomes, so
    // a hold does not outlast its answer. The id is captured by copy because message is a
    // reference that may be gone by then.
    _chat->whenStored(this, [this, id = message.id](bool stored) {
        if (!stored)
            _seams.forgetProcessedMark(id);
        _seams.releaseProcessedMark(id);
    });
}

// Finds the conversation an edit or deletion applies to: the contact's id when the sender is
// recognised, otherwise the envelope's sender id.
QString ChatLink::_chatConversationOfSender(const SyncMessage& message, const MessageOrigin& origin) const {
    const QString senderCode = jsonread::text(message.payload, "senderCode");
    if (const std::optional<PartnerContact> contact = _seams.contactOfSender(message, origin, senderCode))
        return contact->id;
    return message.senderId;
}

void ChatLink::_onChatEditMessage(const SyncMessage& message, const MessageOrigin& origin) {
    const Json& payload = message.payload;
    const QString messageId = jsonread::text(payload, "messageId");
    const QString newText = jsonread::text(payload, "newText");
    // A missing editedTimestamp takes the envelope's time, while one that is present but does not
    // parse gives none: without the key an envelope of 10:05 yields 10:05, with the text "soon" it
    // yields no time.
    const std::optional<QDateTime> editedAt =
        jsonread::find(payload, "editedTimestamp") ? lenientDate(payload, "editedTimestamp") : message.timestamp;
    const QString conversation = _chatConversationOfSender(message, origin);
    if (messageId.isEmpty() || !_chat)
        return;
    // Passing the partner as author tells the chat service whose edit this is; the local edit
    // above leaves that argument out.
    _chat->editMessage(conversation, messageId, newText, editedAt, ChatService::Author::partner);
}

void ChatLink::_onChatDeleteMessage(const SyncMessage& message, const MessageOrigin& origin) {
    const QString messageId = jsonread::text(message.payload, "messageId");
    const QString conversation = _chatConversationOfSender(message, origin);
    if (messageId.isEmpty() || !_chat)
        return;
    _chat->deleteMessage(conversation, messageId, ChatService::Author::partner);
}

// Settles the conversation in steps, each later one overriding the earlier: the payload's
// partnerId or else the sender id, then the contact whose secret opened the envelope, then the
// sender found for a shared key. A receipt naming B but opened under A's secret marks A's
// conversation.
void ChatLink::_onChatReadReceipt(const SyncMessage& message, const MessageOrigin& origin) {
    QString conversation = jsonread::text(message.payload, "partnerId", message.senderId);
    // A receipt opened under a contact's secret speaks for that contact's conversation only.
    if (origin.key == MessageOrigin::Key::contactSecret)
        conversation = origin.contactId;
    if (origin.isShared()) {
        const std::optional<PartnerContact> sender = _seams.sharedKeySender(message, origin);
        // Under a shared key the payload's claim is not enough: without a known sender the receipt
        // is dropped and nothing is marked as read.
        if (!sender)
            return;
        conversation = sender->id;
    }
    if (_chat)
        _chat->markAsRead(conversation);
}
