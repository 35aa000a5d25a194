#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

// The whole-file integrity check of a store that was opened without it, so
// that reading every page of a large file does not hold up the first frame.
// It runs on a connection and a thread of its own once started, or on the
// thread that first needs its answer when nothing has started it: a write
// must not touch a file before it is known to be sound.
class StoreIntegrityCheck {
public:
    struct Finding {
        // Empty when the file is sound, else what is wrong.
        QString problem;
        // The pages do not hold together (else the disk could not be read).
        bool damaged = false;
    };
    // Runs on the check's own connection, on whichever thread runs the check.
    using Check = std::function<Finding(sqlite3* db)>;

    StoreIntegrityCheck(QString path, Check check);
    // Interrupts a check still running and waits for its thread.
    ~StoreIntegrityCheck();
    StoreIntegrityCheck(const StoreIntegrityCheck&) = delete;
    StoreIntegrityCheck& operator=(const StoreIntegrityCheck&) = delete;

    using Done = std::function<void(const Finding& finding)>;
    // Starts the check on its own thread; `done` is called with the finding
    // on the thread that ran the check, or here when it has run already.
    // Only the first call does anything.
    void start(Done done);
    // The finding; waits for a running check, runs it here when none has started.
    Finding wait();

private:
    enum class State { idle, running, done };
    Finding run();

    const QString _path;
    const Check _check;
    std::mutex _mutex;
    std::condition_variable _finished;
    State _state = State::idle;
    bool _stopping = false;
    bool _startAsked = false;
    Done _done;
    Finding _finding;
    // The connection of the running check, for the interruption at the end.
    sqlite3* _checking = nullptr;
    std::thread _thread;
};
