#pragma once

// Runs the application (or the bare window) once as a child process up to its
// first frame. fork/exec rather than QProcess, so that wait4 reports the
// child's own peak memory. The child prints "first-frame <steady ns>" and
// "first-frame-cpu-us <µs>" when its first frame is painted.

#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

struct FirstFrameChild {
    double ms = -1;      // to the first frame; -1 when it never came
    double cpuMs = -1;   // CPU time of the child up to its first frame (every thread)
    double exitMs = -1;  // to the end of the process
    long peakKiB = 0;
};

inline long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline FirstFrameChild runFirstFrameChild(const QString& program, const QStringList& arguments) {
    const QByteArray file = program.toLocal8Bit();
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
    FirstFrameChild run;
    run.exitMs = (steadyNs() - started) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    if (const size_t at = output.find("first-frame "); at != std::string::npos) {
        const long long frame = std::atoll(output.c_str() + at + 12);
        if (frame > 0)
            run.ms = (frame - started) / 1e6;
    }
    if (const size_t at = output.find("first-frame-cpu-us "); at != std::string::npos)
        run.cpuMs = std::atoll(output.c_str() + at + 19) / 1e3;
    return run;
}
