// The README's "Running against a local relay" recipe, tried from outside:
// the real executable in a child process, told about the relay only through
// the environment, must hear a partner over its subscription. This process's
// own trust settings never reach the child, so nothing here can stand in for
// the application's own TLS configuration.

#include "app_process.h"
#include "core/security/encryption_helper.h"
#include "link/relay_config.h"
#include "link/sync_service.h"
#include "models/sync_message.h"
#include "support/record_time.h"
#include "support/test_relay.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kChildCode = QStringLiteral("RCPE-7K4M");
const QString kChildSecret = QStringLiteral("recipe-own-passphrase-1");
const QString kPartnerCode = QStringLiteral("PRTN-2XQ9");
const QString kPartnerSecret = QStringLiteral("recipe-pair-secret-1");
const QString kPartnerDevice = QStringLiteral("PARTNER1");

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestLocalRelayRecipe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void childHearsAPartnerOverItsSubscription_data();
    void childHearsAPartnerOverItsSubscription();
    void extraAuthoritiesJoinTheSystemOnes();

private:
    QTemporaryDir _dir;
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<QProcess> _child;
    QString _caFile;
    QString _caFolder;
    QString _unrelatedCaFile;
};

void TestLocalRelayRecipe::initTestCase() {
    QVERIFY(_dir.isValid());
    QVERIFY2(!appprocess::quenvixExecutable().isEmpty(), "the quenvix executable is built next to the tests");

    // What the README's relay writes: ca.pem, server.pem, server.key.
    const QString certs = _dir.filePath(QStringLiteral("relay-certs"));
    QVERIFY(TestCertificates::instance().writeTo(certs));
    _caFile = QDir(certs).filePath(QStringLiteral("ca.pem"));
    // A folder of trusted authorities in the system's form, holding the test CA.
    _caFolder = _dir.filePath(QStringLiteral("system-cas"));
    QVERIFY(QDir().mkpath(_caFolder));
    QVERIFY(writeFile(QDir(_caFolder).filePath(QStringLiteral("quenvix-test-ca.pem")),
                      TestCertificates::instance().caPem()));
    // An authority that has nothing to do with the relay.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QVERIFY(!system.isEmpty());
    _unrelatedCaFile = _dir.filePath(QStringLiteral("unrelated-ca.pem"));
    QVERIFY(writeFile(_unrelatedCaFile, system.first().toPem()));

    // Reads its environment once: the extra authorities of the last case.
    qputenv(relayconfig::kExtraCaVariable, _unrelatedCaFile.toUtf8());
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");

    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
}

void TestLocalRelayRecipe::cleanup() {
    if (_child) {
        _child->kill();
        _child->waitForFinished(5000);
        _child.reset();
    }
}

void TestLocalRelayRecipe::childHearsAPartnerOverItsSubscription_data() {
    QTest::addColumn<QString>("trust");

    // Exactly the recipe's variables.
    QTest::newRow("QUENVIX_EXTRA_CA") << QStringLiteral("extra");
    // No variable of ours: the relay's CA is one of the system's authorities.
    QTest::newRow("system authorities (SSL_CERT_DIR)") << QStringLiteral("system-dir");
    // The system's authorities still count when extra ones are named.
    QTest::newRow("system authorities (SSL_CERT_FILE) beside an unrelated extra CA")
        << QStringLiteral("system-file+unrelated");
}

void TestLocalRelayRecipe::childHearsAPartnerOverItsSubscription() {
    QFETCH(QString, trust);

    const QString profileDir = _dir.filePath(QStringLiteral("profile-") + QString::fromLatin1(QTest::currentDataTag()));
    PartnerContact partner;
    partner.displayName = QStringLiteral("Partner");
    partner.pairingCode = kPartnerCode;
    partner.pairingSecret = kPartnerSecret;
    partner.role = PartnerRole::submissive;
    partner.customRelayHost = _relay->host();
    QVERIFY(appprocess::writeLinkedProfile(profileDir, {.code = kChildCode,
                                                        .secret = kChildSecret,
                                                        .role = QStringLiteral("director"),
                                                        .relayHost = _relay->host(),
                                                        .contact = partner}));

    QProcessEnvironment environment;
    if (trust == QLatin1String("extra")) {
        environment = appprocess::recipeEnvironment(_relay->host(), _caFile);
    } else if (trust == QLatin1String("system-dir")) {
        environment = appprocess::recipeEnvironment(_relay->host());
        environment.insert(QStringLiteral("SSL_CERT_DIR"), _caFolder);
    } else {
        environment = appprocess::recipeEnvironment(_relay->host(), _unrelatedCaFile);
        environment.insert(QStringLiteral("SSL_CERT_FILE"),
                           QDir(_caFolder).filePath(QStringLiteral("quenvix-test-ca.pem")));
    }

    const QString ownTopic = SyncService::getHashedTopic(kChildCode);
    QSignalSpy subscribed(_relay.get(), &TestRelay::subscriptionOpened);
    _child = std::make_unique<QProcess>();
    _child->setProcessEnvironment(environment);
    _child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _child->start(appprocess::quenvixExecutable(), {QStringLiteral("--profile"), profileDir});
    QVERIFY(_child->waitForStarted(5000));

    // Its WebSocket on its own topic (and the partner's) is up.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QList<QVariant>& opened : std::as_const(subscribed))
                if (opened.at(1).toString() == QLatin1String("ws") && opened.at(0).toString().contains(ownTopic))
                    return true;
            return false;
        }(),
        15000);

    // The partner pings it under their pair secret. Only a message heard over
    // the subscription lands among the ids the child has processed, which it
    // keeps in its profile.
    const SyncMessage ping{.type = SyncMessageType::ping, .senderId = kPartnerDevice, .timestamp = recordTime()};
    QVERIFY(
        !_relay->inject(ownTopic, EncryptionHelper::encryptString(ping.encode(), kPartnerSecret).toUtf8()).isEmpty());
    const auto processed = [&] {
        const std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(profileDir);
        const QStringList ids =
            store ? store->getStringList(QStringLiteral("processed_sync_message_ids")).value_or(QStringList())
                  : QStringList();
        for (const QString& entry : ids)
            if (entry.startsWith(ping.id))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(processed(), 15000);
    QCOMPARE(_child->state(), QProcess::Running);
}

// The configuration every relay connection uses names the system's authorities
// as well as the extra ones: naming only the extra ones would make Qt stop
// looking the system's up, and a public relay could no longer be reached.
void TestLocalRelayRecipe::extraAuthoritiesJoinTheSystemOnes() {
    const QList<QSslCertificate> extra = relayconfig::extraCertificateAuthorities();
    QCOMPARE(extra.size(), 1);
    const QList<QSslCertificate> trusted = relayconfig::tlsConfiguration().caCertificates();
    for (const QSslCertificate& authority : QSslConfiguration::systemCaCertificates())
        QVERIFY2(trusted.contains(authority), qPrintable(authority.subjectDisplayName()));
    QVERIFY(trusted.contains(extra.first()));
    // The test relay's CA, which this process trusts by default, stays trusted too.
    QVERIFY(trusted.contains(QSslCertificate(TestCertificates::instance().caPem())));
    QCOMPARE(relayconfig::tlsConfiguration().peerVerifyMode(),
             QSslConfiguration::defaultConfiguration().peerVerifyMode());
}

QTEST_GUILESS_MAIN(TestLocalRelayRecipe)
#include "tst_local_relay_recipe.moc"
