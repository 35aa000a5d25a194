/*
 * Runs relayconfig::tlsConfiguration() on a low-priority thread, then queues a call to the
 * object's own thread, which sets _announced and emits prepared(). whenPrepared() finds the object
 * through _running and waits for that signal, or returns at once without one.
 */
#include "link/tls_preparation.h"

#include "link/relay_config.h"
#include "platform/thread_priority.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

TlsPreparation* TlsPreparation::_running = nullptr;

TlsPreparation::TlsPreparation(QObject* parent) : QObject(parent) {
    _running = this;
    _thread = std::thread([this] {
        lowerCurrentThreadPriority();
        relayconfig::tlsConfiguration();
        // Announced on this object's thread, where every awaiting caller checks
        // and connects, so none misses it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                _announced = true;
                emit prepared();
            },
            Qt::QueuedConnection);
    });
}

TlsPreparation::~TlsPreparation() {
    // Only the object _running names clears it, so a later one stays reachable.
    if (_running == this)
        _running = nullptr;
    if (_thread.joinable())
        _thread.join();
}

QCoro::Task<void> TlsPreparation::whenPrepared() {
    QPointer<TlsPreparation> preparation = _running;
    if (!preparation || preparation->_announced)
        co_return;
    auto announcement = qCoro(preparation.data(), &TlsPreparation::prepared);
    co_await announcement;
}
