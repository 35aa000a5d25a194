#pragma once
#include "support/relay_message.h"
#include "support/relay_since.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace testrelay {

struct StoredAttachment {
    QByteArray bytes;
    QString type;
    QString name;
    qint64 expires = 0;
};

// The relay's message cache (in arrival order) and its attachment files.
class RelayStore {
public:
    void addMessage(const RelayMessage& message);
    // The cached messages of these topics that a `since` marker selects, oldest first by whole seconds.
    QList<RelayMessage> select(const QStringList& topics, const SinceMarker& since, qint64 nowSeconds) const;

    void addAttachment(const QString& messageId, StoredAttachment attachment);
    // Null when unknown or expired.
    const StoredAttachment* attachment(const QString& messageId, qint64 nowSeconds) const;
    void expireAttachments(qint64 nowSeconds);

private:
    QList<RelayMessage> m_messages;
    QHash<QString, StoredAttachment> m_attachments;
};

}  // namespace testrelay
