// The statistics record is saved whole after every token change and read at
// start-up, so a long history must stay cheap in both directions.
#include "core/utils/json_read.h"
#include "models/user_stats.h"
#include "platform/local_time_zone.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// Times the two directions of the statistics record separately on the same generated history: JSON
// text to object, and object to JSON text. The record is built outside the timed loops, so only
// the conversion counts. Its timestamps are in local time, which is why main sets up the time-zone
// lookup before any benchmark runs.
constexpr int kHistoryEntries = 10'000;

UserStats statsWithLongHistory() {
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0, 0, 250), Qt::LocalTime);
    QList<DisciplineLogEntry> history;
    history.reserve(kHistoryEntries);
    for (int i = 0; i < kHistoryEntries; ++i) {
        // Every fourth entry is a failure, starting with entry 0, which gives the 7,500 completed
        // and 2,500 failed stated in the totals below.
        const bool success = i % 4 != 0;
        // The number is padded to 12 digits, so 42 ends the id as 000000000042 and all ids have
        // equal length. Timestamps ascend, the last about 407 days after the first.
        history.append(DisciplineLogEntry{
            .id = QStringLiteral("6f1c2a3e-8d4b-4f0a-9c1e-%1").arg(i, 12, 10, QLatin1Char('0')),
            .orderTitle = success ? QStringLiteral("Morning posture drill") : QStringLiteral("Manual Adjustment"),
            .category = success ? QStringLiteral("Posture") : QStringLiteral("Authority"),
            .tier = 1 + i % 5,
            .tokenDelta = success ? 25 : -15,
            .isSuccess = success,
            .reason = success ? QStringLiteral("Completed") : QStringLiteral("Director penalty deduction"),
            .timestamp = start.addSecs(qint64(i) * 3'517),
        });
    }
    // The last entry is the newest, so it supplies the last active date; the history must not be
    // empty here.
    return UserStats{.tokens = 4'210,
                     .currentStreakDays = 12,
                     .bestStreakDays = 40,
                     .totalCompleted = 7'500,
                     .totalFailed = 2'500,
                     .lastActiveDate = history.last().timestamp,
                     .history = history};
}

void BM_UserStatsFromJsonText(benchmark::State& state) {
    const QString text = dumpJson(statsWithLongHistory().toJson());
    for (auto _ : state) {
        UserStats stats = UserStats::fromJson(parseJson(text));
        benchmark::DoNotOptimize(stats);
    }
    // Counts UTF-8 bytes, as a QString's own size is in UTF-16 units.
    state.counters["bytes"] = double(text.toUtf8().size());
}
BENCHMARK(BM_UserStatsFromJsonText)->Unit(benchmark::kMillisecond);

void BM_UserStatsToJsonDump(benchmark::State& state) {
    const UserStats stats = statsWithLongHistory();
    for (auto _ : state) {
        // Covers building the JSON tree as well as writing it out, but stops at the std::string,
        // without a conversion to QString.
        std::string text = stats.toJson().dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_UserStatsToJsonDump)->Unit(benchmark::kMillisecond);

}  // namespace

// The app pins the time-zone lookup at start (main.cpp); measure it the same way.
int main(int argc, char** argv) {
    pinLocalTimeZoneLookup();
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so a mistyped one ends the program here
    // before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
