#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// Whether what the services saved is on disk. Every write the store commits
// reports here, on the main thread; a failure (a full disk, a read-only
// folder, an I/O error) marks the store failing until a later write succeeds,
// and keeps when the failing began, since what changed from then on may be
// lost.
class StoreHealth : public QObject {
    Q_OBJECT
public:
    explicit StoreHealth(Clock* clock = Clock::system(), QObject* parent = nullptr);

    bool isFailing() const { return _failing; }
    // What the store said about the first write that failed.
    QString reason() const { return _reason; }
    // When the first write of the current failure failed.
    QDateTime failingSince() const { return _since; }

    // One commit's outcome; `reason` is what the store said when it failed.
    // Call on the thread the health object lives on.
    void noteWrite(bool written, const QString& reason = QString());
    // The same, from any thread: it arrives on the health object's thread.
    void noteWriteFromAnyThread(bool written, const QString& reason);

signals:
    void changed();

private:
    Clock* _clock;
    bool _failing = false;
    QString _reason;
    QDateTime _since;
};
