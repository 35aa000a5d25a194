/*
 * Keeps the set of keys whose latest write failed and signals only when failing begins or ends.
 * noteWrite changes the set, the reason and the start time; the other two entries lead into it,
 * one of them by way of the object's own thread.
 */
#include "platform/store_health.h"

#include <QPointer>
#include <QThread>

StoreHealth::StoreHealth(Clock* clock, QObject* parent) : QObject(parent), _clock(clock) {}

void StoreHealth::noteWrite(const QStringList& keys, bool written, const QString& reason) {
    const bool wasFailing = isFailing();
    if (written) {
        if (!wasFailing)
            return;
        for (const QString& key : keys)
            _failedKeys.remove(key);
        if (isFailing())
            return;  // another change is still not on disk
        _reason.clear();
        _since = QDateTime();
        emit changed();
        return;
    }
    // While a is failing, a failure of b adds b but leaves the reason, start time and signal
    // alone; both must be written before the state clears.
    for (const QString& key : keys)
        _failedKeys.insert(key);
    if (wasFailing || !isFailing())
        return;  // the first failure tells since when nothing reached the disk
    _reason = reason.isEmpty() ? QStringLiteral("the write did not reach the disk") : reason;
    _since = _clock->now();
    emit changed();
}

void StoreHealth::noteWriteFromAnyThread(const QStringList& keys, bool written, const QString& reason) {
    if (QThread::currentThread() == thread()) {
        noteWrite(keys, written, reason);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<StoreHealth>(this), keys, written, reason] {
            if (self)
                self->noteWrite(keys, written, reason);
        },
        Qt::QueuedConnection);
}

void StoreHealth::noteHeldBack(const QString& key, const QString& reason) { noteWrite({key}, false, reason); }
