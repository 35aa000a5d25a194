#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starts a child process with an argument list and does not wait for it: no
// shell, no console window, the application's own environment. On Windows
// that is a detached QProcess; elsewhere nothing is started, since the only
// program the application runs (the toast script's PowerShell) is Windows'
// own. Tests install their own launch to see what would be started.
class ProcessLauncher {
public:
    ProcessLauncher() = delete;

    // True when the process was started.
    using Launch = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Never throws; false when nothing was started.
    static bool startDetached(const QString& program, const QStringList& arguments);

    // Installs a launch and returns the one it replaces; an empty one
    // restores the platform's own.
    static Launch setLaunch(Launch launch);

    // The platform's own launch (what an empty one stands for).
    static bool platformStartDetached(const QString& program, const QStringList& arguments);
};
