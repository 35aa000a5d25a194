/*
 * Runs the check of a database file once and gives its finding to whoever asks. start and wait
 * both claim the idle state under the mutex, so the first to come has run() do the work, on a new
 * thread or on the caller's. The other waits on the condition, or leaves its callback for run to
 * call.
 */
#include "platform/store_integrity_check.h"

#include <sqlite3.h>

#include <utility>

StoreIntegrityCheck::StoreIntegrityCheck(QString path, Check check)
    : _path(std::move(path)), _check(std::move(check)) {}

StoreIntegrityCheck::~StoreIntegrityCheck() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // run clears and closes the connection under the same lock, so it cannot vanish between
        // this test and the interrupt.
        if (_checking)
            sqlite3_interrupt(_checking);
    }
    if (_thread.joinable())
        _thread.join();
}

void StoreIntegrityCheck::start(Done done) {
    std::unique_lock lock(_mutex);
    if (std::exchange(_startAsked, true))
        return;
    _done = std::move(done);
    switch (_state) {
    case State::done: {
        // A write needed the answer first and ran the check itself.
        const Finding finding = _finding;
        const Done told = _done;
        lock.unlock();
        if (told)
            told(finding);
        return;
    }
    case State::running:
        return;  // whoever runs it tells
    case State::idle:
        break;
    }
    _state = State::running;
    lock.unlock();
    _thread = std::thread([this] { run(); });
}

StoreIntegrityCheck::Finding StoreIntegrityCheck::wait() {
    std::unique_lock lock(_mutex);
    if (_state == State::idle) {
        // Claimed before unlocking, so that a start coming now does not launch a second check.
        _state = State::running;
        lock.unlock();
        return run();
    }
    _finished.wait(lock, [this] { return _state == State::done; });
    return _finding;
}

StoreIntegrityCheck::Finding StoreIntegrityCheck::run() {
    Finding finding;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        finding.problem = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("Cannot open %1").arg(_path);
    } else {
        {
            std::lock_guard lock(_mutex);
            _checking = db;
        }
        finding = _check(db);
    }
    std::unique_lock lock(_mutex);
    _checking = nullptr;
    // A failed open can still leave a handle to close; closing null does nothing.
    sqlite3_close(db);
    _finding = finding;
    _state = State::done;
    _finished.notify_all();
    // An interrupted check found nothing about the file.
    const Done told = _stopping ? Done() : _done;
    lock.unlock();
    if (told)
        told(finding);
    return finding;
}
