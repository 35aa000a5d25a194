// The figures of the application at scale, in one table, each against a bare
// Qt Widgets window measured in the same run:
//
//   scale_report [--runs N] [--settle-ms MS] [--repetitions R] [--build DIR] [--app QUENVIX] [--no-benchmarks]
//
// (--app runs another build of the application against the same profiles,
// for a before-and-after.)
// It writes the heavy demo profiles (10,000 and 50,000 history entries, and
// the heavy profile at ten times its size) into a temporary folder, then runs the application and the bare window
// alternately N times (every application run on a fresh copy of its profile)
// and prints, per figure, the application's median, the bare window's median,
// the median ratio and the ratio's spread over the runs. The in-process
// benchmarks of kBenchmarks follow in the same table, when they are built.
//
// Wall-clock figures are noisy on a busy machine; the CPU-time rows (user +
// system of a run that quits at its first frame, or its UI thread's alone up
// to that frame) are the steadier comparison.
#include "scale_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// An in-process benchmark whose counter joins the table: one line per figure.
struct BenchmarkFigure {
    // Joined to the build folder's bench/ directory in main, so it is a bare file name with no
    // path of its own.
    const char* executable;  // under bench/ in the build folder; skipped when not built
    // The pattern is searched for anywhere in a benchmark's name, so the closing slash matters:
    // BM_DispatchesAtScale/1/ does not match BM_DispatchesAtScale/10/, which
    // BM_DispatchesAtScale/1 would. It also reaches the shell unquoted, so it has to do without
    // spaces, bars, brackets and other characters the shell acts on.
    const char* filter;      // a --benchmark_filter regular expression naming one benchmark
    // The name has to match the member of the JSON entry exactly. The number is taken over without
    // conversion, so a label that says ms relies on the benchmark reporting in milliseconds.
    const char* counter;     // a user counter, or real_time / cpu_time (in the benchmark's unit)
    // Names the row for the reader, scale and unit included. Nothing ties it to the filter, so a
    // changed size or counter has to be changed here too.
    const char* label;
    // Text for the reader, handed to the table as it stands. The exit status does not depend on
    // it.
    const char* target;
};

