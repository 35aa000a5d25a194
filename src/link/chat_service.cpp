/*
 * Holds the chat conversations of each contact in memory and mirrors them as one JSON object under
 * a single store key. A change goes through _change, which applies it to memory at once and also
 * hands it to the running load, so that _arrived can run it again over the stored conversations.
 * Deletions, and edits that find no message to change, are kept for a limited time under a second
 * key and applied to messages that turn up later. Saves pass through _scheduleSave to the saver,
 * which joins several changes into one write. When the stored conversations cannot be read, memory
 * goes on working but the conversations are no longer written.
 */
#include "link/chat_service.h"

#include "core/utils/bounded_json.h"
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "platform/background_loader.h"
#include "platform/preferences_store.h"

#include <QtDebug>

#include <algorithm>

namespace {

void sortByTime(QList<ChatMessage>& conversation) {
    // Stable, so messages of equal time keep the order they arrived in.
    std::stable_sort(conversation.begin(), conversation.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; });
}

}  // namespace

ChatService::ChatService(PreferencesStore* store, Clock* clock, QObject* parent)
    : QObject(parent), _store(store), _clock(clock) {
    _saver.shareTurnOf(_store);
}

// A load that still owes changes is finished here on the calling thread, so the changes are merged
// while the members they touch still exist.
ChatService::~ChatService() { _settleLoading(); }

// The order matters: while a load runs _scheduleSave does nothing, so settling must come first to
// give the saver something to flush.
void ChatService::flush() {
    _settleLoading();
    _saver.flush();
}

// The answer can come before this returns: when the store could not be read, done(false) is called
// directly. A caller must have its own state ready before calling.
void ChatService::whenStored(QObject* context, std::function<void(bool stored)> done) {
    // While the stored conversations are read nothing is written: the answer
    // waits for the save that follows their arrival.
    if (_conversationsLoad.isLoading()) {
        _awaitingSave.push_back({context, std::move(done)});
        return;
    }
    if (_unsaveable) {
        done(false);
        return;
    }
    // Heard once the pending save was queued, so a burst of messages still
    // gives one write.
    if (_saver.pendingKeys().contains(kStoreKey)) {
        _awaitingSave.push_back({context, std::move(done)});
        return;
    }
    // No save is pending here, so the latest one has already been handed to the store, and the
    // store answers for it.
    _store->whenWritten(kStoreKey, context, std::move(done));
}

// Reads and decodes the store again here instead of waiting for the background work. Whichever
// result reaches _arrived second finds no load running and is dropped.
void ChatService::_settleLoading() {
    // With nothing changed meanwhile nothing is owed: the load goes on.
    if (!_conversationsLoad.isOwed())
        return;
    std::optional<QByteArray> raw;
    bool failed = false;
    try {
        raw = _store->getStringUtf8(kStoreKey);
    } catch (const std::exception&) {
        failed = true;
    }
    Stored stored;
    if (!failed && raw && !raw->isEmpty())
        stored = _decode(*raw, _clock->now());
    // The raw text travels along just when some part of it did not decode, so that _arrived can
    // put a copy aside. It is moved, so raw must not be used after this.
    std::optional<QByteArray> damaged;
    if (!failed && raw && !stored.readInFull)
        damaged = std::move(raw);
    _arrived(std::move(stored), std::move(damaged), failed);
}

// Reads everything on the calling thread. The kept early changes are loaded before they are
// applied to the stored messages, and a save follows just when one of them altered something. Once
// a background load has begun this does nothing, and that load's arrival sets _loaded.
void ChatService::init() {
    if (_loaded || _conversationsLoad.isLoading())
        return;
    _loadEarlyChanges();
    _load();
    _loaded = true;
    if (_applyEarlyChangesToStored())
        _scheduleSave();
    emit changed();
}

