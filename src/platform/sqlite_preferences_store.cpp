/*
 * Keeps preferences as rows of key, kind and text value in one SQLite table, on a connection that
 * belongs to the thread that opened the store. Direct writes pass through commitNow(), which first
 * waits for queued writes to the same keys, while queue() hands encoding and commit to a
 * StoreWriter. Reads ask that writer for a pending value before they look at the table, so a
 * queued value is visible before it is committed. Other threads read a file through short-lived
 * connections of their own, and an in-memory database shares its single one under a mutex. Write
 * outcomes end up in the StoreHealth.
 */
#include "platform/sqlite_preferences_store.h"

#include "platform/store_writer.h"
#include "platform/unreadable_copies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QStorageInfo>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// These names are stored in the kind column and compared on each typed read, so a changed spelling
// would make existing rows look like rows of another type.
constexpr const char* kKindString = "string";
constexpr const char* kKindBool = "bool";
constexpr const char* kKindInt = "int";
constexpr const char* kKindStringList = "stringList";

// SQLite keeps one message per connection and later calls replace it, so this has to be called
// right after the failure and before the connection is closed.
QString lastError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Rows a statement returns are dropped. True therefore means only that the SQL ran: switching an
// in-memory database to the write-ahead log succeeds here although SQLite leaves it in its own
// journal mode.
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Binds a QString as UTF-8 text; SQLITE_TRANSIENT makes SQLite copy it.
void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its length, because sqlite3_column_bytes() then counts the bytes
    // of exactly this UTF-8 form. A NULL column gives an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

// An empty list becomes [], a stored value, so it stays distinct from a missing key.
QByteArray stringListText(const QStringList& value) {
    return QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact);
}

// The texts of a stored JSON list of texts, as far as they can be read:
// `whole` turns false when the text breaks off, is not a list, or holds an
// element that is not text (which is left out).
QStringList readableTexts(const QByteArray& utf8, bool* whole) {
    // Follows the nesting depth while the parser reports values, and collects only texts at depth
    // 1. For ["a",1,["b"],"c"] it keeps a and c: the 1 and the inner list each clear `whole`, and
    // b at depth 2 is skipped. For a text that breaks off after ["a", it keeps a. Building a whole
    // document instead would lose these elements with the first error.
    struct Reader : nlohmann::json_sax<nlohmann::json> {
        QStringList texts;
        int depth = 0;
        bool sawList = false;
        bool whole = true;
        // A value at the list's own level that is not text.
        bool other() {
            // Deeper values belong to an element that was already counted as not text when its
            // bracket or brace opened.
            if (depth <= 1)
                whole = false;
            return true;
        }
        bool null() override { return other(); }
        bool boolean(bool) override { return other(); }
        bool number_integer(number_integer_t) override { return other(); }
        bool number_unsigned(number_unsigned_t) override { return other(); }
        bool number_float(number_float_t, const string_t&) override { return other(); }
        bool binary(binary_t&) override { return other(); }
        bool string(string_t& value) override {
            // A text at depth 0 is the whole document, so there is no list to take it from.
            if (depth == 1)
                texts.append(QString::fromUtf8(value.data(), qsizetype(value.size())));
            else if (depth == 0)
                whole = false;
            return true;
        }
        bool start_object(std::size_t) override {
            other();
            ++depth;
            return true;
        }
        bool key(string_t&) override { return true; }
        bool end_object() override {
            --depth;
            return true;
        }
        bool start_array(std::size_t) override {
            // Only an outermost array counts as the list; an array inside it is one more element
            // that is not text.
            if (depth == 0)
                sawList = true;
            else
                other();
            ++depth;
            return true;
        }
        bool end_array() override {
            --depth;
            return true;
        }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
            whole = false;
            // Stops the parser; the texts collected up to here stay.
            return false;
        }
    } reader;
    try {
        nlohmann::json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &reader);
    } catch (const std::exception&) {
        reader.whole = false;
    }
    // Texts directly inside an outermost object are also at depth 1, so {"a":"b"} has collected b
    // by now. Without a list around them such texts are dropped.
    if (!reader.sawList) {
        reader.texts.clear();
        reader.whole = false;
    }
    *whole = reader.whole;
    return reader.texts;
}

// With NOMUTEX SQLite does not serialize calls on a connection, so no two threads may use one at
// the same time. The owner thread rule and SharedConnectionGuard keep to that.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
// Run on every open, hence IF NOT EXISTS. The primary key on key is what the upsert's ON
// CONFLICT(key) relies on.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS preferences(key TEXT PRIMARY KEY, kind TEXT NOT NULL, value TEXT NOT NULL)";

// Waits until what was written to the open file is on the disk.
void syncFile(int handle) {
#ifdef Q_OS_WIN
    _commit(handle);
#else
    ::fdatasync(handle);
#endif
}

// Waits until a new name in the folder is on the disk (where folders can be
// synced at all).
void syncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    // A folder that cannot be opened or synced is passed over in silence: the store is already in
    // place and usable then, only the wait for its name is missing.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
#else
    Q_UNUSED(folder);
#endif
}

void restrictToOwner(const QString& path, bool isDir) {
    QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // A folder needs the execute right to be entered at all.
    if (isDir)
        owner |= QFile::ExeOwner;
    QFile::setPermissions(path, owner);
}