// Rows come out in this order. Each entry starts its executable anew, even where the filter is
// that of another entry: BM_IdlePlayerSecond/3000/ stands here once for the median and once for
// the worst, so those two rows come from separate runs of the benchmark.
const BenchmarkFigure kBenchmarks[] = {
    {"bench_store_writer", "BM_CompleteOrderUiThread/1000/", "ui_blocked_worst_ms",
     "completing an order, UI thread blocked, 1k history (worst ms)", "< 4 ms"},
    {"bench_store_writer", "BM_CompleteOrderUiThread/10000/", "ui_blocked_worst_ms",
     "completing an order, UI thread blocked, 10k history (worst ms)", "< 4 ms"},
    {"bench_store_writer", "BM_CompleteOrderUiThread/50000/", "ui_blocked_worst_ms",
     "completing an order, UI thread blocked, 50k history (worst ms)", "< 4 ms"},
    {"bench_store_writer", "BM_CompleteOrderStatsScreenOpen/50000/", "ui_blocked_worst_ms",
     "completing an order, statistics screen open, 50k history (worst ms)", "< 4 ms"},
    {"bench_messenger", "BM_IncomingMessage/2000", "real_time",
     "a chat message arriving on the open page, 2,000 stored (ms)", "< 4 ms"},
    {"bench_incoming_replay", "BM_ReplayOfCachedStateReports", "longest_stretch_max_ms",
     "replay of 29 cached state reports, longest UI stretch (ms)", "<= 16 ms"},
    {"bench_incoming_replay", "BM_ReplayOfCachedStateReports", "processed_ms",
     "replay of 29 cached state reports, all processed (ms)", "< 1000 ms"},
    {"bench_player_state_report", "BM_StateReport", "longest_stretch_max_ms",
     "Player's state report to 5 Directors, 300 orders, longest UI stretch (ms)", "<= 16 ms"},
    {"bench_player_state_report", "BM_RestartWithCachedReports", "longest_stretch_max_ms",
     "Player restart, 5 Directors, 30 cached reports, longest UI stretch in 5 s (ms)", "<= 16 ms"},
    {"bench_player_state_report", "BM_RestartWithCachedReports", "attachment_downloads",
     "Player restart, 30 cached own reports, attachments downloaded", "0"},
    {"bench_player", "BM_LargeDirectiveArrivesOnTheDashboard", "real_time",
     "a 12 MiB directive arriving on the dashboard, longest UI stretch (ms)", "<= 16 ms"},
    {"bench_player", "BM_LargeDirectiveEnvelopeArrivesOnTheDashboard", "real_time",
     "a 12 MiB directive's envelope through the incoming path, longest UI stretch (ms)", "<= 16 ms"},
    {"bench_player", "BM_IdlePlayerSecond/300/", "ui_cpu_ms",
     "an idle Player's second, 300 running orders (1x), UI thread CPU (median ms)", "<= 2 ms"},
    {"bench_player", "BM_IdlePlayerSecond/3000/", "ui_cpu_ms",
     "an idle Player's second, 3,000 running orders (10x), UI thread CPU (median ms)", "<= 2 ms"},
    {"bench_player", "BM_IdlePlayerSecond/3000/", "ui_cpu_max_ms",
     "an idle Player's second, 3,000 running orders (10x), UI thread CPU (worst ms)", "<= 16 ms"},
    {"bench_player", "BM_StateReportParts/300/", "longest_publication_bytes",
     "state report, 300 running orders (1x), longest publication (bytes)", "<= 1900000"},
    {"bench_player", "BM_StateReportParts/3000/", "longest_publication_bytes",
     "state report, 3,000 running orders (10x), longest publication (bytes)", "<= 1900000"},
    {"bench_player", "BM_StateReportParts/3000/", "parts", "state report, 3,000 running orders (10x), parts", "-"},
    {"bench_player", "BM_IdlePlayerReportsPerHour/300/", "reports_asked",
     "an idle Player's hour of ticks, 300 running orders, reports asked for", "0"},
    {"bench_heavy_dispatches", "BM_ReplayedDispatches/1000", "all_acknowledged_ms",
     "1,000 dispatches replayed to the heavy profile, all acknowledged (ms)", "< 5000 ms"},
    {"bench_heavy_dispatches", "BM_ReplayedDispatches/1000", "state_reports",
     "1,000 dispatches replayed, state reports made (the connection's and the burst's)", "2"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/1/", "ui_cpu_per_dispatch_ms",
     "1,000 dispatches, 300 running orders (1x), home shown, UI CPU per dispatch (ms)", "<= 2 ms"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/10/", "ui_cpu_per_dispatch_ms",
     "1,000 dispatches, 3,000 running orders (10x), home shown, UI CPU per dispatch (ms)", "<= 2 ms"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/10/", "all_acknowledged_ms",
     "1,000 dispatches (10x), all acknowledged (ms)", "<= 5000 ms"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/1/", "blocks_over_16ms",
     "1,000 dispatches (1x), UI events over 16 ms of CPU", "0"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/10/", "blocks_over_16ms",
     "1,000 dispatches (10x), UI events over 16 ms of CPU", "0"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/1/", "longest_block_ms",
     "1,000 dispatches (1x), longest UI event (CPU ms)", "<= 16 ms"},
    {"bench_heavy_dispatches", "BM_DispatchesAtScale/10/", "longest_block_ms",
     "1,000 dispatches (10x), longest UI event (CPU ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_GearOpenAtScale/1/", "ui_cpu_ms", "Gear tab opened, 1x library, UI CPU (median ms)",
     "<= 16 ms"},
    {"bench_player_periphery", "BM_GearOpenAtScale/10/", "ui_cpu_ms",
     "Gear tab opened, 10x library, UI CPU (median ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_GearScrollStepAtScale/10/", "ui_cpu_max_ms",
     "Gear tab scroll step, 10x library, UI CPU (worst ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_OrdersTabAtScale/1/", "ui_cpu_ms",
     "Orders tab switched to, heavy profile (1x), UI CPU until idle (median ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_OrdersTabAtScale/10/", "ui_cpu_ms",
     "Orders tab switched to, 10x profile, UI CPU until idle (median ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_OrdersTabAtScale/10/", "longest_turn_cpu_ms",
     "Orders tab switched to, 10x profile, longest turn (CPU ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_QuestsTabAtScale/1/", "ui_cpu_ms",
     "Quests tab switched to, heavy profile (1x), UI CPU until idle (median ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_QuestsTabAtScale/10/", "ui_cpu_ms",
     "Quests tab switched to, 10x profile, UI CPU until idle (median ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_DashboardScrollStepAtScale/1/", "ui_cpu_max_ms",
     "Orders tab scroll step, heavy profile (1x), UI CPU (worst ms)", "<= 16 ms"},
    {"bench_player_periphery", "BM_DashboardScrollStepAtScale/10/", "ui_cpu_max_ms",
     "Orders tab scroll step, 10x profile, UI CPU (worst ms)", "<= 16 ms"},
    {"bench_order_packs", "BM_PacksTabAtScale/1/", "longest_later_turn_cpu_ms",
     "Packs tab, 50 packs (1x), longest turn while its cards come (CPU ms)", "<= 16 ms"},
    {"bench_order_packs", "BM_PacksTabAtScale/10/", "longest_later_turn_cpu_ms",
     "Packs tab, 500 packs (10x), longest turn while its cards come (CPU ms)", "<= 16 ms"},
    {"bench_order_packs", "BM_PacksTabAtScale/10/", "unrelated_change_cpu_ms",
     "Packs tab open, 500 packs (10x), an unrelated engine change (CPU ms)", "<= 2 ms"},
    {"bench_order_packs", "BM_PacksTabAtScale/10/", "first_turn_cpu_ms",
     "Packs tab, 500 packs (10x), made and shown, first turn (CPU ms)", "<= 16 ms"},
    {"bench_order_packs", "BM_PacksScrollStepAtScale/1/", "ui_cpu_max_ms",
     "Packs tab scroll step, 50 packs (1x), UI CPU (worst ms)", "<= 16 ms"},
    {"bench_order_packs", "BM_PacksScrollStepAtScale/10/", "ui_cpu_max_ms",
     "Packs tab scroll step, 500 packs (10x), UI CPU (worst ms)", "<= 16 ms"},
    {"bench_shell", "BM_DirectorTabAtScale/1/1/", "switch_cpu_ms",
     "Director's switch to the quest studio, 50 quests (1x), whole switch (CPU ms)", "<= 16 ms"},
    {"bench_shell", "BM_DirectorTabAtScale/1/10/", "switch_cpu_ms",
     "Director's switch to the quest studio, 500 quests (10x), whole switch (CPU ms)", "<= 16 ms"},
    {"bench_shell", "BM_DirectorTabAtScale/2/1/", "switch_cpu_ms",
     "Director's switch to Packs, 50 packs (1x), whole switch (CPU ms)", "<= 16 ms"},
    {"bench_shell", "BM_DirectorTabAtScale/2/10/", "switch_cpu_ms",
     "Director's switch to Packs, 500 packs (10x), whole switch (CPU ms)", "<= 16 ms"},
    {"bench_shell", "BM_DirectorTabAtScale/3/1/", "switch_cpu_ms",
     "Director's switch to Partners from Packs (1x), whole switch (CPU ms)", "<= 16 ms"},
    {"bench_shell", "BM_DirectorTabAtScale/3/10/", "switch_cpu_ms",
     "Director's switch to Partners from Packs (10x), whole switch (CPU ms)", "<= 16 ms"},
    {"bench_shell", "BM_QuestStudioScrollStepAtScale/1/", "ui_cpu_max_ms",
     "quest studio scroll step, 50 quests (1x), UI CPU (worst ms)", "<= 16 ms"},
    {"bench_shell", "BM_QuestStudioScrollStepAtScale/10/", "ui_cpu_max_ms",
     "quest studio scroll step, 500 quests (10x), UI CPU (worst ms)", "<= 16 ms"},
    {"bench_heavy_dispatches", "BM_LiveDispatch", "ui_cpu_ms",
     "a dispatch arriving at the heavy profile, UI thread CPU to ack and report (median ms)", "< 8 ms"},
    {"bench_heavy_dispatches", "BM_LiveDispatch", "ui_cpu_max_ms",
     "a dispatch arriving at the heavy profile, UI thread CPU (worst of 20 ms)", "< 8 ms"},
};

