/*
 * Writes saved values to the preferences table on a thread of its own. enqueue adds a job, or
 * swaps the value of one still waiting for the same key; the writer thread takes the whole queue,
 * encodes it, waits for units still open, sets held jobs aside, commits the rest and then calls
 * the callbacks. One mutex guards the queue, the latest job per key and the unit numbers, with one
 * condition to wake the writer and another to tell waiters of progress.
 */
#include "platform/store_writer.h"

#include "platform/store_integrity_check.h"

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

// Returns why a write of the touched keys must not go ahead, or an empty string when it may. With
// no keys listed the reason holds for every write; with only a listed, a write of b passes. The
// mutex is not held through the integrity check, which can be long.
QString StoreWriter::Fault::current(const QStringList& touched) {
    if (integrity) {
        const StoreIntegrityCheck::Finding finding = integrity->wait();
        if (!finding.problem.isEmpty())
            return finding.problem;
    }
    std::lock_guard lock(mutex);
    if (keys.isEmpty())
        return reason;
    for (const QString& key : touched)
        if (keys.contains(key))
            return reason;
    return {};
}

StoreWriter::StoreWriter(sqlite3* db, std::mutex* connectionLock, std::shared_ptr<Fault> fault)
    : _db(db), _connectionLock(connectionLock), _fault(std::move(fault)) {
    {
        ConnectionGuard guard(_connectionLock);
        sqlite3_prepare_v3(_db,
                           "INSERT INTO preferences(key, kind, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &_upsert, nullptr);
    }
    // Started last, since run uses the members set up before it. A statement that failed to
    // prepare is null, and commit then refuses to write.
    _thread = std::thread([this] { run(); });
}

StoreWriter::~StoreWriter() {
    stop();
    ConnectionGuard guard(_connectionLock);
    sqlite3_finalize(_upsert);
    // Without a lock the connection is not shared, and the writer closes it; a shared one is left
    // open.
    if (!_connectionLock)
        sqlite3_close(_db);
}

// Returns false once stopping has begun, and the callback is then not called. Saves of one key
// that come before the writer takes the first collapse into one write of the newest value, at the
// first one's place in the queue, and their callbacks all hear its outcome.
bool StoreWriter::enqueue(const QString& key, const char* kind, Encoder&& encode, Done&& done) {
    Encoder replaced;  // released outside the lock: it may hold a large snapshot
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return false;
        if (const JobPtr latest = _latest.value(key); latest && !latest->started) {
            // The waiting job now carries this unit's value: the two units hold together.
            if (_openUnit != 0) {
                // With the waiting job in unit 1 and unit 2 open, 2 is joined to 1 and both become
                // one commit.
                if (latest->unit == 0)
                    latest->unit = _openUnit;
                else
                    joinUnits(latest->unit, _openUnit);
            }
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
        job->unit = _openUnit;
        if (done)
            job->done.push_back(std::move(done));
        _queue.push_back(job);
        _latest.insert(key, job);
        ++_inFlight;
    }
    _wake.notify_one();
    return true;
}

// Gives a value that may not be on disk yet. It waits until the writer has encoded the job, so an
// encoder must not call it for its own key. The local job pointer keeps the value alive even if it
// is committed during the wait.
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

// Either hangs the callback on the pending job and returns empty, or returns how the key's last
// write went and does not call it. One lock over both leaves no gap for a write to finish unheard.
// A key without an outcome counts as written.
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

// Returns once no job for the key is pending, whether or not the write succeeded. Its callbacks
// may still be running, since commitAndReport wakes waiters first.
void StoreWriter::waitForKey(const QString& key) {
    std::unique_lock lock(_mutex);
    endOpenUnitForWait();
    _progress.wait(lock, [&] { return !_latest.contains(key); });
}

void StoreWriter::waitForAll() {
    std::unique_lock lock(_mutex);
    endOpenUnitForWait();
    _progress.wait(lock, [&] { return _inFlight == 0; });
}

void StoreWriter::endOpenUnitForWait() {
    // The writer holds a batch with a job of the open unit until the unit
    // ends: the waiter would wait for itself.
    if (_openUnit == 0)
        return;
    _openUnit = 0;
    _wake.notify_all();
}

void StoreWriter::beginUnit() {
    std::lock_guard lock(_mutex);
    // Unit 0 means none. A nested begin joins the unit already open, and the first endUnit closes
    // it for both.
    if (_openUnit == 0)
        _openUnit = _nextUnit++;
}

void StoreWriter::endUnit() {
    {
        std::lock_guard lock(_mutex);
        _openUnit = 0;
    }
    _wake.notify_all();
}

// Follows the joins to the unit that stands for the merged group: with 3 joined to 2 and 2 to 1,
// each gives 1. The mutex must be held.
int StoreWriter::unitRoot(int unit) const {
    while (unit != 0) {
        const auto joined = _joinedUnits.constFind(unit);
        if (joined == _joinedUnits.constEnd())
            break;
        unit = joined.value();
    }
    return unit;
}

void StoreWriter::joinUnits(int earlier, int later) {
    const int earlierRoot = unitRoot(earlier);
    const int laterRoot = unitRoot(later);
    // Only roots are linked, and not a root to itself, so unitRoot cannot loop.
    if (earlierRoot != laterRoot)
        _joinedUnits.insert(laterRoot, earlierRoot);
}

void StoreWriter::takeQueued(std::vector<JobPtr>& batch) {
    while (!_queue.empty()) {
        JobPtr job = std::move(_queue.front());
        _queue.pop_front();
        // From here enqueue makes a new job for the key instead of replacing this one's encoder,
        // which is about to run without the lock.
        job->started = true;
        batch.push_back(std::move(job));
    }
}

bool StoreWriter::holdsOpenUnit(const std::vector<JobPtr>& batch) const {
    if (_openUnit == 0)
        return false;
    const int open = unitRoot(_openUnit);
    return std::any_of(batch.begin(), batch.end(),
                       [&](const JobPtr& job) { return job->unit != 0 && unitRoot(job->unit) == open; });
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
            // An empty queue after the wait can only mean stopping; enqueue refuses jobs by then,
            // so nothing more will come.
            if (_queue.empty()) {
                lock.unlock();
                // Stopping: what was held back is written, then everything queued is.
                if (!_held.empty()) {
                    const std::vector<JobPtr> held = std::exchange(_held, {});
                    commitAndReport(held, held);
                }
                return;
            }
            takeQueued(batch);
        }
        writeBatch(batch);
    }
}

