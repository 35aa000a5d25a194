/*
 * Keeps published messages and attachment files in memory and answers which of them a reader may
 * still get. Messages stay in arrival order, which select relies on for resuming after an id and
 * for finding the newest message of a topic. Expiry is judged at lookup against the time the
 * caller passes in; expired entries stay stored and are merely passed over.
 */
#include "support/relay_store.h"

#include <algorithm>

namespace testrelay {

void RelayStore::addMessage(const RelayMessage& message) { m_messages.append(message); }

QList<RelayMessage> RelayStore::select(const QStringList& topics, const SinceMarker& since, qint64 nowSeconds) const {
    using Kind = SinceMarker::Kind;
    QList<RelayMessage> selected;
    if (since.kind == Kind::None)
        return selected;
    auto isLive = [nowSeconds](const RelayMessage& message) {
        // An expiry of 0 means the message does not expire, and one equal to the current second
        // still counts as live.
        return message.expires == 0 || message.expires >= nowSeconds;
    };
    qsizetype first = 0;
    if (since.kind == Kind::AfterId) {
        // Exclusive of the id itself; an id the cache does not know selects everything.
        const auto found = std::find_if(m_messages.cbegin(), m_messages.cend(),
                                        [&](const RelayMessage& message) { return message.id == since.id; });
        // The search covers all topics and expired messages too, so an id still marks its place
        // when its own message would not be selected.
        if (found != m_messages.cend())
            first = (found - m_messages.cbegin()) + 1;
    }
    if (since.kind == Kind::Latest) {
        for (const QString& topic : topics) {
            // Walking backwards makes the first live match the newest arrival for this topic.
            for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
                if (it->topic == topic && isLive(*it)) {
                    selected.append(*it);
                    break;
                }
            }
        }
    } else {
        for (qsizetype i = first; i < m_messages.size(); ++i) {
            const RelayMessage& message = m_messages[i];
            if (!topics.contains(message.topic) || !isLive(message))
                continue;
            if (since.kind == Kind::FromTime && message.time < since.time)
                continue;
            selected.append(message);
        }
    }
    // Times are whole seconds, so ties are common; the stable sort keeps messages of the same
    // second in the order they were selected.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const RelayMessage& a, const RelayMessage& b) { return a.time < b.time; });
    return selected;
}

void RelayStore::addAttachment(const QString& messageId, StoredAttachment attachment) {
    m_attachments.insert(messageId, std::move(attachment));
}

// The pointer refers into the hash, so use it before attachments are added again. Unlike for
// messages, an expiry of 0 counts as expired here.
const StoredAttachment* RelayStore::attachment(const QString& messageId, qint64 nowSeconds) const {
    const auto found = m_attachments.constFind(messageId);
    if (found == m_attachments.cend() || found->expires < nowSeconds)
        return nullptr;
    return &*found;
}

// One second before now satisfies the strict comparison in attachment() at once. The messages
// themselves stay selectable, now showing the past expiry on attachments that had one.
void RelayStore::expireAttachments(qint64 nowSeconds) {
    for (StoredAttachment& attachment : m_attachments)
        attachment.expires = nowSeconds - 1;
    for (RelayMessage& message : m_messages) {
        if (message.attachment && message.attachment->expires != 0)
            message.attachment->expires = nowSeconds - 1;
    }
}

}  // namespace testrelay
