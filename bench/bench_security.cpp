#include "core/security/security_service.h"
#include "platform/sqlite_preferences_store.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

// What one PIN check costs: the slow hash at the shipped cost and at the cost
// hashes were stored with before it was raised, and the whole check from the
// keypad's point of view (hashed on a worker thread, concluded on this one).
namespace {

const QByteArray kSalt = QByteArray::fromHex("00112233445566778899aabbccddeeff");

void BM_HashPin(benchmark::State& state) {
    const int iterations = int(state.range(0));
    for (auto _ : state) {
        QString hash = SecurityService::hashPin(QStringLiteral("135790"), kSalt, iterations);
        benchmark::DoNotOptimize(hash);
    }
    state.counters["iterations"] = iterations;
}

void BM_VerifyPinOffThread(benchmark::State& state) {
    auto store = SqlitePreferencesStore::openInMemory();
    SecurityService security(store.get());
    QCoro::waitFor(security.init());
    QCoro::waitFor(security.setPin(QStringLiteral("135790")));
    for (auto _ : state) {
        auto checking = security.verifyPin(QStringLiteral("135790"));
        const SecurityService::PinCheck result = QCoro::waitFor(checking);
        if (result != SecurityService::PinCheck::accepted)
            state.SkipWithError("the right PIN was not accepted");
    }
}

}  // namespace

BENCHMARK(BM_HashPin)
    ->Arg(SecurityService::legacyPbkdf2Iterations)
    ->Arg(200000)
    ->Arg(SecurityService::pbkdf2Iterations)
    ->Arg(600000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPinOffThread)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
