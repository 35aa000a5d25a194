#include "core/utils/deferred_saver.h"

#include <QCoreApplication>
#include <QTimer>

DeferredSaver::DeferredSaver(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeferredSaver::flush);
}

DeferredSaver::~DeferredSaver() { flush(); }

void DeferredSaver::schedule(const QString& key, std::function<void()> write) {
    if (!_writers.contains(key))
        _order.append(key);
    _writers.insert(key, std::move(write));
    if (!_turnQueued) {
        _turnQueued = true;
        QTimer::singleShot(0, this, [this] {
            _turnQueued = false;
            flush();
        });
    }
}

void DeferredSaver::afterWrite(const QString& key, std::function<void()> then) {
    if (!_writers.contains(key)) {
        then();
        return;
    }
    _afterWrites[key].append(std::move(then));
}

void DeferredSaver::flush() {
    // A writer may schedule again; those land in the next round, not this one.
    while (!_order.isEmpty()) {
        const QStringList keys = std::exchange(_order, {});
        auto writers = std::exchange(_writers, {});
        auto afterWrites = std::exchange(_afterWrites, {});
        for (const QString& key : keys) {
            try {
                writers.value(key)();
            } catch (...) {
                // A failed save is reported to no one; the next change saves again.
            }
            for (const std::function<void()>& then : afterWrites.value(key))
                then();
        }
    }
}
