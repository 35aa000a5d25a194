// Times start-up to the first painted frame (from just before the child is
// started to the steady-clock instant the child reports for its first paint)
// and the peak memory of the application against the bare Qt window,
// alternating runs of both:
//   startup_first_frame QUENVIX BARE_WINDOW [RUNS] [PROFILE_DIR]
// Without PROFILE_DIR every run of the application gets a new empty profile.
// Both programs also report the CPU time of their UI thread up to the first
// frame; on a busy machine that ratio is the steadier one.
#include "first_frame_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Run = FirstFrameChild;

Run runOnce(const QString& program, const QStringList& arguments) { return runFirstFrameChild(program, arguments); }

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        out << "usage: startup_first_frame QUENVIX BARE_WINDOW [RUNS] [PROFILE_DIR]\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args.at(3).toInt() : 15;
    const QString profile = args.size() > 4 ? args.at(4) : QString();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUENVIX_DEFAULT_RELAY", "127.0.0.1:9");
    qputenv("QUENVIX_FALLBACK_RELAY", "127.0.0.1:9");

    std::vector<double> appMs, bareMs, appExitMs, bareExitMs, appCpu, bareCpu, cpuRatios;
    std::vector<long> appKiB, bareKiB;
    runOnce(args.at(2), {});  // warm the page cache for both
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir fresh;
        const QString dir = profile.isEmpty() ? fresh.path() : profile;
        const Run quenvix =
            runOnce(args.at(1), {QStringLiteral("--profile"), dir, QStringLiteral("--quit-after-first-frame")});
        const Run bare = runOnce(args.at(2), {});
        appMs.push_back(quenvix.ms);
        appCpu.push_back(quenvix.cpuMs);
        bareCpu.push_back(bare.cpuMs);
        cpuRatios.push_back(quenvix.cpuMs / bare.cpuMs);
        appExitMs.push_back(quenvix.exitMs);
        bareExitMs.push_back(bare.exitMs);
        appKiB.push_back(quenvix.peakKiB);
        bareMs.push_back(bare.ms);
        bareKiB.push_back(bare.peakKiB);
    }
    const double a = median(appMs), b = median(bareMs);
    const long am = median(appKiB), bm = median(bareKiB);
    out << "first frame: quenvix " << a << " ms, bare window " << b << " ms, ratio " << a / b << "\n";
    std::vector<double> sortedRatios = cpuRatios;
    std::sort(sortedRatios.begin(), sortedRatios.end());
    out << "first frame CPU: quenvix " << median(appCpu) << " ms, bare window " << median(bareCpu) << " ms, ratio "
        << median(appCpu) / median(bareCpu) << " (per run " << sortedRatios.front() << " to " << sortedRatios.back()
        << ")\n";
    out << "whole run:   quenvix " << median(appExitMs) << " ms, bare window " << median(bareExitMs) << " ms\n";
    out << "peak memory: quenvix " << am / 1024.0 << " MiB, bare window " << bm / 1024.0 << " MiB, ratio "
        << double(am) / double(bm) << "\n";
    return 0;
}