// One repetition per entry of the benchmark's JSON output.
std::vector<double> benchmarkValues(const QString& executable, const BenchmarkFigure& figure, int repetitions) {
    // A build without this benchmark gives an empty list rather than an error, so the report goes
    // on with the next entry.
    if (!QFileInfo(executable).isExecutable())
        return {};
    // With R repetitions the JSON holds R measured entries for each benchmark that matches,
    // followed by summary entries such as the mean and the median, which the loop below leaves
    // out.
    const QStringList arguments = {QStringLiteral("--benchmark_filter=") + QString::fromLatin1(figure.filter),
                                   QStringLiteral("--benchmark_repetitions=%1").arg(repetitions),
                                   QStringLiteral("--benchmark_format=json")};
    // Lives as long as this call. The QFile below is declared later and so is closed first, before
    // the folder and the JSON in it are removed.
    QTemporaryDir scratch;
    const QString json = QDir(scratch.path()).filePath(QStringLiteral("out.json"));
    // The JSON is what the benchmark writes to standard output, so that stream must carry nothing
    // else: one stray line would make the file unparsable and the list empty. Standard error is
    // dropped to keep it out of the progress lines. The quotes keep a path with spaces in one
    // piece.
    const QByteArray command = '"' + QFile::encodeName(executable) + "\" " +
                               arguments.join(QLatin1Char(' ')).toLocal8Bit() + " > \"" + QFile::encodeName(json) +
                               "\" 2>/dev/null";
    // Waits for the benchmark to end. A crash or a non-zero exit drops the whole figure, including
    // repetitions that had already finished.
    if (std::system(command.constData()) != 0)
        return {};
    QFile file(json);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<double> values;
    // No step here fails loudly: text that is not JSON, or an object without this member, ends as
    // an empty array, and the function returns no values.
    const QJsonArray entries =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("benchmarks")).toArray();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        // Summary entries have the run type "aggregate". Taken in, they would count as further
        // repetitions, and a standard deviation would stand among the measured values.
        if (object.value(QLatin1String("run_type")).toString() != QLatin1String("iteration"))
            continue;
        // User counters stand in the entry beside real_time and cpu_time, so one lookup serves
        // both kinds. An entry without the counter is passed over, which can leave fewer values
        // than repetitions.
        const QJsonValue value = object.value(QLatin1String(figure.counter));
        if (value.isDouble())
            values.push_back(value.toDouble());
    }
    // If the filter matches several benchmarks, their values are all in this one list, with
    // nothing to tell them apart. That is why each filter should name a single one.
    return values;
}

}  // namespace

