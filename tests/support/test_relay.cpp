#include "support/test_relay.h"

// Placeholder so that clients can build against the interface; the relay follows.
class TestRelay::Private {};

TestRelay::TestRelay(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
TestRelay::~TestRelay() = default;
bool TestRelay::start(quint16) { TestCertificates::trustInThisProcess(); return false; }
void TestRelay::stop() {}
quint16 TestRelay::port() const { return 0; }
QString TestRelay::host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
QString TestRelay::baseUrl() const { return QStringLiteral("https://") + host(); }
void TestRelay::setRefuseWebSocket(bool) {}
void TestRelay::setSseNotFound(bool) {}
void TestRelay::setPublishStatus(int) {}
void TestRelay::setResponseDelayMs(int) {}
void TestRelay::setAttachmentsEnabled(bool) {}
void TestRelay::setDeliverTwice(bool) {}
void TestRelay::setKeepaliveIntervalMs(int) {}
void TestRelay::setAttachmentBaseUrl(const QString&) {}
void TestRelay::dropAllConnections() {}
QString TestRelay::inject(const QString&, const QByteArray&, const QMap<QByteArray, QByteArray>&) { return {}; }
QList<TestRelay::Published> TestRelay::published() const { return {}; }
QList<TestRelay::Published> TestRelay::publishedTo(const QString&) const { return {}; }
int TestRelay::openSubscriptionCount() const { return 0; }
QStringList TestRelay::requestLog() const { return {}; }
void TestRelay::clearRequestLog() {}
