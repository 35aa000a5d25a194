// The Player's main road: compressing a camera photo, one second of the
// dashboard with 20 running orders, building the tab, and how long attaching
// a camera photo holds the user-interface thread at a time; an idle Player's
// second and its state report at 1x and 10x.

#include "core/security/encryption_helper.h"
#include "core/utils/image_compressor.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "support/order_link_access.h"
#include "support/record_time.h"
#include "support/screen_fixture.h"
#include "views/player/inventory/inventory_view.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/proof_submission_dialog.h"
#include "views/player/stats/stats_view.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUENVIX_TURN_MARK(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define QUENVIX_TURN_MARK(name)
#endif

namespace {

// This thread's processor time: the machine is shared, so wall time alone says little.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QByteArray cameraPhoto() {
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, QColor(30, 60, 120));
        gradient.setColorAt(1, QColor(230, 170, 80));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i)
            painter.fillRect((i * 97) % 3900, (i * 61) % 2900, 80, 60, QColor::fromHsv((i * 7) % 360, 200, 220));
        painter.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return out;
    }();
    return bytes;
}

void seedRunningOrders(OrderEngine* engine, int count) {
    for (int i = 0; i < count; ++i) {
        const OrderItem item{.title = QStringLiteral("Directive %1").arg(i),
                             .description = QStringLiteral("Hold the position until the timer ends."),
                             .tier = 1 + i % 5,
                             .durationType = DurationType::actionWithDeadline,
                             .actionDurationSeconds = 3600,
                             .durationMinutes = 120,
                             .verificationType = i % 2 ? VerificationType::photoProof : VerificationType::honorCheck};
        const QString id = engine->assignOrder(item).id;
        engine->startActionTimer(id);
    }
}

// The dashboard in a window of a desktop's size, shown and laid out.
void showDashboard(QWidget& window, AppServices* services) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new PlayerDashboardView(services, &window));
    ScreenFixture::showAt(&window, 1180, 780);
    QApplication::processEvents();
}

void BM_CompressCameraPhoto(benchmark::State& state) {
    const QByteArray photo = cameraPhoto();
    for (auto _ : state) {
        std::optional<QString> text = ImageCompressor::compressAndEncode(photo);
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel("4000x3000 JPEG");
}
BENCHMARK(BM_CompressCameraPhoto)->Unit(benchmark::kMillisecond);

void BM_DashboardSecondWith20Orders(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    seedRunningOrders(services->engine(), 20);
    QWidget window;
    showDashboard(window, services);
    for (auto _ : state) {
        fixture.clock.set(fixture.clock.now().addSecs(1));
        // The engine's tick and the dashboard's update in place it announces.
        services->engine()->tick();
    }
    state.SetLabel("tick + update of 20 cards");
}
BENCHMARK(BM_DashboardSecondWith20Orders)->Unit(benchmark::kMicrosecond);

void BM_DashboardSecondWith20OrdersPainted(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    seedRunningOrders(services->engine(), 20);
    QWidget window;
    showDashboard(window, services);
    for (auto _ : state) {
        fixture.clock.set(fixture.clock.now().addSecs(1));
        services->engine()->tick();
        window.repaint();
    }
    state.SetLabel("tick + update + repaint of the visible cards");
}
BENCHMARK(BM_DashboardSecondWith20OrdersPainted)->Unit(benchmark::kMicrosecond);

// Until the tab shows its first screenful: made, laid out and painted.
void BM_BuildDashboardTabWith20Orders(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    seedRunningOrders(services->engine(), 20);
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new PlayerDashboardView(services, window.get()));
        window->resize(1180, 780);
        window->show();
        window->repaint();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel("construct + lay out + first paint");
}
BENCHMARK(BM_BuildDashboardTabWith20Orders)->Unit(benchmark::kMillisecond)->Iterations(20);

