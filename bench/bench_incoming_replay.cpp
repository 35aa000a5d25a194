// A Director's start-up against a relay that holds a day of its Player's
// state reports: the relay replays 29 cached reports of 300 active orders
// (as attachments, the way a long report travels), together with the
// Director's own earlier publications, over the WebSocket and again through
// the poll. Reports the longest stretch the UI thread spent without coming
// back to its event loop while the replay was handled, the time from the
// subscription opening until the last report was applied, and the UI
// thread's CPU time over that window.
//
// The stretch probe is a zero-interval timer on the UI thread: the gap
// between two of its timeouts is the longest the loop was held. With
// QUENVIX_STRETCH_BREAKDOWN=1 in the environment, each run also prints what
// the longest stretches were made of: every event the UI thread dispatched
// in them, by receiver and event type, with its CPU time.
#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/active_order.h"
#include "relay_thread.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/test_certificates.h"
#include "support/test_relay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace {

constexpr int kReports = 29;
constexpr int kOrders = 300;
constexpr int kOwnPublications = 12;
const QString kPlayerCode = QStringLiteral("PLAY-ER01");
const QString kPlayerSecret = QStringLiteral("player-secret");
const QString kPlayerDevice = QStringLiteral("PLAYERDV");

// The Player's report number `index`: the same 300 orders, their figures
// moving from report to report as they would over a day.
SyncMessage stateReport(int index, const QDateTime& at) {
    Json active = Json::array();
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
        const ActiveOrder order{.id = QStringLiteral("active-%1").arg(i),
                                .order = item,
                                .assignedAt = at.addSecs(-3600),
                                .expiresAt = at.addSecs(3 * 3600),
                                .status = OrderStatus::active,
                                .timeSpentSeconds = index * 60 + i,
                                .actionSecondsRemaining = 600 - index,
                                .assignedByDirector = true,
                                .assignedByPartnerCode = QStringLiteral("DIRE-CTOR"),
                                .assignedByPartnerId = QStringLiteral("DIRECTDV"),
                                .assignedByPartnerName = QStringLiteral("Director")};
        active.push_back(order.toJson());
    }
    Json payload = Json::object();
    payload["tokens"] = 1000 + index;
    payload["streak"] = 12;
    payload["score"] = 70;
    payload["activeOrders"] = std::move(active);
    payload["underReviewOrders"] = Json::array();
    payload["pendingRedemptions"] = Json::array();
    return SyncMessage{
        .type = SyncMessageType::sendState, .senderId = kPlayerDevice, .timestamp = at, .payload = std::move(payload)};
}

// The events the UI thread dispatched since the probe's last tick, each with
// the CPU time it took; only outermost dispatches count, so nothing is
// counted twice.
class StretchBreakdown {
public:
    struct Item {
        QString what;
        double cpuMs = 0;
    };
    static StretchBreakdown& instance() {
        static StretchBreakdown breakdown;
        return breakdown;
    }
    bool enabled = qEnvironmentVariableIntValue("QUENVIX_STRETCH_BREAKDOWN") != 0;
    int depth = 0;
    QList<Item> current;
    QList<Item> longestWall;
    QList<Item> longestCpu;
    // Where the longest stretches lay on CLOCK_MONOTONIC, for `perf record
    // -k CLOCK_MONOTONIC` and `perf report --time` to show what ran in them.
    double currentStartS = 0;
    // The thread's context switches: voluntary ones mean it waited (a lock,
    // a system call), involuntary ones that a busy machine took its core.
    long currentVoluntary = 0, currentInvoluntary = 0;
    long longestWallVoluntary = 0, longestWallInvoluntary = 0;
    static std::pair<long, long> switches() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nvcsw, usage.ru_nivcsw};
    }
    double longestWallStartS = 0, longestWallEndS = 0;
    double longestCpuStartS = 0, longestCpuEndS = 0;

    static double monotonicS() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    static QString describe(const QObject* receiver, const QEvent* event) {
        QString what = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            what += u'/' + receiver->objectName();
        if (const QObject* parent = receiver->parent())
            what += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
        return what + QStringLiteral(" event ") + QString::number(int(event->type()));
    }
    static void print(const char* title, double stretchMs, const QList<Item>& items, double startS, double endS) {
        QList<Item> sorted = items;
        std::sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.cpuMs > b.cpuMs; });
        double total = 0;
        for (const Item& item : sorted)
            total += item.cpuMs;
        std::fprintf(stderr, "  %s %.1f ms (%.6f,%.6f): %lld events, %.1f ms CPU in them\n", title, stretchMs, startS,
                     endS, static_cast<long long>(sorted.size()), total);
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), 8); ++i)
            std::fprintf(stderr, "    %6.2f ms  %s\n", sorted[i].cpuMs, qPrintable(sorted[i].what));
    }
};

class ProfiledApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        StretchBreakdown& breakdown = StretchBreakdown::instance();
        if (!breakdown.enabled || breakdown.depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const QString what = StretchBreakdown::describe(receiver, event);
        ++breakdown.depth;
        const double before = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double cost = threadCpuMs() - before;
        --breakdown.depth;
        if (cost >= 0.05)
            breakdown.current.append({what, cost});
        return result;
    }
};

struct Run {
    double longestStretchMs = 0;
    double longestCpuStretchMs = 0;
    double processedMs = 0;
    double uiCpuMs = 0;
    bool complete = false;
};

std::optional<Run> replayOnce() {
    RelayThread relay;
    if (!relay.started())
        return std::nullopt;
    LinkStack director(relay.host(), ConnectionRole::director);
    if (!director.start())
        return std::nullopt;
    PartnerContact player;
    player.displayName = QStringLiteral("Player");
    player.pairingCode = kPlayerCode;
    player.pairingSecret = kPlayerSecret;
    player.role = PartnerRole::submissive;
    player.customRelayHost = relay.host();
    director.partners->addContact(player);
    director.partners->setActivePartner(director.partners->contacts().last().id);
    const QString deviceId = director.sync->deviceId();
    const QString ownSecret = director.sync->pairingSecret();
    const QString ownTopic = director.ownTopic();
    director.stop();

    // A day of the Player's reports on its topic, and what this Director
    // sent meanwhile to its own topic and to the Player's.
    const QString playerTopic = SyncService::getHashedTopic(kPlayerCode);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-6 * 3600);
    QStringList reportIds;
    for (int i = 0; i < kReports; ++i) {
        const SyncMessage report = stateReport(i, start.addSecs(i * 600));
        reportIds.append(report.id);
        const QByteArray body = EncryptionHelper::encryptString(report.encode(), kPlayerSecret).toUtf8();
        relay.inject(playerTopic, body, {{"x-filename", "payload.bin"}, {"x-title", "Quenvix"}});
        if (i % 3 == 0 && i / 3 < kOwnPublications) {
            const SyncMessage request{
                .type = SyncMessageType::requestState, .senderId = deviceId, .timestamp = recordTime()};
            relay.inject(playerTopic, EncryptionHelper::encryptString(request.encode(), kPlayerSecret).toUtf8());
            const SyncMessage ping{.type = SyncMessageType::ping, .senderId = deviceId, .timestamp = recordTime()};
            relay.inject(ownTopic, EncryptionHelper::encryptString(ping.encode(), ownSecret).toUtf8());
        }
    }

    Run run;
    QObject probeContext;
    QElapsedTimer clock;
    clock.start();
    qint64 subscribedAt = -1;
    double cpuAtSubscription = 0;
    qint64 lastTick = 0;
    double lastTickCpu = 0;
    QObject::connect(relay.relay(), &TestRelay::subscriptionOpened, &probeContext,
                     [&](const QString&, const QString& format) {
                         if (format == QLatin1String("ws") && subscribedAt < 0) {
                             subscribedAt = clock.elapsed();
                             cpuAtSubscription = threadCpuMs();
                             lastTick = clock.nsecsElapsed();
                             lastTickCpu = threadCpuMs();
                         }
                     });
    const auto reportsApplied = [&] {
        if (!director.sync)
            return false;
        const QStringList processed = director.sync->incoming()->processedMessageIds();
        return std::all_of(reportIds.cbegin(), reportIds.cend(),
                           [&](const QString& id) { return processed.contains(id); });
    };
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double nowCpu = threadCpuMs();
        StretchBreakdown& breakdown = StretchBreakdown::instance();
        if (subscribedAt >= 0) {
            const double stretch = static_cast<double>(now - lastTick) / 1e6;
            const double nowS = StretchBreakdown::monotonicS();
            if (stretch > run.longestStretchMs) {
                breakdown.longestWall = breakdown.current;
                breakdown.longestWallStartS = breakdown.currentStartS;
                breakdown.longestWallEndS = nowS;
                const auto [voluntary, involuntary] = StretchBreakdown::switches();
                breakdown.longestWallVoluntary = voluntary - breakdown.currentVoluntary;
                breakdown.longestWallInvoluntary = involuntary - breakdown.currentInvoluntary;
            }
            if (nowCpu - lastTickCpu > run.longestCpuStretchMs) {
                breakdown.longestCpu = breakdown.current;
                breakdown.longestCpuStartS = breakdown.currentStartS;
                breakdown.longestCpuEndS = nowS;
            }
            run.longestStretchMs = std::max(run.longestStretchMs, stretch);
            run.longestCpuStretchMs = std::max(run.longestCpuStretchMs, nowCpu - lastTickCpu);
            if (!run.complete && reportsApplied()) {
                run.complete = true;
                run.processedMs = static_cast<double>(clock.elapsed() - subscribedAt);
                run.uiCpuMs = threadCpuMs() - cpuAtSubscription;
            }
        }
        breakdown.current.clear();
        breakdown.currentStartS = StretchBreakdown::monotonicS();
        std::tie(breakdown.currentVoluntary, breakdown.currentInvoluntary) = StretchBreakdown::switches();
        lastTick = now;
        lastTickCpu = nowCpu;
    });
    probe.start();
    // Restarted without QTest's wait for the connection, and then a plain
    // event loop, as the application runs: QTest's waits sleep up to 10 ms
    // between their turns, and the replay starts as soon as the
    // subscription opens, so the probe would count those sleeps as stretches.
    director.relaunch();
    {
        QEventLoop loop;
        QTimer check;
        check.setInterval(1);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (run.complete)
                loop.quit();
        });
        check.start();
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The poll brings the whole day again; its stretches count as well.
    {
        QEventLoop loop;
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    probe.stop();
    director.stop();
    StretchBreakdown& breakdown = StretchBreakdown::instance();
    if (breakdown.enabled) {
        StretchBreakdown::print("longest wall stretch", run.longestStretchMs, breakdown.longestWall,
                                breakdown.longestWallStartS, breakdown.longestWallEndS);
        std::fprintf(stderr, "    context switches in it: %ld voluntary, %ld involuntary\n",
                     breakdown.longestWallVoluntary, breakdown.longestWallInvoluntary);
        StretchBreakdown::print("longest CPU stretch", run.longestCpuStretchMs, breakdown.longestCpu,
                                breakdown.longestCpuStartS, breakdown.longestCpuEndS);
    }
    breakdown.current.clear();
    return run;
}

void BM_ReplayOfCachedStateReports(benchmark::State& state) {
    std::vector<double> stretches, cpuStretches, processed, cpu;
    for (auto _ : state) {
        const std::optional<Run> run = replayOnce();
        if (!run || !run->complete) {
            state.SkipWithError("the replay was not applied");
            return;
        }
        stretches.push_back(run->longestStretchMs);
        cpuStretches.push_back(run->longestCpuStretchMs);
        processed.push_back(run->processedMs);
        cpu.push_back(run->uiCpuMs);
        state.SetIterationTime(run->processedMs / 1e3);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["longest_stretch_ms"] = median(stretches);
    state.counters["longest_stretch_max_ms"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["longest_cpu_stretch_ms"] = median(cpuStretches);
    state.counters["processed_ms"] = median(processed);
    state.counters["ui_cpu_ms"] = median(cpu);
}

}  // namespace

BENCHMARK(BM_ReplayOfCachedStateReports)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing but the loopback relay is ever contacted.
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    ProfiledApplication app(argc, argv);
    TestCertificates::trustInThisProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
