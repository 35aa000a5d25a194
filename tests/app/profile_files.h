#pragma once

// Profiles on disk as start-up finds them: one that has run, one whose store
// file has bytes of something else inside, and the raw bytes of its files.

#include "platform/sqlite_preferences_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace profilefiles {

inline QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QString storeFile(const QTemporaryDir& dir) {
    return dir.filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
}

// A profile that has run once, closed: an identity and enough values for
// the file to have many pages.
inline void writeProfile(const QTemporaryDir& dir) {
    auto store = SqlitePreferencesStore::openProfile(dir.path());
    QVERIFY(store);
    QVERIFY(store->setString(QStringLiteral("pairing_code"), QStringLiteral("ABCD-1234")));
    for (int i = 0; i < 300; ++i)
        QVERIFY(store->setString(QStringLiteral("key_%1").arg(i), QString(200, QLatin1Char('a' + i % 26))));
}

// 8 KB of something else written over the store file's pages, as a disk or
// a copy gone wrong leaves it.
inline void damageInside(const QTemporaryDir& dir) {
    QFile file(storeFile(dir));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(8 * 1024));
    file.write(QByteArray(8 * 1024, '\x5a'));
}

// The copies a fresh start moved aside.
inline QStringList damagedCopies(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList({QString::fromLatin1(SqlitePreferencesStore::kFileName) + ".damaged-*"}, QDir::Files);
}

}  // namespace profilefiles
