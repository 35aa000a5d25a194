#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

// Reads what the relay streams: which text an event carries, the line rule of
// server-sent events, and strict UTF-8 decoding split into lines. One reader
// is fed the chunks of one stream, so a character or a line ending cut between
// two chunks is put back together.
class RelayEventReader {
public:
    struct Event {
        enum class Kind { ignored, message, attachment };
        Kind kind = Kind::ignored;
        // The inline body for `message`, the download URL for `attachment`.
        QString text;
        // The topic the message was published to (empty when the relay left it out).
        QString topic;
        // The relay's id of the message (empty when it left it out).
        QString id;
    };

    // A relay event in its JSON form. Only "message" events count; an attachment
    // URL wins over an inline message. Anything unreadable is `ignored`.
    static Event readEvent(const QString& eventText);

    // The event text of one server-sent-events line: what follows "data:",
    // trimmed; none for every other line and for an empty rest.
    static std::optional<QString> serverSentEventText(const QString& line);

    // A whole body as strict UTF-8; none when it is not UTF-8.
    static std::optional<QString> decodeBody(const QByteArray& body);
    // A whole body as strict UTF-8, split into lines; none when it is not UTF-8.
    static std::optional<QStringList> splitBody(const QByteArray& body);

    // Decodes the next chunk and appends every line it completes to `lines`.
    // Returns false once the stream held bytes that are not UTF-8; the lines
    // that ended before the first of them are delivered, and the reader then
    // stays failed.
    bool feed(const QByteArray& chunk, QStringList& lines);
    // Ends the stream: the last line when it had no line ending. Returns false
    // when the stream stopped inside a character or had failed before.
    bool finish(QStringList& lines);
    // The length of the line that has not ended yet.
    qsizetype pendingLineLength() const { return _partialLine.size(); }

private:
    void splitInto(const QString& text, QStringList& lines);
    static QString validPrefix(const QByteArray& bytes);

    // Tells whether the stream stopped inside a multi-byte character.
    class Utf8Decoder : public QStringDecoder {
    public:
        Utf8Decoder() : QStringDecoder(QStringDecoder::Utf8) {}
        bool insideCharacter() const { return state.remainingChars != 0; }
        // The bytes of the character begun but not finished by what was decoded.
        QByteArray heldBytes() const {
            return QByteArray(reinterpret_cast<const char*>(state.state_data), state.remainingChars);
        }
    };

    Utf8Decoder _decoder;
    QString _partialLine;
    bool _afterCarriageReturn = false;
    bool _failed = false;
};
