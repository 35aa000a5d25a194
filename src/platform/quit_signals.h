#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the application the way closing its window
// does: the event loop is asked to quit, so the quit path runs (pending
// saves written, the link stopped, the store closed) instead of the process
// ending where it stands. The handler only writes a byte to a pipe that the
// event loop reads; nothing else is safe inside a signal handler.
class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on, before any object exists: the first
    // thing a run does, so that a signal during start-up is not the default
    // end of the process. What arrives before a QuitOnSignals exists is kept
    // for it. False when the pipe cannot be made (the defaults stay).
    static bool catchSignals();

    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

signals:
    // On the event loop's thread, once per signal that arrived.
    void quitRequested(int signalNumber);

private:
    void _readSignals();

    QSocketNotifier* _notifier = nullptr;
};
