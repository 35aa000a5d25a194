#include "link/relay_config.h"

#include <QFile>
#include <QRegularExpression>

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
}  // namespace

QString defaultRelayHost() { return hostFromEnvironment(kDefaultRelayVariable, kDefaultRelayHost); }

QString fallbackRelayHost() { return hostFromEnvironment(kFallbackRelayVariable, kFallbackRelayHost); }

QList<QSslCertificate> extraCertificateAuthorities() {
    static const QList<QSslCertificate> certificates =
        readCertificates(qEnvironmentVariable(kExtraCaVariable).trimmed());
    return certificates;
}

QSslConfiguration tlsConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = extraCertificateAuthorities();
    if (!extra.isEmpty())
        configuration.addCaCertificates(extra);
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