// Chooses between reading at once and reading in the background by the size of the stored text.
// The early changes are read here in both cases, since _arrived applies them to the conversations.
void ChatService::startLoading(BackgroundLoader* loader) {
    if (_loaded || _conversationsLoad.isLoading())
        return;
    _loadEarlyChanges();
    qsizetype total = 0;
    std::optional<QByteArray> prefix;
    try {
        prefix = _store->getStringUtf8Prefix(kStoreKey, readAtOnceBytes, &total);
    } catch (const std::exception&) {
        prefix.reset();  // init() finds the same and keeps the store as it is
    }
    // A prefix as long as the total means the whole text is small: with a total of 300 bytes and a
    // prefix of 300, init() reads it directly. A missing loader, a missing value and a failed read
    // take the same way.
    if (!loader || !prefix || total <= prefix->size()) {
        init();
        return;
    }
    // From here on changes are remembered for the arrival, and a second startLoading() or init()
    // returns early. This has to precede the start of the work, or a change made in between would
    // be lost when the stored lists replace those in memory.
    _conversationsLoad.begin();
    // Taken here and copied into the work, so that the background thread does not use the clock.
    const QDateTime now = _clock->now();
    // A store that can only be read here is read now; the decoding still
    // goes to the loader.
    const bool readThere = _store->readsOnAnyThread();
    std::optional<QByteArray> readHere;
    bool failedHere = false;
    if (!readThere) {
        try {
            readHere = _store->getStringUtf8(kStoreKey);
        } catch (const std::exception&) {
            failedHere = true;
        }
    }
    PreferencesStore* store = _store;
    // The work uses its captured values, the store pointer and _decode, which depends on its
    // arguments alone. It must not touch the members: they are changed in the function it returns,
    // through _arrived.
    loader->start(
        this,
        [this, store, readThere, failedHere, readHere = std::move(readHere), now]() mutable -> BackgroundLoader::Apply {
            bool failed = failedHere;
            std::optional<QByteArray> raw;
            Stored stored;
            if (!failed) {
                try {
                    raw = readThere ? store->getStringUtf8(kStoreKey) : std::move(readHere);
                    if (raw && !raw->isEmpty())
                        stored = _decode(*raw, now);
                } catch (...) {
                    // Anything thrown counts as a failed read, which makes _arrived leave the
                    // stored text alone instead of taking the store for empty.
                    failed = true;
                }
            }
            std::optional<QByteArray> damaged;
            if (!failed && raw && !stored.readInFull)
                damaged = std::move(raw);
            return [this, stored = std::move(stored), damaged = std::move(damaged), failed]() mutable {
                _arrived(std::move(stored), std::move(damaged), failed);
            };
        });
}

// The common end of a load, reached from the loader or from _settleLoading.
void ChatService::_arrived(Stored stored, std::optional<QByteArray> damagedText, bool failed) {
    if (!_conversationsLoad.isLoading())
        return;
    // Set on failure as well: otherwise the next change would make _ensureLoaded call init() and
    // read again.
    _loaded = true;
    if (failed) {
        // What is in memory already holds every change; the store keeps its text.
        _conversationsLoad.fail(kStoreKey);
        _unsaveable = true;
        // The list is emptied before the callbacks run, so one that calls whenStored again does
        // not alter the list being walked. _unsaveable is already set, so such a call is answered
        // with false at once.
        for (AwaitingSave& waiting : std::exchange(_awaitingSave, {}))
            if (waiting.context)
                waiting.done(false);
        emit changed();
        return;
    }
    bool changedByEarly = false;
    // The stored lists replace those in memory outright, and the remembered changes then run on
    // top. If the store holds message A and B was added during the load, memory goes from B to A,
    // and repeating the addition gives A and B.
    const std::optional<PendingLoad<>::Arrival> arrival = _conversationsLoad.arrive(
        [&] {
            // What could not be read is kept aside once, before the next save replaces it.
            if (damagedText)
                storedlist::keepUnreadableCopy(*_store, kStoreKey, QString::fromUtf8(*damagedText));
            _order = std::move(stored.order);
            _conversations = std::move(stored.conversations);
            // Nothing is known about the order of the stored lists, so the first message added to
            // each makes _addMessageNow sort it in full.
            _sorted.clear();
            changedByEarly = _applyEarlyChangesToStored();
        },
        [](const std::function<void()>& change) { change(); });
    // Waiting callers need a save even when nothing changed, because it is _save that passes them
    // on to the store.
    if (arrival->changesKept || changedByEarly || !_awaitingSave.empty())
        _scheduleSave();
    emit changed();
}

