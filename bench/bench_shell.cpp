// Switching tabs and pushing a page on the home screen over the heavy demo
// profile (10,000 history entries, 5,000 chat messages); each iteration is
// the switch or the push and the event loop's turns until it is idle again,
// as after a click: the posted layouts, then the one frame that shows them.
// A forced repaint() before those turns would paint the window before its
// layouts ran and then again after them, timing a frame no user waits for.
// The Director's lists are measured at 1x and 10x a heavy user's data too
// (`DemoProfileOptions::scale`, with 50 or 500 quests in the library), in the
// UI thread's processor time:
//   BM_DirectorTabAtScale/T/S: switching to tab T (1 the quest studio, 2 the
//   packs, 3 the partners) from the tab before it, the switch's own turn and
//   every turn after it until the loop is idle (the old tab's screen goes in
//   those turns too): the whole switch and its longest turn, medians;
//   BM_QuestStudioScrollStepAtScale/S: one wheel step (three lines) down the
//   quest studio.
#include "app/app_services.h"
#include "domain/quest_service.h"
#include "platform/shared_thread_pool.h"
#include "platform/sqlite_preferences_store.h"
#include "quest_library.h"
#include "support/demo_profile.h"
#include "views/director/quests/quest_studio_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/home_tabs.h"
#include "views/shell/screens.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// This thread's processor time: on a shared machine the clock also counts
// the stretches the thread waited for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts the frames the window paints (each is one update request to it)
// and notes when the first one after a mark was done: the moment the user
// sees the change, which may come before the event loop is idle again.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget* window) : QObject(window), _window(window) {
        window->installEventFilter(this);
        _clock.start();
    }
    int frames = 0;
    // The longest single turn of the last settle(), by the clock and by this
    // thread's processor time: a switch whose cards come over several turns
    // keeps the window answering as long as no one turn is long.
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;

    // Runs the event loop's turns until one finds nothing to do (at most a
    // hundred, so a ticking timer cannot keep it going), and paints the
    // window if none of them did. Returns the frames painted.
    int settle() {
        const int before = frames;
        longestTurnMs = 0;
        longestTurnCpuMs = 0;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (int turn = 0; turn < 100; ++turn) {
            QElapsedTimer turnClock;
            turnClock.start();
            const double cpuStart = threadCpuMs();
            QCoreApplication::sendPostedEvents();
            // Outside a running event loop Qt keeps deferred deletions for
            // ever; the application's loop runs them in the turn after the
            // switch, so the old tab's screen goes here too (kept, every
            // switch left its screen alive and the window grew without end).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
            longestTurnMs = std::max(longestTurnMs, static_cast<double>(turnClock.nsecsElapsed()) / 1e6);
            longestTurnCpuMs = std::max(longestTurnCpuMs, threadCpuMs() - cpuStart);
            if (!busy)
                break;
        }
        if (frames > before)
            return frames - before;
        _window->repaint();
        _frameDone();
        return 1;
    }

    void mark() {
        _markNs = _clock.nsecsElapsed();
        _firstFrameDoneNs = -1;
    }
    // Since the mark; 0 when no frame was painted since.
    double firstFrameMs() const {
        return _firstFrameDoneNs < 0 ? 0 : static_cast<double>(_firstFrameDoneNs - _markNs) / 1e6;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest || watched != _window)
            return QObject::eventFilter(watched, event);
        // Painted here rather than after the filter, so the frame's end is seen.
        watched->event(event);
        _frameDone();
        return true;
    }

private:
    void _frameDone() {
        ++frames;
        if (_firstFrameDoneNs < 0)
            _firstFrameDoneNs = _clock.nsecsElapsed();
    }

    QWidget* _window;
    QElapsedTimer _clock;
    qint64 _markNs = 0;
    qint64 _firstFrameDoneNs = -1;
};

struct HeavyHome {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    std::unique_ptr<HomeScreen> home;
    FrameCounter* frameCounter = nullptr;

    // `quests` more quests in a quest pack of their own.
    explicit HeavyHome(const QString& role, int scale = 1, int quests = 0) {
        QCoro::waitFor(DemoProfileWriter::write(store.get(), DemoProfileOptions{.heavy = true, .scale = scale}));
        store->setString(QStringLiteral("app_active_role"), role);
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        if (quests > 0)
            addQuestLibrary(quests);
        home = std::make_unique<HomeScreen>(services.get());
        home->resize(1180, 780);
        home->show();
        frameCounter = new FrameCounter(home.get());
        settle();
        declinePendingRequests();
    }
    // The demo profile holds a pairing request, whose dialog the Director's
    // home opens over everything until it is answered: a user answers it
    // before switching tabs, and the switches are timed without the dimmed
    // barrier painted over every frame.
    void declinePendingRequests() {
        for (int i = 0; i < 10; ++i) {
            auto* decline = home->window()->findChild<QAbstractButton*>(QStringLiteral("incomingPairingDecline"));
            if (!decline)
                return;
            decline->click();
            settle();
        }
    }
    void addQuestLibrary(int quests) {
        const QuestPack library = questLibrary(quests, QStringLiteral("The quest library"));
        auto saving = services->quests()->saveQuestPack(library);
        QCoro::waitFor(saving);
    }
    int settle() { return frameCounter->settle(); }
};

// Made on first use and destroyed before the application object goes.
std::unique_ptr<HeavyHome> heavy;
std::unique_ptr<HeavyHome> heavyDirector;
std::unique_ptr<HeavyHome> scaledDirector;
int scaledDirectorScale = 0;

HeavyHome& heavyHome() {
    if (!heavy)
        heavy = std::make_unique<HeavyHome>(QStringLiteral("player"));
    return *heavy;
}