// A new store is made whole under another name and then moved into place.
// Made in place, switching the fresh file to the write-ahead log and making
// its table each commit and wait for the disk on their own, seven waits in
// all; made aside, nothing can be half made at `path`, so it needs one wait
// for the file and one for its name. A start that stopped halfway leaves only
// the other name, which the next start makes again.
bool createStoreFile(const QString& path, QString* error) {
    // Leftovers of an interrupted start go first, side files included, since SQLite could take an
    // old log or journal for one that belongs to the new file.
    const QString building = path + QStringLiteral(".new");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(building + QLatin1String(suffix));
    {
        // Owner-only rights before SQLite opens it; SQLite gives its -wal
        // and -shm files the same rights as the database.
        QFile file(building);
        // Opening creates an empty file, which SQLite accepts as a new database and fills below.
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = file.errorString();
            return false;
        }
    }
    restrictToOwner(building, false);
    sqlite3* db = nullptr;
    // Syncing is switched off first so that the two steps after it do not wait for the disk; the
    // explicit sync below covers them together. The chain stops at the first failure, which leaves
    // that step's message for lastError().
    bool made = sqlite3_open_v2(building.toUtf8().constData(), &db, kOpenFlags, nullptr) == SQLITE_OK &&
                exec(db, "PRAGMA synchronous=OFF") && exec(db, "PRAGMA journal_mode=WAL") && exec(db, kCreateTable);
    if (!made && error)
        *error = db ? lastError(db) : QStringLiteral("Cannot create %1").arg(building);
    // The last connection's close moves the log into the file and removes it.
    made = sqlite3_close(db) == SQLITE_OK && made;
    QFile file(building);
    // ExistingOnly keeps a vanished file from being replaced by an empty one that would then be
    // moved into place. The contents are synced before the rename, so the final name never stands
    // for data still on its way to the disk, and the file is closed first because Windows does not
    // rename an open one.
    if (made && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        syncFile(file.handle());
        file.close();
        // QFile::rename() does not overwrite: a store that appeared at `path` in the meantime
        // stays, and this call fails.
        made = QFile::rename(building, path);
        if (!made && error)
            *error = QStringLiteral("Cannot move %1 into place").arg(building);
    } else if (made) {
        made = false;
        if (error)
            *error = file.errorString();
    }
    if (!made) {
        QFile::remove(building);
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

using OpenFailure = SqlitePreferencesStore::OpenFailure;

// What an SQLite result code says about the file: a full disk or an I/O
// error says nothing against the file, only "not a database" and
// "malformed" do.
OpenFailure failureOf(int code) {
    // Extended codes carry the primary code in their low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return OpenFailure::damaged;
    case SQLITE_FULL:
    case SQLITE_IOERR:
        return OpenFailure::diskFull;
    default:
        return OpenFailure::other;
    }
}

// Both outputs are optional, so callers can pass on their own pointers unchecked.
void tellFailure(QString* error, OpenFailure* failure, const QString& text, OpenFailure kind) {
    if (error)
        *error = text;
    if (failure)
        *failure = kind;
}

// Failures the tests ask for (simulateOpenFailure).
std::mutex g_simulatedOpenMutex;
int g_simulatedOpenCode = SQLITE_OK;
int g_simulatedOpens = 0;

// Uses up one of the requested failures per call: after simulateOpenFailure(SQLITE_FULL, 2) two
// opens fail and the third goes through. The lock keeps code and count together when stores are
// opened on several threads.
int simulatedOpenFailure() {
    std::lock_guard lock(g_simulatedOpenMutex);
    if (g_simulatedOpens <= 0)
        return SQLITE_OK;
    --g_simulatedOpens;
    return g_simulatedOpenCode;
}

// Opens one connection with the store's settings and table.
sqlite3* openConnection(const QString& path, QString* error, OpenFailure* failure = nullptr) {
    sqlite3* db = nullptr;
    // SQLite usually hands out a handle even when opening fails. It carries the error and still
    // has to be closed; it is null only when there was no memory for it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
        tellFailure(error, failure, db ? lastError(db) : QStringLiteral("Cannot open %1").arg(path), failureOf(code));
        sqlite3_close(db);
        return nullptr;
    }
    // The store and its writer use separate connections to one file, so a lock held by the other
    // is waited for, up to 2000 ms, before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    // The log mode stays with the file, but the synchronous setting belongs to the connection and
    // has to be made on each one. FULL makes each commit wait until the log is on the disk.
    const bool ready =
        exec(db, "PRAGMA journal_mode=WAL") && exec(db, "PRAGMA synchronous=FULL") && exec(db, kCreateTable);
    if (!ready) {
        tellFailure(error, failure, lastError(db), failureOf(sqlite3_extended_errcode(db)));
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Whether the file's pages hold together. A damaged page otherwise reads
// as a missing value, and the services would start empty and save over what
// the file still holds. Empty when sound, else what is wrong.
QString integrityProblem(sqlite3* db, OpenFailure* failure) {
    // quick_check(1) gives a single row, either "ok" or the first problem found. `failure` must
    // not be null here, unlike in the functions that open, and it is left alone when the file is
    // sound.
    sqlite3_stmt* check = nullptr;
    QString problem;
    // Preparing already reads the schema, so a badly damaged file can fail here before any page
    // check has run.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) {
        problem = lastError(db);
        *failure = failureOf(sqlite3_extended_errcode(db));
        return problem;
    }
    const int step = sqlite3_step(check);
    if (step == SQLITE_ROW) {
        const QString result = columnText(check, 0);
        if (result != QLatin1String("ok")) {
            problem = QStringLiteral("the file is damaged (%1)").arg(result);
            *failure = OpenFailure::damaged;
        }
    } else {
        // The check always yields a row when it can run, so anything else is an error of the run
        // itself and its code decides what is said about the file.
        problem = lastError(db);
        *failure = failureOf(sqlite3_extended_errcode(db));
    }
    sqlite3_finalize(check);
    return problem;
}