// Works in stages that build on each other: options, environment, profiles, a warm-up, the
// measured rounds, and only then the table, followed by the benchmarks. Returns 2 when the
// programs are not to be had, 1 when the profiles cannot be written, and 0 otherwise.
int main(int argc, char* argv[]) {
    // Needed before arguments() and applicationDirPath() are used. The core application is enough,
    // since the windows belong to the child processes.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Progress and errors go here and the table to standard output, so the table can be redirected
    // to a file while the progress stays visible.
    QTextStream err(stderr);
    const QStringList arguments = app.arguments();
    // Answered before the programs are looked up, so the help also works where they have not been
    // built.
    if (arguments.contains(QStringLiteral("--help"))) {
        out << "usage: scale_report [--runs N] [--settle-ms MS] [--repetitions R] [--build DIR] [--app QUENVIX] "
               "[--no-benchmarks]\n";
        return 0;
    }
    const int runs = countOption(arguments, QStringLiteral("--runs"), 5, 1);
    // Sets most of the length of a round: three runs of the application and three of the bare
    // window each last this long, so 3000 ms makes at least 18 seconds a round.
    const int settleMs = countOption(arguments, QStringLiteral("--settle-ms"), 3000, 0);
    const int repetitions = countOption(arguments, QStringLiteral("--repetitions"), 3, 1);
    const std::optional<ReportPrograms> programs =
        reportPrograms(arguments, QCoreApplication::applicationDirPath(), "scale_report", err);
    if (!programs)
        return 2;
    // These three refer into `programs`, which therefore has to stay alive and unchanged until
    // main returns.
    const QString& quenvix = programs->quenvix;
    const QString& bare = programs->bare;
    const QString& demo = programs->demo;
    // Used only to find the benchmarks. Without --build it is the parent of the folder this
    // program is in: run from build/bench, it is build, and the benchmarks are then looked for in
    // build/bench.
    const QDir build(optionValue(arguments, QStringLiteral("--build"),
                                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(".."))));
    // Child processes inherit the environment, so these variables have to be set before the first
    // one is started. The offscreen platform lets the windows paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The address memory_report.cpp uses for its closed relay. With both variables on the
    // loopback, the figures do not hang on a relay elsewhere or on the network.
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");

    // Holds the three profiles and each run's copy of them. It is removed when main returns, on
    // the error path below as well.
    QTemporaryDir scratch;
    const QString heavy10k = QDir(scratch.path()).filePath(QStringLiteral("heavy-10k"));
    const QString heavy50k = QDir(scratch.path()).filePath(QStringLiteral("heavy-50k"));
    const QString heavy10x = QDir(scratch.path()).filePath(QStringLiteral("heavy-10x"));
    err << "writing the heavy profiles...\n";
    err.flush();
    // The three commands are joined with &&, so the first failure stops the rest and the one
    // status checked below speaks for all of them. The demo program's own output is discarded, as
    // it would otherwise land ahead of the table.
    const QByteArray written =
        "\"" + QFile::encodeName(demo) + "\" \"" + QFile::encodeName(heavy10k) + "\" --heavy >/dev/null && \"" +
        QFile::encodeName(demo) + "\" \"" + QFile::encodeName(heavy50k) + "\" --history 50000 >/dev/null && \"" +
        QFile::encodeName(demo) + "\" \"" + QFile::encodeName(heavy10x) + "\" --heavy --scale 10 >/dev/null";
    if (std::system(written.constData()) != 0) {
        err << "scale_report: the heavy profiles could not be written\n";
        return 1;
    }

    // Counts up and is never reset, so no run meets a folder that another has used: the warm-up
    // gets run-1, the first measured run run-2.
    int copies = 0;
    const auto freshCopy = [&](const QString& profile) {
        const QString copy = QDir(scratch.path()).filePath(QStringLiteral("run-%1").arg(++copies));
        // An empty name stands for the empty profile: nothing is copied or created, and the
        // application is given the path of a folder that does not exist yet.
        if (!profile.isEmpty())
            copyProfile(profile, copy);
        return copy;
    };
    const QString firstFrame = QStringLiteral("--quit-after-first-frame");
    const QString quitAfter = QStringLiteral("--quit-after-ms");
    const QString settle = QString::number(settleMs);
    // The copy is made before runOnce and removed after it, so neither is part of what the run
    // measures. Removing it at once keeps the 10x and 50k copies from piling up in the temporary
    // folder.
    const auto appFrame = [&](const QString& profile) {
        const QString dir = freshCopy(profile);
        const Run run = runOnce(quenvix, {QStringLiteral("--profile"), dir, firstFrame});
        QDir(dir).removeRecursively();
        return run;
    };
    const auto appSettled = [&](const QString& profile) {
        const QString dir = freshCopy(profile);
        const Run run = runOnce(quenvix, {QStringLiteral("--profile"), dir, quitAfter, settle});
        QDir(dir).removeRecursively();
        return run;
    };
    const auto bareFrame = [&] { return runOnce(bare, {}); };
    // Gets the same timed quit as the application, so the memory of both is read at the same age.
    const auto bareSettled = [&] { return runOnce(bare, {quitAfter, settle}); };

    // Warm the page cache and the font cache for both.
    bareFrame();
    appFrame(heavy10k);

    // Entry i of both lists comes from round i. The ratios are taken between such partners, so the
    // lists must grow together, which is why they are filled only through `pair`.
    struct Series {
        std::vector<double> app, bare;
    };
    Series frameEmpty, frame10k, frame50k, frame10x, cpu10k, cpu50k, idle10k, peak50k, peakEmpty;
    // The UI thread's CPU up to the first frame, against the bare window's;
    // and the 10x profile's against the 1x one's of the same run.
    Series uiEmpty, ui1x, ui10x, ui10xOver1x;
    // The heavy profile against the empty one of the same run.
    Series heavyOverEmpty;
    // One round takes every figure once, each next to a reference run of its own. A spell of other
    // load on the machine then tends to fall on both sides of a ratio, rather than on all runs of
    // one program.
    for (int i = 0; i < runs; ++i) {
        err << "run " << (i + 1) << " of " << runs << "\n";
        err.flush();
        // The field is chosen by a pointer to member, so both sides give the same quantity in the
        // same unit: with &Run::cpuMs it appends quenvixRun.cpuMs to one list and bareRun.cpuMs to
        // the other.
        const auto pair = [&](Series& series, const Run& quenvixRun, const Run& bareRun, double Run::*field) {
            series.app.push_back(quenvixRun.*field);
            series.bare.push_back(bareRun.*field);
        };
        // Declared outside the block because the next block uses this round's empty-profile run as
        // its reference.
        Run empty;
        {
            const Run b = bareFrame();
            empty = appFrame(QString());
            pair(frameEmpty, empty, b, &Run::firstFrameMs);
            pair(uiEmpty, empty, b, &Run::uiCpuMs);
        }
        // Kept beyond its block for the comparison with the 10x profile further down.
        Run oneX;
        {
            const Run b = bareFrame();
            const Run a = appFrame(heavy10k);
            pair(frame10k, a, b, &Run::firstFrameMs);
            pair(cpu10k, a, b, &Run::cpuMs);
            // Here the empty profile's run takes the place of the bare window: 110 ms against 100
            // ms would give 1.1, the cost of the data alone.
            pair(heavyOverEmpty, a, empty, &Run::firstFrameMs);
            pair(ui1x, a, b, &Run::uiCpuMs);
            oneX = a;
        }
        {
            const Run b = bareFrame();
            const Run a = appFrame(heavy10x);
            pair(frame10x, a, b, &Run::firstFrameMs);
            pair(ui10x, a, b, &Run::uiCpuMs);
            // Both sides are runs of the application, so the ratio tells how start-up grows with
            // the data: 1.0 would mean that ten times the data costs the UI thread nothing more.
            pair(ui10xOver1x, a, oneX, &Run::uiCpuMs);
        }
        {
            const Run b = bareFrame();
            const Run a = appFrame(heavy50k);
            pair(frame50k, a, b, &Run::firstFrameMs);
            pair(cpu50k, a, b, &Run::cpuMs);
        }
        // C++ does not fix which of the two arguments is evaluated first, so either program may
        // run first. Both have ended before `pair` is entered, so they never run at the same time.
        pair(idle10k, appSettled(heavy10k), bareSettled(), &Run::settledRssMiB);
        // The high-water mark rather than the current size: a peak during start-up still shows
        // here after the memory has been given back.
        pair(peak50k, appSettled(heavy50k), bareSettled(), &Run::settledHwmMiB);
        pair(peakEmpty, appSettled(QString()), bareSettled(), &Run::settledHwmMiB);
    }

    // Nothing of the table is printed before all the rounds are done, so a report that is
    // interrupted earlier leaves none.
    out << "\n"
        << runs << " runs of each; ratio = quenvix / bare window of the same run; spread = min-max over the runs\n";
    Table table{out};
    table.header();
    table.compared(QStringLiteral("first painted frame, empty profile (ms)"), frameEmpty.app, frameEmpty.bare,
                   QStringLiteral("1.7x"));
    // Its "bare" column is the empty profile's first frame of the same run.
    table.compared(QStringLiteral("first painted frame, heavy 10k over empty profile (ms)"), heavyOverEmpty.app,
                   heavyOverEmpty.bare, QStringLiteral("1.1x"));
    table.compared(QStringLiteral("first painted frame, heavy profile, 10k history (ms)"), frame10k.app, frame10k.bare,
                   QStringLiteral("1.5x"));
    table.compared(QStringLiteral("first painted frame, heavy profile, 50k history (ms)"), frame50k.app, frame50k.bare,
                   QStringLiteral("1.7x"));
    table.compared(QStringLiteral("first painted frame, heavy profile at 10x (ms)"), frame10x.app, frame10x.bare,
                   QStringLiteral("-"));
    table.compared(QStringLiteral("UI thread CPU to the first frame, empty profile (ms)"), uiEmpty.app, uiEmpty.bare,
                   QStringLiteral("1.7x"));
    table.compared(QStringLiteral("UI thread CPU to the first frame, heavy profile 1x (ms)"), ui1x.app, ui1x.bare,
                   QStringLiteral("1.87x"));
    table.compared(QStringLiteral("UI thread CPU to the first frame, heavy profile 10x (ms)"), ui10x.app, ui10x.bare,
                   QStringLiteral("-"));
    // Its "bare" column is the 1x profile's of the same run.
    table.compared(QStringLiteral("UI thread CPU to the first frame, 10x over 1x (ms)"), ui10xOver1x.app,
                   ui10xOver1x.bare, QStringLiteral("1.3x"));
    table.compared(QStringLiteral("CPU of a run to the first frame, 10k history (ms)"), cpu10k.app, cpu10k.bare,
                   QStringLiteral("-"));
    table.compared(QStringLiteral("CPU of a run to the first frame, 50k history (ms)"), cpu50k.app, cpu50k.bare,
                   QStringLiteral("-"));
    // The settle time is part of the label because the figure depends on it, and two reports with
    // different --settle-ms are not directly comparable.
    table.compared(QStringLiteral("memory idle, heavy profile, %1 ms after showing (RSS MiB)").arg(settleMs),
                   idle10k.app, idle10k.bare, QStringLiteral("2x"));
    table.compared(QStringLiteral("memory peak at start, 50k history (VmHWM MiB)"), peak50k.app, peak50k.bare,
                   QStringLiteral("2.5x"));
    table.compared(QStringLiteral("memory peak, empty profile (VmHWM MiB)"), peakEmpty.app, peakEmpty.bare,
                   QStringLiteral("1.7x"));

    // The benchmarks come after the rounds, so their load cannot disturb the runs above.
    if (!arguments.contains(QStringLiteral("--no-benchmarks"))) {
        for (const BenchmarkFigure& figure : kBenchmarks) {
            err << "benchmark " << figure.executable << " " << figure.filter << "\n";
            err.flush();
            const QString executable =
                build.filePath(QStringLiteral("bench/") + QString::fromLatin1(figure.executable));
            // The benchmark runs while this argument is evaluated, so the row can appear only once
            // all its repetitions are over. A figure that could not be had is still passed on, as
            // an empty list.
            table.single(QString::fromUtf8(figure.label), benchmarkValues(executable, figure, repetitions),
                         QString::fromUtf8(figure.target));
        }
    }
    // Missed targets and benchmarks that failed or were not built do not change the status, so a
    // script has to read the table to learn of them.
    return 0;
}
