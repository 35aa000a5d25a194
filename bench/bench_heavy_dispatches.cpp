// Directives arriving at a Player whose profile is the heavy demo profile
// (300 running orders, 10,000 history entries, 2,000 chat messages, on a
// profile folder's store as the application keeps it), from its Director
// through the loopback relay on a thread of its own.
//
//   BM_ReplayedDispatches/1000: the relay holds 1,000 dispatches for the
//   Player when it starts. From the subscription opening until every one was
//   acknowledged: how long it took, the longest stretch the UI thread spent
//   away from its event loop, the state reports the Player published
//   meanwhile and until a second after (one report for the whole burst is
//   what the pace asks for), and whether every acknowledgement followed the
//   commit of its order.
//   BM_LiveDispatch: one dispatch at a time on a connected Player: the UI
//   thread's CPU time from the publication until its acknowledgement and the
//   state report after it reached the relay (no probe runs then: a probe
//   spins the loop and would count its own turns; the engine's one-second
//   ticker, which runs whatever arrives, is counted apart), and in a second
//   round the longest UI stretch over the same span with the probe.
//   BM_DispatchesAtScale/S: 1,000 dispatches replayed to the heavy profile
//   grown to S times its running orders (1: 300, 10: 3,000), with the
//   Player's home shown on its Orders tab, as a user sees them arrive: the
//   UI thread's CPU per dispatch (the whole burst's, ticker included, over
//   the count), every event the UI thread handled measured in its own CPU
//   time (the blocks over 16 ms and the longest), and how long until all
//   were acknowledged; then a second burst with the probe: the longest
//   wall-clock stretch between two turns of the loop and those over 16 ms.
#include "app/app_services.h"
#include "core/security/encryption_helper.h"
#include "domain/order_engine.h"
#include "domain/storage_service.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "models/order_item.h"
#include "platform/sqlite_preferences_store.h"
#include "relay_thread.h"
#include "support/demo_profile.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/test_certificates.h"
#include "views/shell/home_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Announces on the UI thread that the relay counted a publication.
class Progress : public QObject {
    Q_OBJECT
signals:
    void happened();
};
Progress gProgress;

namespace {

constexpr int kLiveDispatches = 20;

// The UI thread's CPU time spent in the order engine's one-second ticker (it
// runs while orders are active, whatever arrives): counted apart, so that a
// dispatch's figure holds only what the dispatch costs.
double gTickerCpuMs = 0;

// While recording: each event the UI thread's loop hands out, measured in
// the thread's CPU time from its delivery to its return (what it held the
// loop for, without the machine's other load).
struct EventBlocks {
    static constexpr double kFrameMs = 16;
    bool recording = false;
    int overFrame = 0;
    double longestMs = 0;
    // How many deliveries are under way: only the outermost is one block.
    int depth = 0;

    // Called from the benchmark's own code, under no delivery (one that
    // ended by an exception left its count behind).
    void start() { *this = EventBlocks{.recording = true}; }
    void add(double ms) {
        if (!recording)
            return;
        overFrame += ms > kFrameMs ? 1 : 0;
        longestMs = std::max(longestMs, ms);
    }
};
EventBlocks gBlocks;

class MeasuredApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        // Only the events the loop hands out: one sent from inside another is part of it.
        // Looked at before the delivery, which may delete the receiver.
        const auto* timer = event->type() == QEvent::Timer ? qobject_cast<const QTimer*>(receiver) : nullptr;
        const bool ticker = timer && !timer->parent() && !timer->isSingleShot() && timer->interval() == 1000;
        const bool outermost = gBlocks.depth++ == 0;
        const double before = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double spent = threadCpuMs() - before;
        --gBlocks.depth;
        if (outermost)
            gBlocks.add(spent);
        if (ticker)
            gTickerCpuMs += spent;
        return result;
    }
};
const QString kDirectorDevice = QStringLiteral("HEAVYDIR");

// The heavy demo profile, written once per process; every run starts on a copy.
QString writtenHeavyProfile() {
    static std::unique_ptr<QTemporaryDir> dir;
    if (dir)
        return dir->path();
    dir = std::make_unique<QTemporaryDir>();
    auto store = SqlitePreferencesStore::openProfile(dir->path());
    if (!store || !QCoro::waitFor(DemoProfileWriter::write(store.get(), {.heavy = true}))) {
        dir.reset();
        return {};
    }
    store.reset();
    return dir->path();
}

