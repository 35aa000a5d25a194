#include "platform/sqlite_preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

namespace {

constexpr const char* kKindString = "string";
constexpr const char* kKindBool = "bool";
constexpr const char* kKindInt = "int";
constexpr const char* kKindStringList = "stringList";

QString lastError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Binds a QString as UTF-8 text; SQLITE_TRANSIENT makes SQLite copy it.
void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* statement, int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

// Resets a prepared statement whatever way the scope is left.
struct StatementScope {
    sqlite3_stmt* statement;
    ~StatementScope() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

void restrictToOwner(const QString& path, bool isDir) {
    QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    if (isDir)
        owner |= QFile::ExeOwner;
    QFile::setPermissions(path, owner);
}

}  // namespace

SqlitePreferencesStore::SqlitePreferencesStore(sqlite3* db, QString path) : _db(db), _path(std::move(path)) {}

SqlitePreferencesStore::~SqlitePreferencesStore() {
    for (sqlite3_stmt* statement : {_select, _upsert, _delete, _exists})
        sqlite3_finalize(statement);
    sqlite3_close(_db);
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::openProfile(const QString& profileDir, QString* error) {
    QDir dir(profileDir);
    if (!dir.exists() && !QDir().mkpath(profileDir)) {
        if (error)
            *error = QStringLiteral("Cannot create the profile folder %1").arg(profileDir);
        return nullptr;
    }
    restrictToOwner(dir.absolutePath(), true);
    return openFile(dir.absoluteFilePath(QString::fromLatin1(kFileName)), error);
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::openFile(const QString& path, QString* error) {
    if (!QFileInfo::exists(path)) {
        // Create the file with owner-only rights before SQLite opens it; SQLite
        // gives its -wal and -shm files the same rights as the database.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = file.errorString();
            return nullptr;
        }
        file.close();
    }
    restrictToOwner(path, false);
    return open(path, error);
}

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::openInMemory() { return open(QStringLiteral(":memory:"), nullptr); }

std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::open(const QString& path, QString* error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = db ? lastError(db) : QStringLiteral("Cannot open %1").arg(path);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    const bool ready = exec(db, "PRAGMA journal_mode=WAL") && exec(db, "PRAGMA synchronous=FULL") &&
                       exec(db,
                            "CREATE TABLE IF NOT EXISTS preferences("
                            "key TEXT PRIMARY KEY, kind TEXT NOT NULL, value TEXT NOT NULL)");
    if (!ready) {
        if (error)
            *error = lastError(db);
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(db, path));
    if (!store->prepare()) {
        if (error)
            *error = lastError(db);
        return nullptr;
    }
    return store;
}

bool SqlitePreferencesStore::prepare() {
    auto prep = [this](const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
    };
    return prep("SELECT kind, value FROM preferences WHERE key = ?1", &_select) &&
           prep("INSERT INTO preferences(key, kind, value) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                &_upsert) &&
           prep("DELETE FROM preferences WHERE key = ?1", &_delete) &&
           prep("SELECT 1 FROM preferences WHERE key = ?1", &_exists);
}

std::optional<QString> SqlitePreferencesStore::read(const QString& key, const char* kind) const {
    StatementScope scope{_select};
    bindText(_select, 1, key);
    if (sqlite3_step(_select) != SQLITE_ROW)
        return std::nullopt;
    if (columnText(_select, 0) != QLatin1String(kind))
        return std::nullopt;
    return columnText(_select, 1);
}

bool SqlitePreferencesStore::write(const QString& key, const char* kind, const QString& value) {
    StatementScope scope{_upsert};
    bindText(_upsert, 1, key);
    sqlite3_bind_text(_upsert, 2, kind, -1, SQLITE_STATIC);
    bindText(_upsert, 3, value);
    return sqlite3_step(_upsert) == SQLITE_DONE;
}

std::optional<QString> SqlitePreferencesStore::getString(const QString& key) const { return read(key, kKindString); }

std::optional<bool> SqlitePreferencesStore::getBool(const QString& key) const {
    const auto value = read(key, kKindBool);
    if (!value)
        return std::nullopt;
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
    const qint64 number = value->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QStringList> SqlitePreferencesStore::getStringList(const QString& key) const {
    const auto value = read(key, kKindStringList);
    if (!value)
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(value->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : document.array()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

bool SqlitePreferencesStore::setString(const QString& key, const QString& value) { return write(key, kKindString, value); }

bool SqlitePreferencesStore::setBool(const QString& key, bool value) {
    return write(key, kKindBool, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool SqlitePreferencesStore::setInt(const QString& key, qint64 value) { return write(key, kKindInt, QString::number(value)); }

bool SqlitePreferencesStore::setStringList(const QString& key, const QStringList& value) {
    return write(key, kKindStringList,
                 QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

bool SqlitePreferencesStore::remove(const QString& key) {
    StatementScope scope{_delete};
    bindText(_delete, 1, key);
    return sqlite3_step(_delete) == SQLITE_DONE;
}

bool SqlitePreferencesStore::contains(const QString& key) const {
    StatementScope scope{_exists};
    bindText(_exists, 1, key);
    return sqlite3_step(_exists) == SQLITE_ROW;
}

QStringList SqlitePreferencesStore::keys() const {
    QStringList result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, "SELECT key FROM preferences ORDER BY key", -1, &statement, nullptr) != SQLITE_OK)
        return result;
    while (sqlite3_step(statement) == SQLITE_ROW)
        result.append(columnText(statement, 0));
    sqlite3_finalize(statement);
    return result;
}
