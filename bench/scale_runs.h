#pragma once

// Runs of the real executable (or the bare window) as child processes, and
// the table their figures go into: what scale_report and memory_report share.
#include "child_spawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Run {
    double firstFrameMs = -1;   // from just before the start to the child's first paint
    double cpuMs = -1;          // user + system time of the whole child
    double uiCpuMs = -1;        // CPU time of the child's UI thread up to its first frame
    double settledRssMiB = -1;  // resident memory just before the timed quit
    double settledHwmMiB = -1;  // peak resident memory up to then
};

// VmRSS and VmHWM of a running process, in MiB.
inline std::optional<std::pair<double, double>> residentMemory(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    double rss = -1, hwm = -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kib = [&line] { return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0; };
        if (line.startsWith("VmRSS:"))
            rss = kib();
        else if (line.startsWith("VmHWM:"))
            hwm = kib();
    }
    if (rss < 0 || hwm < 0)
        return std::nullopt;
    return std::pair(rss, hwm);
}

// The memory is read from /proc while the child runs; wait4 gives its CPU time.
inline Run runOnce(const QString& program, const QStringList& arguments) {
    const SpawnedChild spawned = spawnChild(program, arguments, true);
    if (spawned.pid < 0)
        return {};

    std::string text;
    // The last two samples before the quit was announced: the very last may
    // already be inside the teardown, so the one before it is the figure.
    std::optional<std::pair<double, double>> previous, latest;
    bool quitSeen = false;
    for (;;) {
        if (!quitSeen) {
            if (const auto sample = residentMemory(spawned.pid)) {
                previous = latest;
                latest = sample;
            }
        }
        pollfd waiting{.fd = spawned.output, .events = POLLIN, .revents = 0};
        if (poll(&waiting, 1, 50) > 0) {
            char buffer[512];
            const ssize_t got = read(spawned.output, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, size_t(got));
            if (!quitSeen && text.find("quit ") != std::string::npos)
                quitSeen = true;
        }
    }
    close(spawned.output);
    int status = 0;
    rusage usage{};
    wait4(spawned.pid, &status, 0, &usage);

    Run run;
    if (const size_t at = text.find("first-frame "); at != std::string::npos)
        run.firstFrameMs = double(std::atoll(text.c_str() + at + 12) - spawned.startedNs) / 1e6;
    if (const size_t at = text.find("first-frame-cpu-us "); at != std::string::npos)
        run.uiCpuMs = double(std::atoll(text.c_str() + at + 19)) / 1e3;
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (const auto& settled = previous ? previous : latest) {
        run.settledRssMiB = settled->first;
        run.settledHwmMiB = settled->second;
    }
    return run;
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A copy of the written profile, so every run starts from the same data.
inline bool copyProfile(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

struct Table {
    QTextStream& out;

    void header() {
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
                   .arg(QStringLiteral("figure"), -64)
                   .arg(QStringLiteral("quenvix"), 9)
                   .arg(QStringLiteral("bare"), 9)
                   .arg(QStringLiteral("ratio"), 6)
                   .arg(QStringLiteral("spread"), 13)
                   .arg(QStringLiteral("target"));
        out << QString(64 + 9 + 9 + 6 + 13 + 16 + 8, QLatin1Char('-')) << '\n';
        out.flush();
    }
    void compared(const QString& label, const std::vector<double>& app, const std::vector<double>& bare,
                  const QString& target) {
        std::vector<double> ratios;
        for (size_t i = 0; i < app.size() && i < bare.size(); ++i)
            if (app[i] > 0 && bare[i] > 0)
                ratios.push_back(app[i] / bare[i]);
        if (ratios.empty()) {
            row(label, QStringLiteral("failed"), QString(), QString(), QString(), target);
            return;
        }
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        row(label, number(median(app)), number(median(bare)), number(median(ratios)) + QLatin1Char('x'),
            number(*low) + QStringLiteral("-") + number(*high) + QLatin1Char('x'), target);
    }
    void single(const QString& label, const std::vector<double>& values, const QString& target) {
        if (values.empty()) {
            row(label, QStringLiteral("not built"), QString(), QString(), QString(), target);
            return;
        }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        row(label, number(median(values)), QStringLiteral("-"), QStringLiteral("-"),
            number(*low) + QStringLiteral("-") + number(*high), target);
    }

private:
    static QString number(double value) { return QString::number(value, 'f', value < 10 ? 2 : 1); }
    void row(const QString& label, const QString& app, const QString& bare, const QString& ratio, const QString& spread,
             const QString& target) {
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
                   .arg(label, -64)
                   .arg(app, 9)
                   .arg(bare, 9)
                   .arg(ratio, 6)
                   .arg(spread, 13)
                   .arg(target);
        out.flush();
    }
};

// A command-line option's value, or `fallback` when it is not given.
inline QString optionValue(const QStringList& arguments, const QString& name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

// A number given on the command line, at least `least`.
inline int countOption(const QStringList& arguments, const QString& name, int fallback, int least) {
    return std::max(least, optionValue(arguments, name, QString::number(fallback)).toInt());
}

// The programs a report runs: the application (`--app`, else the build's),
// the bare window and the demo profile writer of the build (`--build`, else
// the folder above the report's own).
struct ReportPrograms {
    QString quenvix;
    QString bare;
    QString demo;
};

// None, with the reason on `err`, when one of them is not built.
inline std::optional<ReportPrograms> reportPrograms(const QStringList& arguments, const QString& applicationDir,
                                                    const char* report, QTextStream& err) {
    const QDir build(optionValue(arguments, QStringLiteral("--build"), QDir(applicationDir).filePath("..")));
    ReportPrograms programs{
        .quenvix = optionValue(arguments, QStringLiteral("--app"), build.filePath(QStringLiteral("src/quenvix"))),
        .bare = build.filePath(QStringLiteral("bench/bare_window")),
        .demo = build.filePath(QStringLiteral("tests/quenvix-demo-profile")),
    };
    for (const QString& needed : {programs.quenvix, programs.bare, programs.demo}) {
        if (!QFileInfo(needed).isExecutable()) {
            err << report << ": " << needed << " is not built\n";
            return std::nullopt;
        }
    }
    return programs;
}
