/*
 * Sets up one TLS configuration from the shared test certificates and applies it to every accepted
 * connection. Sockets are announced through socketAccepted and not queued in QTcpServer, so a
 * receiver must connect to that signal.
 */
#include "support/relay_tls_server.h"

#include "support/test_certificates.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace testrelay {

RelayTlsServer::RelayTlsServer(QObject* parent) : QTcpServer(parent) {
    const TestCertificates& certificates = TestCertificates::instance();
    m_configuration = QSslConfiguration::defaultConfiguration();
    m_configuration.setLocalCertificateChain(QSslCertificate::fromData(certificates.serverCertificatePem(), QSsl::Pem));
    // The key is parsed as elliptic-curve, so a certificate set with another key type needs a
    // change here.
    m_configuration.setPrivateKey(QSslKey(certificates.serverKeyPem(), QSsl::Ec, QSsl::Pem));
    m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // HTTP/1.1 only: the relay's streams are plain chunked responses.
    m_configuration.setAllowedNextProtocols({QByteArray("http/1.1")});
}

void RelayTlsServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(m_configuration);
    // Emitted before the handshake starts, so receivers can connect to the socket's encryption and
    // error signals in time.
    emit socketAccepted(socket);
    socket->startServerEncryption();
}

}  // namespace testrelay
