// Switching tabs and pushing a page on the home screen over the heavy demo
// profile (10,000 history entries, 5,000 chat messages); each iteration is
// the switch or the push and the repaint that shows it.
#include "app/app_services.h"
#include "platform/shared_thread_pool.h"
#include "platform/sqlite_preferences_store.h"
#include "support/demo_profile.h"
#include "views/shell/home_screen.h"
#include "views/shell/home_tabs.h"
#include "views/shell/screens.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

struct HeavyHome {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HomeScreen> home;

    explicit HeavyHome(const QString& role) {
        QCoro::waitFor(DemoProfileWriter::write(store.get(), DemoProfileOptions{.heavy = true}));
        store->setString(QStringLiteral("app_active_role"), role);
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        home = std::make_unique<HomeScreen>(services.get());
        home->resize(1180, 780);
        home->show();
        QApplication::processEvents();
    }
};

// Made on first use and destroyed before the application object goes.
std::unique_ptr<HeavyHome> heavy;

HeavyHome& heavyHome() {
    if (!heavy)
        heavy = std::make_unique<HeavyHome>(QStringLiteral("player"));
    return *heavy;
}

void BM_SwitchTab(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    const int tabs = int(HomeTabs::of(fixture.home->currentRole()).size());
    int next = 0;
    for (auto _ : state) {
        next = (next + 1) % tabs;
        fixture.home->selectTab(next);
        fixture.home->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchTab)->Unit(benchmark::kMillisecond);

// Switching to one tab from the one before it: the mean over all tabs hides
// the heaviest. Only the switch to the tab and its repaint are timed.
void BM_SwitchToTab(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    const int tabs = int(HomeTabs::of(fixture.home->currentRole()).size());
    const int tab = int(state.range(0));
    if (tab >= tabs) {
        state.SkipWithError("no such tab");
        return;
    }
    double worstMs = 0;
    for (auto _ : state) {
        fixture.home->selectTab((tab + tabs - 1) % tabs);
        fixture.home->repaint();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        fixture.home->selectTab(tab);
        fixture.home->repaint();
        QApplication::processEvents();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_SwitchToTab)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The push alone: the page appears and is painted.
void BM_PushPage(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    fixture.home->selectTab(0);
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fixture.home->pages()->push(Screens::rewardsShopPage(fixture.services.get()));
        fixture.home->repaint();
        QApplication::processEvents();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        fixture.home->pages()->back();
        fixture.home->repaint();
        QApplication::processEvents();
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_PushPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PushAndPopPage(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    fixture.home->selectTab(0);
    for (auto _ : state) {
        fixture.home->pages()->push(Screens::rewardsShopPage(fixture.services.get()));
        fixture.home->repaint();
        fixture.home->pages()->back();
        fixture.home->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PushAndPopPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    limitSharedThreadPool();  // as the application does
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    heavy.reset();
    return 0;
}
