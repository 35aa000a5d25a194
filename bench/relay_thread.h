#pragma once

// Pieces the link benchmarks share: the loopback relay on a thread of its
// own, and the UI thread's CPU clock.
#include "support/test_relay.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <time.h>

// This thread's CPU time: on a machine shared with other work a stretch of
// wall time also holds the time the thread waited for a core.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The loopback relay on a thread of its own, as a real relay is another
// machine: its work of serving the replay is not the UI thread's.
class RelayThread {
public:
    RelayThread() {
        _thread.start();
        _anchor.moveToThread(&_thread);
        onRelay([this] {
            _relay = new TestRelay;
            _started = _relay->start();
            _host = _relay->host();
        });
    }
    ~RelayThread() {
        onRelay([this] { delete _relay; });
        _thread.quit();
        _thread.wait();
    }
    bool started() const { return _started; }
    QString host() const { return _host; }
    TestRelay* relay() const { return _relay; }
    void inject(const QString& topic, const QByteArray& body, const QMap<QByteArray, QByteArray>& headers = {}) {
        onRelay([&] { _relay->inject(topic, body, headers); });
    }
    template <typename Work>
    void onRelay(Work work) {
        QMetaObject::invokeMethod(&_anchor, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread _thread;
    QObject _anchor;
    TestRelay* _relay = nullptr;
    bool _started = false;
    QString _host;
};
