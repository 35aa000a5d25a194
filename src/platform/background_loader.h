#pragma once

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// One background thread for what start-up does not wait for: reading and
// decoding the long stored lists. A job's work runs on that thread and gives
// back what is to be done with its result, which then runs on the main thread
// (jobs finish in the order they were started). Nothing is applied once the
// job's context is gone or the loader is destroyed.
class BackgroundLoader : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void()>;
    // Must not throw; reads only what it captured.
    using Work = std::function<Apply()>;

    explicit BackgroundLoader(QObject* parent = nullptr);
    // Lets the running work finish; work not yet started is dropped.
    ~BackgroundLoader() override;

    void start(QObject* context, Work work);

    // While paused, started work waits and the thread does not run: start-up
    // pauses the loader until the window has been painted, so its reading
    // and decoding never compete with the first frame. waitForWork() and
    // resume() end a pause.
    void pause();
    void resume();
    // As the destructor; later starts are dropped.
    void stop();

    // While held, finished work waits until release(): how tests make a load
    // slower than what happens meanwhile.
    void hold();
    void release();

    // Returns once every started work has run (what it gives back may still
    // wait for the main thread).
    void waitForWork();
    // Started and not yet applied (or dropped).
    int unfinished() const { return _unfinished; }

signals:
    // After each job's result was applied on the main thread.
    void applied();

private:
    struct Job {
        QObject* context = nullptr;
        Work work;
    };
    void run();
    void _startThreadLocked();
    void deliver(QObject* context, Apply apply);
    static void handBackFreedMemory();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Job> _queue;
    bool _busy = false;
    bool _stopping = false;
    // Set once the last result has been taken in for a while; the thread
    // then hands the freed memory back.
    bool _trimWanted = false;
    bool _paused = false;
    std::thread _thread;

    // Main thread only.
    bool _held = false;
    std::vector<std::function<void()>> _heldResults;
    int _unfinished = 0;
    QTimer _trimTimer;
};