void ChatService::_ensureLoaded() {
    // A change made before the stored conversations were read would otherwise
    // be saved over them.
    if (!_loaded && !_conversationsLoad.isLoading())
        init();
}

// The function may run twice, now and again when the stored conversations arrive. It must
// therefore capture by value and look its conversation up anew each time, since iterators and
// references into the old lists do not survive the replacement. Loading comes first, or init()
// would overwrite the change.
void ChatService::_change(std::function<void()> change) {
    _ensureLoaded();
    change();
    _conversationsLoad.keep(std::move(change));
}

// Reads as much as it can: a message that does not parse is left out and its neighbours stay, and
// a value that is not an array loses just that conversation. Each loss clears readInFull, which
// tells the caller to keep a copy of the raw text.
ChatService::Stored ChatService::_decode(const QByteArray& utf8, const QDateTime& now) {
    Stored stored;
    try {
        const Json object = boundedjson::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        if (!object.is_object())
            throw JsonReadError("the conversation store is not an object");
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            if (!entry.value().is_array()) {
                stored.readInFull = false;
                continue;
            }
            QList<ChatMessage> conversation;
            conversation.reserve(static_cast<qsizetype>(entry.value().size()));
            for (const Json& element : entry.value()) {
                try {
                    conversation.append(ChatMessage::fromJson(element, now));
                } catch (const JsonReadError&) {
                    stored.readInFull = false;
                }
            }
            const QString contactId = fromJsonText(entry.key());
            // The order names each contact once, even if two keys come out as the same id; the
            // later list then replaces the earlier one.
            if (!stored.conversations.contains(contactId))
                stored.order.append(contactId);
            stored.conversations.insert(contactId, conversation);
        }
    } catch (const std::exception&) {
        stored.readInFull = false;
    }
    return stored;
}

void ChatService::_load() {
    std::optional<QByteArray> raw;
    try {
        raw = _store->getStringUtf8(kStoreKey);
    } catch (const std::exception&) {
        // A failed read differs from damaged text: the store may hold conversations nobody has
        // seen, so saving is turned off. Damaged text is copied aside further down, and saving
        // goes on.
        _unsaveable = true;
        return;
    }
    if (!raw || raw->isEmpty())
        return;
    Stored stored = _decode(*raw, _clock->now());
    // What could not be read is kept aside once, before the next save replaces it.
    if (!stored.readInFull)
        storedlist::keepUnreadableCopy(*_store, kStoreKey, QString::fromUtf8(*raw));
    _order = std::move(stored.order);
    _conversations = std::move(stored.conversations);
    _sorted.clear();
}

QList<ChatMessage> ChatService::getMessages(const QString& contactId) const { return _conversations.value(contactId); }

std::optional<ChatMessage> ChatService::getLastMessage(const QString& contactId) const {
    const auto conversation = _conversations.constFind(contactId);
    if (conversation == _conversations.constEnd() || conversation->isEmpty())
        return std::nullopt;
    // A conversation read from the store is taken as it was stored, sorted or not.
    const ChatMessage* newest = &conversation->first();
    // The comparison lets equal times through, so the later position wins: for times 5, 9, 9, 7
    // the third message is returned.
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
    _change([this, message] { _addMessageNow(message); });
    _changedAndSaved();
}

