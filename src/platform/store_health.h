#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// Whether what the services saved is on disk. Every write the store commits
// reports here, on the main thread, with the keys it wrote. A failure (a full
// disk, a read-only folder, an I/O error) marks its keys failing until each of
// them has been written since: a later write of another key that fits says
// nothing about the change that did not. When the failing began is kept,
// since what changed from then on may be lost.
class StoreHealth : public QObject {
    Q_OBJECT
public:
    explicit StoreHealth(Clock* clock = Clock::system(), QObject* parent = nullptr);

    bool isFailing() const { return !_failedKeys.isEmpty(); }
    // Whether the last write of `key` failed, or its saves are held back.
    bool hasFailed(const QString& key) const { return _failedKeys.contains(key); }
    // What the store said about the first write that failed.
    QString reason() const { return _reason; }
    // When the first write of the current failure failed.
    QDateTime failingSince() const { return _since; }

    // One commit's outcome for the keys it wrote or removed; `reason` is what
    // the store said when it failed. Call on the thread the health object
    // lives on.
    void noteWrite(const QStringList& keys, bool written, const QString& reason = QString());
    // The same, from any thread: it arrives on the health object's thread.
    void noteWriteFromAnyThread(const QStringList& keys, bool written, const QString& reason);
    // A save of `key` that was not even tried (what the key held could not
    // be kept aside, so it must not be written over): as failed as a write
    // the disk refused.
    void noteHeldBack(const QString& key, const QString& reason);

signals:
    void changed();

private:
    Clock* _clock;
    QSet<QString> _failedKeys;
    QString _reason;
    QDateTime _since;
};
