#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class StoreIntegrityCheck;
struct sqlite3;
struct sqlite3_stmt;

// One background thread that encodes queued values and commits them to the
// preferences table, so a save of a large value never holds the thread that
// asked for it. Jobs run in the order queued; a job for a key that is still
// waiting takes the newer value instead of queueing a second write, so a key
// is written at most once per batch and never out of order. Every batch is one
// transaction with synchronous commits: a job reported as written is on disk.
//
// Jobs queued between beginUnit() and endUnit() are one unit: they are
// committed in one transaction, or none of them is, also when a failed batch
// is retried piece by piece. A unit that takes over the waiting job of an
// earlier one (the same key queued again) joins it: both hold or neither.
//
// What is queued stays readable before it is committed (pendingValue), so a
// reader never sees an older value than one it asked to write.
class StoreWriter {
public:
    using Encoder = std::function<QByteArray()>;
    // Called on the writer thread once the job's commit returned; `error` is
    // what the store said when the commit failed.
    using Done = std::function<void(bool written, const QString& error)>;
    // What every commit is to fail with, when not empty (see
    // SqlitePreferencesStore::simulateWriteFailure).
    struct Fault {
        std::mutex mutex;
        QString reason;
        // When not empty, only writes touching one of these keys fail.
        QStringList keys;
        // A file opened before its integrity check: no write goes on before
        // the check has found it sound, and none once it found it is not.
        // Set before any write.
        StoreIntegrityCheck* integrity = nullptr;
        // What a write of `touched` is to fail with; empty when it may go on.
        // Waits for the integrity check when there is one.
        QString current(const QStringList& touched);
    };

    struct PendingValue {
        QByteArray kind;
        QByteArray utf8;
    };

    // `db` is the connection the writer commits on. With `connectionLock` the
    // connection is shared with another thread, which holds the same lock
    // around each of its own uses; without it the writer owns the connection
    // and closes it when it stops.
    StoreWriter(sqlite3* db, std::mutex* connectionLock, std::shared_ptr<Fault> fault = {});
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // `kind` must outlive the writer (the store's kind names are literals).
    // False once the writer has stopped, leaving `encode` and `done` as they
    // were: the caller writes itself then.
    bool enqueue(const QString& key, const char* kind, Encoder&& encode, Done&& done);

    // The newest value queued for `key` and not yet committed; waits only while
    // that value is still being encoded. None when nothing is pending for the
    // key or its encoding failed.
    std::optional<PendingValue> pendingValue(const QString& key);
    bool hasPending(const QString& key);
    // Adds `done` to the write of `key` that is queued or being written and
    // gives none; with nothing pending for the key, leaves `done` alone and
    // gives the outcome of the key's last write (true when never written).
    std::optional<bool> addDoneOrLastOutcome(const QString& key, Done&& done);
    QList<QString> pendingKeys();

    // Returns once nothing is queued or being written for `key` / for any key.
    void waitForKey(const QString& key);
    void waitForAll();

    // Writes what is queued, then ends the thread; later enqueues are refused.
    void stop();

    // The jobs queued from now until endUnit() are committed together. Units
    // do not nest: a begin while one is open continues it. A wait for a key or
    // for everything, asked while a unit is open, ends the unit there, since
    // its commit would otherwise wait for the waiter.
    void beginUnit();
    void endUnit();

    // For a test of the application from outside: the writes of `key` are
    // encoded (and readable as pending) but committed only once the writer
    // stops, so a write is certainly pending when the test ends the process.
    // `held` is called on the writer thread each time one is held back.
    // Set before anything is queued.
    void holdUntilStop(const QString& key, std::function<void()> held);

private:
    struct Job {
        QString key;
        const char* kind = nullptr;
        Encoder encode;
        std::vector<Done> done;
        std::optional<QByteArray> utf8;
        QString error;
        bool encodeFailed = false;
        bool started = false;
        // The unit it was queued in (0: none).
        int unit = 0;
    };
    using JobPtr = std::shared_ptr<Job>;

    void run();
    // Takes every queued job into `batch`; with the lock held.
    void takeQueued(std::vector<JobPtr>& batch);
    // Whether a job of the batch belongs to the unit still open; with the lock held.
    bool holdsOpenUnit(const std::vector<JobPtr>& batch) const;
    // The unit that `unit` was joined into; with the lock held.
    int unitRoot(int unit) const;
    void joinUnits(int earlier, int later);
    // The encoded jobs in groups that must be committed together.
    std::vector<std::vector<JobPtr>> commitGroups(const std::vector<JobPtr>& batch, const std::vector<JobPtr>& encoded);
    // Ends the open unit for a wait on the writer; with the lock held.
    void endOpenUnitForWait();
    void encodeBatch(const std::vector<JobPtr>& batch, std::vector<JobPtr>& encoded);
    void writeBatch(std::vector<JobPtr>& batch);
    void commitAndReport(const std::vector<JobPtr>& batch, const std::vector<JobPtr>& encoded);
    void holdBack(std::vector<JobPtr>& batch, std::vector<JobPtr>& encoded);
    static void encode(Job& job);
    bool commit(const std::vector<JobPtr>& jobs, bool asTransaction, QString* error);
    bool upsert(const Job& job);

    sqlite3* _db;
    std::mutex* _connectionLock;
    sqlite3_stmt* _upsert = nullptr;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _progress;
    std::deque<JobPtr> _queue;
    QHash<QString, JobPtr> _latest;     // newest job per key, queued or in a batch
    QHash<QString, bool> _lastOutcome;  // of each key's last committed job
    std::shared_ptr<Fault> _fault;
    int _inFlight = 0;
    bool _stopping = false;
    bool _stopped = false;
    int _openUnit = 0;
    int _nextUnit = 1;
    QHash<int, int> _joinedUnits;  // a unit to the one it joined
    QString _heldKey;
    std::function<void()> _onHeld;
    std::vector<JobPtr> _held;  // writer thread only
    std::thread _thread;
};
