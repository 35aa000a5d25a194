// The Player's own state report with five Directors and 300 running orders:
// one report goes to the own topic and to each Director's, every one a long
// body sent as an attachment.
//
//   BM_StateReport: the longest stretch the UI thread spent without coming
//   back to its event loop from asking for a report until all six
//   publications reached the relay (as at every heartbeat), and how long
//   that took.
//   BM_RestartWithCachedReports: a restart against a relay that still holds
//   the Player's 30 earlier reports on its own topic; the longest stretch in
//   the 5 s after the subscription opened (the report made when the relay
//   connects, the replay of the cached ones), and how many attachments were
//   downloaded (none needs to be: they are all this installation's own).
//
// The stretch probe is a zero-interval timer on the UI thread.
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "relay_thread.h"
#include "support/link_stack.h"
#include "support/order_link_access.h"
#include "support/test_certificates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kDirectors = 5;
constexpr int kOrders = 300;
constexpr int kCachedReports = 30;

// Runs the event loop until `done` holds or `timeoutMs` passed, recording the
// longest gap between two turns (from `armed` on) in `longestMs`.
bool runProbed(const std::function<bool()>& done, int timeoutMs, double& longestMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    bool finished = false;
    QEventLoop loop;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestMs = std::max(longestMs, static_cast<double>(now - lastTick) / 1e6);
        lastTick = now;
        if (done()) {
            finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    probe.start();
    loop.exec();
    return finished;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A started Player with its Directors and its running orders.
struct PlayerRig {
    RelayThread relay;
    std::unique_ptr<LinkStack> player;

    bool build() {
        if (!relay.started())
            return false;
        player = std::make_unique<LinkStack>(relay.host(), ConnectionRole::player);
        if (!player->start())
            return false;
        for (int i = 0; i < kDirectors; ++i) {
            PartnerContact director;
            director.displayName = QStringLiteral("Director %1").arg(i);
            director.pairingCode = QStringLiteral("DIRE-CT0%1").arg(i);
            director.pairingSecret = QStringLiteral("director-secret-%1").arg(i);
            director.role = PartnerRole::dominant;
            director.customRelayHost = relay.host();
            player->partners->addContact(director);
        }
        for (int i = 0; i < kOrders; ++i) {
            const OrderItem item{.id = QStringLiteral("directive-%1").arg(i),
                                 .title = QStringLiteral("Directive number %1").arg(i),
                                 .description = QStringLiteral("Do the thing described here, step %1, with care and "
                                                               "attention to every detail the Director asked for.")
                                                    .arg(i),
                                 .category = QStringLiteral("Routine"),
                                 .durationType = DurationType::actionWithDeadline,
                                 .actionDurationSeconds = 600,
                                 .durationMinutes = 180,
                                 .tags = {QStringLiteral("daily"), QStringLiteral("focus")},
                                 .requiredEquipment = {QStringLiteral("Timer")}};
            player->engine->assignOrder(item, {.assignedByDirector = true,
                                               .assignedByPartnerCode = QStringLiteral("DIRE-CT00"),
                                               .assignedByPartnerName = QStringLiteral("Director 0")});
        }
        settle(300);
        return true;
    }

    int publicationCount() {
        int count = 0;
        relay.onRelay([&] { count = relay.relay()->published().size(); });
        return count;
    }
    int downloadCount() {
        int count = 0;
        relay.onRelay([&] {
            for (const QString& request : relay.relay()->requestLog())
                if (request.startsWith(QLatin1String("GET /file/")))
                    ++count;
        });
        return count;
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_StateReport(benchmark::State& state) {
    PlayerRig rig;
    if (!rig.build()) {
        state.SkipWithError("the Player did not start");
        return;
    }
    std::vector<double> stretches, published;
    for (auto _ : state) {
        const int before = rig.publicationCount();
        double longest = 0;
        QElapsedTimer took;
        took.start();
        OrderLinkTestAccess::doBroadcastNowEvenIfUnchanged(*rig.player->sync);
        const bool done = runProbed([&] { return rig.publicationCount() >= before + 1 + kDirectors; }, 10000, longest);
        if (!done) {
            state.SkipWithError("the report did not reach every topic");
            return;
        }
        stretches.push_back(longest);
        published.push_back(static_cast<double>(took.nsecsElapsed()) / 1e6);
        state.SetIterationTime(published.back() / 1e3);
    }
    state.counters["longest_stretch_ms"] = median(stretches);
    state.counters["longest_stretch_max_ms"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["published_ms"] = median(published);
}

void BM_RestartWithCachedReports(benchmark::State& state) {
    std::vector<double> stretches, downloads;
    for (auto _ : state) {
        PlayerRig rig;
        if (!rig.build()) {
            state.SkipWithError("the Player did not start");
            return;
        }
        for (int i = 0; i < kCachedReports; ++i) {
            const int before = rig.publicationCount();
            OrderLinkTestAccess::doBroadcastNowEvenIfUnchanged(*rig.player->sync);
            double ignored = 0;
            if (!runProbed([&] { return rig.publicationCount() >= before + 1 + kDirectors; }, 10000, ignored)) {
                state.SkipWithError("a cached report was not published");
                return;
            }
        }
        rig.relay.onRelay([&] { rig.relay.relay()->clearRequestLog(); });
        bool subscribed = false;
        QObject context;
        QObject::connect(rig.relay.relay(), &TestRelay::subscriptionOpened, &context,
                         [&](const QString&, const QString& format) { subscribed |= format == QLatin1String("ws"); });
        rig.player->relaunch();
        double before = 0;
        if (!runProbed([&] { return subscribed; }, 10000, before)) {
            state.SkipWithError("the Player did not subscribe again");
            return;
        }
        double longest = 0;
        runProbed([] { return false; }, 5000, longest);
        stretches.push_back(longest);
        downloads.push_back(rig.downloadCount());
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["longest_stretch_ms"] = median(stretches);
    state.counters["longest_stretch_max_ms"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["attachment_downloads"] = median(downloads);
}

}  // namespace

BENCHMARK(BM_StateReport)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestartWithCachedReports)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing but the loopback relay is ever contacted.
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    QApplication app(argc, argv);
    TestCertificates::trustInThisProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
