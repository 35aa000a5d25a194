#pragma once

// Runs the application (or the bare window) once as a child process up to its
// first frame. fork/exec rather than QProcess, so that wait4 reports the
// child's own peak memory. The child prints "first-frame <steady ns>" and
// "first-frame-cpu-us <µs>" when its first frame is painted.

#include "child_spawn.h"

#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

struct FirstFrameChild {
    double ms = -1;      // to the first frame; -1 when it never came
    double cpuMs = -1;   // CPU time of the child up to its first frame (every thread)
    double exitMs = -1;  // to the end of the process
    long peakKiB = 0;
};

inline FirstFrameChild runFirstFrameChild(const QString& program, const QStringList& arguments) {
    const SpawnedChild spawned = spawnChild(program, arguments, false);
    if (spawned.pid < 0)
        return {};
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(spawned.output, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(spawned.output);
    int status = 0;
    rusage usage{};
    wait4(spawned.pid, &status, 0, &usage);
    FirstFrameChild run;
    run.exitMs = (steadyNs() - spawned.startedNs) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    if (const size_t at = text.find("first-frame "); at != std::string::npos) {
        const long long frame = std::atoll(text.c_str() + at + 12);
        if (frame > 0)
            run.ms = (frame - spawned.startedNs) / 1e6;
    }
    if (const size_t at = text.find("first-frame-cpu-us "); at != std::string::npos)
        run.cpuMs = std::atoll(text.c_str() + at + 19) / 1e3;
    return run;
}
