#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <initializer_list>

namespace testrelay {

// One HTTP/1.1 request as the relay's router sees it.
struct RelayHttpRequest {
    enum class HeadStatus { Incomplete, Complete, Malformed };

    QByteArray method;
    QByteArray target;                     // as sent: "/path?query"
    QByteArray version;                    // "HTTP/1.1"
    QString path;                          // percent-decoded path
    QList<QPair<QString, QString>> query;  // decoded, in order
    QMap<QByteArray, QByteArray> headers;  // lower-cased names; repeated headers joined with ", "
    QByteArray body;
    qsizetype headLength = 0;  // bytes up to and including the blank line

    // Parses the request line and headers at the start of bytes (which may hold more).
    static HeadStatus parseHead(const QByteArray& bytes, RelayHttpRequest& request);

    QByteArray header(const QByteArray& lowerCaseName) const;
    bool hasHeader(const QByteArray& lowerCaseName) const;
    // The relay reads every parameter from a header (first name that is set, RFC 2047 words
    // decoded) or else from the lower-cased query parameter of the same names.
    QString param(std::initializer_list<const char*> names) const;
    bool boolParam(std::initializer_list<const char*> names) const;
    QString queryValue(const QString& name) const;
    bool keepAlive() const;
    bool isChunked() const;
    // -1 when absent, -2 when not a valid number.
    qint64 contentLength() const;
    QString logLine() const;  // "METHOD /path?query"
};

// Decodes "=?charset?B|Q?...?=" words in a header value; other text is kept as is.
QString decodeHeaderWords(const QByteArray& value);

}  // namespace testrelay
