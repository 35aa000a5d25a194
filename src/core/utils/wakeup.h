#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <utility>

// Resumes one suspended coroutine when the first of several signals arrives.
// The resumption is queued, so the coroutine never runs inside the emission of
// an object it may then delete; connections made with context() end with the
// scope that waits.
class Wakeup {
public:
    QObject* context() { return &_context; }

    void fire() {
        if (_fired)
            return;
        _fired = true;
        if (_waiter)
            resumeLater();
    }

    // co_await wakeup.wait();
    auto wait() {
        struct Awaiter {
            Wakeup* wakeup;
            bool await_ready() const noexcept { return wakeup->_fired; }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup->_waiter = waiter; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    void resumeLater() {
        QMetaObject::invokeMethod(
            &_context, [waiter = std::exchange(_waiter, {})] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QObject _context;
    std::coroutine_handle<> _waiter;
    bool _fired = false;
};
