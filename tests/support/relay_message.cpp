/*
 * Turns relay events into the JSON lines that readers receive, and makes and recognises their ids.
 * A RelayMessage is filled in by its creator, or by notice for open and keepalive events, and
 * toJsonLine then serialises it, leaving out optional fields that are empty or zero. The finished
 * text goes through a byte-level escaping pass before the newline is added. newMessageId and
 * isMessageId share one length constant, so generated ids pass the check.
 */
#include "support/relay_message.h"

#include "core/utils/json.h"

#include <QRandomGenerator>

namespace testrelay {

namespace {

constexpr int kMessageIdLength = 12;
constexpr char kIdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

Json toJson(const RelayAttachment& attachment) {
    Json json = Json::object();
    json["name"] = attachment.name.toStdString();
    if (!attachment.type.isEmpty())
        json["type"] = attachment.type.toStdString();
    if (attachment.size != 0)
        json["size"] = attachment.size;
    if (attachment.expires != 0)
        json["expires"] = attachment.expires;
    json["url"] = attachment.url.toStdString();
    return json;
}

QByteArray escapeLikeTheRelay(const std::string& json) {
    QByteArray escaped;
    escaped.reserve(qsizetype(json.size()) + 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // These characters occur only inside strings, so escaping them keeps the JSON valid.
        if (c == '<')
            escaped += "\\u003c";
        else if (c == '>')
            escaped += "\\u003e";
        else if (c == '&')
            escaped += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                 (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9, so the third byte picks the
            // escape. Skipping two here plus the loop's own step consumes all three.
            escaped += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

RelayMessage RelayMessage::notice(const QString& event, const QString& topics, qint64 nowSeconds) {
    RelayMessage notice;
    notice.id = newMessageId();
    notice.time = nowSeconds;
    notice.event = event;
    notice.topic = topics;
    return notice;
}

QByteArray RelayMessage::toJsonLine() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["time"] = time;
    if (expires != 0)
        json["expires"] = expires;
    json["event"] = event.toStdString();
    json["topic"] = topic.toStdString();
    if (!title.isEmpty())
        json["title"] = title.toStdString();
    if (!message.isEmpty())
        json["message"] = message.toStdString();
    if (priority != 0)
        json["priority"] = priority;
    if (!tags.isEmpty()) {
        Json list = Json::array();
        for (const QString& tag : tags)
            list.push_back(tag.toStdString());
        json["tags"] = list;
    }
    if (!click.isEmpty())
        json["click"] = click.toStdString();
    if (!icon.isEmpty())
        json["icon"] = icon.toStdString();
    if (attachment)
        json["attachment"] = toJson(*attachment);
    // Indent -1 keeps the object on one line, and line breaks inside strings come out as \n
    // escapes, so the final newline is the sole raw one. The replace handler substitutes invalid
    // UTF-8 where the default would throw.
    return escapeLikeTheRelay(json.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

QString newMessageId() {
    QString id;
    id.reserve(kMessageIdLength);
    auto* random = QRandomGenerator::global();
    // sizeof counts the terminating NUL: 63 - 1 = 62, and bounded(62) yields 0 to 61, the valid
    // indexes.
    for (int i = 0; i < kMessageIdLength; ++i)
        id += QLatin1Char(kIdAlphabet[random->bounded(int(sizeof kIdAlphabet) - 1)]);
    return id;
}

bool isMessageId(const QString& text) {
    if (text.size() != kMessageIdLength)
        return false;
    // Explicit ASCII ranges, since QChar's own letter and digit tests also accept other scripts.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

}  // namespace testrelay
