// The quest studio over a library of 200 quests and the quest editor on a
// quest of 50 steps: opening each (built, shown, laid out) and one drag
// reorder in the editor (press on a handle, move to the far end, release).
#include "app/app_services.h"
#include "core/theme/app_theme.h"
#include "domain/quest_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "views/director/quests/quest_editor.h"
#include "views/director/quests/quest_step_list.h"
#include "views/director/quests/quest_step_row.h"
#include "views/director/quests/quest_studio_view.h"
#include "widgets/draggable_dialog.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"

#include <QApplication>
#include <QMouseEvent>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <ctime>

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

Quest benchQuest(int index, int steps) {
    Quest quest{.title = QStringLiteral("Quest %1").arg(index),
                .description = QStringLiteral("A chain of directives for the evening, one after the other."),
                .category = QStringLiteral("Evening"),
                .createdAt = recordTime()};
    for (int s = 0; s < steps; ++s)
        quest.steps.append(QuestStep{.orderIndex = s + 1,
                                     .title = QStringLiteral("Step %1 of quest %2").arg(s + 1).arg(index),
                                     .description = QStringLiteral("Hold the posture until the timer ends."),
                                     .durationType = s % 2 ? DurationType::actionTimer : DurationType::instant,
                                     .actionDurationSeconds = 90,
                                     .rewardTokens = 5});
    return quest;
}

struct Library {
    std::unique_ptr<PreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;
    Quest longQuest = benchQuest(999, 50);

    Library() {
        qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
        services = std::make_unique<AppServices>(store.get());
        QCoro::waitFor(services->start());
        for (int i = 0; i < 200 - 3; ++i)  // with the three built-in quests: 200
            QCoro::waitFor(services->quests()->saveCustomQuest(benchQuest(i, 1 + i % 8)));
    }
};

std::unique_ptr<Library> library;

Library& theLibrary() {
    if (!library)
        library = std::make_unique<Library>();
    return *library;
}

void send(QWidget* target, QEvent::Type type, QPoint local) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void BM_QuestStudioOpen(benchmark::State& state) {
    Library& l = theLibrary();
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        countIteration(state);
        countOn();
        auto* view = new QuestStudioView(l.services.get(), &window);
        view->resize(1180, 780);
        view->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->questCards().size());
        countOff();
        state.PauseTiming();
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
        countOn();
    }
    countOff();
    state.counters["quests"] = double(l.services->quests()->allQuests().size());
}
BENCHMARK(BM_QuestStudioOpen)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

// Until every quest in and near the view has its card (the later turns included).
void BM_QuestStudioFullyBuilt(benchmark::State& state) {
    Library& l = theLibrary();
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    // The first iteration warms the caches and is left out of the longest turn.
    double longestTurnMs = 0;
    bool warm = false;
    for (auto _ : state) {
        countIteration(state);
        countOn();
        double start = threadCpuMs();
        auto* view = new QuestStudioView(l.services.get(), &window);
        view->resize(1180, 780);
        view->show();
        QApplication::processEvents();
        // Each later turn on its own: none may keep the window from its events for long.
        // And the turns after: the cards just outside the view come once
        // the window has been painted.
        for (int after = 0; after < 4;) {
            if (view->isComplete())
                ++after;
            const double now = threadCpuMs();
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
        delete view;
        QApplication::processEvents();
        state.ResumeTiming();
        countOn();
    }
    countOff();
    state.counters["longest_turn_cpu_ms"] = longestTurnMs;
}
BENCHMARK(BM_QuestStudioFullyBuilt)->Iterations(3)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

void BM_QuestEditorOpen(benchmark::State& state) {
    Library& l = theLibrary();
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        countIteration(state);
        countOn();
        DraggableDialog* dialog = QuestEditor::open(&window, l.services.get(), l.longQuest);
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog);
        countOff();
        state.PauseTiming();
        dialog->done();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        countOn();
    }
    countOff();
    state.counters["steps"] = double(l.longQuest.steps.size());
}
BENCHMARK(BM_QuestEditorOpen)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

void BM_QuestEditorDragReorder(benchmark::State& state) {
    Library& l = theLibrary();
    QWidget window;
    window.resize(1180, 780);
    window.show();
    QApplication::processEvents();
    DraggableDialog* dialog = QuestEditor::open(&window, l.services.get(), l.longQuest);
    QApplication::processEvents();
    auto* editor = qobject_cast<QuestEditor*>(dialog->content());
    QuestStepList* list = editor->stepList();
    while (!list->isComplete())
        QApplication::processEvents();
    QApplication::processEvents();
    bool down = true;
    for (auto _ : state) {
        countIteration(state);
        countOn();
        // First row to the end, then the last row back to the top.
        const QList<QuestStepRow*> rows = list->rows();
        QuestStepRow* moving = down ? rows.constFirst() : rows.constLast();
        const int targetY = down ? list->height() - 2 : 2;
        QWidget* handle = moving->dragHandle();
        const QPoint start = handle->rect().center();
        send(handle, QEvent::MouseButtonPress, start);
        send(handle, QEvent::MouseMove, handle->mapFrom(list, QPoint(start.x(), targetY)));
        send(handle, QEvent::MouseButtonRelease, handle->mapFrom(list, QPoint(start.x(), targetY)));
        QApplication::processEvents();
        down = !down;
    }
    countOff();
    state.counters["steps"] = double(editor->steps().size());
    dialog->done();
}
BENCHMARK(BM_QuestEditorDragReorder)->Apply(valgrindIterations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // A focused field's blinking cursor repaints on its own clock, which under
    // valgrind (slow) would land inside the counted parts.
    QApplication::setCursorFlashTime(0);
    // The application's own look: the style sheet is part of what a screen costs.
    ThemeColors::apply(AppThemes::all().first().toThemeData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    library.reset();
    return 0;
}