// Takes the shared connection's lock for one operation, when there is one.
class SharedConnectionGuard {
public:
    // A null lock means that the connection is not shared and nothing is taken. The mutex is not
    // recursive: code that holds this guard must not call a method that takes it again.
    explicit SharedConnectionGuard(std::mutex* lock) : _lock(lock) {
        if (_lock)
            _lock->lock();
    }
    ~SharedConnectionGuard() {
        if (_lock)
            _lock->unlock();
    }
    // A copy would unlock the same mutex a second time.
    SharedConnectionGuard(const SharedConnectionGuard&) = delete;
    SharedConnectionGuard& operator=(const SharedConnectionGuard&) = delete;

private:
    std::mutex* _lock;
};

// Resets a prepared statement whatever way the scope is left.
struct StatementScope {
    // Without the reset a finished SELECT would keep its read transaction open and the next use
    // would go on from the old row. Clearing the bindings also drops pointers to texts bound
    // without a copy, before those texts go away.
    sqlite3_stmt* statement;
    ~StatementScope() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// The rowid of the row holding `key` as text, through a prepared
// "SELECT rowid, kind ... WHERE key = ?1"; none when the key is missing or
// holds another kind. Throws std::runtime_error when the store cannot be read.
std::optional<sqlite3_int64> textRowId(sqlite3* db, sqlite3_stmt* locate, const QString& key) {
    // The row's values are read before the scope resets the statement, since the kind pointer is
    // valid only until then.
    StatementScope scope{locate};
    bindText(locate, 1, key);
    const int step = sqlite3_step(locate);
    if (step == SQLITE_DONE)
        return std::nullopt;
    if (step != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
    const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(locate, 1));
    if (!kind || qstrcmp(kind, kKindString) != 0)
        return std::nullopt;
    return sqlite3_column_int64(locate, 0);
}

}  // namespace

// Takes over `db`, which the destructor closes. The calling thread becomes the owner thread, so
// the store has to be created on the thread that will use it.
SqlitePreferencesStore::SqlitePreferencesStore(sqlite3* db, QString path)
    : _db(db),
      _path(std::move(path)),
      _ownerThread(std::this_thread::get_id()),
      _health(std::make_unique<StoreHealth>()),
      _fault(std::make_shared<StoreWriter::Fault>()) {
    // An in-memory database has only this connection; whoever else reads or
    // writes it (the writer, a background reader) takes turns on it.
    if (_path == QLatin1String(":memory:"))
        _sharedConnection = std::make_unique<std::mutex>();
}

// The order matters. The writer goes first because it may still commit through _db and the health,
// then the integrity check, and the statements are finalized before the close because
// sqlite3_close() refuses a connection that still has some. A store whose prepare() failed passes
// null statements, which finalize ignores.
SqlitePreferencesStore::~SqlitePreferencesStore() {
    _writer.reset();  // commits what is still queued
    _integrity.reset();
    for (sqlite3_stmt* statement : {_select, _upsert, _delete, _exists, _locate})
        sqlite3_finalize(statement);
    sqlite3_close(_db);
}

