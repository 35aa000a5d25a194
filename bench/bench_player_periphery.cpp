// The Player's statistics over a history of 10,000 entries (opening the tab,
// and scrolling one screenful of the log) and the rewards shop over 20 reward
// packs of 30 rewards (building it, the turns that follow, and scrolling it).
// The Gear tab over 1,000 items and the quest library over 500 quests, ten
// times what a Player keeps, opened.
// Each iteration includes the repaint that shows the result.
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/storage_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"
#include "quest_library.h"
#include "views/player/inventory/inventory_view.h"
#include "views/player/quests/player_quests_view.h"
#include "views/player/shop/reward_list_model.h"
#include "views/player/shop/reward_list_view.h"
#include "views/player/shop/rewards_shop_view.h"
#include "views/player/stats/stats_view.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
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
    return 0;
}