// Adds a message or replaces the stored one with the same id, keeping the conversation in time
// order. A kept early change is applied first, and a kept deletion means that nothing is added.
void ChatService::_addMessageNow(const ChatMessage& arrived) {
    const std::optional<ChatMessage> changed = _withEarlyChanges(arrived);
    if (!changed)
        return;
    ChatMessage message = *changed;
    // Must come before the operator[] below, which creates the entry. A conversation that is just
    // starting counts as sorted, so its messages take the cheaper insertion.
    if (!_conversations.contains(message.partnerId)) {
        _order.append(message.partnerId);
        _sorted.insert(message.partnerId);
    }
    QList<ChatMessage>& conversation = _conversations[message.partnerId];
    const bool wasSorted = _sorted.contains(message.partnerId);
    const auto same = std::find_if(conversation.begin(), conversation.end(),
                                   [&message](const ChatMessage& stored) { return stored.id == message.id; });
    // For example, when the stored message shows an edit of 10:05, an unedited copy receives that
    // text and time. A copy already edited at 10:07 keeps its own, because _applyEdit refuses the
    // older edit.
    if (same != conversation.end()) {
        // A copy that comes again does not undo a newer edit shown here.
        if (same->isEdited && same->editedTimestamp)
            _applyEdit(message, same->text, *same->editedTimestamp);
        // Compared before the stored message is overwritten. With the time unchanged its place is
        // still right; with a new time it has to go through the sort below.
        const bool sameTime = same->timestamp == message.timestamp;
        *same = message;
        if (wasSorted && sameTime)
            return;
    } else if (wasSorted) {
        // After every message of the same time or earlier, exactly where a
        // stable sort of the appended list would put it.
        const auto at =
            std::upper_bound(conversation.begin(), conversation.end(), message.timestamp,
                             [](const QDateTime& time, const ChatMessage& stored) { return time < stored.timestamp; });
        // With stored times 1, 3, 3, 5 a new message of time 3 goes to index 3, behind both equal
        // ones.
        conversation.insert(at, message);
        return;
    } else {
        conversation.append(message);
    }
    sortByTime(conversation);
    _sorted.insert(message.partnerId);
}

void ChatService::markAsRead(const QString& contactId) {
    _ensureLoaded();
    const auto conversation = _conversations.constFind(contactId);
    if (conversation == _conversations.constEnd())
        return;
    // Without an unread incoming message there is neither a signal nor a write, so this can be
    // called each time a chat is opened.
    const bool anyUnread = std::any_of(conversation->begin(), conversation->end(), [](const ChatMessage& message) {
        return !message.isOutgoing && !message.isRead;
    });
    if (!anyUnread)
        return;
    _change([this, contactId] { _markAsReadNow(contactId); });
    _changedAndSaved();
}

void ChatService::_markAsReadNow(const QString& contactId) {
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    for (ChatMessage& message : *conversation)
        if (!message.isOutgoing && !message.isRead)
            message = message.copyWith({.isRead = true});
}

void ChatService::editMessage(const QString& contactId, const QString& messageId, const QString& newText,
                              std::optional<QDateTime> editedAt, Author author) {
    _ensureLoaded();
    // Fixed once, so that a repeat after the load carries the same edit time as the first run.
    const QDateTime when = editedAt.value_or(_clock->now());
    // Remembered even when nothing here matches: the message may be among
    // the stored ones still being read.
    const auto conversation = _conversations.constFind(contactId);
    // Worked out before the change runs, with the same test _editMessageNow uses. Without a match
    // no conversation is altered, so neither a save of them nor a signal is due; the kept edit has
    // its own save.
    const bool matches = conversation != _conversations.constEnd() &&
                         std::any_of(conversation->begin(), conversation->end(), [&](const ChatMessage& message) {
                             return message.id == messageId && _mayTouch(message, author);
                         });
    _change([this, contactId, messageId, newText, when, author] {
        _editMessageNow(contactId, messageId, newText, when, author);
    });
    if (matches)
        _changedAndSaved();
}

void ChatService::_editMessageNow(const QString& contactId, const QString& messageId, const QString& newText,
                                  const QDateTime& editedAt, Author author) {
    const auto conversation = _conversations.find(contactId);
    if (conversation != _conversations.end())
        for (ChatMessage& message : *conversation) {
            if (message.id != messageId || !_mayTouch(message, author))
                continue;
            _applyEdit(message, newText, editedAt);
            return;
        }
    // Reached also when the id exists but the author may not change that message. The author is
    // kept with the edit, so _mayTouch is asked again wherever the edit is applied later.
    _keepEarly(contactId, messageId, EarlyChange{.newText = newText, .editedAt = editedAt, .author = author});
}

