// Durable writes of a large value into the SQLite preferences store, with the
// store holding little or much else. The figure is dominated by the disk's
// flush latency, which drifts while other work runs on the machine; compare
// the two cases with interleaved repetitions:
//   bench_preferences_store --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include "platform/sqlite_preferences_store.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr qsizetype kValueSize = qsizetype(1) << 20;

QString valueText(QChar fill, int variant) {
    QString text(kValueSize, fill);
    // Make each written value differ so that no layer can skip the write.
    const QString tag = QString::number(variant);
    text.replace(0, tag.size(), tag);
    return text;
}

// Writes one 1 MiB text value (the call returns once it is durable) into a
// store on a real file that already holds `others` other values of 1 MiB.
void BM_WriteOneMebibyteValue(benchmark::State& state) {
    const int others = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    QString error;
    {
        auto filler = SqlitePreferencesStore::openProfile(dir.path(), &error);
        if (!filler) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        for (int i = 0; i < others; ++i) {
            if (!filler->setString(QStringLiteral("other_value_%1").arg(i), valueText(QLatin1Char('o'), i))) {
                state.SkipWithError("filling the store failed");
                return;
            }
        }
    }
    // Let the filling reach the disk first, so that its write-back does not
    // land on the writes being measured.
#ifdef Q_OS_UNIX
    ::sync();
#endif
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openProfile(dir.path(), &error);
    if (!store) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString values[2] = {valueText(QLatin1Char('a'), 1), valueText(QLatin1Char('b'), 2)};
    int turn = 0;
    for (auto _ : state) {
        if (!store->setString(QStringLiteral("written_value"), values[turn++ & 1])) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kValueSize);
}

}  // namespace

BENCHMARK(BM_WriteOneMebibyteValue)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
