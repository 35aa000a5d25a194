#include "platform/background_loader.h"

#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// How long after the last result the freed memory is handed back: the
// screens rebuild from what arrived over the next turns, and what they free
// meanwhile goes back with it.
constexpr int kTrimDelayMs = 1000;
}  // namespace

BackgroundLoader::BackgroundLoader(QObject* parent) : QObject(parent) {
    _trimTimer.setSingleShot(true);
    connect(&_trimTimer, &QTimer::timeout, this, [this] {
        {
            std::lock_guard lock(_mutex);
            if (_stopping || _unfinished > 0)
                return;
            _trimWanted = true;
        }
        _wake.notify_one();
    });
}

// What the long lists were read and decoded with, and what the screens freed
// while taking them in, stays in the heaps for allocations that never come
// once start-up is over: it is returned to the system, off the main thread.
void BackgroundLoader::handBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

BackgroundLoader::~BackgroundLoader() { stop(); }

void BackgroundLoader::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _queue.clear();
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void BackgroundLoader::start(QObject* context, Work work) {
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        ++_unfinished;
        _queue.push_back(Job{context, std::move(work)});
        // The thread starts with the first job, so a start-up that needs none pays nothing.
        _startThreadLocked();
    }
    _wake.notify_one();
}

void BackgroundLoader::_startThreadLocked() {
    if (!_paused && !_queue.empty() && !_thread.joinable())
        _thread = std::thread([this] { run(); });
}

void BackgroundLoader::pause() {
    std::lock_guard lock(_mutex);
    _paused = true;
}

void BackgroundLoader::resume() {
    {
        std::lock_guard lock(_mutex);
        if (!_paused)
            return;
        _paused = false;
        if (_stopping)
            return;
        _startThreadLocked();
    }
    _wake.notify_all();
}

void BackgroundLoader::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || (!_paused && !_queue.empty()) || _trimWanted; });
            if (_stopping)
                return;
            if (_paused || _queue.empty()) {
                _trimWanted = false;
                lock.unlock();
                handBackFreedMemory();
                continue;
            }
            job = std::move(_queue.front());
            _queue.pop_front();
            _busy = true;
        }
        Apply apply;
        try {
            apply = job.work();
        } catch (...) {
            apply = nullptr;  // the work broke its promise; nothing to apply
        }
        job.work = nullptr;  // what it captured goes here, on this thread
        {
            std::lock_guard lock(_mutex);
            _busy = false;
        }
        _idle.notify_all();
        deliver(job.context, std::move(apply));
    }
}

void BackgroundLoader::deliver(QObject* context, Apply apply) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto finish = [this, guard, hasContext, apply = std::move(apply)] {
        --_unfinished;
        if (apply && (!hasContext || guard))
            apply();
        if (_unfinished == 0)
            _trimTimer.start(kTrimDelayMs);
        emit applied();
    };
    QMetaObject::invokeMethod(
        this,
        [this, finish = std::move(finish)]() mutable {
            if (_held)
                _heldResults.push_back(std::move(finish));
            else
                finish();
        },
        Qt::QueuedConnection);
}

void BackgroundLoader::hold() { _held = true; }

void BackgroundLoader::release() {
    _held = false;
    std::vector<std::function<void()>> results = std::move(_heldResults);
    _heldResults.clear();
    for (auto& result : results)
        result();
}

void BackgroundLoader::waitForWork() {
    resume();
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [&] { return _queue.empty() && !_busy; });
}