// The newest edit wins whatever the order of arrival: on a message edited at 12:00, edits of 11:59
// and 12:00 return false and one of 12:01 is applied. This also makes it harmless to apply the
// same edit twice.
bool ChatService::_applyEdit(ChatMessage& message, const QString& newText, const QDateTime& editedAt) {
    if (message.isEdited && message.editedTimestamp && editedAt <= *message.editedTimestamp)
        return false;
    message = message.copyWith({.text = newText, .isEdited = true, .editedTimestamp = editedAt});
    return true;
}

void ChatService::deleteMessage(const QString& contactId, const QString& messageId, Author author) {
    _ensureLoaded();
    _change([this, contactId, messageId, author] { _deleteMessageNow(contactId, messageId, author); });
    // With no such conversation in memory there is nothing to show or write. The deletion itself
    // has been kept by _deleteMessageNow and is saved under its own key.
    if (_conversations.contains(contactId))
        _changedAndSaved();
}

void ChatService::_deleteMessageNow(const QString& contactId, const QString& messageId, Author author) {
    // Kept even when the message is found and removed below. If another copy of it comes later,
    // _withEarlyChanges drops it instead of showing it again.
    _keepEarly(contactId, messageId, EarlyChange{.deletion = true, .author = author});
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    conversation->removeIf(
        [&](const ChatMessage& message) { return message.id == messageId && _mayTouch(message, author); });
}

// The readers split at the first newline, so a contact id must not contain one, while a message id
// may. For contact "c1" and message "m7" the newline is at index 2, so left(2) and mid(3) give
// both back.
QString ChatService::_earlyKey(const QString& contactId, const QString& messageId) {
    return contactId + u'\n' + messageId;
}

void ChatService::_keepEarly(const QString& contactId, const QString& messageId, EarlyChange change) {
    // The whole list is written on each save, so the stored entries must be in memory first or
    // they would be overwritten.
    _loadEarlyChanges();
    const QDateTime now = _clock->now();
    const qsizetype expired =
        _earlyChanges.removeIf([&now](const auto& entry) { return entry.value().keptUntil < now; });
    change.keptUntil = now.addSecs(kEarlyChangeKeptHours * 3600);
    const QString key = _earlyKey(contactId, messageId);
    const auto kept = _earlyChanges.constFind(key);
    // A deletion stays a deletion; of two edits the newer is kept.
    const bool keptStands = kept != _earlyChanges.constEnd() && !change.deletion &&
                            (kept->deletion || (kept->editedAt.isValid() && change.editedAt <= kept->editedAt));
    // Over a kept edit of 10:05, one of 10:03 or 10:05 is ignored and one of 10:06 replaces it. A
    // deletion replaces either kind, and a repeated deletion starts its keeping time anew.
    if (!keptStands)
        _earlyChanges.insert(key, std::move(change));
    // Dropping expired entries is reason enough to write, so that they leave the store too.
    if (!keptStands || expired > 0)
        _saver.schedule(kEarlyChangesKey, [this] { _saveEarlyChanges(); });
}

void ChatService::_loadEarlyChanges() {
    if (_earlyChangesLoaded)
        return;
    // Set before reading, so a failure is not tried again. The changes then live in memory alone,
    // and _saveEarlyChanges leaves the stored list untouched.
    _earlyChangesLoaded = true;
    std::optional<QStringList> stored;
    try {
        stored = _store->getStringList(kEarlyChangesKey);
    } catch (const std::exception&) {
        _earlyChangesUnsaveable = true;
        return;
    }
    if (!stored)
        return;
    const QDateTime now = _clock->now();
    for (const QString& text : std::as_const(*stored)) {
        try {
            const QByteArray utf8 = text.toUtf8();
            const Json entry = boundedjson::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
            jsonread::requireObject(entry, "early change");
            // A deletion has no edit time: it is written as an absent date and comes back here as
            // an invalid QDateTime.
            EarlyChange change{
                .deletion = jsonread::flag(entry, "deletion"),
                .newText = jsonread::text(entry, "newText"),
                .editedAt = jsonread::optionalDate(entry, "editedAt").value_or(QDateTime()),
                .author =
                    jsonread::text(entry, "author") == QLatin1String("partner") ? Author::partner : Author::anyone,
                .keptUntil = jsonread::optionalDate(entry, "keptUntil").value_or(QDateTime()),
            };
            // Without a valid end time an entry could never expire, so it is dropped like one that
            // has run out.
            if (!change.keptUntil.isValid() || change.keptUntil < now)
                continue;
            _earlyChanges.insert(_earlyKey(jsonread::text(entry, "conversation"), jsonread::text(entry, "message")),
                                 change);
        } catch (const std::exception&) {
            // An entry that does not read is dropped; the others still hold.
        }
    }
}

