// One order pack of 1,000 directives in the Director's library: opening its
// card (the click's turn: the list made, laid out and painted), and scrolling
// the page down through all of them a screen at a time, with the longest
// turn of the way. The application's style sheet is applied, as in the app.
// The figure to hold: no turn over 16 ms.
#include "app/app_services.h"
#include "core/theme/app_theme.h"
#include "domain/order_engine.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_directive_list.h"
#include "views/director/packs/pack_manager_view.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

// Both benchmarks share one library, built on first use, and every iteration shows a new view over
// it while the timer is paused. A turn is one change, expanding the card or moving the scroll bar,
// followed by draining the event loop, and its cost is the difference of two readings of this
// thread's CPU clock. That leaves out waits for a core and work done on other threads. The results
// that matter are the counters. The library and its widgets need a live QApplication, so main
// makes that first and drops the library before it goes.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Member order matters: services holds a raw pointer to the store, and being declared later it is
// destroyed first.
struct BigPackLibrary {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    QString packId;

    BigPackLibrary() {
        // Set before the services are made and started, so that the relay addresses already point
        // at loopback by then.
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        // Held by value, so that deleting packs from the engine cannot disturb the loop over them.
        const QList<OrderPack> builtIn = services->engine()->packs();
        for (const OrderPack& pack : builtIn)
            services->engine()->deletePack(pack.id);
        OrderPack pack{.title = QStringLiteral("Thousand"),
                       .description = QStringLiteral("The largest pack an import takes."),
                       .author = QStringLiteral("Director"),
                       .createdAt = recordTime()};
        // Tiers cycle from 1 to 5 (d = 4 gives 5, d = 5 gives 1 again), and every third directive,
        // from d = 0, is kept out of the random draw.
        for (int d = 0; d < 1000; ++d)
            pack.orders.append(OrderItem{.title = QStringLiteral("Task %1").arg(d),
                                         .description = QStringLiteral("Kneel, breathe and count to one hundred."),
                                         .tier = 1 + d % 5,
                                         .durationType = DurationType::actionTimer,
                                         .actionDurationSeconds = 300,
                                         .verificationType = VerificationType::noteProof,
                                         .allowRandomDraw = d % 3 != 0});
        packId = pack.id;
        services->engine()->addPack(pack);
    }
};

std::unique_ptr<BigPackLibrary> library;

BigPackLibrary& theLibrary() {
    if (!library)
        library = std::make_unique<BigPackLibrary>();
    return *library;
}

std::unique_ptr<PackManagerView> shownLibrary(BigPackLibrary& l) {
    auto view = std::make_unique<PackManagerView>(l.services.get());
    view->resize(1000, 780);
    view->show();
    // The view completes over later turns of the loop. There is no time limit here: the wait ends
    // only when the view reports itself complete.
    while (!view->isComplete())
        QApplication::processEvents();
    QApplication::processEvents();
    return view;
}

// The click's turn: expanding, then the event loop until it is idle (layout and paint).
void BM_OpenThousandDirectivePack(benchmark::State& state) {
    BigPackLibrary& l = theLibrary();
    double longestCpuMs = 0;
    double longestWallMs = 0;
    int rows = 0;
    // The first iteration of a run is left out of both maxima, so a run of a single iteration
    // reports 0 for them.
    bool warm = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownLibrary(l);
        PackCard* card = view->card(l.packId);
        state.ResumeTiming();
        QElapsedTimer wall;
        wall.start();
        const double start = threadCpuMs();
        card->setExpanded(true);
        QApplication::processEvents();
        const double cpu = threadCpuMs() - start;
        const double elapsed = double(wall.nsecsElapsed()) / 1e6;
        if (warm) {
            longestCpuMs = std::max(longestCpuMs, cpu);
            longestWallMs = std::max(longestWallMs, elapsed);
        }
        warm = true;
        rows = card->directiveList()->model()->rowCount();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["longest_open_cpu_ms"] = longestCpuMs;
    state.counters["longest_open_wall_ms"] = longestWallMs;
    state.counters["directives"] = double(rows);
}
BENCHMARK(BM_OpenThousandDirectivePack)->Unit(benchmark::kMillisecond);

// Down to the last directive, a screen per turn: the longest turn of the way.
void BM_ScrollThroughThousandDirectivePack(benchmark::State& state) {
    BigPackLibrary& l = theLibrary();
    double longestTurnMs = 0;
    double totalTurnMs = 0;
    int turns = 0;
    // Counts over all iterations, as totalTurnMs does, for the mean; turns restarts each time and
    // reports the last iteration only.
    int allTurns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = shownLibrary(l);
        PackCard* card = view->card(l.packId);
        card->setExpanded(true);
        QApplication::processEvents();
        QScrollBar* bar = view->findChild<QScrollArea*>(QStringLiteral("packsScroll"))->verticalScrollBar();
        state.ResumeTiming();
        turns = 0;
        while (bar->value() < bar->maximum()) {
            const double start = threadCpuMs();
            // The last step is cut to the end: with a maximum of 2000 and a page of 700 the values
            // are 700, 1400, 2000. The maximum is read afresh each turn, since layout may change
            // it.
            bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
            QApplication::processEvents();
            const double turn = threadCpuMs() - start;
            longestTurnMs = std::max(longestTurnMs, turn);
            totalTurnMs += turn;
            ++allTurns;
            // Ends the scroll at turn 5001 if the bar never reaches its maximum.
            if (++turns > 5000)
                break;
        }
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["longest_turn_cpu_ms"] = longestTurnMs;
    state.counters["turns"] = turns;
    state.counters["mean_turn_cpu_ms"] = allTurns ? totalTurnMs / allTurns : 0.0;
}
BENCHMARK(BM_ScrollThroughThousandDirectivePack)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen in the environment is kept; the default must be set before QApplication
    // reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    ThemeColors::apply(AppThemes::all().first().toThemeData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to static destruction, the services would outlive the QApplication.
    library.reset();
    return 0;
}
