#include "platform/store_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace {

// Holds the lock of a connection shared with another thread, when there is one.
class ConnectionGuard {
public:
    explicit ConnectionGuard(std::mutex* lock) : _lock(lock) {
        if (_lock)
            _lock->lock();
    }
    ~ConnectionGuard() {
        if (_lock)
            _lock->unlock();
    }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

private:
    std::mutex* _lock;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

StoreWriter::StoreWriter(sqlite3* db, std::mutex* connectionLock, std::shared_ptr<Fault> fault)
    : _db(db), _connectionLock(connectionLock), _fault(std::move(fault)) {
    {
        ConnectionGuard guard(_connectionLock);
        sqlite3_prepare_v3(_db,
                           "INSERT INTO preferences(key, kind, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &_upsert, nullptr);
    }
    _thread = std::thread([this] { run(); });
}

StoreWriter::~StoreWriter() {
    stop();
    ConnectionGuard guard(_connectionLock);
    sqlite3_finalize(_upsert);
    if (!_connectionLock)
        sqlite3_close(_db);
}

bool StoreWriter::enqueue(const QString& key, const char* kind, Encoder&& encode, Done&& done) {
    Encoder replaced;  // released outside the lock: it may hold a large snapshot
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return false;
        if (const JobPtr latest = _latest.value(key); latest && !latest->started) {
            latest->kind = kind;
            replaced = std::exchange(latest->encode, std::move(encode));
            if (done)
                latest->done.push_back(std::move(done));
            return true;
        }
        auto job = std::make_shared<Job>();
        job->key = key;
        job->kind = kind;
        job->encode = std::move(encode);
        if (done)
            job->done.push_back(std::move(done));
        _queue.push_back(job);
        _latest.insert(key, job);
        ++_inFlight;
    }
    _wake.notify_one();
    return true;
}

std::optional<StoreWriter::PendingValue> StoreWriter::pendingValue(const QString& key) {
    std::unique_lock lock(_mutex);
    const JobPtr job = _latest.value(key);
    if (!job)
        return std::nullopt;
    _progress.wait(lock, [&] { return job->utf8.has_value() || job->encodeFailed; });
    if (!job->utf8)
        return std::nullopt;
    return PendingValue{QByteArray(job->kind), *job->utf8};
}

bool StoreWriter::hasPending(const QString& key) {
    std::lock_guard lock(_mutex);
    return _latest.contains(key);
}

std::optional<bool> StoreWriter::addDoneOrLastOutcome(const QString& key, Done&& done) {
    std::lock_guard lock(_mutex);
    if (const JobPtr latest = _latest.value(key)) {
        if (done)
            latest->done.push_back(std::move(done));
        return std::nullopt;
    }
    return _lastOutcome.value(key, true);
}

QList<QString> StoreWriter::pendingKeys() {
    std::lock_guard lock(_mutex);
    return _latest.keys();
}

void StoreWriter::waitForKey(const QString& key) {
    std::unique_lock lock(_mutex);
    _progress.wait(lock, [&] { return !_latest.contains(key); });
}

void StoreWriter::waitForAll() {
    std::unique_lock lock(_mutex);
    _progress.wait(lock, [&] { return _inFlight == 0; });
}

void StoreWriter::stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping && !_thread.joinable())
            return;
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void StoreWriter::run() {
    for (;;) {
        std::vector<JobPtr> batch;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) {
                lock.unlock();
                // Stopping: what was held back is written, then everything queued is.
                if (!_held.empty()) {
                    const std::vector<JobPtr> held = std::exchange(_held, {});
                    commitAndReport(held, held);
                }
                return;
            }
            while (!_queue.empty()) {
                JobPtr job = std::move(_queue.front());
                _queue.pop_front();
                job->started = true;
                batch.push_back(std::move(job));
            }
        }
        writeBatch(batch);
    }
}

void StoreWriter::encode(Job& job) {
    std::optional<QByteArray> utf8;
    try {
        utf8 = job.encode();
    } catch (...) {
        utf8.reset();
    }
    // The snapshot goes as soon as it is encoded, so the owner's next change to
    // the same list does not have to copy it.
    job.encode = nullptr;
    job.utf8 = std::move(utf8);
}

void StoreWriter::writeBatch(const std::vector<JobPtr>& batch) {
    std::vector<JobPtr> encoded;
    for (const JobPtr& job : batch) {
        Job unlocked;
        unlocked.encode = std::move(job->encode);
        encode(unlocked);
        {
            std::lock_guard lock(_mutex);
            job->utf8 = std::move(unlocked.utf8);
            job->encodeFailed = !job->utf8.has_value();
        }
        _progress.notify_all();
        if (job->utf8)
            encoded.push_back(job);
    }
    std::vector<JobPtr> written = batch;
    holdBack(written, encoded);
    commitAndReport(written, encoded);
}