void ChatService::_saveEarlyChanges() {
    if (_earlyChangesUnsaveable)
        return;
    QStringList texts;
    texts.reserve(_earlyChanges.size());
    for (auto kept = _earlyChanges.cbegin(); kept != _earlyChanges.cend(); ++kept) {
        const qsizetype split = kept.key().indexOf(u'\n');
        const EarlyChange& change = kept.value();
        const Json entry{
            {"conversation", toJsonText(kept.key().left(split))},
            {"message", toJsonText(kept.key().mid(split + 1))},
            {"deletion", change.deletion},
            {"newText", toJsonText(change.newText)},
            {"editedAt", jsonwrite::optionalDate(change.editedAt.isValid() ? std::optional<QDateTime>(change.editedAt)
                                                                           : std::nullopt)},
            {"author", change.author == Author::partner ? "partner" : "anyone"},
            {"keptUntil", jsonwrite::date(change.keptUntil)}};
        texts.append(QString::fromStdString(entry.dump()));
    }
    _store->queueStringList(kEarlyChangesKey, texts, this, [](bool written) {
        if (!written)
            qWarning("Saving %s failed", qUtf8Printable(kEarlyChangesKey));
    });
}

bool ChatService::_applyEarlyChangesToStored() {
    if (_earlyChanges.isEmpty() || _conversations.isEmpty())
        return false;
    // The stored conversations may predate a deletion or edit that came
    // before a crash: the change was kept (it is on disk with its envelope's
    // mark) while the conversations it belongs to were still being read.
    const QDateTime now = _clock->now();
    // Grouped by conversation so that each list is walked with a lookup by message id, not once
    // for every kept change. The pointers lead into _earlyChanges, which must not be modified
    // while they are in use.
    QHash<QString, QHash<QString, const EarlyChange*>> byConversation;
    for (auto kept = _earlyChanges.cbegin(); kept != _earlyChanges.cend(); ++kept) {
        if (kept->keptUntil < now)
            continue;
        const qsizetype split = kept.key().indexOf(u'\n');
        byConversation[kept.key().left(split)].insert(kept.key().mid(split + 1), &kept.value());
    }
    bool changed = false;
    for (auto changes = byConversation.cbegin(); changes != byConversation.cend(); ++changes) {
        const auto conversation = _conversations.find(changes.key());
        if (conversation == _conversations.end())
            continue;
        const qsizetype deleted = conversation->removeIf([&](const ChatMessage& message) {
            const EarlyChange* change = changes->value(message.id);
            return change && change->deletion && _mayTouch(message, change->author);
        });
        changed = changed || deleted > 0;
        for (ChatMessage& message : *conversation) {
            const EarlyChange* change = changes->value(message.id);
            // _applyEdit stands on the left of the || on purpose: the other way round, no further
            // edit would be applied once changed is true.
            if (change && !change->deletion && _mayTouch(message, change->author))
                changed = _applyEdit(message, change->newText, change->editedAt) || changed;
        }
    }
    return changed;
}

// An empty result means the message was deleted before it came. The kept change is not used up: it
// stays until its time runs out, so a further copy of the message is treated the same way.
std::optional<ChatMessage> ChatService::_withEarlyChanges(ChatMessage message) {
    if (_earlyChanges.isEmpty())
        return message;
    const auto kept = _earlyChanges.constFind(_earlyKey(message.partnerId, message.id));
    if (kept == _earlyChanges.constEnd() || kept->keptUntil < _clock->now() || !_mayTouch(message, kept->author))
        return message;
    if (kept->deletion)
        return std::nullopt;
    _applyEdit(message, kept->newText, kept->editedAt);
    return message;
}