bool copyProfile(const QString& from, const QString& to) {
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files))
        if (name.startsWith(QLatin1String(SqlitePreferencesStore::kFileName)) &&
            !QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

// The Player of the heavy profile, its link pointed at the loopback relay.
struct HeavyPlayer {
    RelayThread relay;
    // The running orders of the heavy profile are multiplied by this before the start.
    int scale = 1;
    QTemporaryDir dir;
    std::unique_ptr<SqlitePreferencesStore> store;
    std::unique_ptr<AppServices> services;
    PartnerContact director;
    QString code;

    bool prepare() {
        const QString written = writtenHeavyProfile();
        if (!relay.started() || written.isEmpty() || !copyProfile(written, dir.path()))
            return false;
        store = SqlitePreferencesStore::openProfile(dir.path());
        if (!store)
            return false;
        store->setString(QStringLiteral("pairing_custom_relay"), relay.host());
        store->setBool(QStringLiteral("pairing_auto_connect"), true);
        code = store->getString(QStringLiteral("pairing_code")).value_or(QString());
        {
            PartnerService partners(store.get());
            partners.init();
            for (PartnerContact contact : partners.contacts()) {
                contact.customRelayHost = relay.host();
                partners.updateContact(contact);
                if (contact.role == PartnerRole::dominant && !contact.isBlocked)
                    director = contact;
            }
        }
        if (scale > 1)
            multiplyRunningOrders();
        store->waitForQueuedWrites();
        if (code.isEmpty() || director.pairingCode.isEmpty())
            return false;
        countPublications();
        return true;
    }

    // Copies of the running orders under new ids, until there are `scale` times as many.
    void multiplyRunningOrders() {
        StorageService storage(store.get());
        QList<ActiveOrder> orders = storage.loadActiveOrders();
        QList<ActiveOrder> running;
        for (const ActiveOrder& order : orders)
            if (order.status == OrderStatus::active || order.status == OrderStatus::pending)
                running.append(order);
        const qsizetype wanted = running.size() * (scale - 1);
        for (qsizetype i = 0; i < wanted; ++i) {
            ActiveOrder copy = running.at(i % running.size());
            copy.id = QStringLiteral("scaled-%1-%2").arg(i).arg(copy.id);
            orders.append(copy);
        }
        storage.saveActiveOrders(orders);
    }

    void start() {
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        LinkStack::shortenTimers(*services->sync());
        services->sync()->heartbeatIntervalMs = 600000;
    }

    void stop() {
        if (services)
            services->stop();
        services.reset();
    }

    QByteArray dispatchBody(int number) const {
        const OrderItem order{.id = QStringLiteral("heavy-directive-%1").arg(number),
                              .title = QStringLiteral("Replayed directive %1").arg(number),
                              .description = QStringLiteral("Directive %1 of a long replay.").arg(number),
                              .category = QStringLiteral("Routine"),
                              .durationType = DurationType::instant,
                              .rewardTokens = 5};
        const SyncMessage message{
            .type = SyncMessageType::dispatchOrder,
            .senderId = kDirectorDevice,
            .timestamp = recordTime(),
            .payload = Json{{"order", order.toJson()},
                            {"activeOrderId", QStringLiteral("heavy-active-%1").arg(number).toStdString()},
                            {"senderCode", director.pairingCode.toStdString()},
                            {"senderId", kDirectorDevice.toStdString()},
                            {"senderName", "Director"},
                            {"targetCode", code.toStdString()}}};
        return EncryptionHelper::encryptString(message.encode(), director.pairingSecret).toUtf8();
    }

    void injectDispatch(int number) { relay.inject(SyncService::getHashedTopic(code), dispatchBody(number)); }

    // What the Player published, counted on the relay's thread as it arrives
    // (the UI thread's clock must not count the counting): on the Director's
    // topic only the Player publishes, its acknowledgements inline and its
    // reports (of 300 orders) as attachments; on its own topic its reports
    // are the attachments.
    std::atomic<int> acks{0};
    std::atomic<int> reports{0};
    void countPublications() {
        const QString directorTopic = SyncService::getHashedTopic(director.pairingCode);
        const QString ownTopic = SyncService::getHashedTopic(code);
        relay.onRelay([&] {
            QObject::connect(relay.relay(), &TestRelay::messagePublished, relay.relay(),
                             [this, directorTopic, ownTopic](const TestRelay::Published& published) {
                                 if (published.topic == directorTopic && !published.isAttachment)
                                     ++acks;
                                 else if (published.topic == ownTopic && published.isAttachment)
                                     ++reports;
                                 else
                                     return;
                                 // Wakes the waiting loop, which otherwise sleeps.
                                 QMetaObject::invokeMethod(
                                     qApp, [] { emit gProgress.happened(); }, Qt::QueuedConnection);
                             });
        });
    }
    int acknowledgements() const { return acks.load(); }
    int ownReports() const { return reports.load(); }
};

// Runs the event loop until `done` holds or `timeoutMs` passed, checking
// at every publication the relay counts (and every 10 ms); with a probe, the longest gap
// between two turns goes to `longestMs`, and the gaps over 16 ms are counted in `overFrame`.
bool runUntil(const std::function<bool()>& done, int timeoutMs, double* longestMs, int* overFrame = nullptr) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    bool finished = false;
    QEventLoop loop;
    const auto check = [&] {
        if (!finished && done()) {
            finished = true;
            loop.quit();
        }
    };
    QObject::connect(&gProgress, &Progress::happened, &loop, check);
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double stretch = static_cast<double>(now - lastTick) / 1e6;
        *longestMs = std::max(*longestMs, stretch);
        if (overFrame && stretch > EventBlocks::kFrameMs)
            ++*overFrame;
        lastTick = now;
        check();
    });
    // What no publication announces (a connection) is looked at now and then.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (longestMs)
        probe.start();
    QTimer::singleShot(0, &loop, check);
    loop.exec();
    return finished;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ReplayedDispatches(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    LinkEffects quiet;
    std::vector<double> took, stretches, reports, uiCpu;
    for (auto _ : state) {
        HeavyPlayer player;
        if (!player.prepare()) {
            state.SkipWithError("the heavy profile was not written");
            return;
        }
        for (int i = 0; i < count; ++i)
            player.injectDispatch(i);
        bool subscribed = false;
        QObject context;
        QObject::connect(player.relay.relay(), &TestRelay::subscriptionOpened, &context,
                         [&](const QString&, const QString& format) { subscribed |= format == QLatin1String("ws"); });
        player.start();
        double ignored = 0;
        if (!runUntil([&] { return subscribed; }, 10000, &ignored)) {
            state.SkipWithError("the Player did not subscribe");
            return;
        }
        const int reportsBefore = player.ownReports();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        double longest = 0;
        const bool done = runUntil([&] { return player.acknowledgements() >= count; }, 60000, &longest);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuBefore;
        if (!done) {
            state.SkipWithError("not every dispatch was acknowledged within 60 s");
            return;
        }
        runUntil([] { return false; }, 1000, nullptr);
        took.push_back(elapsed);
        stretches.push_back(longest);
        uiCpu.push_back(cpu);
        reports.push_back(player.ownReports() - reportsBefore);
        state.SetIterationTime(elapsed / 1e3);
        player.stop();
    }
    state.counters["all_acknowledged_ms"] = median(took);
    state.counters["longest_stretch_ms"] = median(stretches);
    state.counters["longest_stretch_max_ms"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["state_reports"] = median(reports);
    state.counters["ui_cpu_ms_with_probe"] = median(uiCpu);
}

void BM_LiveDispatch(benchmark::State& state) {
    LinkEffects quiet;
    HeavyPlayer player;
    if (!player.prepare()) {
        state.SkipWithError("the heavy profile was not written");
        return;
    }
    player.start();
    if (!runUntil([&] { return player.services->sync()->status() == ConnectionStatus::connected; }, 10000, nullptr)) {
        state.SkipWithError("the Player did not connect");
        return;
    }
    // The start-up's own report and polls are over before the first dispatch.
    runUntil([] { return false; }, 3000, nullptr);
    std::vector<double> cpu, ticker, stretches, acked;
    int number = 0;
    for (auto _ : state) {
        for (int probed = 0; probed < 2; ++probed) {
            for (int i = 0; i < kLiveDispatches; ++i) {
                const int acksBefore = player.acknowledgements();
                const int reportsBefore = player.ownReports();
                QElapsedTimer clock;
                clock.start();
                const double cpuBefore = threadCpuMs();
                const double tickerBefore = gTickerCpuMs;
                double longest = 0;
                player.injectDispatch(number++);
                std::optional<double> ackAt;
                const bool done = runUntil(
                    [&] {
                        if (!ackAt && player.acknowledgements() > acksBefore)
                            ackAt = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                        return ackAt && player.ownReports() > reportsBefore;
                    },
                    10000, probed ? &longest : nullptr);
                if (!done) {
                    std::fprintf(stderr, "dispatch %d: acks %d -> %d, reports %d -> %d\n", number, acksBefore,
                                 player.acknowledgements(), reportsBefore, player.ownReports());
                    state.SkipWithError("a dispatch was not acknowledged and reported within 10 s");
                    return;
                }
                if (probed) {
                    stretches.push_back(longest);
                } else {
                    cpu.push_back(threadCpuMs() - cpuBefore - (gTickerCpuMs - tickerBefore));
                    ticker.push_back(gTickerCpuMs - tickerBefore);
                    acked.push_back(*ackAt);
                }
                // Past the pace of the reports, as dispatches a while apart are.
                runUntil([] { return false; }, 200, nullptr);
            }
        }
    }
    state.counters["ui_cpu_ms"] = median(cpu);
    state.counters["ui_cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["longest_stretch_ms"] = median(stretches);
    state.counters["longest_stretch_max_ms"] = *std::max_element(stretches.begin(), stretches.end());
    state.counters["acknowledged_ms"] = median(acked);
    state.counters["ticker_cpu_max_ms"] = *std::max_element(ticker.begin(), ticker.end());
    state.SetIterationTime(median(cpu) / 1e3);
    player.stop();
}

// The Player's home on its Orders tab, at a desktop window's size.
std::unique_ptr<HomeScreen> shownHome(AppServices* services) {
    auto home = std::make_unique<HomeScreen>(services);
    home->resize(1180, 780);
    home->show();
    runUntil([] { return false; }, 500, nullptr);
    // A pairing request waiting at start opens its dialog over everything: a user answers it first.
    while (auto* decline = home->window()->findChild<QAbstractButton*>(QStringLiteral("incomingPairingDecline"))) {
        decline->click();
        runUntil([] { return false; }, 100, nullptr);
    }
    return home;
}

void BM_DispatchesAtScale(benchmark::State& state) {
    constexpr int kCount = 1000;
    LinkEffects quiet;
    std::vector<double> took, perDispatch, overFrame, longest, stretches, stretchesOver;
    for (auto _ : state) {
        HeavyPlayer player;
        player.scale = int(state.range(0));
        if (!player.prepare()) {
            state.SkipWithError("the heavy profile was not written");
            return;
        }
        player.start();
        const std::unique_ptr<HomeScreen> home = shownHome(player.services.get());
        if (!runUntil([&] { return player.services->sync()->status() == ConnectionStatus::connected; }, 10000,
                      nullptr)) {
            state.SkipWithError("the Player did not connect");
            return;
        }
        // The start-up's own report and polls are over before the burst.
        runUntil([] { return false; }, 3000, nullptr);
        const int acksBefore = player.acknowledgements();
        gBlocks.start();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        for (int i = 0; i < kCount; ++i)
            player.injectDispatch(i);
        const bool done = runUntil([&] { return player.acknowledgements() - acksBefore >= kCount; }, 120000, nullptr);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuBefore;
        gBlocks.recording = false;
        if (!done) {
            state.SkipWithError("not every dispatch was acknowledged within 120 s");
            return;
        }
        took.push_back(elapsed);
        perDispatch.push_back(cpu / kCount);
        overFrame.push_back(gBlocks.overFrame);
        longest.push_back(gBlocks.longestMs);
        state.SetIterationTime(elapsed / 1e3);
        // Once more with the probe, which spins the loop (so its CPU is not
        // counted above): the longest wall-clock stretch between two turns.
        runUntil([] { return false; }, 1000, nullptr);
        double stretch = 0;
        int stretchesOverFrame = 0;
        for (int i = 0; i < kCount; ++i)
            player.injectDispatch(kCount + i);
        if (!runUntil([&] { return player.acknowledgements() - acksBefore >= 2 * kCount; }, 120000, &stretch,
                      &stretchesOverFrame)) {
            state.SkipWithError("not every dispatch of the probed burst was acknowledged within 120 s");
            return;
        }
        stretches.push_back(stretch);
        stretchesOver.push_back(stretchesOverFrame);
        player.stop();
    }
    state.counters["all_acknowledged_ms"] = median(took);
    state.counters["ui_cpu_per_dispatch_ms"] = median(perDispatch);
    state.counters["blocks_over_16ms"] = median(overFrame);
    state.counters["longest_block_ms"] = median(longest);
    state.counters["longest_block_max_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["longest_stretch_ms"] = median(stretches);
    state.counters["stretches_over_16ms"] = median(stretchesOver);
}

}  // namespace

BENCHMARK(BM_DispatchesAtScale)->Arg(1)->Arg(10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayedDispatches)->Arg(1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveDispatch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing but the loopback relay is ever contacted.
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    MeasuredApplication app(argc, argv);
    TestCertificates::trustInThisProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_heavy_dispatches.moc"
