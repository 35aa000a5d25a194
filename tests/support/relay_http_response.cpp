/*
 * Builds the raw bytes of HTTP answers, with no state between calls. Complete answers come from
 * response(), which adds the framing headers and is also where the error helpers end. A streamed
 * answer is put together from responseHead(), which adds no headers of its own, then chunk() for
 * each piece and lastChunk() at the end.
 */
#include "support/relay_http_response.h"

#include "core/utils/json.h"

namespace testrelay::http {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Request Entity Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 507:
        return "Insufficient Storage";
    // Keeps the status line complete for a status that is not listed.
    default:
        return "Status";
    }
}

QByteArray responseHead(int status, const HeaderList& headers) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    return head;
}

QByteArray response(int status, HeaderList headers, const QByteArray& body, bool keepAlive) {
    // Informational, 204 and 304 answers end at the blank line. A body given for them is dropped
    // along with its length, as a client would take those bytes for the start of the next answer.
    const bool mayHaveBody = status >= 200 && status != 204 && status != 304;
    // The list is the function's own copy. Headers are appended without looking for earlier ones,
    // so a caller that passes one of these names sends it twice.
    headers.append(QPair<QByteArray, QByteArray>("Access-Control-Allow-Origin", "*"));
    if (mayHaveBody)
        headers.append(QPair<QByteArray, QByteArray>("Content-Length", QByteArray::number(body.size())));
    headers.append(QPair<QByteArray, QByteArray>("Connection", keepAlive ? "keep-alive" : "close"));
    return responseHead(status, headers) + (mayHaveBody ? body : QByteArray());
}

QByteArray errorBody(int code, int httpStatus, const QString& error) {
    Json body = Json::object();
    body["code"] = code;
    body["http"] = httpStatus;
    body["error"] = error.toStdString();
    // The newline is part of the body and is counted in its Content-Length.
    return QByteArray::fromStdString(body.dump()) + '\n';
}

QByteArray errorResponse(int code, int httpStatus, const QString& error, bool keepAlive) {
    return response(httpStatus, {{"Content-Type", "application/json"}}, errorBody(code, httpStatus, error), keepAlive);
}

QByteArray errorResponseForStatus(int httpStatus, bool keepAlive) {
    QString error;
    switch (httpStatus) {
    case 400:
        error = QStringLiteral("invalid request");
        break;
    case 401:
        error = QStringLiteral("unauthorized");
        break;
    case 403:
        error = QStringLiteral("forbidden");
        break;
    case 404:
        error = QStringLiteral("page not found");
        break;
    case 413:
        error = QStringLiteral("attachment too large, or bandwidth limit reached");
        break;
    case 429:
        error = QStringLiteral("limit reached: too many requests");
        break;
    case 500:
        error = QStringLiteral("internal server error");
        break;
    default:
        // Other statuses use their reason phrase: 503 gives "service unavailable" with code 50301.
        error = QString::fromLatin1(reasonPhrase(httpStatus)).toLower();
        break;
    }
    // The code is the status followed by 01, so 404 becomes 40401.
    return errorResponse(httpStatus * 100 + 1, httpStatus, error, keepAlive);
}

QByteArray chunk(const QByteArray& data) {
    if (data.isEmpty())
        return {};  // an empty chunk would end the stream
    // The size is in hexadecimal and counts the data without its line ends: 26 bytes are announced
    // as "1a".
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The zero size ends the data and the empty line ends the trailer, which a reader waits for before
// it takes the answer as complete.
QByteArray lastChunk() { return "0\r\n\r\n"; }

}  // namespace testrelay::http
