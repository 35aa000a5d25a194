#include "link/relay_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <openssl/x509.h>

#include <mutex>
#include <optional>

namespace relayconfig {

namespace {
QByteArray readFile(const QString& path) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QList<QSslCertificate> readCertificates(const QString& path) {
    const QByteArray pem = readFile(path);
    return pem.isEmpty() ? QList<QSslCertificate>{} : QSslCertificate::fromData(pem, QSsl::Pem);
}

// The PEM texts of trust files, each certificate once. A system folder holds
// every authority several times over (the hashed links, the files they point
// at, often the bundle too), and decoding a certificate costs far more than
// comparing its text, so a certificate whose text was seen is not kept again.
class PemCollector {
public:
    void addText(const QByteArray& text) {
        static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
        static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
        qsizetype from = 0;
        while ((from = text.indexOf(begin, from)) >= 0) {
            const qsizetype to = text.indexOf(end, from + begin.size());
            if (to < 0)
                return;
            const QByteArray block = text.mid(from, to + end.size() - from);
            from = to + end.size();
            if (_seen.contains(block))
                continue;
            _seen.insert(block);
            _unique += block;
            _unique += '\n';
        }
    }

    // Every file of a folder that OpenSSL would look in: "*.pem", "*.crt" and
    // the hashed names ("1a2b3c4d.0"), each read once by where its links end.
    void addFolder(const QString& path) {
        static const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
        const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (!name.endsWith(QLatin1String(".pem")) && !name.endsWith(QLatin1String(".crt")) &&
                !hashedName.match(name).hasMatch())
                continue;
            addFile(entry.canonicalFilePath());
        }
    }

    void addFile(const QString& path) {
        if (path.isEmpty() || _files.contains(path))
            return;
        _files.insert(path);
        addText(readFile(path));
    }

    QList<QSslCertificate> certificates() const {
        return _unique.isEmpty() ? QList<QSslCertificate>{} : QSslCertificate::fromData(_unique, QSsl::Pem);
    }

private:
    QSet<QString> _files;
    QSet<QByteArray> _seen;
    QByteArray _unique;
};

QList<QSslCertificate> withoutRepeats(const QList<QSslCertificate>& certificates) {
    QList<QSslCertificate> unique;
    QSet<QByteArray> seen;
    seen.reserve(certificates.size());
    for (const QSslCertificate& certificate : certificates) {
        if (certificate.isNull())
            continue;
        // The encoded certificate itself is the key: hashing it with SHA-256
        // first cost more than all the rest of setting up TLS.
        const QByteArray der = certificate.toDer();
        if (!seen.contains(der)) {
            seen.insert(der);
            unique.append(certificate);
        }
    }
    return unique;
}

QString canonicalPath(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath(); }
}  // namespace

bool systemTrustOverridden() {
    const QString file = qEnvironmentVariable("SSL_CERT_FILE").trimmed();
    const QString dirs = qEnvironmentVariable("SSL_CERT_DIR").trimmed();
    if (file.isEmpty() && dirs.isEmpty())
        return false;
    // Set to the system's own store, as containers and some distributions do,
    // they change nothing: Qt looks its authorities up there by itself, one at
    // a time as a handshake needs them, where naming them all would mean
    // decoding every one of them at start-up.
    const QString systemFile = canonicalPath(QString::fromLocal8Bit(X509_get_default_cert_file()));
    const QString systemDir = canonicalPath(QString::fromLocal8Bit(X509_get_default_cert_dir()));
    if (systemDir.isEmpty())
        return true;
    if (!file.isEmpty() && (systemFile.isEmpty() || canonicalPath(file) != systemFile))
        return true;
    for (const QString& dir : dirs.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        if (canonicalPath(dir) != systemDir)
            return true;
    return false;
}

QList<QSslCertificate> extraCertificateAuthorities() {
    static const QList<QSslCertificate> certificates =
        readCertificates(qEnvironmentVariable(kExtraCaVariable).trimmed());
    return certificates;
}

QList<QSslCertificate> systemCertificateAuthorities() {
    static const QList<QSslCertificate> certificates = [] {
        QString file = qEnvironmentVariable("SSL_CERT_FILE").trimmed();
        QString dirs = qEnvironmentVariable("SSL_CERT_DIR").trimmed();
        if (file.isEmpty() && dirs.isEmpty()) {
            // The system's own store, read the way a named one is: Qt's own
            // list decodes every authority of the folder once per name it
            // has there (twice over on Debian), and the link's first
            // connection waits for the decoding.
            file = QString::fromLocal8Bit(X509_get_default_cert_file());
            dirs = QString::fromLocal8Bit(X509_get_default_cert_dir());
        }
        PemCollector collector;
        collector.addFile(QFileInfo(file).canonicalFilePath());
        for (const QString& dir : dirs.split(QDir::listSeparator(), Qt::SkipEmptyParts))
            collector.addFolder(dir);
        const QList<QSslCertificate> found = collector.certificates();
        // A system that keeps its authorities elsewhere (a platform store, not files).
        if (found.isEmpty())
            return QSslConfiguration::systemCaCertificates();
        return withoutRepeats(found);
    }();
    return certificates;
}

namespace {
QSslConfiguration mergedConfiguration(QSslConfiguration configuration) {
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
}  // namespace

QSslConfiguration tlsConfiguration() {
    // Merged once for each default configuration the process has had (tests
    // add their authority to it), not for every request. Callers on other
    // threads wait for the one merge under way instead of repeating it.
    static std::mutex guard;
    static std::optional<QSslConfiguration> mergedFrom;
    static QSslConfiguration merged;
    const QSslConfiguration current = QSslConfiguration::defaultConfiguration();
    const std::lock_guard<std::mutex> lock(guard);
    if (!mergedFrom || *mergedFrom != current) {
        merged = mergedConfiguration(current);
        mergedFrom = current;
    }
    return merged;
}

bool isUsableRelayHost(const QString& host) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*)"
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
