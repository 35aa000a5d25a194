#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace testrelay {

struct RelayAttachment {
    QString name;
    QString type;
    qint64 size = 0;
    qint64 expires = 0;
    QString url;
};

// One event of the relay's streams: a published message, or an open/keepalive notice.
// Empty fields are left out of the JSON form, as the relay does.
struct RelayMessage {
    QString id;
    qint64 time = 0;
    qint64 expires = 0;
    QString event;
    QString topic;
    QString title;
    QString message;
    int priority = 0;  // 0 = not given (readers take 3)
    QStringList tags;
    QString click;
    QString icon;
    std::optional<RelayAttachment> attachment;

    static RelayMessage notice(const QString& event, const QString& topics, qint64 nowSeconds);

    // One JSON line with a trailing newline, escaped as the relay's encoder escapes
    // ("<", ">", "&", U+2028 and U+2029 as \uXXXX).
    QByteArray toJsonLine() const;
};

// 12 random characters of [A-Za-z0-9].
QString newMessageId();
bool isMessageId(const QString& text);

}  // namespace testrelay