void ChatService::setDelivery(const QString& contactId, const QString& messageId, ChatMessage::Delivery delivery) {
    _ensureLoaded();
    // Does not go through _change, because the result decides whether a save and a signal are due.
    const bool changedHere = _setDeliveryNow(contactId, messageId, delivery);
    if (!changedHere && !_conversationsLoad.isLoading())
        return;
    // Applied once more to the stored conversations when they arrive; a
    // message sent meanwhile is among the remembered changes too.
    _conversationsLoad.keep(
        [this, contactId, messageId, delivery] { _setDeliveryNow(contactId, messageId, delivery); });
    if (changedHere)
        _changedAndSaved();
}

bool ChatService::_setDeliveryNow(const QString& contactId, const QString& messageId, ChatMessage::Delivery delivery) {
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return false;
    for (ChatMessage& message : *conversation) {
        if (message.id != messageId || !message.isOutgoing)
            continue;
        // An unchanged state reports false, so a repeated result causes no write.
        if (message.delivery == delivery)
            return false;
        message = message.copyWith({.delivery = delivery});
        return true;
    }
    return false;
}

void ChatService::clearChat(const QString& contactId) {
    _ensureLoaded();
    if (!_conversations.contains(contactId) && !_conversationsLoad.isLoading())
        return;
    _change([this, contactId] { _clearChatNow(contactId); });
    if (_conversations.contains(contactId))
        _changedAndSaved();
}

// Empties the list but leaves the entry. The caller's contains() check then still holds and the
// save happens, writing an empty array for this contact.
void ChatService::_clearChatNow(const QString& contactId) {
    const auto conversation = _conversations.find(contactId);
    if (conversation == _conversations.end())
        return;
    conversation->clear();
}

void ChatService::setActiveChatPartnerId(std::optional<QString> contactId) {
    _activeChatPartnerId = std::move(contactId);
    if (_activeChatPartnerId)
        markAsRead(*_activeChatPartnerId);
}

// A partner can change just the messages received here, not those sent from this device, even when
// the id matches.
bool ChatService::_mayTouch(const ChatMessage& message, Author author) {
    return author == Author::anyone || !message.isOutgoing;
}

// The save is scheduled before the signal, so a slot that calls whenStored finds it pending and is
// answered for this change.
void ChatService::_changedAndSaved() {
    _scheduleSave();
    emit changed();
}

void ChatService::_scheduleSave() {
    // Nothing is written before the stored conversations are in, or when they
    // could not be read.
    if (_conversationsLoad.isLoading() || _unsaveable)
        return;
    _saver.schedule(kStoreKey, [this] { _save(); });
}

void ChatService::_save() {
    std::vector<AwaitingSave> awaiting = std::exchange(_awaitingSave, {});
    if (_unsaveable) {
        for (AwaitingSave& waiting : awaiting)
            if (waiting.context)
                waiting.done(false);
        return;
    }
    // The copy shares the lists; the writer thread encodes it, so a message
    // arriving costs no encoding of the whole store here.
    _store->queueString(
        kStoreKey,
        [order = _order, conversations = _conversations]() mutable {
            Json object = Json::object();
            for (const QString& contactId : std::as_const(order))
                object[contactId.toStdString()] = jsonwrite::records(conversations.value(contactId));
            // The encoded object no longer needs the lists. Letting them go frees memory before
            // the text is built, and a later change in the service need not copy a list just
            // because it is shared with this one.
            conversations = {};
            // Invalid UTF-8 is written as the replacement character; the default handler would
            // throw, and one bad string would stop the whole save.
            return QByteArray::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
        },
        this,
        [](bool written) {
            // The next change writes everything again.
            if (!written)
                qWarning("Saving %s failed", qUtf8Printable(kStoreKey));
        });
    // Asked after queueString, so the answer concerns the write just queued and not an earlier
    // one.
    for (AwaitingSave& waiting : awaiting)
        if (waiting.context)
            _store->whenWritten(kStoreKey, waiting.context, std::move(waiting.done));
}
