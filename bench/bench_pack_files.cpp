// Importing an encrypted pack file of 1 MiB through the real flow (the file
// read, the passphrase prompt, decryption and parsing, the install): the time
// from the file's text to the installed pack, and the longest stretch the UI
// thread was kept from its event loop meanwhile (a zero-interval timer ticks
// every turn; the largest gap between ticks is reported).
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "platform/sqlite_preferences_store.h"
#include "support/record_time.h"
#include "views/packs/order_pack_files.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

// Under `valgrind --tool=callgrind --collect-atstart=no` only the timed parts
// are counted, so instruction counts compare runs on a loaded machine.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_TOGGLE_COUNT() CALLGRIND_TOGGLE_COLLECT
#else
#define BENCH_TOGGLE_COUNT()
#endif
namespace {
bool benchCounting = false;
void countOn() {
    if (benchCounting)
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

#include <ctime>

namespace {

// CPU time of the calling thread: unlike wall time it leaves out the stretches
// a loaded machine keeps the thread waiting for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A pack whose encrypted file is about `bytes` long.
OrderPack bigPack(qint64 bytes) {
    OrderPack pack{.id = QStringLiteral("bench-pack"),
                   .title = QStringLiteral("Big Pack"),
                   .description = {},
                   .author = QStringLiteral("Bench"),
                   .createdAt = recordTime(),
                   .orders = {}};
    // The envelope is Base64 of Base64 of the ciphertext (4/3 twice) plus a little.
    const qint64 plainTarget = bytes * 9 / 16;
    qint64 size = 0;
    int i = 0;
    while (size < plainTarget) {
        OrderItem item{
            .title = QStringLiteral("Directive %1").arg(i++),
            .description = QStringLiteral("Kneel and recite the rules, then report back in full. ").repeated(8),
            .tier = 1 + i % 5,
            .verificationType = VerificationType::honorCheck,
            .rewardTokens = 10};
        item.tags = {QStringLiteral("bench"), QStringLiteral("daily")};
        size += PackFiles::plainText(item.toJson()).size();
        pack.orders.append(item);
    }
    return pack;
}

OverlayDialog* openPrompt(QWidget* window) {
    for (OverlayDialog* dialog : window->findChildren<OverlayDialog*>(QStringLiteral("packPassphraseDialog")))
        if (dialog->isOpen())
            return dialog;
    return nullptr;
}

void BM_ImportEncryptedPackFile(benchmark::State& state) {
    const qint64 target = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.orderpack"));
    const OrderPack pack = bigPack(target);
    const QString envelope = PackFiles::exportText(PackFiles::plainText(pack), QStringLiteral("bench key"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(envelope.toUtf8());
    }
    state.counters["file_KiB"] = double(QFileInfo(path).size()) / 1024.0;
    state.counters["directives"] = double(pack.orders.size());

    // The link is pointed at a closed loopback port: no host outside is tried.
    qputenv("QUENVIX_DEFAULT_RELAY", QByteArrayLiteral("127.0.0.1:9"));
    qputenv("QUENVIX_FALLBACK_RELAY", QByteArrayLiteral("127.0.0.1:9"));
    auto store = SqlitePreferencesStore::openInMemory();
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    QWidget window;
    window.resize(600, 800);
    window.show();
    PackFileDialogs& dialogs = PackFileDialogs::current();
    dialogs.chooseOpenFiles = [path](QWidget*, QStringList) -> QCoro::Task<PackOpenChoice> {
        co_return PackOpenChoice{.files = {QUrl::fromLocalFile(path)}, .error = {}};
    };

    double worstGapMs = 0;
    double worstBusyMs = 0;
    double worstFlowGapMs = 0;
    double worstInstallGapMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        services.engine()->deletePack(pack.id);
        // The last round's notice goes, so that a notice now means this round's outcome.
        delete FloatingNotice::current(&window);
        QApplication::processEvents();
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        double gap = 0;
        double flowGap = 0;     // up to the install
        double installGap = 0;  // the install and the library's own save that it starts
        bool installing = false;
        double busy = 0;
        double lastCpu = threadCpuMs();
        QTimer heartbeat;
        heartbeat.setInterval(0);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double ms = sinceTick.nsecsElapsed() / 1e6;
            gap = std::max(gap, ms);
            const double cpu = threadCpuMs();
            busy = std::max(busy, cpu - lastCpu);
            if (qEnvironmentVariableIsSet("BENCH_TRACE") && cpu - lastCpu > 5)
                fprintf(stderr, "busy %.1f ms ending at %.1f ms (%s)\n", cpu - lastCpu, clock.nsecsElapsed() / 1e6,
                        installing ? "install" : "flow");
            lastCpu = cpu;
            if (qEnvironmentVariableIsSet("BENCH_TRACE") && ms > 8)
                fprintf(stderr, "gap %.1f ms ending at %.1f ms (%s)\n", ms, clock.nsecsElapsed() / 1e6,
                        installing ? "install" : "flow");
            (installing ? installGap : flowGap) = std::max(installing ? installGap : flowGap, ms);
            sinceTick.restart();
        });
        const QMetaObject::Connection marker =
            QObject::connect(services.engine(), &OrderEngine::changed, [&] { installing = true; });
        clock.start();
        sinceTick.start();
        heartbeat.start();
        // The file is chosen and read, recognised as encrypted, and the prompt opens.
        countOn();
        OrderPackFiles::importFromFile(&window, &services);
        // A notice instead of the prompt is a refusal: reported, not waited on for ever.
        while (!openPrompt(&window) && !FloatingNotice::current(&window)) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        countOff();
        if (!openPrompt(&window)) {
            state.SkipWithError(
                qPrintable(QStringLiteral("no passphrase prompt: ") + FloatingNotice::current(&window)->text()));
            break;
        }
        const double toPromptMs = clock.nsecsElapsed() / 1e6;
        OverlayDialog* prompt = openPrompt(&window);
        prompt->findChild<QLineEdit*>(QStringLiteral("packPassphraseField"))->setText(QStringLiteral("bench key"));
        // The user's typing is not the program's time.
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            fprintf(stderr, "prompt after %.1f ms\n", toPromptMs);
        clock.restart();
        sinceTick.restart();
        lastCpu = threadCpuMs();
        countOn();
        prompt->findChild<QPushButton*>(QStringLiteral("packPassphraseUnlock"))->click();
        const auto installed = [&] {
            const QList<OrderPack>& packs = services.engine()->packs();
            return !packs.isEmpty() && packs.last().id == pack.id;
        };
        // A notice before the install is a refusal: reported, not waited on for ever.
        while (!installed() && !FloatingNotice::current(&window))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!installed()) {
            countOff();
            heartbeat.stop();
            state.SkipWithError(
                qPrintable(QStringLiteral("not installed: ") + FloatingNotice::current(&window)->text()));
            break;
        }
        const double afterPromptMs = clock.nsecsElapsed() / 1e6;
        // The turn after the install, where the library's save takes its snapshot.
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents();
        countOff();
        QObject::disconnect(marker);
        heartbeat.stop();
        state.SetIterationTime((toPromptMs + afterPromptMs) / 1000.0);
        totalMs += toPromptMs + afterPromptMs;
        worstGapMs = std::max(worstGapMs, gap);
        worstBusyMs = std::max(worstBusyMs, busy);
        worstFlowGapMs = std::max(worstFlowGapMs, flowGap);
        worstInstallGapMs = std::max(worstInstallGapMs, installGap);
    }
    state.counters["total_ms"] = totalMs / double(state.iterations());
    state.counters["ui_gap_max_ms"] = worstGapMs;
    state.counters["ui_busy_max_ms"] = worstBusyMs;
    state.counters["ui_gap_flow_ms"] = worstFlowGapMs;
    state.counters["ui_gap_install_save_ms"] = worstInstallGapMs;
    PackFileDialogs::restore();
}
BENCHMARK(BM_ImportEncryptedPackFile)->Arg(1024 * 1024)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
