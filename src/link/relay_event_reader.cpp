#include "link/relay_event_reader.h"

#include "core/utils/json.h"

#include <exception>

RelayEventReader::Event RelayEventReader::readEvent(const QString& eventText) {
    Json event;
    try {
        event = parseJson(eventText);
    } catch (const std::exception&) {
        return {};
    }
    if (!event.is_object())
        return {};
    const auto kind = event.find("event");
    if (kind == event.end() || !kind->is_string() || kind->get_ref<const std::string&>() != "message")
        return {};

    QString topic;
    if (const auto it = event.find("topic"); it != event.end() && it->is_string())
        topic = fromJsonText(it->get_ref<const std::string&>());
    QString id;
    if (const auto it = event.find("id"); it != event.end() && it->is_string())
        id = fromJsonText(it->get_ref<const std::string&>());

    const auto attachment = event.find("attachment");
    if (attachment != event.end() && attachment->is_object()) {
        const auto url = attachment->find("url");
        if (url != attachment->end() && !url->is_null()) {
            if (!url->is_string())
                return {};
            return {Event::Kind::attachment, fromJsonText(url->get_ref<const std::string&>()), topic, id};
        }
    }
    const auto message = event.find("message");
    if (message != event.end() && message->is_string())
        return {Event::Kind::message, fromJsonText(message->get_ref<const std::string&>()), topic, id};
    return {};
}

std::optional<QString> RelayEventReader::serverSentEventText(const QString& line) {
    static const QString prefix = QStringLiteral("data:");
    if (!line.startsWith(prefix))
        return std::nullopt;
    QString rest = line.mid(prefix.size()).trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

std::optional<QString> RelayEventReader::decodeBody(const QByteArray& body) {
    Utf8Decoder decoder;
    QString text = decoder.decode(body);
    if (decoder.hasError() || decoder.insideCharacter())
        return std::nullopt;
    return text;
}

std::optional<QStringList> RelayEventReader::splitBody(const QByteArray& body) {
    RelayEventReader reader;
    QStringList lines;
    if (!reader.feed(body, lines) || !reader.finish(lines))
        return std::nullopt;
    return lines;
}

bool RelayEventReader::feed(const QByteArray& chunk, QStringList& lines) {
    if (_failed)
        return false;
    const QByteArray held = _decoder.heldBytes();
    const QString text = _decoder.decode(chunk);
    if (_decoder.hasError()) {
        // The lines that ended before the first byte that is not UTF-8 are
        // delivered however the stream was cut into chunks; nothing after it.
        splitInto(validPrefix(held + chunk), lines);
        _failed = true;
        return false;
    }
    splitInto(text, lines);
    return true;
}

// The text of the bytes up to the character that holds the first byte that
// is not UTF-8. Read one byte at a time, which only a broken stream pays for.
QString RelayEventReader::validPrefix(const QByteArray& bytes) {
    Utf8Decoder decoder;
    QString text;
    for (const char byte : bytes) {
        const QString piece = decoder.decode(QByteArrayView(&byte, 1));
        if (decoder.hasError())
            break;
        text += piece;
    }
    return text;
}

bool RelayEventReader::finish(QStringList& lines) {
    if (_failed)
        return false;
    // A stream that stops inside a multi-byte character is not valid UTF-8.
    if (_decoder.insideCharacter()) {
        _failed = true;
        return false;
    }
    if (!_partialLine.isEmpty())
        lines.append(_partialLine);
    _partialLine.clear();
    _afterCarriageReturn = false;
    return true;
}

// Line endings are "\n", "\r\n" and a lone "\r"; a "\r" that ends one chunk and
// a "\n" that starts the next make one ending.
void RelayEventReader::splitInto(const QString& text, QStringList& lines) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && _afterCarriageReturn && i == start && _partialLine.isEmpty()) {
            _afterCarriageReturn = false;
            start = i + 1;
            continue;
        }
        _afterCarriageReturn = false;
        if (c != u'\n' && c != u'\r')
            continue;
        _partialLine.append(QStringView(text).mid(start, i - start));
        lines.append(_partialLine);
        _partialLine.clear();
        _afterCarriageReturn = (c == u'\r');
        start = i + 1;
    }
    _partialLine.append(QStringView(text).mid(start));
}
