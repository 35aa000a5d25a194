#include "link/relay_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace relayconfig {

namespace {
QString hostFromEnvironment(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QList<QSslCertificate> readCertificates(const QString& path) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

// The PEM files of a certificate folder: "*.pem", "*.crt" and the hashed names
// ("1a2b3c4d.0") that OpenSSL looks up. A system folder holds each authority
// under several names (the hashed links, the file they point at, often the
// bundle too), so every file is read once, by where its links end, and a file
// in `alreadyRead` not at all.
QList<QSslCertificate> readCertificateFolder(const QString& path, QSet<QString>& alreadyRead) {
    static const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    QList<QSslCertificate> found;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".pem")) && !name.endsWith(QLatin1String(".crt")) &&
            !hashedName.match(name).hasMatch())
            continue;
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || alreadyRead.contains(target))
            continue;
        alreadyRead.insert(target);
        found += readCertificates(target);
    }
    return found;
}

QList<QSslCertificate> withoutRepeats(const QList<QSslCertificate>& certificates) {
    QList<QSslCertificate> unique;
    QSet<QByteArray> seen;
    for (const QSslCertificate& certificate : certificates) {
        if (certificate.isNull())
            continue;
        const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
        if (!seen.contains(digest)) {
            seen.insert(digest);
            unique.append(certificate);
        }
    }
    return unique;
}

bool systemTrustOverridden() {
    return !qEnvironmentVariable("SSL_CERT_FILE").trimmed().isEmpty() ||
           !qEnvironmentVariable("SSL_CERT_DIR").trimmed().isEmpty();
}
}  // namespace

QString defaultRelayHost() { return hostFromEnvironment(kDefaultRelayVariable, kDefaultRelayHost); }

QString fallbackRelayHost() { return hostFromEnvironment(kFallbackRelayVariable, kFallbackRelayHost); }

QList<QSslCertificate> extraCertificateAuthorities() {
    static const QList<QSslCertificate> certificates =
        readCertificates(qEnvironmentVariable(kExtraCaVariable).trimmed());
    return certificates;
}

QList<QSslCertificate> systemCertificateAuthorities() {
    static const QList<QSslCertificate> certificates = [] {
        const QString file = qEnvironmentVariable("SSL_CERT_FILE").trimmed();
        const QString dirs = qEnvironmentVariable("SSL_CERT_DIR").trimmed();
        if (file.isEmpty() && dirs.isEmpty())
            return QSslConfiguration::systemCaCertificates();
        QList<QSslCertificate> found = readCertificates(file);
        QSet<QString> alreadyRead;
        if (const QString bundle = QFileInfo(file).canonicalFilePath(); !bundle.isEmpty())
            alreadyRead.insert(bundle);
        for (const QString& dir : dirs.split(QDir::listSeparator(), Qt::SkipEmptyParts))
            found += readCertificateFolder(dir, alreadyRead);
        return withoutRepeats(found);
    }();
    return certificates;
}

QSslConfiguration tlsConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = extraCertificateAuthorities();
    if (extra.isEmpty() && !systemTrustOverridden())
        return configuration;  // Qt looks the system's authorities up by itself
    // Naming any authority makes Qt stop looking up the system's on its own,
    // so they are named as well.
    QList<QSslCertificate> authorities = configuration.caCertificates();
    authorities += systemCertificateAuthorities();
    authorities += extra;
    configuration.setCaCertificates(withoutRepeats(authorities));
    return configuration;
}

bool isUsableRelayHost(const QString& host) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*)"
        R"(|\[[0-9A-Fa-f:.]+\])(?::(\d{1,5}))?$)"));
    const QRegularExpressionMatch match = pattern.match(host);
    if (!match.hasMatch())
        return false;
    if (match.hasCaptured(1)) {
        const int port = match.captured(1).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    return true;
}

QUrl relayUrl(const QString& scheme, const QString& host, const QString& path) {
    if (!isUsableRelayHost(host))
        return {};
    return QUrl(scheme + QStringLiteral("://") + host + QLatin1Char('/') + path, QUrl::StrictMode);
}

}  // namespace relayconfig
