#pragma once

#include "core/utils/deferred_saver.h"
#include "models/chat_message.h"
#include "platform/clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class PreferencesStore;

// The conversations with partners, one per contact id, each sorted by time
// (oldest first), and the conversation that is open on screen.
//
// Every change is made in memory at once and announced; the whole store is
// written on the next event-loop turn (several changes in one turn give one
// write), so a burst of replayed messages does not rewrite a store full of
// photos once per message. flush() writes at once.
class ChatService : public QObject {
    Q_OBJECT
public:
    static inline const QString kStoreKey = QStringLiteral("chat_conversations_store");

    // Whose messages an edit or a deletion may touch: this user edits and
    // deletes freely on screen, a partner only what that partner wrote.
    enum class Author { anyone, partner };

    explicit ChatService(PreferencesStore* store, Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~ChatService() override;

    // Reads the stored conversations; does nothing once loaded. A message that
    // cannot be read is dropped and the rest kept; whenever anything is left
    // out, the stored text is first kept under kStoreKey + "_unreadable".
    void init();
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
    // Keeps the message's place and time; `editedAt` none records now.
    void editMessage(const QString& contactId, const QString& messageId, const QString& newText,
                     std::optional<QDateTime> editedAt = std::nullopt, Author author = Author::anyone);
    void deleteMessage(const QString& contactId, const QString& messageId, Author author = Author::anyone);
    // Empties the conversation; its key stays in the store with an empty list.
    void clearChat(const QString& contactId);

    // The conversation open on screen (memory only). Opening one marks it read.
    void setActiveChatPartnerId(std::optional<QString> contactId);
    std::optional<QString> activeChatPartnerId() const { return _activeChatPartnerId; }

    // Writes a pending save now.
    void flush() { _saver.flush(); }

signals:
    void changed();

private:
    void _ensureLoaded();
    void _load();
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

    // Last, so it is destroyed first and its final flush still sees the conversations.
    DeferredSaver _saver;
};
