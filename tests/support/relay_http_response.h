#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace testrelay {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The bytes the relay writes back: status lines, JSON error bodies and chunked framing.
namespace http {

QByteArray reasonPhrase(int status);
// Status line and headers up to and including the blank line.
QByteArray responseHead(int status, const HeaderList& headers);
// A complete response with Content-Length (and no body for statuses that may carry none).
QByteArray response(int status, HeaderList headers, const QByteArray& body, bool keepAlive);
// {"code":40008,"http":400,"error":"invalid since parameter"} plus a newline, as the relay writes it.
QByteArray errorBody(int code, int httpStatus, const QString& error);
QByteArray errorResponse(int code, int httpStatus, const QString& error, bool keepAlive);
// The relay's JSON error for a status with no error of its own (the publish-status fault switch).
QByteArray errorResponseForStatus(int httpStatus, bool keepAlive);
QByteArray chunk(const QByteArray& data);
QByteArray lastChunk();

}  // namespace http
}  // namespace testrelay
