/*
 * Passes a start request to the installed launch or, when that is empty, to the platform's own,
 * and turns an exception from either into false.
 */
#include "platform/process_launcher.h"

#include <QProcess>

#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {
ProcessLauncher::Launch& installedLaunch() {
    static ProcessLauncher::Launch launch;
    return launch;
}
}  // namespace

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    try {
        // A copy keeps the function alive while it runs, even if it calls setLaunch() and so
        // replaces the installed one.
        const Launch launch = installedLaunch();
        return launch ? launch(program, arguments) : platformStartDetached(program, arguments);
    } catch (...) {
        return false;
    }
}

ProcessLauncher::Launch ProcessLauncher::setLaunch(Launch launch) {
    return std::exchange(installedLaunch(), std::move(launch));
}

bool ProcessLauncher::platformStartDetached(const QString& program, const QStringList& arguments) {
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A console program started from a windowed one would flash a console
    // window for every toast.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
    // The child can outlive this process, so its three standard streams go to the null device
    // instead of to inherited handles.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
#else
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    return false;
#endif
}
