#include "app/profile_opening.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace {

using OpenFailure = SqlitePreferencesStore::OpenFailure;

// Moves the store's files aside under a name with the date, so a fresh store
// can be made in their place and the old one is still there to be recovered.
bool keepDamagedStoreAside(const QString& storePath, QString* error) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString aside = storePath + QStringLiteral(".damaged-") + stamp;
    if (!QFile::rename(storePath, aside)) {
        *error = QStringLiteral("Cannot rename %1").arg(storePath);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = storePath + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return true;
}

QString problemText(const QString& profileDir, const QString& error) {
    return QStringLiteral("The profile at %1 cannot be opened: %2").arg(profileDir, error);
}

ProfileOpening::Question damagedQuestion(const QString& problem) {
    return {problem, {ProfileOpening::kStartFresh, ProfileOpening::kQuit}};
}

// The file may be sound: it stays where it is, and the user may try again
// once there is room.
ProfileOpening::Question unreadableQuestion(const QString& problem, OpenFailure failure) {
    const QString text = failure == OpenFailure::diskFull
                             ? problem + QStringLiteral(". Perhaps the disk is full: free space, then retry.")
                             : problem;
    return {text, {ProfileOpening::kRetry, ProfileOpening::kQuit}};
}

}  // namespace

ProfileOpening::ProfileOpening(QString profileDir, Ask ask, Tell tell, IntegrityCheck check)
    : _profileDir(std::move(profileDir)), _ask(std::move(ask)), _tell(std::move(tell)), _check(check) {}

QString ProfileOpening::otherHostText(const QString& host) {
    return QStringLiteral("Quenvix may be running with this profile on %1.").arg(host);
}

std::optional<QString> ProfileOpening::ask(const Question& question) {
    _tell(question.text);
    if (!_ask)
        return std::nullopt;
    return _ask(question);
}

ProfileOpening::Opened ProfileOpening::open() {
    Opened opened;
    QString error;
    // One running copy per profile: two would each save whole lists over the
    // other's. Without a folder there is no lock to take; opening the store
    // then says what is wrong.
    if (SqlitePreferencesStore::ensureProfileFolder(_profileDir, &error) && !takeLock(opened))
        return opened;
    opened.store = openStore();
    if (!opened.store)
        opened.exitCode = 1;
    return opened;
}

bool ProfileOpening::clearLockPath(const QString& path, Opened& opened) {
    const QFileInfo info(path);
    // A symbolic link is never a lock this program made: removing it removes
    // only the link (dangling or not), never what it points at.
    if (info.isSymLink()) {
        if (QFile::remove(path) || !QFileInfo(path).isSymLink())
            return true;  // gone, or another start cleared it meanwhile
        return refuseLockPath(path, QStringLiteral("a symbolic link that cannot be removed"), opened);
    }
    if (!info.exists() || info.isFile())
        return true;
    // An empty folder holds nothing: it goes. Another start removing it at
    // the same moment is just as good.
    if (info.isDir()) {
        if (QDir().rmdir(path))
            return true;
        if (const QFileInfo now(path); !now.isDir() || now.isSymLink())
            return true;  // another start cleared it meanwhile: its lock decides
        return refuseLockPath(path, QStringLiteral("a folder that is not empty"), opened);
    }
    return refuseLockPath(path, QStringLiteral("neither a file nor a folder"), opened);
}

bool ProfileOpening::refuseLockPath(const QString& path, const QString& what, Opened& opened) {
    ask(Question{lockPathInTheWayText(path, what), {QStringLiteral("OK")}});
    opened.exitCode = 1;
    return false;
}

QString ProfileOpening::lockPathInTheWayText(const QString& path, const QString& what) {
    return QStringLiteral(
               "Quenvix cannot lock its profile: %1 is %2, where its lock file belongs. Move it "
               "out of the way, then start Quenvix again.")
        .arg(QDir::toNativeSeparators(path), what);
}

bool ProfileOpening::takeLock(Opened& opened) {
    const QString path = QDir(_profileDir).filePath(kLockFileName);
    if (!clearLockPath(path, opened))
        return false;
    auto lock = std::make_unique<QLockFile>(path);
    // A lock is judged by whom it names, never by its age: a copy may run
    // for weeks.
    lock->setStaleLockTime(0);
    // Qt takes over the lock of a process of this machine that is gone.
    if (lock->tryLock(0) || lock->error() != QLockFile::LockFailedError) {
        opened.lock = std::move(lock);
        return true;  // locked, or no lock can be made here: the store tells
    }
    qint64 pid = 0;
    QString host;
    QString application;
    const bool named = lock->getLockInfo(&pid, &host, &application);
    if (named && !host.isEmpty() && host != QSysInfo::machineHostName()) {
        // On a folder shared between machines the lock cannot tell whether
        // the copy over there still runs: the user knows.
        const std::optional<QString> choice = ask(Question{otherHostText(host), {kOpenAnyway, kQuit}, false});
        if (choice != kOpenAnyway) {
            opened.exitCode = 1;
            return false;
        }
    } else if (named) {
        // A copy on this machine that still runs.
        _tell(kRunning);
        if (_ask)
            _ask(Question{kRunning, {QStringLiteral("OK")}, false});
        opened.exitCode = 0;
        return false;
    }
    // An empty or unreadable lock names no one (a power loss right after it
    // was made): nobody holds it. The removal is refused while a process
    // holds the file itself, so a copy starting this very moment keeps it.
    if (lock->removeStaleLockFile() && lock->tryLock(0)) {
        opened.lock = std::move(lock);
        return true;
    }
    _tell(kRunning);
    if (_ask)
        _ask(Question{kRunning, {QStringLiteral("OK")}, false});
    opened.exitCode = 0;
    return false;
}

std::unique_ptr<SqlitePreferencesStore> ProfileOpening::openStore() {
    const QString storePath = QDir(_profileDir).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
    for (;;) {
        QString error;
        OpenFailure failure = OpenFailure::other;
        std::unique_ptr<SqlitePreferencesStore> store =
            SqlitePreferencesStore::openProfile(_profileDir, &error, &failure, _check);
        if (store)
            return store;
        const QString problem = problemText(_profileDir, error);
        if (failure == OpenFailure::damaged && QFileInfo::exists(storePath)) {
            if (ask(damagedQuestion(problem)) != kStartFresh)
                return nullptr;
            QString failed;
            if (!keepDamagedStoreAside(storePath, &failed)) {
                ask(Question{QStringLiteral("The profile at %1 cannot be opened: %2").arg(_profileDir, failed),
                             {QStringLiteral("OK")}});
                return nullptr;
            }
            continue;
        }
        if (ask(unreadableQuestion(problem, failure)) != kRetry)
            return nullptr;
    }
}

ProfileOpening::LateAnswer ProfileOpening::askAboutLateProblem(const QString& problem, OpenFailure failure) {
    const QString text = problemText(_profileDir, problem);
    if (failure == OpenFailure::damaged)
        return ask(damagedQuestion(text)) == kStartFresh ? LateAnswer::startFresh : LateAnswer::quit;
    return ask(unreadableQuestion(text, failure)) == kRetry ? LateAnswer::retry : LateAnswer::quit;
}

bool ProfileOpening::keepStoreAside(const QString& profileDir, QString* error) {
    return keepDamagedStoreAside(QDir(profileDir).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName)),
                                 error);
}
