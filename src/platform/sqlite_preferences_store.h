#pragma once

#include "platform/preferences_store.h"
#include "platform/preferences_transaction.h"
#include "platform/store_health.h"
#include "platform/store_integrity_check.h"
#include "platform/store_writer.h"

#include <memory>
#include <mutex>
#include <streambuf>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// The UTF-8 of a stored text, read from start to end a piece at a time.
// failed(): the store could not be read to the end (the stream ended early).
class Utf8Stream : public std::streambuf {
public:
    bool failed() const { return _failed; }

protected:
    bool _failed = false;
};

// PreferencesStore on one SQLite database: table preferences(key, kind, value),
// WAL journal, synchronous FULL, so every write is durable once it returns.
//
// Queued writes go to one writer thread with a connection of its own (an
// in-memory database has only one connection, which the two threads then take
// turns on). The direct writers and reads of a key wait for nothing but that
// key: a read is served from what is queued, a direct write waits until the
// key's queued writes are committed so the newer value stays. Destroying the
// store commits everything queued first.
class SqlitePreferencesStore final : public PreferencesStore, public TransactionalPreferencesStore {
public:
    static constexpr const char* kFileName = "preferences.sqlite3";

    // Why a store file could not be opened.
    enum class OpenFailure {
        none,
        // The file is not a database, or fails its integrity check: only
        // starting from a fresh file gets past it.
        damaged,
        // The disk is full or could not be read or written (the file itself
        // may well be sound): worth trying again once there is room.
        diskFull,
        // Anything else (no rights, a folder that cannot be made, ...).
        other,
    };

    // When an existing file's pages are checked (PRAGMA quick_check): before
    // the open returns, or later, off the thread that opens it (see
    // checkIntegrityLater); no write reaches the file before that check has
    // found it sound.
    enum class IntegrityCheck { atOpen, later };

    // Opens (creating when needed) preferences.sqlite3 in the given profile
    // folder; a folder or file made here is readable by the user only, one
    // that exists keeps its rights. An existing file is checked first
    // (PRAGMA quick_check), unless that is asked for later. Returns null when
    // the database cannot be opened, with what went wrong in `error` and
    // `failure`.
    static std::unique_ptr<SqlitePreferencesStore> openProfile(const QString& profileDir, QString* error = nullptr,
                                                               OpenFailure* failure = nullptr,
                                                               IntegrityCheck check = IntegrityCheck::atOpen);
    // Makes the profile folder when it is missing, readable by the user only;
    // an existing folder is left as it is.
    static bool ensureProfileFolder(const QString& profileDir, QString* error = nullptr);
    // Opens a database file at an exact path.
    static std::unique_ptr<SqlitePreferencesStore> openFile(const QString& path, QString* error = nullptr,
                                                            OpenFailure* failure = nullptr,
                                                            IntegrityCheck check = IntegrityCheck::atOpen);
    // For tests of a full disk at start: the next `times` opens of a file
    // fail as SQLite does with `sqliteCode` (SQLITE_FULL, SQLITE_IOERR, ...).
    static void simulateOpenFailure(int sqliteCode, int times = 1);
    // A private in-memory database, for tests.
    static std::unique_ptr<SqlitePreferencesStore> openInMemory();

    ~SqlitePreferencesStore() override;

    // What the check of a file opened with IntegrityCheck::later found wrong.
    using IntegrityProblem = std::function<void(const QString& problem, OpenFailure failure)>;
    // Starts that check on a thread of its own (nothing for a store checked
    // at its open). A file that is not sound is told to `found` on the main
    // thread (not once `context` is gone, which must not outlive the store);
    // every write then fails with the problem as its reason, so the window's
    // banner tells it, and nothing is written over the damaged file.
    void checkIntegrityLater(QObject* context, IntegrityProblem found);
    SqlitePreferencesStore(const SqlitePreferencesStore&) = delete;
    SqlitePreferencesStore& operator=(const SqlitePreferencesStore&) = delete;

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;

    bool setString(const QString& key, const QString& value) override;
    bool setBool(const QString& key, bool value) override;
    bool setInt(const QString& key, qint64 value) override;
    bool setStringList(const QString& key, const QStringList& value) override;

    // The value's text as stored, whatever its kind.
    std::optional<QString> rawText(const QString& key) const override;

    bool remove(const QString& key) override;
    bool contains(const QString& key) const override;
    QStringList keys() const override;
    bool commit(const PreferencesChanges& changes) override;

