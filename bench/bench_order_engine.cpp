// The order engine's hot paths: the one-second tick and a completion with a
// long history, on a store that counts its writes.
#include "../tests/domain/order_engine_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

OrderItem longRunningDirective(int index) {
    OrderItem order = directive(QStringLiteral("Directive %1").arg(index), VerificationType::honorCheck,
                                DurationType::actionWithDeadline);
    order.actionDurationSeconds = 1'000'000;
    order.durationMinutes = 60 * 24 * 365;
    return order;
}

// An engine holding `count` active orders, every action timer running.
void fillWithRunningOrders(OrderEngine& engine, int count) {
    for (int i = 0; i < count; ++i)
        engine.startActionTimer(engine.assignOrder(longRunningDirective(i)).id);
    runSaves();
}

void BM_TickWithActiveOrders(benchmark::State& state) {
    EngineRig rig;
    rig.start();
    // A listener, as the screens have; it does nothing here.
    int announcements = 0;
    QObject::connect(&rig.engine, &OrderEngine::changed, [&announcements] { ++announcements; });
    fillWithRunningOrders(rig.engine, static_cast<int>(state.range(0)));
    rig.store.writes.clear();
    announcements = 0;

    for (auto _ : state) {
        rig.engine.tick();
        benchmark::DoNotOptimize(rig.engine.activeOrders().constFirst().actionSecondsRemaining);
    }
    runSaves();
    state.counters["store_writes"] = rig.store.totalWrites();
    state.counters["announcements_per_tick"] = benchmark::Counter(announcements, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TickWithActiveOrders)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Completing one order when the history holds 10,000 entries: the operation
// itself plus the deferred write of what it changed, run on the next turn.
void BM_CompleteWithLongHistory(benchmark::State& state) {
    EngineRig rig;
    rig.start();
    for (int i = 0; i < 10'000; ++i)
        rig.engine.adjustTokens(1, QStringLiteral("history"));
    fillWithRunningOrders(rig.engine, 20);
    rig.store.writes.clear();

    for (auto _ : state) {
        state.PauseTiming();
        const QString id = rig.engine.assignOrder(longRunningDirective(0)).id;
        runSaves();
        // Keep the order list at its size so each round writes the same amount.
        rig.engine.removeActiveOrder(rig.engine.activeOrders().constLast().id);
        runSaves();
        rig.store.writes.clear();
        state.ResumeTiming();

        rig.engine.completeOrder(id);
        runSaves();

        state.PauseTiming();
        if (rig.store.writes.value(StorageService::kActiveOrdersKey) != 1 ||
            rig.store.writes.value(StorageService::kUserStatsKey) != 1 || rig.store.totalWrites() != 2)
            state.SkipWithError("a completion wrote other keys, or a key more than once");
        state.ResumeTiming();
    }
    state.counters["history_entries"] = static_cast<double>(rig.engine.stats().history.size());
    state.counters["keys_written_per_completion"] = 2;
}
BENCHMARK(BM_CompleteWithLongHistory)->Unit(benchmark::kMillisecond);

// The same on a database file, as the application runs it (WAL, synchronous FULL).
class FileStore final : public ForwardingStore {
public:
    explicit FileStore(const QString& path) : ForwardingStore(SqlitePreferencesStore::openFile(path)) {}
    int writes = 0;

protected:
    bool allowWrite(const QString&) override {
        ++writes;
        return true;
    }
};

void BM_CompleteWithLongHistoryOnFile(benchmark::State& state) {
    QTemporaryDir dir;
    FileStore store(dir.filePath(QStringLiteral("preferences.sqlite3")));
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    StorageService storage(&store, &clock);
    OrderEngine engine(&storage, &clock);
    engine.init();
    for (int i = 0; i < 10'000; ++i)
        engine.adjustTokens(1, QStringLiteral("history"));
    runSaves();

    for (auto _ : state) {
        state.PauseTiming();
        engine.clearAllActiveOrders();
        const QString id = engine.assignOrder(longRunningDirective(0)).id;
        runSaves();
        store.writes = 0;
        state.ResumeTiming();

        engine.completeOrder(id);
        runSaves();

        state.PauseTiming();
        if (store.writes != 2)
            state.SkipWithError("a completion did not write exactly its two keys");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CompleteWithLongHistoryOnFile)->Unit(benchmark::kMillisecond);

// Where a completion's time goes: encoding and writing the statistics alone.
void BM_SaveUserStatsWithLongHistory(benchmark::State& state) {
    CountingStore store;
    ManualClock clock(localTime(2025, 6, 10, 12, 0));
    StorageService storage(&store, &clock);
    UserStats stats;
    for (int i = 0; i < 10'000; ++i)
        stats.history.append(DisciplineLogEntry{.id = QString::number(1'750'000'000'000LL + i),
                                                .orderTitle = QStringLiteral("Manual Adjustment"),
                                                .category = QStringLiteral("Authority"),
                                                .tokenDelta = 1,
                                                .reason = QStringLiteral("history"),
                                                .timestamp = clock.now()});
    for (auto _ : state)
        storage.saveUserStats(stats);
    state.counters["bytes"] = static_cast<double>(store.getString(StorageService::kUserStatsKey)->toUtf8().size());
}
BENCHMARK(BM_SaveUserStatsWithLongHistory)->Unit(benchmark::kMillisecond);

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