void StoreWriter::holdUntilStop(const QString& key, std::function<void()> held) {
    std::lock_guard lock(_mutex);
    _heldKey = key;
    _onHeld = std::move(held);
}

void StoreWriter::holdBack(std::vector<JobPtr>& batch, std::vector<JobPtr>& encoded) {
    bool stopping = false;
    {
        std::lock_guard lock(_mutex);
        if (_heldKey.isEmpty())
            return;
        stopping = _stopping;
    }
    if (stopping) {
        // Released ahead of the batch: a key's older value must not be written last.
        batch.insert(batch.begin(), _held.begin(), _held.end());
        encoded.insert(encoded.begin(), _held.begin(), _held.end());
        _held.clear();
        return;
    }
    const auto isHeld = [this](const JobPtr& job) { return job->key == _heldKey; };
    const auto firstHeld = std::stable_partition(encoded.begin(), encoded.end(), std::not_fn(isHeld));
    if (firstHeld == encoded.end())
        return;
    _held.insert(_held.end(), firstHeld, encoded.end());
    encoded.erase(firstHeld, encoded.end());
    std::erase_if(batch, [&](const JobPtr& job) { return std::find(_held.begin(), _held.end(), job) != _held.end(); });
    if (_onHeld)
        _onHeld();
}

void StoreWriter::commitAndReport(const std::vector<JobPtr>& batch, const std::vector<JobPtr>& encoded) {
    // One transaction for the batch; when it fails, each job on its own, so one
    // bad write does not take the others with it.
    QHash<const Job*, bool> written;
    QString batchError;
    const bool allWritten = !encoded.empty() && commit(encoded, encoded.size() > 1, &batchError);
    for (const JobPtr& job : encoded) {
        bool ok = allWritten;
        if (!ok && encoded.size() > 1)
            ok = commit({job}, false, &job->error);
        else if (!ok)
            job->error = batchError;
        written.insert(job.get(), ok);
    }

    struct Report {
        std::vector<Done> callbacks;
        bool ok;
        QString error;
    };
    std::vector<Report> reports;
    {
        std::lock_guard lock(_mutex);
        for (const JobPtr& job : batch) {
            const bool ok = written.value(job.get(), false);
            if (_latest.value(job->key) == job)
                _latest.remove(job->key);
            _lastOutcome.insert(job->key, ok);
            --_inFlight;
            QString error = job->encodeFailed ? QStringLiteral("the value could not be encoded") : job->error;
            reports.push_back(Report{std::move(job->done), ok, std::move(error)});
        }
    }
    _progress.notify_all();
    for (Report& report : reports) {
        for (Done& done : report.callbacks) {
            try {
                done(report.ok, report.error);
            } catch (...) {
                // A report that fails changes nothing about what was written.
            }
        }
    }
}

bool StoreWriter::commit(const std::vector<JobPtr>& jobs, bool asTransaction, QString* error) {
    if (_fault) {
        QStringList keys;
        for (const JobPtr& job : jobs)
            keys.append(job->key);
        if (QString reason = _fault->current(keys); !reason.isEmpty()) {
            *error = reason;
            return false;
        }
    }
    ConnectionGuard guard(_connectionLock);
    const auto failed = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(_db));
        return false;
    };
    if (!_upsert) {
        *error = QStringLiteral("the store cannot be written");
        return false;
    }
    if (asTransaction && !exec(_db, "BEGIN IMMEDIATE"))
        return failed();
    bool ok = true;
    for (const JobPtr& job : jobs) {
        if (!upsert(*job)) {
            ok = false;
            break;
        }
    }
    if (asTransaction && ok)
        ok = exec(_db, "COMMIT");
    if (!ok) {
        failed();
        if (asTransaction)
            exec(_db, "ROLLBACK");
    }
    return ok;
}

bool StoreWriter::upsert(const Job& job) {
    const QByteArray key = job.key.toUtf8();
    sqlite3_bind_text(_upsert, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(_upsert, 2, job.kind, -1, SQLITE_STATIC);
    // The encoded text goes in as it is: no copy, no conversion.
    sqlite3_bind_text(_upsert, 3, job.utf8->constData(), static_cast<int>(job.utf8->size()), SQLITE_STATIC);
    const bool ok = sqlite3_step(_upsert) == SQLITE_DONE;
    sqlite3_reset(_upsert);
    sqlite3_clear_bindings(_upsert);
    return ok;
}
