#include "link/chat_service.h"

#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "platform/preferences_store.h"

#include <algorithm>

namespace {

void sortByTime(QList<ChatMessage>& conversation) {
    // Stable, so messages of equal time keep the order they arrived in.
    std::stable_sort(conversation.begin(), conversation.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; });
}

}  // namespace

ChatService::ChatService(PreferencesStore* store, Clock* clock, QObject* parent)
    : QObject(parent), _store(store), _clock(clock) {}

ChatService::~ChatService() = default;

void ChatService::init() {
    if (_loaded)
        return;
    _load();
    _loaded = true;
    emit changed();
}

void ChatService::_ensureLoaded() {
    // A change made before the stored conversations were read would otherwise
    // be saved over them.
    if (!_loaded)
        init();
}

void ChatService::_load() {
    const std::optional<QString> stored = storedlist::readText(*_store, kStoreKey);
    if (!stored)
        return;

    bool readInFull = true;
    QStringList order;
    QHash<QString, QList<ChatMessage>> conversations;
    try {
        const Json object = parseJson(*stored);
        if (!object.is_object())
            throw JsonReadError("the conversation store is not an object");
        const QDateTime now = _clock->now();
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            if (!entry.value().is_array()) {
                readInFull = false;
                continue;
            }
            QList<ChatMessage> conversation;
            conversation.reserve(static_cast<qsizetype>(entry.value().size()));
            for (const Json& element : entry.value()) {
                try {
                    conversation.append(ChatMessage::fromJson(element, now));
                } catch (const JsonReadError&) {
                    readInFull = false;
                }
            }
            const QString contactId = fromJsonText(entry.key());
            if (!conversations.contains(contactId))
                order.append(contactId);
            conversations.insert(contactId, conversation);
        }
    } catch (const JsonReadError&) {
        readInFull = false;
    }

    // What could not be read is kept aside once, before the next save replaces it.
    if (!readInFull)
        storedlist::keepUnreadableCopy(*_store, kStoreKey, *stored);
    _order = order;
    _conversations = conversations;
}

QList<ChatMessage> ChatService::getMessages(const QString& contactId) const {
    return _conversations.value(contactId);
}

std::optional<ChatMessage> ChatService::getLastMessage(const QString& contactId) const {
    const auto conversation = _conversations.constFind(contactId);
    if (conversation == _conversations.constEnd() || conversation->isEmpty())
        return std::nullopt;
    // A conversation read from the store is taken as it was stored, sorted or not.
    const ChatMessage* newest = &conversation->first();
    for (const ChatMessage& message : *conversation)
        if (message.timestamp >= newest->timestamp)
            newest = &message;
    return *newest;
}

std::optional<ChatMessage> ChatService::findMessage(const QString& contactId, const QString& messageId) const {
    const auto conversation = _conversations.constFind(contactId);
    if (conversation == _conversations.constEnd())
        return std::nullopt;
    for (const ChatMessage& message : *conversation)
        if (message.id == messageId)
            return message;
    return std::nullopt;
}

void ChatService::addMessage(const ChatMessage& message) {
    _ensureLoaded();
    if (!_conversations.contains(message.partnerId))
        _order.append(message.partnerId);
    QList<ChatMessage>& conversation = _conversations[message.partnerId];
    const auto same = std::find_if(conversation.begin(), conversation.end(),
                                   [&message](const ChatMessage& stored) { return stored.id == message.id; });
    if (same != conversation.end())
        *same = message;
    else
        conversation.append(message);
    sortByTime(conversation);
    _changedAndSaved();
}

void ChatService::markAsRead(const QString& contactId) {
    _ensureLoaded();
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    bool changedAny = false;
    for (ChatMessage& message : *conversation) {
        if (!message.isOutgoing && !message.isRead) {
            message = message.copyWith({.isRead = true});
            changedAny = true;
        }
    }
    if (changedAny)
        _changedAndSaved();
}

void ChatService::editMessage(const QString& contactId, const QString& messageId, const QString& newText,
                              std::optional<QDateTime> editedAt, Author author) {
    _ensureLoaded();
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    for (ChatMessage& message : *conversation) {
        if (message.id != messageId || !_mayTouch(message, author))
            continue;
        message = message.copyWith(
            {.text = newText, .isEdited = true, .editedTimestamp = editedAt.value_or(_clock->now())});
        _changedAndSaved();
        return;
    }
}

void ChatService::deleteMessage(const QString& contactId, const QString& messageId, Author author) {
    _ensureLoaded();
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    conversation->removeIf([&](const ChatMessage& message) {
        return message.id == messageId && _mayTouch(message, author);
    });
    _changedAndSaved();
}

void ChatService::clearChat(const QString& contactId) {
    _ensureLoaded();
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    conversation->clear();
    _changedAndSaved();
}

void ChatService::setActiveChatPartnerId(std::optional<QString> contactId) {
    _activeChatPartnerId = std::move(contactId);
    if (_activeChatPartnerId)
        markAsRead(*_activeChatPartnerId);
}

bool ChatService::_mayTouch(const ChatMessage& message, Author author) {
    return author == Author::anyone || !message.isOutgoing;
}

void ChatService::_changedAndSaved() {
    _scheduleSave();
    emit changed();
}

void ChatService::_scheduleSave() {
    _saver.schedule(kStoreKey, [this] { _save(); });
}

void ChatService::_save() {
    try {
        Json object = Json::object();
        for (const QString& contactId : std::as_const(_order))
            object[contactId.toStdString()] = jsonwrite::records(_conversations.value(contactId));
        // A failed write is reported to no one; the next change writes everything again.
        _store->setString(kStoreKey, dumpJson(object));
    } catch (const std::exception&) {
    }
}
