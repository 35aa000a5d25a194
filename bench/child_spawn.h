#pragma once

// Starting a program as a child process whose standard output comes back
// through a pipe. fork/exec rather than QProcess, so that wait4 gives the
// child's own CPU time and peak memory, and /proc can be read while it runs.

#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <vector>

inline long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct SpawnedChild {
    pid_t pid = -1;           // -1 when it could not be started
    int output = -1;          // the read end of the child's standard output
    long long startedNs = 0;  // steadyNs() just before the fork
};

// `quiet`: the child's standard error goes to /dev/null (its warnings would
// break up a table).
inline SpawnedChild spawnChild(const QString& program, const QStringList& arguments, bool quiet) {
    const QByteArray file = QFile::encodeName(program);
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
    SpawnedChild spawned{.startedNs = steadyNs()};
    spawned.pid = fork();
    if (spawned.pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (quiet)
            if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0)
                dup2(devNull, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(file.constData(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    spawned.output = pipeFds[0];
    return spawned;
}