void StoreWriter::encode(Job& job) {
    std::optional<QByteArray> utf8;
    // An exception leaving the thread would end the program, so a throwing encoder counts as a
    // value that could not be encoded.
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

void StoreWriter::writeBatch(std::vector<JobPtr>& batch) {
    std::vector<JobPtr> encoded;
    encodeBatch(batch, encoded);
    // A unit is committed whole: while one of the batch's units is still
    // being queued its other jobs are waited for, and what arrives meanwhile
    // joins the batch.
    bool takeMore = std::any_of(batch.begin(), batch.end(), [](const JobPtr& job) { return job->unit != 0; });
    while (takeMore) {
        std::vector<JobPtr> more;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !holdsOpenUnit(batch); });
            takeQueued(more);
        }
        encodeBatch(more, encoded);
        // Unless stopping, the wait ended with the batch's own units closed, so only units that
        // came with the new jobs can still be open.
        takeMore = std::any_of(more.begin(), more.end(), [](const JobPtr& job) { return job->unit != 0; });
        batch.insert(batch.end(), more.begin(), more.end());
    }
    std::vector<JobPtr> written = batch;
    holdBack(written, encoded);
    commitAndReport(written, encoded);
}

void StoreWriter::encodeBatch(const std::vector<JobPtr>& batch, std::vector<JobPtr>& encoded) {
    for (const JobPtr& job : batch) {
        // The encoder runs without the lock, so saves and readers go on meanwhile. Waiters are
        // told after each job, so pendingValue does not wait for the rest of the batch.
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
}

void StoreWriter::holdUntilStop(const QString& key, std::function<void()> held) {
    std::lock_guard lock(_mutex);
    _heldKey = key;
    _onHeld = std::move(held);
}

// Moves the held key's encoded jobs, and those sharing a unit with them, to _held, where they stay
// pending and in flight until stopping. With a held, a and b in unit 4 and c alone, only c is
// committed now.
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
    // A held job keeps the rest of its unit back with it: they are one commit.
    QSet<int> heldUnits;
    {
        std::lock_guard lock(_mutex);
        for (const JobPtr& job : encoded)
            if (job->key == _heldKey && job->unit != 0)
                heldUnits.insert(unitRoot(job->unit));
    }
    const auto isHeld = [&](const JobPtr& job) {
        if (job->key == _heldKey)
            return true;
        if (job->unit == 0 || heldUnits.isEmpty())
            return false;
        std::lock_guard lock(_mutex);
        return heldUnits.contains(unitRoot(job->unit));
    };
    // A stable partition keeps queue order on both sides, so of two held values for one key the
    // newer is still written last.
    const auto firstHeld = std::stable_partition(encoded.begin(), encoded.end(), std::not_fn(isHeld));
    if (firstHeld == encoded.end())
        return;
    _held.insert(_held.end(), firstHeld, encoded.end());
    encoded.erase(firstHeld, encoded.end());
    std::erase_if(batch, [&](const JobPtr& job) { return std::find(_held.begin(), _held.end(), job) != _held.end(); });
    if (_onHeld)
        _onHeld();
}

