// The Director's home over the heavy demo profile at 1x and 10x a heavy
// user's data (`DemoProfileOptions::scale`), with 50 (500) quests of five
// steps in the quest library as well, in the UI thread's processor time:
//   BM_DirectorTabAtScale/T/S: switching to tab T (1 the quest studio, 2 the
//   packs, 3 the partners) from the tab before it, the switch's own turn and
//   every turn after it until the loop is idle: the whole switch and its
//   longest turn (the old tab's screen goes in those turns too);
//   BM_QuestStudioScrollStepAtScale/S: one wheel step (three lines) down the
//   quest studio.
#include "app/app_services.h"
#include "domain/quest_service.h"
#include "platform/shared_thread_pool.h"
#include "platform/sqlite_preferences_store.h"
#include "support/demo_profile.h"
#include "support/record_time.h"
#include "views/director/quests/quest_studio_view.h"
#include "views/shell/home_screen.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int kQuestsAtOneTimes = 50;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Turns {
    double totalMs = 0;
    double longestMs = 0;
};

// The event loop's turns until one finds nothing to do (at most a hundred,
// so a ticking timer cannot keep it going), deferred deletions included, as
// the application's loop runs them.
Turns settle() {
    Turns turns;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100; ++turn) {
        const double start = threadCpuMs();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
        const double spent = threadCpuMs() - start;
        turns.totalMs += spent;
        turns.longestMs = std::max(turns.longestMs, spent);
        if (!busy)
            break;
    }
    return turns;
}

Quest libraryQuest(int number) {
    Quest quest{.id = QStringLiteral("bench-quest-%1").arg(number),
                .title = QStringLiteral("Quest number %1").arg(number),
                .description = QStringLiteral("A chain of directives that builds on itself."),
                .category = QStringLiteral("Endurance"),
                .bonusTokensOnComplete = 25,
                .createdAt = recordTime()};
    for (int step = 0; step < 5; ++step)
        quest.steps.append(QuestStep{.id = QStringLiteral("bench-step-%1-%2").arg(number).arg(step),
                                     .orderIndex = step + 1,
                                     .title = QStringLiteral("Step %1").arg(step + 1),
                                     .rewardTokens = 10});
    return quest;
}

struct DirectorHome {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HomeScreen> home;

    explicit DirectorHome(int scale) {
        QCoro::waitFor(DemoProfileWriter::write(store.get(), DemoProfileOptions{.heavy = true, .scale = scale}));
        store->setString(QStringLiteral("app_active_role"), QStringLiteral("director"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        QuestPack library{.title = QStringLiteral("The quest library"), .createdAt = recordTime()};
        for (int q = 0; q < kQuestsAtOneTimes * scale; ++q)
            library.quests.append(libraryQuest(q));
        auto saving = services->quests()->saveQuestPack(library);
        QCoro::waitFor(saving);
        home = std::make_unique<HomeScreen>(services.get());
        home->resize(1180, 780);
        home->show();
        settle();
        declinePendingRequests();
    }
    // The profile's pairing request opens its dialog over the home: answered
    // first, as a user does before switching tabs.
    void declinePendingRequests() {
        for (int i = 0; i < 10; ++i) {
            auto* decline = home->window()->findChild<QAbstractButton*>(QStringLiteral("incomingPairingDecline"));
            if (!decline)
                return;
            decline->click();
            settle();
        }
    }
};

// One profile at a time, made again only when the scale changes.
std::unique_ptr<DirectorHome> current;
int currentScale = 0;

DirectorHome& directorHome(int scale) {
    if (!current || currentScale != scale) {
        current.reset();
        current = std::make_unique<DirectorHome>(scale);
        currentScale = scale;
    }
    return *current;
}

double middle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_DirectorTabAtScale(benchmark::State& state) {
    const int tab = int(state.range(0));
    DirectorHome& director = directorHome(int(state.range(1)));
    std::vector<double> whole, longest;
    for (auto _ : state) {
        director.home->selectTab(tab - 1);
        settle();
        const double start = threadCpuMs();
        director.home->selectTab(tab);
        const double switchTurn = threadCpuMs() - start;
        const Turns after = settle();
        whole.push_back(switchTurn + after.totalMs);
        longest.push_back(std::max(switchTurn, after.longestMs));
    }
    state.counters["switch_cpu_ms"] = middle(whole);
    state.counters["longest_turn_cpu_ms"] = middle(longest);
}
BENCHMARK(BM_DirectorTabAtScale)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({1, 10})
    ->Args({2, 10})
    ->Args({3, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_QuestStudioScrollStepAtScale(benchmark::State& state) {
    DirectorHome& director = directorHome(int(state.range(0)));
    director.home->selectTab(1);
    settle();
    auto* studio = director.home->findChild<QuestStudioView*>();
    if (!studio) {
        state.SkipWithError("no quest studio");
        return;
    }
    QScrollBar* bar = studio->findChild<QScrollArea*>(QStringLiteral("questStudioScroll"))->verticalScrollBar();
    std::vector<double> cpu;
    for (auto _ : state) {
        const double start = threadCpuMs();
        const int next = bar->value() + 3 * bar->singleStep();
        bar->setValue(next >= bar->maximum() ? 0 : next);
        studio->repaint();
        QApplication::processEvents();
        cpu.push_back(threadCpuMs() - start);
    }
    std::sort(cpu.begin(), cpu.end());
    state.counters["ui_cpu_ms"] = cpu[cpu.size() / 2];
    state.counters["ui_cpu_max_ms"] = cpu.back();
}
BENCHMARK(BM_QuestStudioScrollStepAtScale)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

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
    current.reset();
    return 0;
}