// Until all 20 cards are made (over later turns of the loop); the counter is
// the longest single turn, the time the window could not answer.
void BM_CompleteDashboardTabWith20Orders(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    seedRunningOrders(services->engine(), 20);
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    double firstTurnCpuMs = 0;
    double completeCpuMs = 0;
    int turns = 0;
    for (auto _ : state) {
        QElapsedTimer turn;
        turn.start();
        turns = 0;
        const double started = threadCpuMs();
        double turnCpu = started;
        const auto endTurn = [&] {
            longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
            const double now = threadCpuMs();
            if (turns++ == 0)
                firstTurnCpuMs = std::max(firstTurnCpuMs, now - turnCpu);
            else
                longestTurnCpuMs = std::max(longestTurnCpuMs, now - turnCpu);
            if (qEnvironmentVariableIsSet("QUENVIX_BENCH_TURNS"))
                fprintf(stderr, "turn %d: %.2f ms cpu\n", turns, now - turnCpu);
            // Under callgrind, one profile per turn.
            QUENVIX_TURN_MARK(QStringLiteral("turn %1").arg(turns).toLatin1().constData());
            turnCpu = now;
            turn.restart();
        };
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* view = new PlayerDashboardView(services, window.get());
        layout->addWidget(view);
        window->resize(1180, 780);
        window->show();
        window->repaint();
        endTurn();
        while (!view->isComplete()) {
            QApplication::processEvents();
            endTurn();
        }
        // The layout and paint the last cards asked for.
        QApplication::processEvents();
        window->repaint();
        endTurn();
        completeCpuMs = std::max(completeCpuMs, threadCpuMs() - started);
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["first_turn_cpu_ms"] = firstTurnCpuMs;
    state.counters["longest_later_turn_cpu_ms"] = longestTurnCpuMs;
    state.counters["complete_cpu_ms"] = completeCpuMs;
}
BENCHMARK(BM_CompleteDashboardTabWith20Orders)->Unit(benchmark::kMillisecond)->Iterations(10);

// The longest stretch the user-interface thread was busy while a camera photo
// was attached: a 1 ms timer measures the gaps between its turns.
void BM_AttachCameraPhotoLongestUiStall(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    const QString id = services->engine()->assignOrder(OrderItem{.title = QStringLiteral("Photo")}).id;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(cameraPhoto());
    }
    QWidget window;
    ScreenFixture::showAt(&window, 1180, 780);
    double worstMs = 0;
    double worstCpuMs = 0;
    for (auto _ : state) {
        ActiveOrder order = services->engine()->activeOrders().first();
        ProofSubmissionDialog* dialog = ProofSubmissionDialog::open(&window, services, order);
        QApplication::processEvents();
        QElapsedTimer gap;
        double longest = 0;
        double longestCpu = 0;
        double cpuAt = threadCpuMs();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
            const double now = threadCpuMs();
            longestCpu = std::max(longestCpu, now - cpuAt);
            cpuAt = now;
        });
        gap.start();
        probe.start();
        auto attaching = dialog->attachPhotoFromPath(path);
        while (dialog->isAttaching())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The preview of the result is decoded and painted on the next turns.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        probe.stop();
        worstMs = std::max(worstMs, longest);
        worstCpuMs = std::max(worstCpuMs, longestCpu);
        state.SetIterationTime(longest / 1000.0);
        dialog->done();
        QApplication::processEvents();
    }
    state.counters["longest_ui_stall_ms"] = worstMs;
    // The processor time of the longest stretch: what the stall costs without the machine's other load.
    state.counters["longest_ui_stall_cpu_ms"] = worstCpuMs;
    (void)id;
}
BENCHMARK(BM_AttachCameraPhotoLongestUiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- At 1x and 10x a heavy user's running orders (300 and 3,000):
//   BM_IdlePlayerSecond/N: one second of an idle Player with N running
//   orders, its dashboard, gear and statistics screens open: the engine's
//   tick and everything it makes the UI thread do, painting what changed
//   included, in this thread's processor time per tick (median and worst).
//   BM_StateReportParts/N: the Player's state report of N running orders as
//   it goes to the relay: the longest publication in bytes (at most
//   1,900,000), the number of parts, and the processor time to make them.
//   BM_IdlePlayerReportsPerHour/N: state reports an idle Player with N
//   running orders asks for in an hour of ticks.

// Running orders of the heavy profile's kind, at 1x 300 and at 10x 3,000: a paragraph of description,
// half of them with a running action timer.
void seedHeavyRunningOrders(OrderEngine* engine, int count) {
    const QString description =
        QStringLiteral("Hold the position, breathe slowly and report how it went. ").repeated(20);
    for (int i = 0; i < count; ++i) {
        const OrderItem item{.title = QStringLiteral("Directive %1").arg(i),
                             .description = description,
                             .tier = 1 + i % 5,
                             .durationType = DurationType::actionWithDeadline,
                             .actionDurationSeconds = 3600,
                             .durationMinutes = 24 * 60,
                             .verificationType = i % 2 ? VerificationType::photoProof : VerificationType::honorCheck};
        const QString id = engine->assignOrder(item).id;
        if (i % 2 == 0)
            engine->startActionTimer(id);
    }
}

AppServices* startWithRunningOrders(ScreenFixture& fixture, int count) {
    AppServices* services = fixture.start();
    seedHeavyRunningOrders(services->engine(), count);
    return services;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_IdlePlayerSecond(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = startWithRunningOrders(fixture, int(state.range(0)));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new PlayerDashboardView(services), QStringLiteral("Orders"));
    tabs->addTab(new InventoryView(services), QStringLiteral("Gear"));
    tabs->addTab(new StatsView(services), QStringLiteral("Stats"));
    layout->addWidget(tabs);
    ScreenFixture::showAt(&window, 1180, 780);
    QApplication::processEvents();
    std::vector<double> ticks;
    for (auto _ : state) {
        const double before = threadCpuMs();
        fixture.clock.set(fixture.clock.now().addSecs(1));
        services->engine()->tick();
        // The updates it asked for, painted: only what changed is repainted.
        QApplication::processEvents();
        ticks.push_back(threadCpuMs() - before);
    }
    state.counters["ui_cpu_ms"] = median(ticks);
    state.counters["ui_cpu_max_ms"] = *std::max_element(ticks.begin(), ticks.end());
    state.SetLabel("tick, its updates and their painting, UI thread CPU");
}
BENCHMARK(BM_IdlePlayerSecond)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_StateReportParts(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = startWithRunningOrders(fixture, int(state.range(0)));
    qsizetype longest = 0;
    qsizetype total = 0;
    qsizetype parts = 0;
    for (auto _ : state) {
        const QList<QByteArray> bodies =
            OrderLinkTestAccess::stateReportBodies(*services->sync(), QStringLiteral("bench-passphrase"));
        parts = bodies.size();
        total = 0;
        for (const QByteArray& body : bodies) {
            longest = std::max(longest, body.size());
            total += body.size();
        }
    }
    state.counters["longest_publication_bytes"] = double(longest);
    state.counters["report_bytes"] = double(total);
    state.counters["parts"] = double(parts);
    state.SetLabel("made on a worker in the application");
}
BENCHMARK(BM_StateReportParts)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdlePlayerReportsPerHour(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = startWithRunningOrders(fixture, int(state.range(0)));
    StateBroadcastPacer* pacer = services->sync()->orderLink()->stateBroadcastPacer();
    int asked = 0;
    for (auto _ : state) {
        asked = 0;
        for (int second = 0; second < 3600; ++second) {
            fixture.clock.set(fixture.clock.now().addSecs(1));
            services->engine()->tick();
            QApplication::processEvents();
            // A report the tick had asked for would be waiting now.
            if (pacer->isPending()) {
                ++asked;
                pacer->cancel();
            }
        }
    }
    state.counters["reports_asked"] = asked;
    state.SetLabel("an hour of ticks, no one touching the app");
}
BENCHMARK(BM_IdlePlayerReportsPerHour)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// A directive of 12 MiB received while the dashboard is shown: the longest
// time the UI thread stayed away from its event loop from the hand-over of
// the dispatch until the card was in and painted (one second of the loop).
void BM_LargeDirectiveArrivesOnTheDashboard(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    seedRunningOrders(services->engine(), 20);
    QWidget window;
    showDashboard(window, services);
    QString description;
    description.reserve(7 * 1024 * 1024);
    for (int i = 0; description.size() < 7 * 1024 * 1024; ++i)
        description += QStringLiteral("Line %1 of a directive that goes on and on without a break. ").arg(i);
    int round = 0;
    for (auto _ : state) {
        const OrderItem item{.id = QStringLiteral("long-%1").arg(round),
                             .title = QStringLiteral("The long one %1").arg(round),
                             .description = description,
                             .durationType = DurationType::instant};
        ++round;
        const Json payload{{"order", item.toJson()},
                           {"activeOrderId", QStringLiteral("AO-long-%1").arg(round).toStdString()},
                           {"senderCode", "DIRE-CT00"},
                           {"senderName", "Director"}};
        QElapsedTimer clock;
        clock.start();
        OrderLinkTestAccess::handleOrderLinkMessage(*services->sync(),
                                                    SyncMessage{.type = SyncMessageType::dispatchOrder,
                                                                .senderId = QStringLiteral("DIRECTDV"),
                                                                .timestamp = recordTime(),
                                                                .payload = payload},
                                                    MessageOrigin{});
        double longest = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        qint64 lastTick = clock.nsecsElapsed();
        QEventLoop loop;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, static_cast<double>(now - lastTick) / 1e6);
            lastTick = now;
        });
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        probe.start();
        loop.exec();
        state.SetIterationTime(longest / 1e3);
    }
    state.SetLabel("longest UI stretch, hand-over to painted card");
}
BENCHMARK(BM_LargeDirectiveArrivesOnTheDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same directive as it comes off the relay: its envelope's encrypted
// text handed to the incoming path (opened and read on the decoding worker),
// sealed with the key of the Director's pair. The longest UI stretch from the
// hand-over until one second after the card is in, and when the order was
// assigned.
void BM_LargeDirectiveEnvelopeArrivesOnTheDashboard(benchmark::State& state) {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    seedRunningOrders(services->engine(), 20);
    PartnerContact director;
    director.displayName = QStringLiteral("Director");
    director.pairingCode = QStringLiteral("DIRE-CT00");
    director.pairingSecret = QStringLiteral("director-pair-secret");
    director.role = PartnerRole::dominant;
    services->partners()->addContact(director);
    QWidget window;
    showDashboard(window, services);
    QString description;
    description.reserve(7 * 1024 * 1024);
    for (int i = 0; description.size() < 7 * 1024 * 1024; ++i)
        description += QStringLiteral("Line %1 of a directive that goes on and on without a break. ").arg(i);
    std::vector<double> assigned;
    int round = 0;
    for (auto _ : state) {
        const OrderItem item{.id = QStringLiteral("long-envelope-%1").arg(round),
                             .title = QStringLiteral("The long envelope %1").arg(round),
                             .description = description,
                             .durationType = DurationType::instant};
        ++round;
        const SyncMessage message{
            .type = SyncMessageType::dispatchOrder,
            .senderId = QStringLiteral("DIRECTDV"),
            .timestamp = recordTime(),
            .payload = Json{{"order", item.toJson()},
                            {"activeOrderId", QStringLiteral("AO-envelope-%1").arg(round).toStdString()},
                            {"senderCode", "DIRE-CT00"},
                            {"senderName", "Director"}}};
        QString raw = EncryptionHelper::encryptString(message.encode(), director.pairingSecret);
        std::optional<double> assignedAt;
        QElapsedTimer clock;
        QObject context;
        QObject::connect(services->sync(), &SyncService::orderReceived, &context, [&](const ActiveOrder& order) {
            if (order.order.id == item.id)
                assignedAt = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        });
        clock.start();
        services->sync()->incoming()->receive(std::move(raw), QStringLiteral("relay"), QString());
        double longest = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        qint64 lastTick = clock.nsecsElapsed();
        QEventLoop loop;
        QTimer probe;
        probe.setInterval(0);
        std::optional<qint64> settledFrom;
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, static_cast<double>(now - lastTick) / 1e6);
            lastTick = now;
            if (assignedAt && !settledFrom)
                settledFrom = now;
            if (settledFrom && now - *settledFrom > 1000000000LL)
                loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        probe.start();
        loop.exec();
        if (!assignedAt) {
            state.SkipWithError("the directive was not assigned");
            return;
        }
        assigned.push_back(*assignedAt);
        state.SetIterationTime(longest / 1e3);
    }
    std::sort(assigned.begin(), assigned.end());
    state.counters["assigned_max_ms"] = assigned.back();
    state.SetLabel("longest UI stretch, encrypted envelope handed over to a second after the card");
}
BENCHMARK(BM_LargeDirectiveEnvelopeArrivesOnTheDashboard)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
