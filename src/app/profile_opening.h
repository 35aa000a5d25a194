#pragma once

#include "platform/sqlite_preferences_store.h"

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What start-up does before any service runs: it takes the profile's lock and
// opens its store, and asks the user where only the user can decide.
//
// - A lock held by a running copy on this machine: the start ends (status 0).
//   A lock that names no running process of this machine (empty, unreadable,
//   a process that is gone) is taken over. One written on another machine may
//   be a copy running there on a shared folder: "Open Anyway" or "Quit".
//   What is no lock file at all where the lock belongs is never taken for a
//   running copy: a symbolic link (dangling or not) or an empty folder is
//   removed and the lock taken; anything else is named with its path and the
//   start ends (status 1).
// - A store that is not a database or fails its integrity check: "Keep a copy
//   and start fresh" (the file moved aside under a name with the date) or
//   "Quit". A full disk or an I/O error is not damage: "Retry" or "Quit", and
//   the file is left where it is.
//
// With IntegrityCheck::later the pages of an existing store are checked once
// the window is up (SqlitePreferencesStore::checkIntegrityLater); what that
// finds is asked about then (askAboutLateProblem), with the same question.
//
// Every question is also said on standard error; with nobody to answer it
// (no display), or when the answer is no choice at all (the process was asked
// to end meanwhile), the start ends as "Quit" would.
class ProfileOpening {
public:
    struct Question {
        QString text;
        // The first is the default, the last what closing the question means.
        QStringList choices;
        bool critical = true;
    };
    // The chosen entry of `choices`; none when nobody answered.
    using Ask = std::function<std::optional<QString>(const Question& question)>;
    using Tell = std::function<void(const QString& text)>;

    static inline const QString kRunning = QStringLiteral("Quenvix is already running with this profile.");
    static inline const QString kOpenAnyway = QStringLiteral("Open Anyway");
    static inline const QString kQuit = QStringLiteral("Quit");
    static inline const QString kRetry = QStringLiteral("Retry");
    static inline const QString kStartFresh = QStringLiteral("Keep a copy and start fresh");
    static inline const QString kLockFileName = QStringLiteral("quenvix.lock");

    using IntegrityCheck = SqlitePreferencesStore::IntegrityCheck;
    // `ask` is empty when there is no one to ask.
    ProfileOpening(QString profileDir, Ask ask, Tell tell, IntegrityCheck check = IntegrityCheck::atOpen);

    // The lock and the store, or none and the status the start ends with.
    struct Opened {
        std::unique_ptr<QLockFile> lock;
        std::unique_ptr<SqlitePreferencesStore> store;
        int exitCode = 0;
    };
    Opened open();

    // What the user wants done about a problem the later integrity check
    // found in the open store: the question the open would have asked.
    enum class LateAnswer {
        quit,
        // Start again on the same file (the disk may have room again).
        retry,
        // The file is moved aside once the store is closed, then start again.
        startFresh,
    };
    LateAnswer askAboutLateProblem(const QString& problem, SqlitePreferencesStore::OpenFailure failure);
    // Moves the closed store of the profile aside under a name with the
    // date; false, with the reason in `error`, when it cannot be moved.
    static bool keepStoreAside(const QString& profileDir, QString* error);

    // "Quenvix may be running with this profile on <host>."
    static QString otherHostText(const QString& host);
    // What is in the way of the lock file at `path`, and what to do.
    static QString lockPathInTheWayText(const QString& path, const QString& what);

private:
    // False when the start is to end (with `exitCode`).
    bool takeLock(Opened& opened);
    // Removes what stands where the lock file belongs when that is safe;
    // false (with `exitCode`) when something else is in the way.
    bool clearLockPath(const QString& path, Opened& opened);
    bool refuseLockPath(const QString& path, const QString& what, Opened& opened);
    std::unique_ptr<SqlitePreferencesStore> openStore();
    std::optional<QString> ask(const Question& question);

    QString _profileDir;
    Ask _ask;
    Tell _tell;
    IntegrityCheck _check;
};
