/*
 * Turns the bytes of a request head into method, path, query and headers, and answers the
 * questions the relay asks of them. parseHead() fills the struct and leaves the body empty for the
 * connection to add; the accessors then read without changing anything. Parameter lookups go
 * through the headers, decoding encoded words on the way, before they turn to the query.
 */
#include "support/relay_http_request.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace testrelay {

namespace {

constexpr QByteArrayView kEndOfHead = "\r\n\r\n";

QString decodeQueryComponent(QByteArray component) {
    // Form encoding: '+' is a space before percent-decoding, as Go's URL.Query() reads it.
    component.replace('+', ' ');
    // A plus sent as %2B appears only at this point, after the replacement, and so stays a plus.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

QList<QPair<QString, QString>> parseQuery(const QByteArray& query) {
    QList<QPair<QString, QString>> items;
    // Splitting comes before decoding, so an encoded %26 or %3D stays inside its value. "a=1&&b"
    // gives a with "1" and b with a null value; the empty part is skipped.
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            items.append({decodeQueryComponent(part), QString()});
        else
            items.append({decodeQueryComponent(part.left(equals)), decodeQueryComponent(part.mid(equals + 1))});
    }
    return items;
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses control characters, space, anything outside ASCII and the separators of HTTP.
        if (u <= 0x20 || u >= 0x7f || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

// Returns a null string when the base64, the charset or the decoded bytes are invalid, which tells
// the caller to keep the word as written.
QString decodeWordPayload(const QString& charset, QChar encoding, const QByteArray& text) {
    QByteArray bytes;
    if (encoding.toUpper() == QLatin1Char('B')) {
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        bytes = *decoded;
    } else {
        QByteArray spaced = text;
        // In Q encoding an underscore is a space and '=' takes the place of '%', so "a_b=21"
        // becomes "a b!". Underscores are replaced first, so one sent as =5F survives.
        spaced.replace('_', ' ');
        bytes = QByteArray::fromPercentEncoding(spaced, '=');
    }
    QStringDecoder decoder(charset.toUtf8().constData());
    if (!decoder.isValid())
        return {};
    QString result = decoder.decode(bytes);
    return decoder.hasError() ? QString() : result;
}

}  // namespace

QString decodeHeaderWords(const QByteArray& value) {
    const QString text = QString::fromUtf8(value);
    if (!text.contains(QLatin1String("=?")))
        return text;
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=)"));
    QString result;
    qsizetype position = 0;
    bool previousWasWord = false;
    auto matches = word.globalMatch(text);
    // position marks the end of the last match, so each round first picks up the plain text since
    // then. "=?UTF-8?Q?a?= =?UTF-8?Q?b?=" gives "ab", while "x =?UTF-8?Q?a?= y" gives "x a y".
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString between = text.mid(position, match.capturedStart() - position);
        const QString decoded =
            decodeWordPayload(match.captured(1), match.captured(2).at(0), match.captured(3).toLatin1());
        // An empty payload may decode to a null string as well, but that is an empty word and not
        // a failure.
        if (decoded.isNull() && !match.captured(3).isEmpty()) {
            // An undecodable word stays as written, like any other text.
            result += between + match.captured(0);
            previousWasWord = false;
        } else {
            // White space between two adjacent encoded words is not part of the text.
            if (!(previousWasWord && between.trimmed().isEmpty()))
                result += between;
            result += decoded;
            previousWasWord = true;
        }
        position = match.capturedEnd();
    }
    result += text.mid(position);
    return result;
}

RelayHttpRequest::HeadStatus RelayHttpRequest::parseHead(const QByteArray& bytes, RelayHttpRequest& request) {
    const qsizetype end = bytes.indexOf(kEndOfHead);
    if (end < 0)
        return HeadStatus::Incomplete;
    // Reset only once the blank line is there, so an incomplete head leaves the caller's request
    // as it was. A malformed one may leave it partly filled.
    request = RelayHttpRequest();
    // "GET / HTTP/1.1\r\nHost: x\r\n\r\n" has its end at 23 and a headLength of 27, the count the
    // connection removes from the socket.
    request.headLength = end + kEndOfHead.size();
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1."))
        return HeadStatus::Malformed;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    // The query is cut off before percent-decoding, so an encoded %3F stays part of the path.
    const qsizetype questionMark = request.target.indexOf('?');
    const QByteArray rawPath = questionMark < 0 ? request.target : request.target.left(questionMark);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    if (questionMark >= 0)
        request.query = parseQuery(request.target.mid(questionMark + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Besides lines without a colon or a name, this refuses folded continuation lines, since
        // their leading space or tab is not allowed in a name.
        if (colon <= 0 || !isToken(line.left(colon)))
            return HeadStatus::Malformed;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (request.headers.contains(name))
            request.headers[name] += ", " + value;
        else
            request.headers.insert(name, value);
    }
    return HeadStatus::Complete;
}

QByteArray RelayHttpRequest::header(const QByteArray& lowerCaseName) const { return headers.value(lowerCaseName); }

bool RelayHttpRequest::hasHeader(const QByteArray& lowerCaseName) const { return headers.contains(lowerCaseName); }

QString RelayHttpRequest::queryValue(const QString& name) const {
    // The first of several equal keys wins. A missing key and one without a value both come back
    // null.
    for (const auto& [key, value] : query) {
        if (key == name)
            return value;
    }
    return {};
}

QString RelayHttpRequest::param(std::initializer_list<const char*> names) const {
    // Every header name is tried before the query, so a header under the last name still beats a
    // query item under the first. Values that are blank after trimming count as unset.
    for (const char* name : names) {
        const QString value = decodeHeaderWords(header(QByteArray(name).toLower())).trimmed();
        if (!value.isEmpty())
            return value;
    }
    for (const char* name : names) {
        // Query keys are compared exactly with the lower-cased name, so "?title=x" is found and
        // "?Title=x" is not.
        const QString value = queryValue(QString::fromLatin1(name).toLower()).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

bool RelayHttpRequest::boolParam(std::initializer_list<const char*> names) const {
    const QString value = param(names).toLower();
    return value == QLatin1String("1") || value == QLatin1String("yes") || value == QLatin1String("true");
}

bool RelayHttpRequest::keepAlive() const {
    const QByteArray connection = header("connection").toLower();
    // HTTP/1.0 closes unless the client asks to keep the connection; later versions keep it unless
    // told to close.
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}

bool RelayHttpRequest::isChunked() const { return header("transfer-encoding").toLower().contains("chunked"); }

qint64 RelayHttpRequest::contentLength() const {
    if (!hasHeader("content-length"))
        return -1;
    bool ok = false;
    // Repeated headers were joined while parsing, so two lengths of 5 read "5, 5", which is no
    // number and gives -2.
    const qint64 length = header("content-length").toLongLong(&ok);
    return ok && length >= 0 ? length : -2;
}

QString RelayHttpRequest::logLine() const {
    return QString::fromLatin1(method) + QLatin1Char(' ') + QString::fromUtf8(target);
}

}  // namespace testrelay
