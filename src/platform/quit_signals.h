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
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

signals:
    // On the event loop's thread, once per signal that arrived.
    void quitRequested(int signalNumber);

private:
    void _readSignals();

    QSocketNotifier* _notifier = nullptr;
};