    void queueString(const QString& key, Utf8Encoder encode, QObject* context = nullptr,
                     WriteReport report = {}) override;
    void queueStringList(const QString& key, const QStringList& value, QObject* context = nullptr,
                         WriteReport report = {}) override;
    void queueMadeStringList(const QString& key, StringListMaker make, QObject* context = nullptr,
                             WriteReport report = {}) override;
    void queueTogether(const std::function<void()>& queueing) override;
    void waitForQueuedWrites() override;
    void whenWritten(const QString& key, QObject* context, WriteReport report) override;
    StoreHealth* health() const override { return _health.get(); }

    // For tests of a full disk: from now on every write fails with `reason`,
    // as the disk would refuse it, until this is called with an empty text.
    // With `onlyKeys`, only writes that touch one of those keys fail.
    void simulateWriteFailure(const QString& reason, const QStringList& onlyKeys = {});

    // For tests of the application from outside: the queued writes of `key`
    // are committed only when the store closes, and `held` is called (on the
    // writer thread) each time one is held back. Without a writer thread the
    // store writes at once and nothing is held.
    void holdQueuedWritesUntilClose(const QString& key, std::function<void()> held);

    // A first start writes a dozen defaults and a new identity, each commit of
    // which would wait for the disk on the UI thread before the window shows.
    // Between these two calls this connection's commits are not synced one by
    // one; endStartUp() syncs them all at once, so what start-up wrote is on
    // disk when it returns, as before. Only a crash in the middle of start-up
    // can lose its writes, and the next start makes them again.
    void beginStartUp();
    void endStartUp();

    // Off the main thread a read takes a connection of its own (an in-memory
    // database: its one connection, in turns).
    bool readsOnAnyThread() const override { return true; }
    std::optional<QByteArray> getStringUtf8(const QString& key) const override;
    // Reads only the pages the prefix lies on.
    std::optional<QByteArray> getStringUtf8Prefix(const QString& key, qsizetype maxBytes,
                                                  qsizetype* totalBytes) const override;

    // A text value's UTF-8 as a stream, so that a long value never exists
    // whole in memory: off the main thread on a file database the pages are
    // read as the stream reaches them, on a connection of the stream's own;
    // otherwise, or while a write of the key is queued, the whole text is
    // read at once. `totalBytes` gets its size. None when the key is missing
    // or holds another kind; throws std::runtime_error when the store cannot
    // be read. The stream belongs to the calling thread.
    std::unique_ptr<Utf8Stream> openStringUtf8(const QString& key, qsizetype* totalBytes = nullptr) const;

    QString path() const { return _path; }

private:
    SqlitePreferencesStore(sqlite3* db, QString path);
    // `check`: an existing file, whose pages are checked when `when` says.
    static std::unique_ptr<SqlitePreferencesStore> open(const QString& path, QString* error,
                                                        OpenFailure* failure = nullptr, bool check = false,
                                                        IntegrityCheck when = IntegrityCheck::atOpen);
    bool prepare();
    std::optional<QString> read(const QString& key, const char* kind) const;
    bool write(const QString& key, const char* kind, const QByteArray& utf8);
    // Makes a direct change of `keys` on the held connection once their
    // queued writes are in, and tells the health what it came to; `change`
    // may say why it failed, else the connection's last error does.
    bool commitNow(const QStringList& keys, const std::function<bool(QString& error)>& change);
    // Tells the health what a direct write or removal came to.
    bool noted(const QStringList& keys, bool written, const QString& error);
    // On the connection already held, without waiting for queued writes.
    bool writeRow(const QString& key, const char* kind, const QByteArray& utf8);
    bool removeRow(const QString& key);
    bool applyRow(const PreferencesChanges::Change& change);
    void queue(const QString& key, const char* kind, Utf8Encoder encode, QObject* context, WriteReport report);
    StoreWriter* writer();
    void settle(const QString& key) const;
    bool onOwnerThread() const;
    std::optional<QByteArray> readUtf8(sqlite3* db, sqlite3_stmt* select, const QString& key) const;

    sqlite3* _db = nullptr;
    QString _path;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _exists = nullptr;
    sqlite3_stmt* _locate = nullptr;
    std::thread::id _ownerThread;
    // Only for an in-memory database, whose one connection the writer shares.
    std::unique_ptr<std::mutex> _sharedConnection;
    std::unique_ptr<StoreHealth> _health;
    std::shared_ptr<StoreWriter::Fault> _fault;
    // The check of a file opened before it; destroyed after the writer,
    // whose last commits may still wait for it.
    std::unique_ptr<StoreIntegrityCheck> _integrity;
    std::unique_ptr<StoreWriter> _writer;
    bool _writerUnavailable = false;
    // Open queueTogether() scopes; only the outermost makes the writer's unit.
    int _unitDepth = 0;
    bool _startingUp = false;
};
