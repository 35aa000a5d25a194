// How long a message published to the loopback relay takes to reach a
// subscribed RelayTransport: from the start of the publishing request to
// rawTextReceived(). Reports the median, 90th percentile and maximum of the
// iterations (run with the default 100).
#include "link/relay_transport.h"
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

const QString topic = QStringLiteral("quenvix_relay_benchbenchbench");

enum class Path { webSocket, serverSentEvents };

// Takes the samples by value, so the sort leaves the caller's order alone. With no samples it sets
// no counters, which also keeps back() off an empty vector.
void reportSpread(benchmark::State& state, std::vector<double> millis) {
    if (millis.empty())
        return;
    std::sort(millis.begin(), millis.end());
    // Nearest-rank pick without interpolation: with 100 samples a share of 0.5 reads index 50 and
    // 0.9 reads index 90. The clamp keeps a share of 1 on the last element.
    const auto at = [&](double share) {
        return millis[std::min(millis.size() - 1, static_cast<size_t>(share * static_cast<double>(millis.size())))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = millis.back();
}

void publishToReceived(benchmark::State& state, Path path) {
    TestRelay relay;
    if (!relay.start()) {
        state.SkipWithError("relay did not start");
        return;
    }
    // Declared before the transport, which holds a pointer to it, so it is destroyed after it. The
    // publishing posts go through it too.
    QNetworkAccessManager network;
    RelayTransport transport(&network);
    const bool opened =
        path == Path::webSocket
            ? QCoro::waitFor(transport.openWebSocket(relay.host(), {topic}, QStringLiteral("none")))
            : QCoro::waitFor(transport.openServerSentEvents(relay.host(), topic, QStringLiteral("none")));
    if (!opened) {
        state.SkipWithError("subscription did not open");
        return;
    }

    // The handler below reads this by reference, so each iteration changes what it waits for; any
    // other text is ignored and the wait goes on.
    QString expected;
    QEventLoop loop;
    QObject::connect(&transport, &RelayTransport::rawTextReceived, &loop, [&](const QString& text) {
        if (text == expected)
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    // Exit code 1 marks a timeout, as quit() on arrival makes exec() return 0.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    std::vector<double> millis;
    int sequence = 0;
    for (auto _ : state) {
        // Numbered so that a late copy of an earlier message cannot end this wait, and set before
        // the post so the handler already knows it.
        expected = QStringLiteral("bench message %1").arg(++sequence);
        QNetworkRequest request(QUrl(relay.baseUrl() + u'/' + topic));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
        request.setRawHeader("X-Title", "Quenvix");
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = network.post(request, expected.toUtf8());
        // The reply may finish before or after the message arrives, so it deletes itself and
        // nothing here waits for it.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        deadline.start(5000);
        const int outcome = loop.exec();
        const qint64 nanos = clock.nsecsElapsed();
        deadline.stop();
        if (outcome != 0) {
            state.SkipWithError("message did not arrive within 5 s");
            return;
        }
        // Google Benchmark wants seconds, the counters milliseconds: 2,500,000 ns becomes 0.0025
        // here and 2.5 in the list.
        state.SetIterationTime(static_cast<double>(nanos) / 1e9);
        millis.push_back(static_cast<double>(nanos) / 1e6);
    }
    reportSpread(state, std::move(millis));
    QCoro::waitFor(transport.cancel());
}

void BM_PublishToWebSocket(benchmark::State& state) { publishToReceived(state, Path::webSocket); }
void BM_PublishToServerSentEvents(benchmark::State& state) { publishToReceived(state, Path::serverSentEvents); }

}  // namespace

// Manual time makes the benchmark report the values given to SetIterationTime().
BENCHMARK(BM_PublishToWebSocket)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishToServerSentEvents)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestCertificates::trustInThisProcess();
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows, so whatever is left ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
