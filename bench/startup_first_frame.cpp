// Times start-up to the first painted frame (from just before the child is
// started to the steady-clock instant the child reports for its first paint)
// and the peak memory of the application against the bare Qt window,
// alternating runs of both:
//   startup_first_frame QUENVIX BARE_WINDOW [RUNS] [PROFILE_DIR]
// Without PROFILE_DIR every run of the application gets a new empty profile.
// Both programs also report the CPU time of their UI thread up to the first
// frame; on a busy machine that ratio is the steadier one.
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

struct Run {
    double ms = 0;       // to the first frame
    double cpuMs = 0;    // CPU time of the child up to its first frame (every thread)
    double exitMs = 0;   // to the end of the process
    long peakKiB = 0;
};

long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// fork/exec rather than QProcess so that wait4 reports the child's own peak RSS.
Run runOnce(const QString& program, const QStringList& arguments) {
    QByteArray file = program.toLocal8Bit();
    std::vector<QByteArray> storage{file};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const long long started = steadyNs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        execv(file.constData(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const long long ended = steadyNs();
    long long frame = 0;
    if (const size_t at = output.find("first-frame "); at != std::string::npos)
        frame = std::atoll(output.c_str() + at + 12);
    double cpuMs = -1;
    if (const size_t at = output.find("first-frame-cpu-us "); at != std::string::npos)
        cpuMs = std::atoll(output.c_str() + at + 19) / 1e3;
    return {frame > 0 ? (frame - started) / 1e6 : -1, cpuMs, (ended - started) / 1e6, usage.ru_maxrss};
}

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
        const Run quenvix = runOnce(args.at(1), {QStringLiteral("--profile"), dir, QStringLiteral("--quit-after-first-frame")});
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
    out << "first frame CPU: quenvix " << median(appCpu) << " ms, bare window " << median(bareCpu)
        << " ms, ratio " << median(appCpu) / median(bareCpu) << " (per run " << sortedRatios.front() << " to "
        << sortedRatios.back() << ")\n";
    out << "whole run:   quenvix " << median(appExitMs) << " ms, bare window " << median(bareExitMs) << " ms\n";
    out << "peak memory: quenvix " << am / 1024.0 << " MiB, bare window " << bm / 1024.0 << " MiB, ratio "
        << double(am) / double(bm) << "\n";
    return 0;
}
