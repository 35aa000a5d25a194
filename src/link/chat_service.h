#pragma once

#include "core/utils/deferred_saver.h"
#include "core/utils/pending_load.h"
#include "models/chat_message.h"
#include "platform/clock.h"
#include "platform/store_keys.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class BackgroundLoader;
class PreferencesStore;

// The conversations with partners, one per contact id, each sorted by time
// (oldest first), and the conversation that is open on screen.
//
// Every change is made in memory at once and announced; the whole store is
// written on the next event-loop turn (several changes in one turn give one
// write), so a burst of replayed messages does not rewrite a store full of
// photos once per message. The write takes a copy of the conversations (they
// share their lists) and the store encodes and commits it on its writer
// thread. flush() hands the pending write over at once.
//
// The stored conversations may be read in the background (startLoading):
// until they arrive, changes are made to what is in memory and remembered,
// nothing is written, and once they arrive the remembered changes are made
// again on them, in their order, so none is lost and none counted twice.
class ChatService : public QObject {
    Q_OBJECT
public:
    static inline const QString kStoreKey = storekeys::conversations.text();
    // The edits and deletions kept for messages not held yet, one JSON text each.
    static inline const QString kEarlyChangesKey = storekeys::chatEarlyChanges.text();

    // Whose messages an edit or a deletion may touch: this user edits and
    // deletes freely on screen, a partner only what that partner wrote.
    enum class Author { anyone, partner };

    explicit ChatService(PreferencesStore* store, Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~ChatService() override;

    // Reads the stored conversations; does nothing once loaded. A message that
    // cannot be read is dropped and the rest kept; whenever anything is left
    // out, the stored text is first kept under kStoreKey + "_unreadable".
    void init();
    // Reads and decodes the stored conversations on `loader`; announces when
    // they are in. A store that cannot be read is not saved over.
    // A stored text up to readAtOnceBytes long is read at once instead.
    void startLoading(BackgroundLoader* loader);
    qsizetype readAtOnceBytes = 16 * 1024;
    bool isLoaded() const { return _loaded; }

    // Contact ids in the order their conversations were first created.
    QStringList conversationIds() const { return _order; }
    QList<ChatMessage> getMessages(const QString& contactId) const;
    // The newest message by time; none for a missing or empty conversation.
    std::optional<ChatMessage> getLastMessage(const QString& contactId) const;
    std::optional<ChatMessage> findMessage(const QString& contactId, const QString& messageId) const;

    // Replaces a message with the same id in its conversation, else appends;
    // the conversation is then sorted by time.
    void addMessage(const ChatMessage& message);
    // Every unread incoming message becomes read; saves and announces only
    // when something changed.
    void markAsRead(const QString& contactId);
    // Keeps the message's place and time; `editedAt` none records now. An
    // edit older than the one the message shows changes nothing.
    //
    // An edit or a deletion of a message not held (yet) is kept for
    // kEarlyChangeKeptHours and made when that message arrives: the partner's
    // photo may still be downloading when the edit and deletion that followed
    // it are read, and a deleted message must not come back. A deletion is
    // kept so even when the message was there, against a copy of it that
    // comes again. What is kept is stored (kEarlyChangesKey), so a restart
    // before the message arrives does not forget it.
    static constexpr qint64 kEarlyChangeKeptHours = 48;
    void editMessage(const QString& contactId, const QString& messageId, const QString& newText,
                     std::optional<QDateTime> editedAt = std::nullopt, Author author = Author::anyone);
    void deleteMessage(const QString& contactId, const QString& messageId, Author author = Author::anyone);
    // Whether a relay took this device's own message; nothing else of it changes.
    void setDelivery(const QString& contactId, const QString& messageId, ChatMessage::Delivery delivery);
    // Empties the conversation; its key stays in the store with an empty list.
    void clearChat(const QString& contactId);

    // The conversation open on screen (memory only). Opening one marks it read.
    void setActiveChatPartnerId(std::optional<QString> contactId);
    std::optional<QString> activeChatPartnerId() const { return _activeChatPartnerId; }

    // Writes a pending save now. While the stored conversations are still
    // being read with changes made meanwhile, they are read here first, so
    // the changes are saved with them rather than over them.
    void flush();
    // Tells on the main thread whether the conversations as they stand
    // reached the disk, once their pending save (if any) was committed; not
    // at all once `context` (which must be given) is gone. While they are
    // still being read, the answer waits for the save made once they are in.
    void whenStored(QObject* context, std::function<void(bool stored)> done);

signals:
    void changed();

private:
    struct Stored {
        QStringList order;
        QHash<QString, QList<ChatMessage>> conversations;
        bool readInFull = true;
    };
    static Stored _decode(const QByteArray& utf8, const QDateTime& now);
    void _ensureLoaded();
    void _load();
    void _arrived(Stored stored, std::optional<QByteArray> damagedText, bool failed);
    void _settleLoading();
    // Runs a change now, and once more on the stored conversations when they arrive later.
    void _change(std::function<void()> change);
    void _addMessageNow(const ChatMessage& message);
    void _markAsReadNow(const QString& contactId);
    void _editMessageNow(const QString& contactId, const QString& messageId, const QString& newText,
                         const QDateTime& editedAt, Author author);
    void _deleteMessageNow(const QString& contactId, const QString& messageId, Author author);
    // An edit or deletion kept for a message that had not arrived when it did.
    struct EarlyChange {
        bool deletion = false;
        QString newText;
        QDateTime editedAt;
        Author author = Author::anyone;
        QDateTime keptUntil;
    };
    static QString _earlyKey(const QString& contactId, const QString& messageId);
    // Reads the stored early changes once; what has expired or does not read is left out.
    void _loadEarlyChanges();
    void _saveEarlyChanges();
    void _keepEarly(const QString& contactId, const QString& messageId, EarlyChange change);
    // The kept changes applied to the conversations just read: true when one changed.
    bool _applyEarlyChangesToStored();
    // The message as the changes kept for it leave it; none when it was deleted.
    std::optional<ChatMessage> _withEarlyChanges(ChatMessage message);
    // The edit applied when it is newer than the one the message shows.
    static bool _applyEdit(ChatMessage& message, const QString& newText, const QDateTime& editedAt);
    // True when the message was there and changed.
    bool _setDeliveryNow(const QString& contactId, const QString& messageId, ChatMessage::Delivery delivery);
    void _clearChatNow(const QString& contactId);
    void _scheduleSave();
    void _save();
    void _changedAndSaved();
    static bool _mayTouch(const ChatMessage& message, Author author);

    PreferencesStore* _store;
    Clock* _clock;
    QStringList _order;
    QHash<QString, QList<ChatMessage>> _conversations;
    std::optional<QString> _activeChatPartnerId;
    bool _loaded = false;
    // While the stored conversations are read: the changes made meanwhile.
    PendingLoad<> _conversationsLoad;
    // Read failed: the stored text stays as it is for the session.
    bool _unsaveable = false;
    // Who waits to hear whether the pending save reached the disk.
    struct AwaitingSave {
        QPointer<QObject> context;
        std::function<void(bool stored)> done;
    };
    std::vector<AwaitingSave> _awaitingSave;
    // Conversations known to be in time order, where a new message is placed
    // by a binary search instead of a sort of the whole list.
    QSet<QString> _sorted;
    // By conversation and message id.
    QHash<QString, EarlyChange> _earlyChanges;
    bool _earlyChangesLoaded = false;
    // Their stored list could not be read: it is not saved over.
    bool _earlyChangesUnsaveable = false;

    // Last, so it is destroyed first and its final flush still sees the conversations.
    DeferredSaver _saver;
};