HeavyHome& heavyDirectorHome() {
    if (!heavyDirector) {
        heavy.reset();  // one heavy profile at a time
        heavyDirector = std::make_unique<HeavyHome>(QStringLiteral("director"));
    }
    return *heavyDirector;
}

constexpr int kQuestsAtOneTimes = 50;

HeavyHome& scaledDirectorHome(int scale) {
    if (!scaledDirector || scaledDirectorScale != scale) {
        heavy.reset();
        heavyDirector.reset();
        scaledDirector.reset();
        scaledDirector = std::make_unique<HeavyHome>(QStringLiteral("director"), scale, kQuestsAtOneTimes * scale);
        scaledDirectorScale = scale;
    }
    return *scaledDirector;
}

void BM_SwitchTab(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    const int tabs = int(HomeTabs::of(fixture.home->currentRole()).size());
    int next = 0;
    int frames = 0;
    for (auto _ : state) {
        next = (next + 1) % tabs;
        fixture.home->selectTab(next);
        frames += fixture.settle();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwitchTab)->Unit(benchmark::kMillisecond);

// Switching to one tab from the one before it: the mean over all tabs hides
// the heaviest. Only the switch to the tab and the turns that show it are
// timed.
void switchToTab(benchmark::State& state, HeavyHome& fixture) {
    const int tabs = int(HomeTabs::of(fixture.home->currentRole()).size());
    const int tab = int(state.range(0));
    if (tab >= tabs) {
        state.SkipWithError("no such tab");
        return;
    }
    double worstMs = 0;
    double showMs = 0;
    double firstFrameMs = 0;
    double cpuMs = 0;
    double worstCpuMs = 0;
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    int frames = 0;
    for (auto _ : state) {
        fixture.home->selectTab((tab + tabs - 1) % tabs);
        fixture.settle();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        fixture.frameCounter->mark();
        fixture.home->selectTab(tab);
        const qint64 shown = timer.nsecsElapsed();
        const double shownCpu = threadCpuMs() - cpuStart;
        frames += fixture.settle();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpuStart;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        cpuMs += cpu;
        worstCpuMs = std::max(worstCpuMs, cpu);
        showMs += static_cast<double>(shown) / 1e6;
        firstFrameMs += fixture.frameCounter->firstFrameMs();
        // A click's switch is a turn of its own; the layouts and paints it
        // posted come in the turns after it.
        longestTurnMs =
            std::max({longestTurnMs, static_cast<double>(shown) / 1e6, fixture.frameCounter->longestTurnMs});
        longestTurnCpuMs = std::max({longestTurnCpuMs, shownCpu, fixture.frameCounter->longestTurnCpuMs});
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["longest_turn_cpu_ms"] = longestTurnCpuMs;
    // The same by the UI thread's processor time.
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["worst_cpu_ms"] = worstCpuMs;
    // Where a switch's time goes: showing the tab (making and showing its
    // widgets) comes before the turns that lay it out and paint it, and the
    // first frame may be followed by a smaller one.
    state.counters["show_ms"] = benchmark::Counter(showMs, benchmark::Counter::kAvgIterations);
    state.counters["first_frame_ms"] = benchmark::Counter(firstFrameMs, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
void BM_SwitchToTab(benchmark::State& state) { switchToTab(state, heavyHome()); }
BENCHMARK(BM_SwitchToTab)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Director's tabs of the same profile: 0 is "Control", its dashboard.
void BM_SwitchToDirectorTab(benchmark::State& state) { switchToTab(state, heavyDirectorHome()); }
BENCHMARK(BM_SwitchToDirectorTab)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The push alone: the page appears and is painted.
void BM_PushPage(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    fixture.home->selectTab(0);
    fixture.settle();
    double worstMs = 0;
    int frames = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fixture.home->pages()->push(Screens::rewardsShopPage(fixture.services.get()));
        frames += fixture.settle();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        worstMs = std::max(worstMs, ms);
        fixture.home->pages()->back();
        fixture.settle();
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PushPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PushAndPopPage(benchmark::State& state) {
    HeavyHome& fixture = heavyHome();
    fixture.home->selectTab(0);
    for (auto _ : state) {
        fixture.home->pages()->push(Screens::rewardsShopPage(fixture.services.get()));
        fixture.settle();
        fixture.home->pages()->back();
        fixture.settle();
    }
}
BENCHMARK(BM_PushAndPopPage)->Unit(benchmark::kMillisecond);

double middle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_DirectorTabAtScale(benchmark::State& state) {
    const int tab = int(state.range(0));
    HeavyHome& director = scaledDirectorHome(int(state.range(1)));
    std::vector<double> whole, longest;
    for (auto _ : state) {
        director.home->selectTab(tab - 1);
        director.settle();
        const double start = threadCpuMs();
        director.home->selectTab(tab);
        const double switchTurn = threadCpuMs() - start;
        director.settle();
        whole.push_back(threadCpuMs() - start);
        longest.push_back(std::max(switchTurn, director.frameCounter->longestTurnCpuMs));
    }
    state.counters["switch_cpu_ms"] = middle(whole);
    state.counters["longest_turn_cpu_ms"] = middle(longest);
}
// In the order of the scales, so each profile is written once.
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
    HeavyHome& director = scaledDirectorHome(int(state.range(0)));
    director.home->selectTab(1);
    director.settle();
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
    state.counters["ui_cpu_ms"] = middle(cpu);
    state.counters["ui_cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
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
    heavy.reset();
    heavyDirector.reset();
    scaledDirector.reset();
    return 0;
}
