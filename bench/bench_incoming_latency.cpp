// How long an envelope published to the loopback relay takes to reach message
// processing in a subscribed SyncService: from the start of the publishing
// request to the hand-over (decoded and past the repeat test). Reports the
// median, 90th percentile and maximum of 100 iterations.
#include "core/security/encryption_helper.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "support/sync_fixture.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Each benchmark connects one service to the relay, then sends envelopes one at a time. After each
// post a local event loop runs until the message callback sees the expected id or a deadline ends
// the wait. The same clock reading feeds the benchmark's manual time and a list of samples, which
// is turned into counters once the iterations are over.
void reportSpread(benchmark::State& state, std::vector<double> millis) {
    if (millis.empty())
        return;
    std::sort(millis.begin(), millis.end());
    // The rank is truncated and capped at the last index: with 100 samples, 0.5 reads index 50,
    // the upper of the two middle values, and 0.9 reads index 90.
    const auto at = [&](double share) {
        return millis[std::min(millis.size() - 1, static_cast<size_t>(share * static_cast<double>(millis.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = millis.back();
}

// `viaContact`: the envelope is sealed with a contact's secret, which is tried
// after the own passphrase (the common case for a partner's message).
void publishToProcessing(benchmark::State& state, bool viaContact) {
    TestRelay relay;
    if (!relay.start()) {
        state.SkipWithError("relay did not start");
        return;
    }
    // The link's own intervals, as the application has them.
    syncfixture::Node node(relay.host(), nullptr, Clock::system(),
                           {.fallbackHost = relay.host(), .timers = std::nullopt});
    // The contact is added in both variants, so they differ only in the topic and secret used for
    // publishing.
    PartnerContact contact;
    contact.pairingCode = QStringLiteral("BNCH-PEER");
    contact.pairingSecret = QStringLiteral("peer-secret");
    contact.customRelayHost = relay.host();
    node.partners->addContact(contact);

    SyncService& sync = *node.sync;
    QString expected;
    QEventLoop loop;
    // Messages with another id are ignored, so they cannot end an iteration early.
    sync.onMessageForProcessing = [&](const SyncMessage& message, const MessageOrigin&) {
        if (message.id == expected)
            loop.quit();
    };
    QCoro::waitFor(sync.init());
    QElapsedTimer opening;
    opening.start();
    while (sync.status() != ConnectionStatus::connected && opening.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The wait above also ends at its 5 s limit, so the status has to be tested again.
    if (sync.status() != ConnectionStatus::connected) {
        state.SkipWithError("the service did not connect");
        return;
    }
    // Let the start-up poll finish so it does not share the loop with the measurement.
    QCoro::waitFor(sync.pollMissedMessages());

    const QString topic = SyncService::getHashedTopic(viaContact ? contact.pairingCode : sync.pairingCode());
    const QString secret = viaContact ? contact.pairingSecret : sync.pairingSecret();
    QNetworkAccessManager network;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Exit code 1 marks a timeout; the callback's quit() makes exec() return 0.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    std::vector<double> millis;
    for (auto _ : state) {
        SyncMessage message{
            .type = SyncMessageType::chatMessage, .senderId = QStringLiteral("BENCHPEER"), .timestamp = recordTime()};
        message.payload = Json{{"text", "bench"}};
        // Must be set before the post, because the callback compares against it.
        expected = message.id;
        // Encoding and encryption finish before the clock starts and are not part of the figure.
        const QByteArray body = EncryptionHelper::encryptString(message.encode(), secret).toUtf8();
        QNetworkRequest request(QUrl(relay.baseUrl() + u'/' + topic));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
        request.setRawHeader("X-Title", "Quenvix");
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = network.post(request, body);
        // The wait ends with the envelope's arrival, not with the HTTP reply, so the reply deletes
        // itself whenever it finishes.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        deadline.start(5000);
        const int outcome = loop.exec();
        const qint64 nanos = clock.nsecsElapsed();
        deadline.stop();
        if (outcome != 0) {
            state.SkipWithError("the envelope did not reach processing within 5 s");
            break;
        }
        // The library takes seconds, the samples are milliseconds: 2,500,000 ns becomes 0.0025 and
        // 2.5.
        state.SetIterationTime(static_cast<double>(nanos) / 1e9);
        millis.push_back(static_cast<double>(nanos) / 1e6);
    }
    reportSpread(state, std::move(millis));
    // A timeout leaves the loop with break, not return, so this call is still reached.
    sync.dispose();
}

void BM_OwnTopicToProcessing(benchmark::State& state) { publishToProcessing(state, false); }
void BM_ContactTopicToProcessing(benchmark::State& state) { publishToProcessing(state, true); }

}  // namespace

// Manual time counts only the value given to SetIterationTime, and the fixed count sets how many
// samples the percentiles rest on.
BENCHMARK(BM_OwnTopicToProcessing)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactTopicToProcessing)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestCertificates::trustInThisProcess();
    // Removes the flags it recognises from argv, so whatever is left is reported as an error
    // below.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
