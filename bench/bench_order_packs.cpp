// The Director's order-pack library over 50 packs of 40 directives: building
// it (cards collapsed, as the tab opens: its first screen, then the cards of
// the packs just outside the view, with the longest turn meanwhile), and toggling a pack's switch and a
// directive's random-draw switch, each measured from the click to the screen
// updated in place. The application's style sheet is applied, as in the app.
#include "app/app_services.h"
#include "core/theme/app_theme.h"
#include "domain/order_engine.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_directive_list.h"
#include "views/director/packs/pack_manager_view.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

// Under `valgrind --tool=callgrind --collect-atstart=no` only the timed parts
// are counted, so instruction counts compare runs on a loaded machine.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_TOGGLE_COUNT() CALLGRIND_TOGGLE_COLLECT
#define BENCH_UNDER_VALGRIND() RUNNING_ON_VALGRIND
#else
#define BENCH_TOGGLE_COUNT()
#define BENCH_UNDER_VALGRIND() 0
#endif
namespace {
bool benchCounting = false;
// The first iteration of a run warms the caches and is not counted: divide
// the count by the iterations less one.
const benchmark::State* benchWarming = nullptr;
int benchIteration = 0;
void countIteration(const benchmark::State& state) {
    benchIteration = benchWarming == &state ? benchIteration + 1 : 0;
    benchWarming = &state;
}
// Under valgrind a fixed number of iterations.
void valgrindIterations(benchmark::internal::Benchmark* bench) {
    if (BENCH_UNDER_VALGRIND())
        bench->Iterations(4);
}
void countOn() {
    if (benchCounting || benchIteration == 0)
        return;
    BENCH_TOGGLE_COUNT();
    benchCounting = true;
}
void countOff() {
    if (benchCounting)
        BENCH_TOGGLE_COUNT();
    benchCounting = false;
}
}  // namespace

namespace {

// CPU time of the calling thread, which a loaded machine does not inflate by
// keeping the thread waiting for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void completeLibrary(PackManagerView& view) {
    while (!view.isComplete())
        QApplication::processEvents();
    QApplication::processEvents();
}

struct Library {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;

    explicit Library(int packs = 50) {
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        const QList<OrderPack> builtIn = services->engine()->packs();
        for (const OrderPack& pack : builtIn)
            services->engine()->deletePack(pack.id);
        for (int p = 0; p < packs; ++p) {
            OrderPack pack{.title = QStringLiteral("Pack %1").arg(p),
                           .description = QStringLiteral("Posture checks, hydration and stretching routines."),
                           .author = QStringLiteral("Director"),
                           .createdAt = recordTime()};
            for (int d = 0; d < 40; ++d)
                pack.orders.append(OrderItem{.title = QStringLiteral("Task %1-%2").arg(p).arg(d),
                                             .description = QStringLiteral("Kneel, breathe and count to one hundred."),
                                             .tier = 1 + d % 5,
                                             .durationType = DurationType::actionTimer,
                                             .actionDurationSeconds = 300,
                                             .verificationType = VerificationType::noteProof,
                                             .allowRandomDraw = d % 3 != 0,
                                             .requiredEquipment = {QStringLiteral("Cushion")}});
            services->engine()->addPack(pack);
        }
    }
};

std::unique_ptr<Library> library;

Library& theLibrary() {
    if (!library)
        library = std::make_unique<Library>();
    return *library;
}

void BM_LibraryBuild(benchmark::State& state) {
    Library& l = theLibrary();
    for (auto _ : state) {
        countIteration(state);
        countOn();
        PackManagerView view(l.services.get());
        view.resize(1000, 780);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.refreshCount());
        countOff();
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
        countOn();
    }
    countOff();
    state.counters["cards"] = 50;
}
BENCHMARK(BM_LibraryBuild)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

