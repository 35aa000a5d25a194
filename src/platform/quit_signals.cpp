/*
 * Carries termination signals from the handler into the event loop through a process-wide pipe.
 * catchSignals() makes the pipe and installs the handler, onSignal() writes the signal's number as
 * one byte, and the notifier wakes _readSignals(), which turns the bytes into quitRequested() and
 * so into a quit. The pipe stays open when a QuitOnSignals is destroyed, so a later one uses it
 * again.
 */
#include "platform/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifndef Q_OS_WIN
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signalNumber) {
    // The interrupted code may be about to look at errno, which write() can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
#endif

}  // namespace

bool QuitOnSignals::catchSignals() {
#ifndef Q_OS_WIN
    // A second call, such as the constructor's after an early one, keeps the pipe and the bytes
    // waiting in it.
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0)
            return false;
        for (const int end : g_pipe) {
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
#endif
    return true;
}

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
#ifndef Q_OS_WIN
    if (!catchSignals())
        return;
    // A signal caught before this existed waits in the pipe and is read as
    // soon as the event loop runs.
    _notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::_readSignals);
    connect(this, &QuitOnSignals::quitRequested, this, [] { QCoreApplication::quit(); });
#endif
}

QuitOnSignals::~QuitOnSignals() {
#ifndef Q_OS_WIN
    // A signal after this ends the process as it would without a handler.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
#endif
}

void QuitOnSignals::_readSignals() {
#ifndef Q_OS_WIN
    unsigned char byte = 0;
    // The read end does not block, so the loop ends once the pipe is empty.
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit quitRequested(byte);
#endif
}
