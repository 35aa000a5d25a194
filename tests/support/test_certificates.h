#pragma once
#include <QByteArray>
#include <QString>

// A throw-away CA and a server certificate for 127.0.0.1/localhost, generated at run time
// with OpenSSL; trusted only inside the current process.
class TestCertificates {
public:
    static TestCertificates& instance();  // generated once per process
    QByteArray caPem() const;
    QByteArray serverCertificatePem() const;
    QByteArray serverKeyPem() const;
    // Adds the CA to QSslConfiguration::defaultConfiguration() of this process (certificate checks stay on).
    static void trustInThisProcess();
    // Writes ca.pem, server.pem, server.key into dir (for the standalone relay); returns false on failure.
    bool writeTo(const QString& dir) const;

private:
    TestCertificates();
    QByteArray m_caPem;
    QByteArray m_serverCertificatePem;
    QByteArray m_serverKeyPem;
};
