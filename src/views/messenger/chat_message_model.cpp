/*
 * Holds a flat list of messages and brings it in line with a newer list by walking both once,
 * matching rows by id. Matching rows are updated in place, runs of vanished or new ids become
 * single removals or insertions, and a changed order falls back to a full reset. Each change to
 * the stored list sits between its begin and end calls, or is followed by its change signal, so
 * attached views stay in step.
 */
#include "views/messenger/chat_message_model.h"

#include <QSet>

namespace {

bool sameText(const QString& a, const QString& b) { return a.constData() == b.constData() || a == b; }

// A missing value differs from one that is present but empty.
bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

}  // namespace

ChatMessageModel::ChatMessageModel(QObject* parent) : QAbstractListModel(parent) {}

// When this returns true, setMessages() keeps its old copy, so a field not compared here would
// stay stale in the model as well as on screen.
bool ChatMessageModel::looksTheSame(const ChatMessage& a, const ChatMessage& b) {
    return a.id == b.id && a.isOutgoing == b.isOutgoing && a.isEdited == b.isEdited && a.isRead == b.isRead &&
           a.timestamp == b.timestamp && a.editedTimestamp == b.editedTimestamp && sameText(a.text, b.text) &&
           sameOptionalText(a.imageBase64, b.imageBase64) && a.packType == b.packType && a.packTitle == b.packTitle &&
           a.packItemCount == b.packItemCount && sameOptionalText(a.packData, b.packData) &&
           a.isEncryptedPack == b.isEncryptedPack && a.delivery == b.delivery;
}

// Going from A B C to A C D: A matches, B is missing from the new list and is removed, C moves up
// and matches, and D is appended.
void ChatMessageModel::setMessages(const QList<ChatMessage>& messages) {
    if (_messages.isEmpty() || messages.isEmpty()) {
        if (_messages.isEmpty() && messages.isEmpty())
            return;
        beginResetModel();
        _messages = messages;
        endResetModel();
        return;
    }

    // The id sets are built only when the lists part ways (an append or an
    // edit, the usual changes, never needs them).
    QSet<QString> newIds;
    // Taken once and not refreshed: later removals drop only ids the new list lacks, and those are
    // never looked up here.
    QSet<QString> oldIds;
    bool haveSets = false;
    const auto ensureSets = [&] {
        if (haveSets)
            return;
        haveSets = true;
        newIds.reserve(messages.size());
        for (const ChatMessage& message : messages)
            newIds.insert(message.id);
        oldIds.reserve(_messages.size());
        for (const ChatMessage& message : std::as_const(_messages))
            oldIds.insert(message.id);
    };

    // Walk both lists in order. Removals and insertions keep the others' order
    // (the store sorts by time); anything else (a message moved) is a reset.
    int row = 0;
    // Both counters grow by the same amounts, so the rows before `row` already agree with the
    // first `next` messages.
    int next = 0;
    while (next < messages.size() || row < _messages.size()) {
        if (row < _messages.size() && next < messages.size() && _messages[row].id == messages[next].id) {
            if (!looksTheSame(_messages[row], messages[next])) {
                _messages[row] = messages[next];
                const QModelIndex changed = index(row);
                emit dataChanged(changed, changed);
            }
            ++row;
            ++next;
            continue;
        }
        // The loop condition leaves at least one new message here. With three rows held and five
        // messages given, rows 3 to 4 are inserted.
        if (row >= _messages.size()) {
            // Everything else is new and goes at the end.
            const int count = static_cast<int>(messages.size()) - next;
            beginInsertRows({}, row, row + count - 1);
            _messages.append(messages.mid(next));
            endInsertRows();
            return;
        }
        ensureSets();
        // `row` stays where it is after the removal, because the following rows slide into its
        // place. This branch also clears what remains once the new list is used up.
        if (row < _messages.size() && !newIds.contains(_messages[row].id)) {
            int end = row;
            while (end + 1 < _messages.size() && !newIds.contains(_messages[end + 1].id))
                ++end;
            beginRemoveRows({}, row, end);
            _messages.remove(row, end - row + 1);
            endRemoveRows();
            continue;
        }
        // New messages go in front of the current row, which is then compared with the message
        // after the run.
        if (next < messages.size() && !oldIds.contains(messages[next].id)) {
            int end = next;
            while (end + 1 < messages.size() && !oldIds.contains(messages[end + 1].id))
                ++end;
            const int count = end - next + 1;
            beginInsertRows({}, row, row + count - 1);
            for (int i = 0; i < count; ++i)
                _messages.insert(row + i, messages[next + i]);
            endInsertRows();
            row += count;
            next += count;
            continue;
        }
        // Both lists know the ids but in another order, as when A B becomes B A. A repeated id can
        // end here too.
        beginResetModel();
        _messages = messages;
        endResetModel();
        return;
    }
}

// Searches from the newest message back, so recent ones are found soonest.
int ChatMessageModel::rowOfId(const QString& id) const {
    for (int row = _messages.size() - 1; row >= 0; --row)
        if (_messages[row].id == id)
            return row;
    return -1;
}

// Messages have no children, so a valid parent has no rows.
int ChatMessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_messages.size());
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _messages.size())
        return {};
    const ChatMessage& message = _messages[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return message.text;
    case Qt::AccessibleTextRole:
        // Adds the failed delivery to the text given to assistive tools, which DisplayRole leaves
        // out.
        return message.isOutgoing && message.delivery == ChatMessage::Delivery::notDelivered
                   ? message.text + QStringLiteral(" (Not delivered)")
                   : message.text;
    case MessageIdRole:
        return message.id;
    case OutgoingRole:
        return message.isOutgoing;
    default:
        return {};
    }
}