bool SqlitePreferencesStore::ensureProfileFolder(const QString& profileDir, QString* error) {
    const QDir dir(profileDir);
    if (dir.exists())
        return true;  // the user's folder keeps the rights the user gave it
    if (!QDir().mkpath(profileDir)) {
        if (error)
            *error = QStringLiteral("Cannot create the profile folder %1").arg(profileDir);
        return false;
    }
    // Only the innermost folder is restricted; parents that mkpath() made on the way keep the
    // default rights.
    restrictToOwner(dir.absolutePath(), true);
    return true;
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::openProfile(const QString& profileDir, QString* error,
                                                                            OpenFailure* failure,
                                                                            IntegrityCheck check) {
    // Set before anything can fail, so that the early return for a folder that cannot be made also
    // leaves a reason.
    if (failure)
        *failure = OpenFailure::other;
    if (!ensureProfileFolder(profileDir, error))
        return nullptr;
    return openFile(QDir(profileDir).absoluteFilePath(QString::fromLatin1(kFileName)), error, failure, check);
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::openFile(const QString& path, QString* error,
                                                                         OpenFailure* failure, IntegrityCheck check) {
    if (failure)
        *failure = OpenFailure::other;
    // Comes before the file is looked at, so a simulated failure neither creates nor changes
    // anything.
    if (const int simulated = simulatedOpenFailure(); simulated != SQLITE_OK) {
        tellFailure(error, failure, QString::fromUtf8(sqlite3_errstr(simulated)), failureOf(simulated));
        return nullptr;
    }
    // A new file is made readable by the user only; an existing one keeps its rights.
    if (!QFileInfo::exists(path)) {
        if (!createStoreFile(path, error)) {
            // Making it can only fail for want of room or rights.
            if (failure)
                *failure = QStorageInfo(QFileInfo(path).absolutePath()).bytesFree() == 0 ? OpenFailure::diskFull
                                                                                         : OpenFailure::other;
            return nullptr;
        }
        // A file made a moment ago needs no page check; only an existing one is opened with
        // `check` set.
        return open(path, error, failure);
    }
    return open(path, error, failure, true, check);
}

// Does nothing unless the store was opened with IntegrityCheck::later, the only case that creates
// _integrity. A sound file is not reported, so silence means either no problem or no result yet.
void SqlitePreferencesStore::checkIntegrityLater(QObject* context, IntegrityProblem found) {
    if (!_integrity)
        return;
    // The finding may arrive on another thread. It is therefore passed on as a queued call to the
    // health object, and the guarded context pointer is looked at only after that hop.
    _integrity->start([this, context = QPointer<QObject>(context),
                       found = std::move(found)](const StoreIntegrityCheck::Finding& finding) {
        if (finding.problem.isEmpty())
            return;
        const OpenFailure failure = finding.damaged ? OpenFailure::damaged : OpenFailure::diskFull;
        // The health lives on the main thread as long as the store.
        QMetaObject::invokeMethod(
            _health.get(),
            [this, context, found, finding, failure] {
                // Nothing is written to the file from now on: the whole of it
                // counts as not saved, which the window's banner tells.
                _health->noteWrite({QString::fromLatin1(kFileName)}, false, finding.problem);
                // A null context counts the same as one that is gone, so `found` is then not
                // called. The health has been told in either case.
                if (context)
                    found(finding.problem, failure);
            },
            Qt::QueuedConnection);
    });
}

// The request is shared by all stores of the process and replaces an earlier one; a count of 0
// ends the simulation.
void SqlitePreferencesStore::simulateOpenFailure(int sqliteCode, int times) {
    std::lock_guard lock(g_simulatedOpenMutex);
    g_simulatedOpenCode = sqliteCode;
    g_simulatedOpens = times;
}

// Goes straight to open(), since there is no file to create, restrict or check. Failure shows only
// as a null result.
std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::openInMemory() {
    return open(QStringLiteral(":memory:"), nullptr);
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::open(const QString& path, QString* error,
                                                                     OpenFailure* failure, bool check,
                                                                     IntegrityCheck when) {
    // A local reason is needed because the caller's pointer may be null while integrityProblem()
    // writes through its own.
    OpenFailure kind = OpenFailure::other;
    sqlite3* db = openConnection(path, error, &kind);
    if (!db) {
        if (failure)
            *failure = kind;
        return nullptr;
    }
    if (check && when == IntegrityCheck::atOpen) {
        if (const QString problem = integrityProblem(db, &kind); !problem.isEmpty()) {
            tellFailure(error, failure, problem, kind);
            sqlite3_close(db);
            return nullptr;
        }
    }
    // From here on the store owns the connection, so the failure below only drops the store. The
    // returns above it had to close the connection themselves.
    std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(db, path));
    if (!store->prepare()) {
        // The message is read while the store, and with it the connection, still exists.
        tellFailure(error, failure, lastError(db), failureOf(sqlite3_extended_errcode(db)));
        return nullptr;
    }
    if (check && when == IntegrityCheck::later) {
        // The check is given the path and receives a connection as `checked`, so its page reads do
        // not use the owner thread's connection.
        store->_integrity = std::make_unique<StoreIntegrityCheck>(path, [](sqlite3* checked) {
            OpenFailure found = OpenFailure::none;
            QString problem = integrityProblem(checked, &found);
            return StoreIntegrityCheck::Finding{.problem = std::move(problem),
                                                .damaged = found == OpenFailure::damaged};
        });
        // A plain pointer to an object that the store keeps owning through _integrity.
        store->_fault->integrity = store->_integrity.get();
    }
    if (failure)
        *failure = OpenFailure::none;
    return store;
}

// Prepares the statements once for the life of the store. The upsert replaces kind and value
// together, so a key can change its type, and it updates the existing row in place, which keeps
// the rowid. _locate leaves the value out, so a long text can be found without being loaded. At
// the first failure the chain stops and the remaining statements stay null.
bool SqlitePreferencesStore::prepare() {
    auto prep = [this](const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
    };
    return prep("SELECT kind, value FROM preferences WHERE key = ?1", &_select) &&
           prep(
               "INSERT INTO preferences(key, kind, value) VALUES(?1, ?2, ?3) "
               "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
               &_upsert) &&
           prep("DELETE FROM preferences WHERE key = ?1", &_delete) &&
           prep("SELECT 1 FROM preferences WHERE key = ?1", &_exists) &&
           prep("SELECT rowid, kind FROM preferences WHERE key = ?1", &_locate);
}

// Creates the writer at the first queued write. A failed attempt is remembered, so it is not
// repeated for each write, and null tells the caller to write on its own thread instead.
StoreWriter* SqlitePreferencesStore::writer() {
    if (_writer || _writerUnavailable)
        return _writer.get();
    // Without a thread-safe SQLite library everything stays on this thread.
    if (sqlite3_threadsafe() == 0) {
        _writerUnavailable = true;
        return nullptr;
    }
    // Opening ":memory:" a second time would give another, empty database, so the writer gets this
    // connection and the mutex that goes with it.
    if (_sharedConnection) {
        _writer = std::make_unique<StoreWriter>(_db, _sharedConnection.get(), _fault);
        return _writer.get();
    }
    // A connection of its own lets the writer commit while the owner thread goes on reading
    // through _db.
    sqlite3* own = openConnection(_path, nullptr);
    if (!own) {
        _writerUnavailable = true;
        return nullptr;
    }
    _writer = std::make_unique<StoreWriter>(own, nullptr, _fault);
    return _writer.get();
}

void SqlitePreferencesStore::settle(const QString& key) const {
    if (_writer)
        _writer->waitForKey(key);
}

// A pending value decides alone, even when its kind is the wrong one: with the integer 5 in the
// table and a text queued for the same key, getInt() finds nothing and getString() finds the text.
// Falling through to the table would bring back a value already replaced.
std::optional<QString> SqlitePreferencesStore::read(const QString& key, const char* kind) const {
    if (_writer) {
        if (const auto pending = _writer->pendingValue(key)) {
            if (pending->kind != kind)
                return std::nullopt;
            return QString::fromUtf8(pending->utf8);
        }
    }
    // The guard is declared before the statement scope, so the statement is reset before the lock
    // is released.
    SharedConnectionGuard guard(_sharedConnection.get());
    StatementScope scope{_select};
    bindText(_select, 1, key);
    if (sqlite3_step(_select) != SQLITE_ROW)
        return std::nullopt;
    if (columnText(_select, 0) != QLatin1String(kind))
        return std::nullopt;
    return columnText(_select, 1);
}

bool SqlitePreferencesStore::write(const QString& key, const char* kind, const QByteArray& utf8) {
    return commitNow({key}, [&](QString&) { return writeRow(key, kind, utf8); });
}

// Runs `change` on the owner's connection and notes the outcome. It first waits for queued writes
// to these keys: an older queued value committed afterwards would overwrite the newer one written
// here.
bool SqlitePreferencesStore::commitNow(const QStringList& keys, const std::function<bool(QString& error)>& change) {
    for (const QString& key : keys)
        settle(key);
    // With a fault set for these keys the database is not touched. The empty error passed on makes
    // noted() take the fault's own reason.
    if (!_fault->current(keys).isEmpty())
        return noted(keys, false, QString());
    bool done = false;
    QString error;
    {
        SharedConnectionGuard guard(_sharedConnection.get());
        // `change` may fill in the error itself, as commit() does before its rollback. Otherwise
        // SQLite's message is fetched while the lock is still held, since the next user of a
        // shared connection could replace it.
        done = change(error);
        if (!done && error.isEmpty())
            error = lastError(_db);
    }
    return noted(keys, done, error);
}

bool SqlitePreferencesStore::noted(const QStringList& keys, bool written, const QString& error) {
    // Told with no connection held: whoever hears of it may read the store.
    QString reason = written ? QString() : _fault->current(keys);
    if (reason.isEmpty())
        reason = error;
    _health->noteWriteFromAnyThread(keys, written, reason);
    return written;
}

void SqlitePreferencesStore::holdQueuedWritesUntilClose(const QString& key, std::function<void()> held) {
    // When no writer can be had, nothing is queued and `held` is not called.
    if (StoreWriter* queue = writer())
        queue->holdUntilStop(key, std::move(held));
}

void SqlitePreferencesStore::simulateWriteFailure(const QString& reason, const QStringList& onlyKeys) {
    // The writer shares this object and can look at it from its own thread, so both fields change
    // under the lock.
    std::lock_guard lock(_fault->mutex);
    _fault->reason = reason;
    _fault->keys = onlyKeys;
}

namespace {

// Runs `report` on the main thread, unless `context` was given and is gone.
StoreWriter::Done reportOnMainThread(QPointer<StoreHealth> health, const QString& key, QObject* context,
                                     PreferencesStore::WriteReport report) {
    // A null QPointer looks the same whether no context was given or the given one has died.
    // hasContext keeps the two apart, since without a context the report has to run.
    return [health, key, report = std::move(report), guard = QPointer<QObject>(context),
            hasContext = context != nullptr](bool written, const QString& error) {
        QCoreApplication* app = QCoreApplication::instance();
        // With the application gone there is no event loop to deliver the outcome, so it is
        // dropped.
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [health, key, report, guard, hasContext, written, error] {
                // The health is updated first, so a report that asks for failed keys already sees
                // this outcome.
                if (health)
                    health->noteWrite({key}, written, error);
                if (!report || (hasContext && !guard))
                    return;
                report(written);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace

// With a write still queued for the key the report comes later through the event loop. With none
// queued the writer's last outcome is reported at once, before this returns, and without a writer
// the health answers in the same way. Callers have to cope with both timings.
void SqlitePreferencesStore::whenWritten(const QString& key, QObject* context, WriteReport report) {
    if (!report)
        return;
    if (_writer) {
        // No health is passed, because the queued write's own completion already notes the outcome
        // there.
        StoreWriter::Done done = reportOnMainThread(nullptr, key, context, report);
        const std::optional<bool> outcome = _writer->addDoneOrLastOutcome(key, std::move(done));
        if (!outcome)
            return;
        report(*outcome);
        return;
    }
    report(!_health->hasFailed(key));
}

// Kind and value are bound without a copy, which spares one for long texts. That holds because
// both outlive the scope, which clears the bindings before the method returns.
bool SqlitePreferencesStore::writeRow(const QString& key, const char* kind, const QByteArray& utf8) {
    StatementScope scope{_upsert};
    bindText(_upsert, 1, key);
    sqlite3_bind_text(_upsert, 2, kind, -1, SQLITE_STATIC);
    sqlite3_bind_text(_upsert, 3, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    return sqlite3_step(_upsert) == SQLITE_DONE;
}

bool SqlitePreferencesStore::removeRow(const QString& key) {
    StatementScope scope{_delete};
    bindText(_delete, 1, key);
    // Removing a key that is not there also ends with SQLITE_DONE and so counts as success.
    return sqlite3_step(_delete) == SQLITE_DONE;
}

// Has to encode each kind exactly as setString(), setBool() and setInt() do, since the same
// getters read the rows back.
bool SqlitePreferencesStore::applyRow(const PreferencesChanges::Change& change) {
    switch (change.kind) {
    case PreferencesChanges::Kind::text:
        return writeRow(change.key, kKindString, change.text.toUtf8());
    case PreferencesChanges::Kind::flag:
        return writeRow(change.key, kKindBool,
                        change.number != 0 ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
    case PreferencesChanges::Kind::integer:
        return writeRow(change.key, kKindInt, QByteArray::number(change.number));
    case PreferencesChanges::Kind::removal:
        return removeRow(change.key);
    }
    return false;
}

// One transaction: the journal keeps either every change or none of them,
// whatever happens to the process in between.
bool SqlitePreferencesStore::commit(const PreferencesChanges& changes) {
    QStringList keys;
    for (const PreferencesChanges::Change& change : changes.changes())
        keys.append(change.key);
    return commitNow(keys, [&](QString& error) {
        // IMMEDIATE takes the write lock at the start. A lock held by another connection then
        // shows here, after the busy timeout, and not halfway through the rows. The error stays
        // empty, and commitNow() fetches it.
        if (!exec(_db, "BEGIN IMMEDIATE"))
            return false;
        bool applied = true;
        for (const PreferencesChanges::Change& change : changes.changes()) {
            if (!applyRow(change)) {
                applied = false;
                break;
            }
        }
        // A failed COMMIT also goes on to the rollback: a transaction left open would swallow the
        // writes that follow.
        if (applied && exec(_db, "COMMIT"))
            return true;
        error = lastError(_db);  // before the rollback clears it
        exec(_db, "ROLLBACK");
        return false;
    });
}

// Hands the write to the writer or, when there is none or it does not accept it, writes before
// returning. In that second case the report is called directly from here, so it can run before the
// caller has the control back.
void SqlitePreferencesStore::queue(const QString& key, const char* kind, Utf8Encoder encode, QObject* context,
                                   WriteReport report) {
    StoreWriter* target = writer();
    if (target) {
        // The outcome crosses back to the main thread: the health hears of
        // every commit, the report is dropped when the one who asked is gone.
        StoreWriter::Done done = reportOnMainThread(_health.get(), key, context, report);
        if (target->enqueue(key, kind, std::move(encode), std::move(done)))
            return;
    }
    bool written = false;
    try {
        // An encoder that throws counts as a failed write; write() is then not reached and the old
        // value stays.
        written = write(key, kind, encode());
    } catch (...) {
        written = false;
    }
    if (report)
        report(written);
}

void SqlitePreferencesStore::queueString(const QString& key, Utf8Encoder encode, QObject* context, WriteReport report) {
    queue(key, kKindString, std::move(encode), context, std::move(report));
}

void SqlitePreferencesStore::queueStringList(const QString& key, const QStringList& value, QObject* context,
                                             WriteReport report) {
    // The list is captured by value because the encoding can happen after this call has returned.
    // Qt shares the contents, so the copy is cheap.
    queue(
        key, kKindStringList, [value] { return stringListText(value); }, context, std::move(report));
}

void SqlitePreferencesStore::queueMadeStringList(const QString& key, StringListMaker make, QObject* context,
                                                 WriteReport report) {
    // `make` runs only when the value is encoded, possibly after this call has returned, so it has
    // to own or keep alive whatever it reads.
    queue(
        key, kKindStringList, [make = std::move(make)] { return stringListText(make()); }, context, std::move(report));
}

bool SqlitePreferencesStore::onOwnerThread() const { return std::this_thread::get_id() == _ownerThread; }

// Tells a missing value from an unreadable one: no row or another kind gives nullopt, while an
// SQLite error throws. read() answers both with nullopt.
std::optional<QByteArray> SqlitePreferencesStore::readUtf8(sqlite3* db, sqlite3_stmt* select,
                                                           const QString& key) const {
    StatementScope scope{select};
    bindText(select, 1, key);
    const int step = sqlite3_step(select);
    if (step == SQLITE_DONE)
        return std::nullopt;
    if (step != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
    const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    if (!kind || qstrcmp(kind, kKindString) != 0)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
    // Copies the bytes while the row is current; SQLite's pointer ends with the reset at the end
    // of the scope.
    return QByteArray(data, sqlite3_column_bytes(select, 1));
}

// Chooses the source in three steps: a pending value, then _db for the owner thread or a shared
// in-memory database, then a connection opened for this one read. Database errors throw in the
// last two cases.
std::optional<QByteArray> SqlitePreferencesStore::getStringUtf8(const QString& key) const {
    if (_writer) {
        if (const auto pending = _writer->pendingValue(key)) {
            if (pending->kind != kKindString)
                return std::nullopt;
            return pending->utf8;
        }
    }
    if (onOwnerThread() || _sharedConnection) {
        SharedConnectionGuard guard(_sharedConnection.get());
        return readUtf8(_db, _select, key);
    }
    // Another thread reads on a connection of its own, so the main thread's
    // statements are never shared.
    sqlite3* db = nullptr;
    // Opened read-only and without CREATE, so a missing file is an error here and is not made
    // anew.
    if (sqlite3_open_v2(_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "cannot open the store";
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT kind, value FROM preferences WHERE key = ?1", -1, &select, nullptr) !=
        SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    std::optional<QByteArray> text;
    try {
        text = readUtf8(db, select, key);
    } catch (...) {
        // The statement has to be finalized before the close, on this path as on the normal one,
        // or the connection would stay open.
        sqlite3_finalize(select);
        sqlite3_close(db);
        throw;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return text;
}

namespace {

// A text read at once.
class WholeText final : public Utf8Stream {
public:
    explicit WholeText(QByteArray text) : _text(std::move(text)) {
        // The non-const data() detaches the array, so the read area points into bytes that only
        // this object holds.
        char* begin = _text.data();
        setg(begin, begin, begin + _text.size());
    }

private:
    QByteArray _text;
};

// The value's blob, read a piece at a time as the reader reaches it.
class BlobText final : public Utf8Stream {
public:
    // The size of one refill. A text of 600000 bytes is read as 262144, 262144 and 75712 bytes, so
    // no more than one piece is in memory at a time.
    static constexpr int kPieceBytes = 256 * 1024;

    // Takes over both handles. The length is fixed here, at opening.
    BlobText(sqlite3* db, sqlite3_blob* blob) : _db(db), _blob(blob), _total(sqlite3_blob_bytes(blob)) {}
    ~BlobText() override {
        // The blob goes first, because sqlite3_close() refuses a connection with an open blob
        // handle.
        sqlite3_blob_close(_blob);
        sqlite3_close(_db);
    }
    int total() const { return _total; }

protected:
    // Called when the read area is used up; it loads the next piece into the same buffer, so
    // pointers into the previous piece are invalid afterwards. A failed read ends the stream as
    // the end of the text does and is not tried again.
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (_failed || _offset >= _total)
            return traits_type::eof();
        const int piece = std::min(kPieceBytes, _total - _offset);
        _piece.resize(std::size_t(piece));
        if (sqlite3_blob_read(_blob, _piece.data(), piece, _offset) != SQLITE_OK) {
            _failed = true;
            return traits_type::eof();
        }
        _offset += piece;
        setg(_piece.data(), _piece.data(), _piece.data() + piece);
        // to_int_type() keeps bytes of 0x80 and above, common in UTF-8, from being taken for the
        // end mark.
        return traits_type::to_int_type(_piece.front());
    }

private:
    sqlite3* _db;
    sqlite3_blob* _blob;
    int _total;
    int _offset = 0;
    std::vector<char> _piece;
};

}  // namespace

// Gives the text as a stream, or null when the key is missing or holds another kind. It reads
// piece by piece only for a committed value on another thread; the other cases load the text whole
// through getStringUtf8().
std::unique_ptr<Utf8Stream> SqlitePreferencesStore::openStringUtf8(const QString& key, qsizetype* totalBytes) const {
    const auto whole = [&]() -> std::unique_ptr<Utf8Stream> {
        std::optional<QByteArray> text = getStringUtf8(key);
        if (!text)
            return nullptr;
        // The size is taken before the text is moved into the stream.
        if (totalBytes)
            *totalBytes = text->size();
        return std::make_unique<WholeText>(std::move(*text));
    };
    if (onOwnerThread() || _sharedConnection || (_writer && _writer->hasPending(key)))
        return whole();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "cannot open the store";
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    sqlite3_busy_timeout(db, 2000);
    // Always throws, so the code after a call to it can rely on the step having succeeded. The
    // message is copied before the close invalidates it.
    const auto fail = [db]() {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    };
    sqlite3_stmt* locate = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, kind FROM preferences WHERE key = ?1", -1, &locate, nullptr) != SQLITE_OK)
        fail();
    std::optional<sqlite3_int64> rowid;
    try {
        rowid = textRowId(db, locate, key);
    } catch (...) {
        sqlite3_finalize(locate);
        sqlite3_close(db);
        throw;
    }
    // The rowid is all that is needed from here on, so the statement is done with before the blob
    // is opened.
    sqlite3_finalize(locate);
    if (!rowid) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_blob* blob = nullptr;
    // The 0 opens the value for reading only.
    if (sqlite3_blob_open(db, "main", "preferences", "value", *rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        fail();
    }
    // From here on the stream owns blob and connection and closes them when it is destroyed.
    auto stream = std::make_unique<BlobText>(db, blob);
    if (totalBytes)
        *totalBytes = stream->total();
    return stream;
}

std::optional<QByteArray> SqlitePreferencesStore::getStringUtf8Prefix(const QString& key, qsizetype maxBytes,
                                                                      qsizetype* totalBytes) const {
    // The quick way needs the owner's prepared statement and a committed row; otherwise the base
    // class answers.
    if (!onOwnerThread() || (_writer && _writer->hasPending(key)))
        return PreferencesStore::getStringUtf8Prefix(key, maxBytes, totalBytes);
    // Held from finding the row to reading its bytes, so that on a shared connection no write
    // comes between the two.
    SharedConnectionGuard guard(_sharedConnection.get());
    const std::optional<sqlite3_int64> rowid = textRowId(_db, _locate, key);
    if (!rowid)
        return std::nullopt;
    // Incremental reading touches only the pages of the part asked for.
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(_db, "main", "preferences", "value", *rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        throw std::runtime_error(sqlite3_errmsg(_db));
    }
    const qsizetype total = sqlite3_blob_bytes(blob);
    // With 1000000 bytes stored and 4096 asked for, 4096 come back and totalBytes says 1000000.
    // The cut is made by bytes and can split a character, so the end of the text may not be valid
    // UTF-8.
    QByteArray text(std::min(total, maxBytes), Qt::Uninitialized);
    const bool read = sqlite3_blob_read(blob, text.data(), static_cast<int>(text.size()), 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    if (!read)
        throw std::runtime_error(sqlite3_errmsg(_db));
    if (totalBytes)
        *totalBytes = total;
    return text;
}

void SqlitePreferencesStore::beginStartUp() {
    // An in-memory database has no disk to wait for.
    if (_sharedConnection || _startingUp)
        return;
    // Under NORMAL a commit goes to the write-ahead log without waiting for the disk. If the
    // setting fails, the flag stays false and endStartUp() has nothing to undo. Only this
    // connection changes; one made for the writer stays at FULL.
    _startingUp = exec(_db, "PRAGMA synchronous=NORMAL");
}

void SqlitePreferencesStore::endStartUp() {
    if (!_startingUp)
        return;
    _startingUp = false;
    // Restored before the log is synced, so each commit falls either under the sync below or under
    // its own.
    exec(_db, "PRAGMA synchronous=FULL");
    // The commits made meanwhile are all in the write-ahead log: one sync of
    // it is what each of them would have waited for.
    QFile log(_path + QStringLiteral("-wal"));
    if (!log.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;  // nothing was written
    syncFile(log.handle());
}

// Queues what `queueing` asks for as one unit of the writer. A call from inside another joins the
// outer unit, since only the outermost begins and ends one. Without a writer the writes are made
// one by one.
void SqlitePreferencesStore::queueTogether(const std::function<void()>& queueing) {
    StoreWriter* target = writer();
    if (!target || _unitDepth > 0) {
        queueing();
        return;
    }
    ++_unitDepth;
    target->beginUnit();
    // Ends the unit when `queueing` throws, too; otherwise it would stay open and the depth would
    // keep later calls from starting one.
    const auto end = qScopeGuard([&] {
        target->endUnit();
        --_unitDepth;
    });
    queueing();
}

void SqlitePreferencesStore::waitForQueuedWrites() {
    if (_writer)
        _writer->waitForAll();
}

std::optional<QString> SqlitePreferencesStore::getString(const QString& key) const { return read(key, kKindString); }

std::optional<bool> SqlitePreferencesStore::getBool(const QString& key) const {
    const auto value = read(key, kKindBool);
    if (!value)
        return std::nullopt;
    // Only the two spellings that setBool() writes are accepted; any other text reads as no value,
    // not as false.
    if (*value == QLatin1String("true"))
        return true;
    if (*value == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> SqlitePreferencesStore::getInt(const QString& key) const {
    const auto value = read(key, kKindInt);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // The whole text has to be a number in range: "12x" gives nothing instead of 12.
    const qint64 number = value->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Returns what can be read even from a damaged list: ["a",7] gives a alone, with the full stored
// text handed over to be kept.
std::optional<QStringList> SqlitePreferencesStore::getStringList(const QString& key) const {
    const auto value = read(key, kKindStringList);
    if (!value)
        return std::nullopt;
    bool whole = true;
    QStringList list = readableTexts(value->toUtf8(), &whole);
    // What cannot be read is kept before the next save replaces it; what can
    // be read is not lost with it.
    if (!whole && onOwnerThread())
        unreadablecopies::keep(*const_cast<SqlitePreferencesStore*>(this), key, *value);
    return list;
}

// Ignores the kind and gives the stored form: true or false for a flag, digits for an integer, the
// JSON text for a list.
std::optional<QString> SqlitePreferencesStore::rawText(const QString& key) const {
    if (_writer)
        if (const auto pending = _writer->pendingValue(key))
            return QString::fromUtf8(pending->utf8);
    SharedConnectionGuard guard(_sharedConnection.get());
    StatementScope scope{_select};
    bindText(_select, 1, key);
    if (sqlite3_step(_select) != SQLITE_ROW)
        return std::nullopt;
    return columnText(_select, 1);
}

bool SqlitePreferencesStore::setString(const QString& key, const QString& value) {
    return write(key, kKindString, value.toUtf8());
}

bool SqlitePreferencesStore::setBool(const QString& key, bool value) {
    return write(key, kKindBool, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

bool SqlitePreferencesStore::setInt(const QString& key, qint64 value) {
    return write(key, kKindInt, QByteArray::number(value));
}

bool SqlitePreferencesStore::setStringList(const QString& key, const QStringList& value) {
    return write(key, kKindStringList, stringListText(value));
}

bool SqlitePreferencesStore::remove(const QString& key) {
    // Goes through commitNow() because a write still queued for the key would otherwise bring it
    // back after the removal.
    return commitNow({key}, [&](QString&) { return removeRow(key); });
}

bool SqlitePreferencesStore::contains(const QString& key) const {
    // The queue takes only values, while removals are made directly, so a pending key is one that
    // will exist.
    if (_writer && _writer->hasPending(key))
        return true;
    SharedConnectionGuard guard(_sharedConnection.get());
    StatementScope scope{_exists};
    bindText(_exists, 1, key);
    return sqlite3_step(_exists) == SQLITE_ROW;
}

QStringList SqlitePreferencesStore::keys() const {
    // Pending keys first: a key the writer commits between the two looks is
    // then in the table, where asking the writer second could miss it in both.
    const QList<QString> pending = _writer ? _writer->pendingKeys() : QList<QString>{};
    QStringList result;
    {
        SharedConnectionGuard guard(_sharedConnection.get());
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, "SELECT key FROM preferences ORDER BY key", -1, &statement, nullptr) != SQLITE_OK)
            return result;
        while (sqlite3_step(statement) == SQLITE_ROW)
            result.append(columnText(statement, 0));
        sqlite3_finalize(statement);
    }
    bool added = false;
    for (const QString& key : pending) {
        // A pending write may replace a value already in the table, and its key must not be listed
        // twice.
        if (!result.contains(key)) {
            result.append(key);
            added = true;
        }
    }
    // The table's keys come in order; only appended ones make a new sort necessary.
    if (added)
        result.sort();
    return result;
}
