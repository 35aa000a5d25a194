// More publications at once than Qt opens connections to one host (six in
// Qt 6.4): the ones Qt holds back until a connection is free still get their
// whole connect and answer limits once they really start, so a slow relay
// receives and confirms every one of them.

#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/relay_transport.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/test_relay.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace {

const QString kCode = QStringLiteral("7K4M-XQ2P");
const QString kSecret = QStringLiteral("shared-secret-1");

// Waits for every task, keeping the event loop running.
QCoro::Task<QList<bool>> all(std::vector<QCoro::Task<bool>> tasks) {
    QList<bool> results;
    for (auto& task : tasks)
        results.append(co_await task);
    co_return results;
}

}  // namespace

class TestRelayPublicationQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tenSimultaneousPublicationsToASlowRelay_data();
    void tenSimultaneousPublicationsToASlowRelay();
    void aStartedConnectionStillHasItsLimit();
};

void TestRelayPublicationQueue::initTestCase() { TestCertificates::trustInThisProcess(); }

void TestRelayPublicationQueue::tenSimultaneousPublicationsToASlowRelay_data() {
    QTest::addColumn<bool>("ownTopic");
    QTest::newRow("to a partner") << false;
    QTest::newRow("to the own topic") << true;
}

void TestRelayPublicationQueue::tenSimultaneousPublicationsToASlowRelay() {
    QFETCH(bool, ownTopic);

    TestRelay relay;
    QVERIFY(relay.start());
    // Every answer takes longer than a publication may take to connect: a
    // publication whose limit ran while Qt held it back would fail.
    relay.setResponseDelayMs(900);
    syncfixture::Node node(relay.host(), nullptr, Clock::system(), {.timers = std::nullopt});
    SyncService& sync = *node.sync;
    sync.publisher()->setDirectLimits({600, 2500});
    sync.publisher()->setOwnTopicLimits({600, 2500});

    std::vector<QCoro::Task<bool>> tasks;
    for (int i = 0; i < 10; ++i) {
        const SyncMessage message{
            .type = SyncMessageType::ping, .senderId = QStringLiteral("DEVICE%1").arg(i), .timestamp = recordTime()};
        if (ownTopic)
            tasks.push_back(sync.sendMessageAsync(message));
        else
            tasks.push_back(sync.sendDirectToTopic(kCode, kSecret, message));
    }
    const QList<bool> results = QCoro::waitFor(all(std::move(tasks)));
    QCOMPARE(results, QList<bool>(10, true));
    const QString topic = SyncService::getHashedTopic(ownTopic ? sync.pairingCode() : kCode);
    QCOMPARE(relay.publishedTo(topic).size(), 10);
}

// The limit that starts late still ends a connection that never opens.
void TestRelayPublicationQueue::aStartedConnectionStillHasItsLimit() {
    QTcpServer silent;  // takes the connection, never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QNetworkAccessManager network;
    QNetworkReply* reply =
        network.post(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/topic").arg(silent.serverPort()))),
                     QByteArray("body"));
    RelayTransport::limitPublication(reply, 300, 5000);
    QElapsedTimer elapsed;
    elapsed.start();
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 3000);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(elapsed.elapsed() < 2000);
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(TestRelayPublicationQueue)
#include "tst_relay_publication_queue.moc"
