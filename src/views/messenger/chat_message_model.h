#pragma once

#include "models/chat_message.h"

#include <QAbstractListModel>
#include <QList>

// The messages of one conversation, oldest first, for the conversation's list
// view. setMessages() takes the conversation as the chat store now holds it
// and turns the difference into row insertions, removals and changes, so the
// view keeps its scroll position, selection and cached row sizes for every
// message that did not change.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MessageIdRole = Qt::UserRole + 1, OutgoingRole };

    explicit ChatMessageModel(QObject* parent = nullptr);

    void setMessages(const QList<ChatMessage>& messages);
    QList<ChatMessage> messages() const { return _messages; }
    const ChatMessage& messageAt(int row) const { return _messages.at(row); }
    // -1 when no message has that id.
    int rowOfId(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Whether two versions of a message look the same on screen. Photos are
    // compared by their shared text first, so an unchanged conversation of
    // photos costs no byte comparison.
    static bool looksTheSame(const ChatMessage& a, const ChatMessage& b);

private:
    QList<ChatMessage> _messages;
};
