#include "link/relay_config.h"
#include "link/tls_preparation.h"
#include "platform/thread_priority.h"
#include "support/test_certificates.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <openssl/x509.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

// Setting up TLS beside start-up: the merged configuration is made once but
// follows the default configuration, the link's first connections wait for a
// preparation under way without blocking, and the work runs at a lower priority.
class TestTlsPreparation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mergedConfigurationFollowsTheDefaultOne();
    void onlyAnotherStoreOverridesTheSystemOne_data();
    void onlyAnotherStoreOverridesTheSystemOne();
    void systemAuthoritiesAreEveryOneOfTheSystemStoreOnce();
    void waitingResumesWhenThePreparationIsDone();
    void backgroundThreadRunsAtALowerPriority();
};

namespace {
int threadNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }
}  // namespace

// SSL_CERT_FILE and SSL_CERT_DIR set to the system's own store change no
// trust, so nothing is read for them; any other file or folder is read.
void TestTlsPreparation::onlyAnotherStoreOverridesTheSystemOne_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dirs");
    QTest::addColumn<bool>("overridden");
    const QString systemFile = QString::fromLocal8Bit(X509_get_default_cert_file());
    const QString systemDir = QString::fromLocal8Bit(X509_get_default_cert_dir());
    QTest::newRow("neither") << QString() << QString() << false;
    QTest::newRow("the system file") << systemFile << QString() << false;
    QTest::newRow("the system folder") << QString() << systemDir << false;
    QTest::newRow("both") << systemFile << systemDir << false;
    QTest::newRow("another file") << QStringLiteral("OTHER/ca.pem") << QString() << true;
    QTest::newRow("another folder") << QString() << QStringLiteral("OTHER") << true;
    QTest::newRow("the system folder and another") << QString() << systemDir + QDir::listSeparator() + "OTHER" << true;
    QTest::newRow("another file beside the system folder") << QStringLiteral("OTHER/ca.pem") << systemDir << true;
}

void TestTlsPreparation::onlyAnotherStoreOverridesTheSystemOne() {
    QFETCH(QString, file);
    QFETCH(QString, dirs);
    QFETCH(bool, overridden);
    if (!QFileInfo::exists(QString::fromLocal8Bit(X509_get_default_cert_dir())) ||
        !QFileInfo::exists(QString::fromLocal8Bit(X509_get_default_cert_file())))
        QSKIP("this machine has no system certificate store");
    QTemporaryDir other;
    QFile pem(other.filePath(QStringLiteral("ca.pem")));
    QVERIFY(pem.open(QIODevice::WriteOnly));
    pem.write(TestCertificates::instance().caPem());
    pem.close();
    file.replace(QStringLiteral("OTHER"), other.path());
    dirs.replace(QStringLiteral("OTHER"), other.path());
    const QByteArray savedFile = qgetenv("SSL_CERT_FILE");
    const QByteArray savedDirs = qgetenv("SSL_CERT_DIR");
    qputenv("SSL_CERT_FILE", file.toLocal8Bit());
    qputenv("SSL_CERT_DIR", dirs.toLocal8Bit());
    const bool answer = relayconfig::systemTrustOverridden();
    qputenv("SSL_CERT_FILE", savedFile);
    qputenv("SSL_CERT_DIR", savedDirs);
    QCOMPARE(answer, overridden);
}

void TestTlsPreparation::initTestCase() {
    // The application's own environment: the system store is found by itself
    // (the cases that name a store set and restore these themselves).
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");
}

// Read from the system's files, each authority once: the same authorities
// Qt lists for the system, none lost and none twice.
void TestTlsPreparation::systemAuthoritiesAreEveryOneOfTheSystemStoreOnce() {
    const QList<QSslCertificate> ours = relayconfig::systemCertificateAuthorities();
    QSet<QByteArray> ourDer;
    for (const QSslCertificate& certificate : ours)
        ourDer.insert(certificate.toDer());
    QCOMPARE(ourDer.size(), ours.size());
    QSet<QByteArray> qtDer;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates())
        qtDer.insert(certificate.toDer());
    QCOMPARE(ourDer, qtDer);
}

void TestTlsPreparation::mergedConfigurationFollowsTheDefaultOne() {
    // A first request before the test authority is trusted, then one after:
    // the remembered merge must not keep the authority out.
    const QSslCertificate testAuthority(TestCertificates::instance().caPem(), QSsl::Pem);
    QVERIFY(!relayconfig::tlsConfiguration().caCertificates().contains(testAuthority));
    TestCertificates::trustInThisProcess();
    QVERIFY(relayconfig::tlsConfiguration().caCertificates().contains(testAuthority));
    // The same answer again, and certificate checks stay on.
    QCOMPARE(relayconfig::tlsConfiguration().caCertificates(), relayconfig::tlsConfiguration().caCertificates());
    QCOMPARE(relayconfig::tlsConfiguration().peerVerifyMode(),
             QSslConfiguration::defaultConfiguration().peerVerifyMode());
}

void TestTlsPreparation::waitingResumesWhenThePreparationIsDone() {
    // Without a preparation a caller goes on at once and merges by itself.
    QCoro::Task<void> noPreparation = TlsPreparation::whenPrepared();
    QVERIFY(noPreparation.isReady());

    bool resumed = false;
    {
        TlsPreparation preparation;
        QSignalSpy prepared(&preparation, &TlsPreparation::prepared);
        auto waiting = [&resumed]() -> QCoro::Task<void> {
            QCoro::Task<void> done = TlsPreparation::whenPrepared();
            co_await done;
            resumed = true;
        };
        QCoro::Task<void> task = waiting();
        // The announcement is delivered on this thread, never inside the call.
        QVERIFY(prepared.isEmpty());
        QTRY_VERIFY(resumed);
        QCOMPARE(prepared.size(), 1);
        // Once announced, later callers do not wait at all.
        QCoro::Task<void> later = TlsPreparation::whenPrepared();
        QVERIFY(later.isReady());
    }
    QVERIFY(resumed);
}

void TestTlsPreparation::backgroundThreadRunsAtALowerPriority() {
    const int before = threadNice();
    int inThread = before;
    std::thread worker([&inThread] {
        lowerCurrentThreadPriority();
        inThread = threadNice();
    });
    worker.join();
    QVERIFY(inThread > before);
    QCOMPARE(threadNice(), before);  // the calling thread keeps its own
}

QTEST_MAIN(TestTlsPreparation)
#include "tst_tls_preparation.moc"
