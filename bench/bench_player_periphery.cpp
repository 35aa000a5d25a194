// The Player's statistics over a history of 10,000 entries (opening the tab,
// and scrolling one screenful of the log) and the rewards shop over 20 reward
// packs of 30 rewards (building it, the turns that follow, and scrolling it).
// The Gear tab over 1,000 items and the quest library over 500 quests, ten
// times what a Player keeps, opened. The Orders and Quests tabs switched to,
// and the dashboard scrolled, in the whole home screen over the heavy demo
// profile at 1x and 10x.
// Each iteration includes the repaint that shows the result.
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/storage_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "quest_library.h"
#include "support/demo_profile.h"
#include "views/player/inventory/inventory_view.h"
#include "views/player/quests/player_quests_view.h"
#include "views/player/shop/reward_list_model.h"
#include "views/player/shop/reward_list_view.h"
#include "views/player/shop/rewards_shop_view.h"
#include "views/player/stats/stats_view.h"
#include "views/shell/home_screen.h"
#include "widgets/theme_colors.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace {

struct Services {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    std::unique_ptr<AppServices> services;

    Services() {
        StorageService storage(store.get(), &clock);
        UserStats stats{
            .tokens = 400, .currentStreakDays = 4, .bestStreakDays = 11, .totalCompleted = 6000, .totalFailed = 4000};
        const QDateTime start = clock.now();
        for (int i = 0; i < 10'000; ++i)
            stats.history.append(DisciplineLogEntry{.id = QString::number(i),
                                                    .orderTitle = QStringLiteral("Directive number %1").arg(i),
                                                    .category = QStringLiteral("Service"),
                                                    .tier = 1 + i % 5,
                                                    .tokenDelta = i % 3 == 0 ? -20 : 15,
                                                    .isSuccess = i % 3 != 0,
                                                    .reason = QStringLiteral("Order completed successfully"),
                                                    .timestamp = start.addSecs(-600 * i)});
        storage.saveUserStats(stats);
        QList<RewardPack> packs;
        for (int p = 0; p < 20; ++p) {
            RewardPack pack{.id = QStringLiteral("pack-%1").arg(p), .title = QStringLiteral("Pack %1").arg(p)};
            for (int r = 0; r < 30; ++r)
                pack.rewards.append(RewardItem{.id = QStringLiteral("reward-%1-%2").arg(p).arg(r),
                                               .title = QStringLiteral("Reward %1 of pack %2").arg(r).arg(p),
                                               .description = QStringLiteral("A privilege worth asking for."),
                                               .cost = 10 + 20 * r,
                                               .category = QStringLiteral("Category %1").arg(r % 6),
                                               .requiresDirectorApproval = r % 2 == 0});
            packs.append(pack);
        }
        storage.saveRewardPacks(packs);
        QStringList gear;
        for (int i = 0; i < 1'000; ++i)
            gear.append(QStringLiteral("gear item %1").arg(i));
        storage.saveOwnedEquipment(gear);
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get(), &clock);
        QCoro::waitFor(services->start());
        const QuestPack library = questLibrary(500, QStringLiteral("Five hundred quests"));
        auto saving = services->quests()->saveQuestPack(library);
        QCoro::waitFor(saving);
    }
};

std::unique_ptr<Services> shared;

Services& fixture() {
    if (!shared)
        shared = std::make_unique<Services>();
    return *shared;
}

// Made, shown and painted: what the window cannot answer while a tab opens.
template <typename View>
void openView(benchmark::State& state, int width) {
    Services& f = fixture();
    for (auto _ : state) {
        auto view = std::make_unique<View>(f.services.get());
        view->resize(width, 780);
        view->show();
        view->repaint();
        benchmark::DoNotOptimize(view.get());
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_StatsOpenWithTenThousandEntries(benchmark::State& state) { openView<StatsView>(state, 900); }
BENCHMARK(BM_StatsOpenWithTenThousandEntries)->Unit(benchmark::kMillisecond);

void BM_GearOpenWithAThousandItems(benchmark::State& state) { openView<InventoryView>(state, 900); }
BENCHMARK(BM_GearOpenWithAThousandItems)->Unit(benchmark::kMillisecond);

void BM_QuestLibraryOpenWithFiveHundredQuests(benchmark::State& state) { openView<PlayerQuestsView>(state, 900); }
BENCHMARK(BM_QuestLibraryOpenWithFiveHundredQuests)->Unit(benchmark::kMillisecond);

void BM_StatsScrollOneScreenful(benchmark::State& state) {
    Services& f = fixture();
    StatsView view(f.services.get());
    view.resize(900, 780);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    const int page = view.scrollArea()->viewport()->height();
    int value = 0;
    for (auto _ : state) {
        value += page;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view.repaint();
    }
}
BENCHMARK(BM_StatsScrollOneScreenful)->Unit(benchmark::kMillisecond);

void BM_ShopBuildTwentyPacksOfThirty(benchmark::State& state) { openView<RewardsShopView>(state, 900); }
BENCHMARK(BM_ShopBuildTwentyPacksOfThirty)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The shop made and shown, then the turns of the loop that follow until
// nothing is left to do (the list lays its rows out, the column settles).
// The counters are the longest single turn, the time the window could not
// answer, by the clock (longest_turn_ms, which other processes on the
// machine stretch) and by this thread's processor time (longest_turn_cpu_ms);
// and the later turns' share. Every one of the 600 rewards is in the list
// after the first turn.
void BM_ShopCompleteTwentyPacksOfThirty(benchmark::State& state) {
    Services& f = fixture();
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    double laterTurnsCpuMs = 0;
    // The very first shop of the process also loads fonts and icons and
    // parses style rules; it is reported on its own.
    static bool cold = true;
    double coldTurnCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer turn;
        turn.start();
        double cpu = threadCpuMs();
        auto view = std::make_unique<RewardsShopView>(f.services.get());
        view->resize(900, 780);
        view->show();
        view->repaint();
        const double firstWallMs = turn.nsecsElapsed() / 1e6;
        const double firstCpuMs = threadCpuMs() - cpu;
        if (cold) {
            coldTurnCpuMs = firstCpuMs;
        } else {
            longestTurnMs = std::max(longestTurnMs, firstWallMs);
            longestTurnCpuMs = std::max(longestTurnCpuMs, firstCpuMs);
        }
        for (int i = 0; i < 4; ++i) {
            turn.restart();
            cpu = threadCpuMs();
            QApplication::processEvents();
            const double spent = threadCpuMs() - cpu;
            if (cold) {
                coldTurnCpuMs = std::max(coldTurnCpuMs, spent);
            } else {
                longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
                longestTurnCpuMs = std::max(longestTurnCpuMs, spent);
            }
            laterTurnsCpuMs += spent;
        }
        cold = false;
        if (view->rewardModel()->rowCount() != 600 ||
            view->rewardList()->height() != view->rewardList()->contentHeight(view->rewardList()->width()))
            state.SkipWithError("the shop did not show all 600 rewards");
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["longest_turn_cpu_ms"] = longestTurnCpuMs;
    if (coldTurnCpuMs > 0)
        state.counters["cold_longest_turn_cpu_ms"] = coldTurnCpuMs;
    state.counters["later_turns_cpu_ms"] = benchmark::Counter(laterTurnsCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShopCompleteTwentyPacksOfThirty)->Unit(benchmark::kMillisecond);

// Scrolling the shop's column by one screenful through its 600 cards.
void BM_ShopScrollOneScreenful(benchmark::State& state) {
    Services& f = fixture();
    RewardsShopView view(f.services.get());
    view.resize(900, 780);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    const int page = view.scrollArea()->viewport()->height();
    int value = 0;
    for (auto _ : state) {
        value += page;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view.repaint();
    }
}
BENCHMARK(BM_ShopScrollOneScreenful)->Unit(benchmark::kMillisecond);

// ---- The Gear tab at 1x and 10x a heavy user's library: 50 (500) order
// packs of 40 directives, each needing two pieces of 100 (1,000) named
// pieces of gear, all of them owned.
//   BM_GearOpenAtScale/S: the tab made, shown and painted, as a switch to it
//   does, in the UI thread's processor time (median and worst).
//   BM_GearAfterAnotherChangeAtScale/S: an engine announcement that leaves
//   the packs and the gear as they are (an order assigned), with the tab
//   open, and the painting it asks for.
//   BM_GearScrollStepAtScale/S: one wheel step (three lines) down the list.
struct ScaledLibrary {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    std::unique_ptr<AppServices> services;

    explicit ScaledLibrary(int scale) {
        StorageService storage(store.get(), &clock);
        const int gearCount = 100 * scale;
        QStringList gear;
        for (int i = 0; i < gearCount; ++i)
            gear.append(QStringLiteral("gear item %1").arg(i));
        QList<OrderPack> packs;
        for (int p = 0; p < 50 * scale; ++p) {
            OrderPack pack{.id = QStringLiteral("pack-%1").arg(p), .title = QStringLiteral("Pack %1").arg(p)};
            for (int d = 0; d < 40; ++d) {
                const int n = p * 40 + d;
                pack.orders.append(OrderItem{
                    .id = QStringLiteral("directive-%1").arg(n),
                    .title = QStringLiteral("Directive %1").arg(n),
                    .requiredEquipment = {gear.at(n % gearCount).toUpper(), gear.at((n * 7 + 3) % gearCount)}});
            }
            packs.append(pack);
        }
        storage.savePacks(packs);
        storage.saveOwnedEquipment(gear);
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get(), &clock);
        QCoro::waitFor(services->start());
        // The library read on the loader is in before anything is timed.
        while (!services->engine()->isPacksLoaded())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

double cpuNowMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void reportCpu(benchmark::State& state, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    state.counters["ui_cpu_ms"] = values.empty() ? 0 : values[values.size() / 2];
    state.counters["ui_cpu_max_ms"] = values.empty() ? 0 : values.back();
    // The least is what the work itself costs on this machine; the median
    // and the worst add what other processes took from it.
    state.counters["ui_cpu_min_ms"] = values.empty() ? 0 : values.front();
}

void BM_GearOpenAtScale(benchmark::State& state) {
    ScaledLibrary library(int(state.range(0)));
    std::vector<double> cpu;
    for (auto _ : state) {
        const double before = cpuNowMs();
        auto view = std::make_unique<InventoryView>(library.services.get());
        view->resize(900, 780);
        view->show();
        view->repaint();
        cpu.push_back(cpuNowMs() - before);
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    reportCpu(state, cpu);
}
BENCHMARK(BM_GearOpenAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(10);

// The tab open over the scaled library, shown and laid out.
struct OpenGear {
    ScaledLibrary library;
    InventoryView view{library.services.get()};
    explicit OpenGear(int scale) : library(scale) {
        view.resize(900, 780);
        view.show();
        QApplication::processEvents();
    }
};

void BM_GearAfterAnotherChangeAtScale(benchmark::State& state) {
    OpenGear open(int(state.range(0)));
    ScaledLibrary& library = open.library;
    std::vector<double> cpu;
    int number = 0;
    for (auto _ : state) {
        const double before = cpuNowMs();
        library.services->engine()->assignOrder(OrderItem{.title = QStringLiteral("Another %1").arg(++number)});
        QApplication::processEvents();
        cpu.push_back(cpuNowMs() - before);
    }
    reportCpu(state, cpu);
}
BENCHMARK(BM_GearAfterAnotherChangeAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GearScrollStepAtScale(benchmark::State& state) {
    OpenGear open(int(state.range(0)));
    InventoryView& view = open.view;
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    std::vector<double> cpu;
    for (auto _ : state) {
        const double before = cpuNowMs();
        bar->setValue(bar->value() + 3 * bar->singleStep() >= bar->maximum() ? 0
                                                                             : bar->value() + 3 * bar->singleStep());
        view.repaint();
        QApplication::processEvents();
        cpu.push_back(cpuNowMs() - before);
    }
    reportCpu(state, cpu);
}
BENCHMARK(BM_GearScrollStepAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(60);

// ---- The Player's home screen over the heavy demo profile at 1x and 10x
// (10,000 / 100,000 history entries, 300 / 3,000 running orders, 50 / 500
// order packs, 2,000 / 20,000 chat messages) with 50 / 500 quests more in
// the library, in a window of a desktop's size.
//   BM_OrdersTabAtScale/S: the switch from the Quests tab to the Orders tab
//   (the dashboard) and the turns of the loop until it is idle again, as
//   after a click, in the UI thread's processor time (median and worst).
//   BM_QuestsTabAtScale/S: the same for the switch from Orders to Quests.
//   BM_DashboardScrollStepAtScale/S: one wheel step (three lines) down the
//   dashboard and the turns until idle.
struct ScaledHome {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HomeScreen> home;
    int scale = 0;

    explicit ScaledHome(int scaleFactor) : scale(scaleFactor) {
        QCoro::waitFor(DemoProfileWriter::write(store.get(), DemoProfileOptions{.heavy = true, .scale = scaleFactor}));
        store->setString(QStringLiteral("app_active_role"), QStringLiteral("player"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        // The history and the library read on the loader are in before anything is timed.
        while (!services->engine()->isHistoryLoaded() || !services->engine()->isPacksLoaded())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const QuestPack library = questLibrary(50 * scaleFactor, QStringLiteral("Many quests"));
        auto saving = services->quests()->saveQuestPack(library);
        QCoro::waitFor(saving);
        home = std::make_unique<HomeScreen>(services.get());
        home->resize(1180, 780);
        home->show();
        settle();
        // A pairing request's dialog would cover every frame: answered first, as a user does.
        for (int i = 0; i < 10; ++i) {
            auto* decline = home->window()->findChild<QAbstractButton*>(QStringLiteral("incomingPairingDecline"));
            if (!decline)
                break;
            decline->click();
            settle();
        }
    }

    // The event loop's turns until one finds nothing to do (at most a
    // hundred, so a ticking timer cannot keep it going), deferred deletions
    // included, as the application's own loop runs them. Returns the longest
    // turn's processor time: the time the window could not answer.
    double settle() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        double longest = 0;
        for (int turn = 0; turn < 100; ++turn) {
            const double before = cpuNowMs();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, cpuNowMs() - before);
            if (!busy)
                break;
        }
        return longest;
    }
};

std::unique_ptr<ScaledHome> scaledHome;

ScaledHome& homeAtScale(int scale) {
    if (!scaledHome || scaledHome->scale != scale) {
        scaledHome.reset();  // one scaled profile at a time
        scaledHome = std::make_unique<ScaledHome>(scale);
    }
    return *scaledHome;
}

// One action and the turns of the loop until it is idle again: the whole in
// `cpu`, and the longest single turn so far in `longestTurn` (the action's
// own, or one of those after it that lay out, paint and make the cards just
// outside the view).
void timeTurns(ScaledHome& fixture, const std::function<void()>& action, std::vector<double>& cpu,
               double& longestTurn) {
    const double before = cpuNowMs();
    action();
    const double acted = cpuNowMs() - before;
    const double laterTurn = fixture.settle();
    cpu.push_back(cpuNowMs() - before);
    longestTurn = std::max({longestTurn, acted, laterTurn});
}

// The whole (ui_cpu_ms, ui_cpu_max_ms) and the longest turn of any iteration
// (longest_turn_cpu_ms).
void reportTurns(benchmark::State& state, const std::vector<double>& cpu, double longestTurn) {
    reportCpu(state, cpu);
    state.counters["longest_turn_cpu_ms"] = longestTurn;
}

void switchAtScale(benchmark::State& state, int from, int to) {
    ScaledHome& fixture = homeAtScale(int(state.range(0)));
    std::vector<double> cpu;
    double longestTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.home->selectTab(from);
        fixture.settle();
        state.ResumeTiming();
        timeTurns(
            fixture, [&] { fixture.home->selectTab(to); }, cpu, longestTurn);
    }
    reportTurns(state, cpu, longestTurn);
}

constexpr int kOrdersTab = 0;
constexpr int kQuestsTab = 1;

void BM_OrdersTabAtScale(benchmark::State& state) { switchAtScale(state, kQuestsTab, kOrdersTab); }
BENCHMARK(BM_OrdersTabAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_QuestsTabAtScale(benchmark::State& state) { switchAtScale(state, kOrdersTab, kQuestsTab); }
BENCHMARK(BM_QuestsTabAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_DashboardScrollStepAtScale(benchmark::State& state) {
    ScaledHome& fixture = homeAtScale(int(state.range(0)));
    fixture.home->selectTab(kOrdersTab);
    fixture.settle();
    auto* scroll = fixture.home->currentTabScreen()->findChild<QScrollArea*>(QStringLiteral("playerDashboardScroll"));
    if (!scroll) {
        state.SkipWithError("no dashboard scroll area");
        return;
    }
    QScrollBar* bar = scroll->verticalScrollBar();
    std::vector<double> cpu;
    double longestTurn = 0;
    for (auto _ : state) {
        const int next = bar->value() + 3 * bar->singleStep();
        timeTurns(
            fixture, [&] { bar->setValue(next >= bar->maximum() ? 0 : next); }, cpu, longestTurn);
    }
    reportTurns(state, cpu, longestTurn);
}
BENCHMARK(BM_DashboardScrollStepAtScale)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The application's own look: the style sheet is part of what a screen costs.
    ThemeColors::apply(AppThemes::all().first().toThemeData());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    scaledHome.reset();
    return 0;
}