// Until every pack in and near the view has its card, the later turns included.
void BM_LibraryFullyBuilt(benchmark::State& state) {
    Library& l = theLibrary();
    // The first iteration warms the caches and is left out of the longest turn.
    double longestTurnMs = 0;
    bool warm = false;
    for (auto _ : state) {
        countIteration(state);
        countOn();
        double start = threadCpuMs();
        PackManagerView view(l.services.get());
        view.resize(1000, 780);
        view.show();
        QApplication::processEvents();
        for (bool last = false; !last;) {
            last = view.isComplete();
            const double now = threadCpuMs();
            if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                fprintf(stderr, "turn %.1f ms, %lld cards\n", now - start, qlonglong(view.cards().size()));
            if (warm)
                longestTurnMs = std::max(longestTurnMs, now - start);
            start = now;
            QApplication::processEvents();
        }
        if (warm)
            longestTurnMs = std::max(longestTurnMs, threadCpuMs() - start);
        warm = true;
        countOff();
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    countOff();
    state.counters["longest_turn_cpu_ms"] = longestTurnMs;
}
BENCHMARK(BM_LibraryFullyBuilt)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

// ---- The Packs tab at 1x and 10x a heavy user's library (50 and 500 packs
// of 40 directives), in the UI thread's processor time:
//   BM_PacksTabAtScale/S: the tab made and shown (its first turn), the
//   longest later turn until the view's cards are made, and an engine announcement
//   that leaves the packs as they are (an order assigned) once it is built;
//   BM_PacksScrollStepAtScale/S: one wheel step (three lines) down the list.
void BM_PacksTabAtScale(benchmark::State& state) {
    Library scaled(50 * int(state.range(0)));
    std::vector<double> first, longest, unrelated;
    for (auto _ : state) {
        double start = threadCpuMs();
        PackManagerView view(scaled.services.get());
        view.resize(1000, 780);
        view.show();
        QApplication::processEvents();
        first.push_back(threadCpuMs() - start);
        // Every later turn until the loop is idle with the view's cards made
        // (the cards just outside the view come on turns of their own).
        double longestTurn = 0;
        for (int turn = 0; turn < 100; ++turn) {
            start = threadCpuMs();
            const bool busy = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
            longestTurn = std::max(longestTurn, threadCpuMs() - start);
            if (!busy && view.isComplete())
                break;
        }
        longest.push_back(longestTurn);
        start = threadCpuMs();
        scaled.services->engine()->assignOrder(OrderItem{.title = QStringLiteral("Another")});
        QApplication::processEvents();
        unrelated.push_back(threadCpuMs() - start);
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["first_turn_cpu_ms"] = middle(first);
    state.counters["longest_later_turn_cpu_ms"] = middle(longest);
    state.counters["unrelated_change_cpu_ms"] = middle(unrelated);
}
BENCHMARK(BM_PacksTabAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PacksScrollStepAtScale(benchmark::State& state) {
    Library scaled(50 * int(state.range(0)));
    PackManagerView view(scaled.services.get());
    view.resize(1000, 780);
    view.show();
    completeLibrary(view);
    QScrollBar* bar = view.findChild<QScrollArea*>(QStringLiteral("packsScroll"))->verticalScrollBar();
    std::vector<double> cpu;
    for (auto _ : state) {
        const double start = threadCpuMs();
        const int next = bar->value() + 3 * bar->singleStep();
        bar->setValue(next >= bar->maximum() ? 0 : next);
        view.repaint();
        QApplication::processEvents();
        cpu.push_back(threadCpuMs() - start);
    }
    std::sort(cpu.begin(), cpu.end());
    state.counters["ui_cpu_ms"] = cpu[cpu.size() / 2];
    state.counters["ui_cpu_max_ms"] = cpu.back();
}
BENCHMARK(BM_PacksScrollStepAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_LibraryOpenPack(benchmark::State& state) {
    Library& l = theLibrary();
    for (auto _ : state) {
        countIteration(state);
        countOn();
        countOff();
        state.PauseTiming();
        auto view = std::make_unique<PackManagerView>(l.services.get());
        view->resize(1000, 780);
        view->show();
        completeLibrary(*view);
        state.ResumeTiming();
        countOn();
        view->cards().first()->setExpanded(true);
        QApplication::processEvents();
        countOff();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
        countOn();
    }
    countOff();
    state.counters["rows"] = 40;
}
BENCHMARK(BM_LibraryOpenPack)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

// One click on a switch: the engine's change, its announcement, the
// library's update in place and a repaint. With `withSave` the next
// event-loop turn is timed too, where the engine encodes and stores the
// whole pack list (its own cost, not the screen's).
void toggle(benchmark::State& state, bool directiveSwitch, bool withSave) {
    Library& l = theLibrary();
    PackManagerView view(l.services.get());
    view.resize(1000, 780);
    view.show();
    completeLibrary(view);
    // Every card there is opened, so the update walks their rows.
    for (PackCard* card : view.cards())
        card->setExpanded(true);
    QApplication::processEvents();
    PackCard* card = view.cards()[1];
    PackDirectiveList* directives = card->directiveList();
    for (auto _ : state) {
        countIteration(state);
        countOn();
        if (directiveSwitch)
            directives->activate(7, PackDirectiveList::Control::randomDraw);
        else
            card->enabledSwitch()->click();
        // The whole visible library is painted again: more than the update
        // needs, so the figure is an upper bound.
        view.repaint();
        if (!withSave) {
            countOff();
            state.PauseTiming();
        }
        QApplication::processEvents();
        if (!withSave) {
            state.ResumeTiming();
            countOn();
        }
    }
    countOff();
    state.counters["refreshes"] = view.refreshCount();
}

void BM_TogglePackSwitch(benchmark::State& state) { toggle(state, false, false); }
BENCHMARK(BM_TogglePackSwitch)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

void BM_ToggleRandomDrawSwitch(benchmark::State& state) { toggle(state, true, false); }
BENCHMARK(BM_ToggleRandomDrawSwitch)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

void BM_TogglePackSwitchWithEngineSave(benchmark::State& state) { toggle(state, false, true); }
BENCHMARK(BM_TogglePackSwitchWithEngineSave)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    ThemeColors::apply(AppThemes::all().first().toThemeData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    library.reset();
    return 0;
}