// Splits the encoded jobs into sets that are written together. Jobs a (no unit), b (unit 3), c (no
// unit) and d (unit 3) give {a}, {b, d} and {c}. Jobs of a broken unit are in no group, so
// commitAndReport counts them as failed.
std::vector<std::vector<StoreWriter::JobPtr>> StoreWriter::commitGroups(const std::vector<JobPtr>& batch,
                                                                        const std::vector<JobPtr>& encoded) {
    std::lock_guard lock(_mutex);
    // A unit with a value that could not be encoded is not written at all.
    QSet<int> brokenUnits;
    for (const JobPtr& job : batch)
        if (job->encodeFailed && job->unit != 0)
            brokenUnits.insert(unitRoot(job->unit));
    std::vector<std::vector<JobPtr>> groups;
    QHash<int, size_t> groupOfUnit;
    for (const JobPtr& job : encoded) {
        const int unit = unitRoot(job->unit);
        if (unit == 0) {
            groups.push_back({job});
            continue;
        }
        if (brokenUnits.contains(unit))
            continue;
        const auto known = groupOfUnit.constFind(unit);
        if (known != groupOfUnit.constEnd()) {
            groups[known.value()].push_back(job);
            continue;
        }
        groupOfUnit.insert(unit, groups.size());
        groups.push_back({job});
    }
    // Once nothing waits, no later job can name a unit of this batch.
    if (_queue.empty())
        _joinedUnits.clear();
    return groups;
}

void StoreWriter::commitAndReport(const std::vector<JobPtr>& batch, const std::vector<JobPtr>& encoded) {
    // One transaction for the batch; when it fails, each job on its own, so one
    // bad write does not take the others with it.
    QHash<const Job*, bool> written;
    const std::vector<std::vector<JobPtr>> groups = commitGroups(batch, encoded);
    std::vector<JobPtr> committable;
    for (const std::vector<JobPtr>& group : groups)
        committable.insert(committable.end(), group.begin(), group.end());
    QString batchError;
    const bool allWritten = !committable.empty() && commit(committable, committable.size() > 1, &batchError);
    for (const std::vector<JobPtr>& group : groups) {
        bool ok = allWritten;
        QString error = batchError;
        // The retry goes by group, so units stay whole. If b fails among the separate jobs a, b
        // and c, all are rolled back, then each is tried again and b's failure no longer undoes a
        // and c. A single group would only repeat the same commit.
        if (!ok && groups.size() > 1)
            ok = commit(group, group.size() > 1, &error);
        for (const JobPtr& job : group) {
            if (!ok)
                job->error = error;
            written.insert(job.get(), ok);
        }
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
            // A newer job for the key may have been queued since, and its entry must stay.
            if (_latest.value(job->key) == job)
                _latest.remove(job->key);
            _lastOutcome.insert(job->key, ok);
            --_inFlight;
            QString error = job->encodeFailed ? QStringLiteral("the value could not be encoded") : job->error;
            if (error.isEmpty() && !ok)
                error = QStringLiteral("another value of its commit could not be encoded");
            reports.push_back(Report{std::move(job->done), ok, std::move(error)});
        }
    }
    _progress.notify_all();
    // Callbacks run on the writer thread without the mutex, so they can queue further saves.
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
        // Asked before the connection is locked, because it may wait for a whole-file check.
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
    // IMMEDIATE takes the write lock at once, so a store busy with another writer fails here and
    // not halfway through. A single job needs no transaction, as one statement commits by itself.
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
        // The message is read before the rollback, which would replace it.
        failed();
        if (asTransaction)
            exec(_db, "ROLLBACK");
    }
    return ok;
}

bool StoreWriter::upsert(const Job& job) {
    const QByteArray key = job.key.toUtf8();
    // SQLITE_STATIC makes SQLite use these bytes without copying, so key and the encoded text must
    // live until the bindings are cleared below.
    sqlite3_bind_text(_upsert, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(_upsert, 2, job.kind, -1, SQLITE_STATIC);
    // The encoded text goes in as it is: no copy, no conversion.
    sqlite3_bind_text(_upsert, 3, job.utf8->constData(), static_cast<int>(job.utf8->size()), SQLITE_STATIC);
    const bool ok = sqlite3_step(_upsert) == SQLITE_DONE;
    sqlite3_reset(_upsert);
    sqlite3_clear_bindings(_upsert);
    return ok;
}
