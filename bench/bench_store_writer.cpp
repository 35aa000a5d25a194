// How long completing an order holds the UI thread when the statistics carry a
// long history, on a database file as the application opens it (WAL,
// synchronous FULL). The timed part is what runs on the UI thread: the
// completion itself and the event-loop turn in which its saves start. The
// time until both keys are on disk is reported beside it.
#include "../tests/domain/order_engine_fixture.h"
#include "views/player/stats/stats_history_model.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

UserStats statsWithHistory(qsizetype entries, const QDateTime& now) {
    UserStats stats;
    stats.history.reserve(entries);
    for (qsizetype i = 0; i < entries; ++i)
        stats.history.append(DisciplineLogEntry{.id = QString::number(1'750'000'000'000LL + i),
                                                .orderTitle = QStringLiteral("Immediate Workspace Reset"),
                                                .category = QStringLiteral("Discipline"),
                                                .tokenDelta = 15,
                                                .reason = QStringLiteral("Completed: Immediate Workspace Reset"),
                                                .timestamp = now.addSecs(-60 * i)});
    return stats;
}

// Waits until the completion's writes are committed, wherever they run.
void waitUntilWritten(PreferencesStore& store) { store.waitForQueuedWrites(); }

// A store file opened as the application opens it, holding statistics with
// `historySize` entries, and an engine over it. start() reads it in, after
// whatever the benchmark connects to the engine first.
struct CompletionRig {
    QTemporaryDir dir;
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir.path());
    ManualClock clock{localTime(2025, 6, 10, 12, 0)};
    StorageService storage{store.get(), &clock};
    OrderEngine engine{&storage, &clock};

    explicit CompletionRig(qsizetype historySize) { storage.saveUserStats(statsWithHistory(historySize, clock.now())); }

    void start() {
        engine.init();
        runSaves();
        waitUntilWritten(*store);
    }

    QString assignAndSave() {
        const QString id = engine.assignOrder(directive(QStringLiteral("Bench"))).id;
        runSaves();
        waitUntilWritten(*store);
        return id;
    }

    // The UI thread's share of a completion, in ms: the call and the turn in
    // which its saves start.
    double complete(const QString& id) {
        QElapsedTimer timer;
        timer.start();
        engine.completeOrder(id);
        runSaves();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
};

// Every completion benchmark runs at the three history sizes, each 20 times:
// the figure is the worst of them.
void historySizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1'000)->Arg(10'000)->Arg(50'000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
}

void BM_CompleteOrderUiThread(benchmark::State& state) {
    CompletionRig rig(state.range(0));
    rig.start();

    double worstMs = 0;
    double writtenMsTotal = 0;
    for (auto _ : state) {
        const QString id = rig.assignAndSave();
        QElapsedTimer written;
        written.start();
        const double blockedMs = rig.complete(id);
        waitUntilWritten(*rig.store);
        writtenMsTotal += static_cast<double>(written.nsecsElapsed()) / 1e6;

        state.SetIterationTime(blockedMs / 1e3);
        worstMs = std::max(worstMs, blockedMs);
    }
    state.counters["history_entries"] = static_cast<double>(rig.engine.stats().history.size());
    state.counters["ui_blocked_worst_ms"] = worstMs;
    state.counters["on_disk_after_ms"] = writtenMsTotal / static_cast<double>(state.iterations());
    state.counters["stored_bytes"] =
        static_cast<double>(rig.store->getString(StorageService::kUserStatsKey).value_or(QString()).size());
}
BENCHMARK(BM_CompleteOrderUiThread)->Apply(historySizes);

// As above with the Player's statistics screen open: its model takes the
// history again on every announcement and keeps it, so each completion
// changes a history that is shared with the model (and with the snapshot the
// writer encodes).
void BM_CompleteOrderStatsScreenOpen(benchmark::State& state) {
    CompletionRig rig(state.range(0));
    StatsHistoryModel model;
    QObject::connect(&rig.engine, &OrderEngine::changed, &model, [&] { model.setHistory(rig.engine.stats().history); });
    rig.start();

    double worstMs = 0;
    for (auto _ : state) {
        const QString id = rig.assignAndSave();
        const double blockedMs = rig.complete(id);
        waitUntilWritten(*rig.store);
        state.SetIterationTime(blockedMs / 1e3);
        worstMs = std::max(worstMs, blockedMs);
    }
    if (model.rowCount() != rig.engine.stats().history.size())
        state.SkipWithError("the model lost track of the history");
    state.counters["history_entries"] = static_cast<double>(model.rowCount());
    state.counters["ui_blocked_worst_ms"] = worstMs;
}
BENCHMARK(BM_CompleteOrderStatsScreenOpen)->Apply(historySizes);

// Completions one right after another, so the writer is usually still encoding
// the previous snapshot when the next completion changes the history.
void BM_CompleteOrdersBackToBack(benchmark::State& state) {
    CompletionRig rig(state.range(0));
    rig.start();

    double worstMs = 0;
    for (auto _ : state) {
        const QString id = rig.engine.assignOrder(directive(QStringLiteral("Bench"))).id;
        const double blockedMs = rig.complete(id);
        state.SetIterationTime(blockedMs / 1e3);
        worstMs = std::max(worstMs, blockedMs);
    }
    waitUntilWritten(*rig.store);
    state.counters["ui_blocked_worst_ms"] = worstMs;
}
BENCHMARK(BM_CompleteOrdersBackToBack)->Apply(historySizes);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
