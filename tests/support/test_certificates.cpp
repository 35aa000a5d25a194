#include "support/test_certificates.h"

TestCertificates::TestCertificates() = default;
TestCertificates& TestCertificates::instance() { static TestCertificates certificates; return certificates; }
QByteArray TestCertificates::caPem() const { return m_caPem; }
QByteArray TestCertificates::serverCertificatePem() const { return m_serverCertificatePem; }
QByteArray TestCertificates::serverKeyPem() const { return m_serverKeyPem; }
void TestCertificates::trustInThisProcess() {}
bool TestCertificates::writeTo(const QString&) const { return false; }
