#include "platform/store_health.h"

#include <QPointer>
#include <QThread>

StoreHealth::StoreHealth(Clock* clock, QObject* parent) : QObject(parent), _clock(clock) {}

void StoreHealth::noteWrite(bool written, const QString& reason) {
    if (written) {
        if (!_failing)
            return;
        _failing = false;
        _reason.clear();
        _since = QDateTime();
        emit changed();
        return;
    }
    if (_failing)
        return;  // the first failure tells since when nothing reached the disk
    _failing = true;
    _reason = reason.isEmpty() ? QStringLiteral("the write did not reach the disk") : reason;
    _since = _clock->now();
    emit changed();
}

void StoreHealth::noteWriteFromAnyThread(bool written, const QString& reason) {
    if (QThread::currentThread() == thread()) {
        noteWrite(written, reason);
        return;
    }
    QMetaObject::invokeMethod(
        this, [self = QPointer<StoreHealth>(this), written, reason] {
            if (self)
                self->noteWrite(written, reason);
        },
        Qt::QueuedConnection);
}
