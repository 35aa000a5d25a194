#pragma once

#include "platform/preferences_store.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// PreferencesStore on one SQLite database: table preferences(key, kind, value),
// WAL journal, synchronous FULL, so every write is durable once it returns.
class SqlitePreferencesStore final : public PreferencesStore {
public:
    static constexpr const char* kFileName = "preferences.sqlite3";

    // Opens (creating when needed) preferences.sqlite3 in the given profile
    // folder; the folder and the file are readable by the user only.
    // Returns null when the database cannot be opened.
    static std::unique_ptr<SqlitePreferencesStore> openProfile(const QString& profileDir, QString* error = nullptr);
    // Opens a database file at an exact path.
    static std::unique_ptr<SqlitePreferencesStore> openFile(const QString& path, QString* error = nullptr);
    // A private in-memory database, for tests.
    static std::unique_ptr<SqlitePreferencesStore> openInMemory();

    ~SqlitePreferencesStore() override;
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

    bool remove(const QString& key) override;
    bool contains(const QString& key) const override;
    QStringList keys() const override;

    QString path() const { return _path; }

private:
    SqlitePreferencesStore(sqlite3* db, QString path);
    static std::unique_ptr<SqlitePreferencesStore> open(const QString& path, QString* error);
    bool prepare();
    std::optional<QString> read(const QString& key, const char* kind) const;
    bool write(const QString& key, const char* kind, const QString& value);

    sqlite3* _db = nullptr;
    QString _path;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _exists = nullptr;
};
