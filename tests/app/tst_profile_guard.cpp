// The real executable on a profile: one running copy per profile (a second
// start says so and ends, a lock left by a dead process or naming nobody is
// taken over, one from another machine is asked about), a SIGTERM quits
// through the same path as closing the window, also while a start-up question
// shows, and a store file that cannot be opened ends an offscreen start with
// a message, not a dialog nobody can answer: as damage only when it is
// damaged, never for a full disk.

#include "app/profile_opening.h"
#include "app_process.h"
#include "link/chat_service.h"
#include "profile_files.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>

#include <memory>

namespace {

const QString kAlreadyRunning = QStringLiteral("Quenvix is already running with this profile.");
const QString kChildCode = QStringLiteral("GARD-7K4M");
const QString kChildSecret = QStringLiteral("guard-own-passphrase-1");
const QString kPartnerCode = QStringLiteral("GPRT-2XQ9");
const QString kPartnerSecret = QStringLiteral("guard-pair-secret-1");

// Nothing listens there: the app's link stays on this machine.
QProcessEnvironment quietEnvironment() { return appprocess::recipeEnvironment(QStringLiteral("127.0.0.1:9")); }

std::unique_ptr<QProcess> startApp(const QString& profile, const QStringList& extra = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(quietEnvironment());
    process->start(appprocess::quenvixExecutable(), QStringList{QStringLiteral("--profile"), profile} + extra);
    return process;
}

// Until the app holds the profile: its lock and its store are there and
// start-up has written its identity.
bool waitUntilRunning(const QString& profile, QProcess& process) {
    return QTest::qWaitFor(
        [&] {
            return process.state() == QProcess::Running &&
                   QFile::exists(QDir(profile).filePath(QStringLiteral("quenvix.lock"))) &&
                   QFile::exists(QDir(profile).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName)));
        },
        10000);
}

using profilefiles::damageInside;
using profilefiles::storeFile;
using profilefiles::writeProfile;

bool damagedCopyExists(const QTemporaryDir& dir) { return !profilefiles::damagedCopies(dir).isEmpty(); }

// A virtual X server, so the start-up questions show as they would on a
// desktop; none when it cannot be started here.
class VirtualDisplay {
public:
    bool start() {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty())
            return false;
        _server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1024x768x24")});
        if (!_server.waitForStarted(5000))
            return false;
        // It names its display on standard output once it takes connections.
        QByteArray said;
        while (!said.contains('\n') && _server.waitForReadyRead(10000))
            said += _server.readAllStandardOutput();
        bool ok = false;
        const int number = said.trimmed().toInt(&ok);
        if (!ok)
            return false;
        _display = QStringLiteral(":%1").arg(number);
        return true;
    }
    ~VirtualDisplay() {
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            _server.waitForFinished(5000);
        }
    }
    QString display() const { return _display; }

private:
    QProcess _server;
    QString _display;
};

}  // namespace

class TestProfileGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartOnTheSameProfileEnds();
    void lockOfADeadProcessIsTakenOver();
    void terminationQuitsThroughTheQuitPath_data();
    void terminationQuitsThroughTheQuitPath();
    void unopenableStoreEndsAnOffscreenStart();
    void damagedBytesInsideTheStoreAreNotStartedOn();
    void fullDiskAtStartIsNotDamage();
    void lockNamingNobodyIsTakenOver_data();
    void lockNamingNobodyIsTakenOver();
    void lockFromAnotherMachineIsNotTakenOver();
    void lockPathThatIsNoLockFile_data();
    void lockPathThatIsNoLockFile();
    void twoStartsOnAFolderWhereTheLockBelongs();
    void signalEndsAStartUpQuestion_data();
    void signalEndsAStartUpQuestion();
};

void TestProfileGuard::initTestCase() { QVERIFY2(!appprocess::quenvixExecutable().isEmpty(), "quenvix not built"); }

void TestProfileGuard::secondStartOnTheSameProfileEnds() {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> first = startApp(dir.path());
    QVERIFY(waitUntilRunning(dir.path(), *first));

    std::unique_ptr<QProcess> second = startApp(dir.path());
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(second->readAllStandardError().contains(kAlreadyRunning.toUtf8()), "no message");

    // The first goes on as it was, and still holds the profile.
    waitToShowNothingHappens(200);
    QCOMPARE(first->state(), QProcess::Running);
    std::unique_ptr<QProcess> third = startApp(dir.path());
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    first->terminate();
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
}

void TestProfileGuard::lockOfADeadProcessIsTakenOver() {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> crashed = startApp(dir.path());
    QVERIFY(waitUntilRunning(dir.path(), *crashed));
    crashed->kill();  // SIGKILL: the lock file stays behind
    QVERIFY(crashed->waitForFinished(10000));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("quenvix.lock"))));

    std::unique_ptr<QProcess> next = startApp(dir.path(), {QStringLiteral("--quit-after-ms"), QStringLiteral("300")});
    QVERIFY(next->waitForFinished(15000));
    QCOMPARE(next->exitStatus(), QProcess::NormalExit);
    QCOMPARE(next->exitCode(), 0);
    QVERIFY(!next->readAllStandardError().contains(kAlreadyRunning.toUtf8()));
    QVERIFY(next->readAllStandardOutput().contains("stopped "));
}

void TestProfileGuard::terminationQuitsThroughTheQuitPath_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The signal comes while a save is certainly pending: a chat message from the
// partner, replayed by the relay, is taken in and the write of the
// conversations is held back until the store closes. Only a quit path that
// ends by writing what is pending leaves the message on disk.
void TestProfileGuard::terminationQuitsThroughTheQuitPath() {
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    TestRelay relay;
    QVERIFY(relay.start());
    const QString caFile = appprocess::writeRelayAuthority(dir.filePath(QStringLiteral("certs")));
    QVERIFY(!caFile.isEmpty());
    const QString profile = dir.filePath(QStringLiteral("profile"));
    QVERIFY(appprocess::writeLinkedProfile(
        profile, {.code = kChildCode,
                  .secret = kChildSecret,
                  .relayHost = relay.host(),
                  .contact = appprocess::partnerOn(relay.host(), kPartnerCode, kPartnerSecret)}));
    const QByteArray text = "Written on the way out";
    Json payload = Json::object();
    payload["text"] = text.toStdString();
    payload["senderCode"] = kPartnerCode.toStdString();
    const SyncMessage chat{.type = SyncMessageType::chatMessage,
                           .senderId = QStringLiteral("QPARTNER"),
                           .timestamp = recordTime(),
                           .payload = payload};
    QVERIFY(!appprocess::injectFromPartner(relay, kPartnerCode, kPartnerSecret, chat).isEmpty());

    auto app = std::make_unique<QProcess>();
    app->setProcessEnvironment(appprocess::recipeEnvironment(relay.host(), caFile));
    // The quit timer is far off: only the signal ends the app.
    app->start(appprocess::quenvixExecutable(),
               {QStringLiteral("--profile"), profile, QStringLiteral("--quit-after-ms"), QStringLiteral("600000"),
                QStringLiteral("--hold-writes-of"), ChatService::kStoreKey});
    QByteArray output;
    const QByteArray held = "held " + ChatService::kStoreKey.toUtf8();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     output += app->readAllStandardOutput();
                     return output.contains(held) || app->state() == QProcess::NotRunning;
                 },
                 20000),
             "the message was never saved");
    QVERIFY2(output.contains(held), output.constData());
    QCOMPARE(::kill(pid_t(app->processId()), signalNumber), 0);
    QVERIFY(app->waitForFinished(10000));
    output += app->readAllStandardOutput();
    // Ended by main's own end, after the quit path: the services stopped,
    // the pending saves written and the store closed.
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(output.contains("stopped "));
    // A closed store has folded its write-ahead log into the file, so what
    // was saved needs nothing of the process any more.
    const QString storePath = QDir(profile).filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
    QVERIFY(!QFile::exists(storePath + QStringLiteral("-wal")));
    auto store = SqlitePreferencesStore::openFile(storePath);
    QVERIFY(store);
    QCOMPARE(store->getString(QStringLiteral("pairing_code")), std::optional<QString>(kChildCode));
    QVERIFY(store->contains(QStringLiteral("storage_order_packs")));
    const QByteArray conversations = store->getStringUtf8(ChatService::kStoreKey).value_or(QByteArray());
    QVERIFY2(conversations.contains(text), conversations.constData());
    QVERIFY(!QFile::exists(QDir(profile).filePath(QStringLiteral("quenvix.lock"))));
}

void TestProfileGuard::unopenableStoreEndsAnOffscreenStart() {
    QTemporaryDir dir;
    QFile garbage(dir.filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName)));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    std::unique_ptr<QProcess> app = startApp(dir.path());
    QVERIFY(app->waitForFinished(10000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 1);
    QVERIFY(app->readAllStandardError().contains("cannot be opened"));
    // Nothing was renamed or replaced without the user's say.
    QVERIFY(QFile::exists(garbage.fileName()));
    QCOMPARE(QFileInfo(garbage.fileName()).size(), qint64(4096));
}

// Damaged pages used to open as a store without the records they held: the
// services started empty and the next saves wrote over what was left.
void TestProfileGuard::damagedBytesInsideTheStoreAreNotStartedOn() {
    QTemporaryDir dir;
    writeProfile(dir);
    damageInside(dir);
    const QByteArray damaged = profilefiles::read(storeFile(dir));
    std::unique_ptr<QProcess> app = startApp(dir.path());
    QVERIFY(app->waitForFinished(10000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 1);
    const QByteArray said = app->readAllStandardError();
    QVERIFY2(said.contains("cannot be opened") && said.contains("damaged"), said.constData());
    QCOMPARE(profilefiles::read(storeFile(dir)), damaged);
    QVERIFY(!damagedCopyExists(dir));
}

// A disk with no room for what SQLite makes beside the file when it opens:
// the process may write no more than 16 KB into any file (the limit a full
// disk sets, without needing one), so the store's shared-memory index cannot
// be made. The store is the user's and sound; it is not offered as damaged.
void TestProfileGuard::fullDiskAtStartIsNotDamage() {
    QTemporaryDir dir;
    writeProfile(dir);
    const QByteArray before = profilefiles::read(storeFile(dir));
    QVERIFY(!QFile::exists(storeFile(dir) + QStringLiteral("-shm")));
    auto app = std::make_unique<QProcess>();
    app->setProcessEnvironment(quietEnvironment());
    app->setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    app->start(appprocess::quenvixExecutable(), {QStringLiteral("--profile"), dir.path()});
    QVERIFY(app->waitForFinished(10000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 1);
    const QByteArray said = app->readAllStandardError();
    QVERIFY2(said.contains("cannot be opened") && said.contains("the disk is full"), said.constData());
    QVERIFY2(!said.contains("start fresh"), said.constData());
    QCOMPARE(profilefiles::read(storeFile(dir)), before);
    QVERIFY(!damagedCopyExists(dir));

    // With room again the same profile starts as it was.
    std::unique_ptr<QProcess> next = startApp(dir.path(), {QStringLiteral("--quit-after-ms"), QStringLiteral("300")});
    QVERIFY(next->waitForFinished(15000));
    QCOMPARE(next->exitCode(), 0);
    auto store = SqlitePreferencesStore::openFile(storeFile(dir));
    QVERIFY(store);
    QCOMPARE(store->getString(QStringLiteral("pairing_code")), std::optional<QString>(QStringLiteral("ABCD-1234")));
}

void TestProfileGuard::lockNamingNobodyIsTakenOver_data() {
    QTest::addColumn<QByteArray>("lock");
    // A power loss right after the lock was made leaves it empty.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x7f\x45garbage\xff\n\n");
}

void TestProfileGuard::lockNamingNobodyIsTakenOver() {
    QFETCH(QByteArray, lock);
    QTemporaryDir dir;
    writeProfile(dir);
    profilefiles::write(dir.filePath(QStringLiteral("quenvix.lock")), lock);
    std::unique_ptr<QProcess> app = startApp(dir.path(), {QStringLiteral("--quit-after-ms"), QStringLiteral("300")});
    QVERIFY(app->waitForFinished(15000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(!app->readAllStandardError().contains(kAlreadyRunning.toUtf8()));
    QVERIFY(app->readAllStandardOutput().contains("stopped "));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("quenvix.lock"))));
}

// What stands where the lock file belongs, made in the profile folder.
enum class LockShape { danglingLink, linkToAFile, emptyFolder, folderWithAFile };
Q_DECLARE_METATYPE(LockShape)

namespace {
void makeLockShape(const QTemporaryDir& dir, LockShape shape) {
    const QString path = dir.filePath(QStringLiteral("quenvix.lock"));
    switch (shape) {
    case LockShape::danglingLink:
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere/quenvix.lock")), path));
        break;
    case LockShape::linkToAFile:
        profilefiles::write(dir.filePath(QStringLiteral("elsewhere.txt")), QByteArrayLiteral("kept"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.txt")), path));
        break;
    case LockShape::emptyFolder:
        QVERIFY(QDir().mkdir(path));
        break;
    case LockShape::folderWithAFile:
        QVERIFY(QDir().mkdir(path));
        profilefiles::write(QDir(path).filePath(QStringLiteral("notes.txt")), QByteArrayLiteral("mine"));
        break;
    }
}
}  // namespace

void TestProfileGuard::lockPathThatIsNoLockFile_data() {
    QTest::addColumn<LockShape>("shape");
    QTest::addColumn<bool>("starts");
    QTest::newRow("a dangling symbolic link") << LockShape::danglingLink << true;
    QTest::newRow("a symbolic link to another file") << LockShape::linkToAFile << true;
    QTest::newRow("an empty folder") << LockShape::emptyFolder << true;
    QTest::newRow("a folder that holds a file") << LockShape::folderWithAFile << false;
}

void TestProfileGuard::lockPathThatIsNoLockFile() {
    QFETCH(LockShape, shape);
    QFETCH(bool, starts);
    QTemporaryDir dir;
    writeProfile(dir);
    makeLockShape(dir, shape);
    if (QTest::currentTestFailed())
        return;
    const QString path = dir.filePath(QStringLiteral("quenvix.lock"));
    std::unique_ptr<QProcess> app = startApp(dir.path(), {QStringLiteral("--quit-after-ms"), QStringLiteral("300")});
    QVERIFY(app->waitForFinished(15000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    const QByteArray errors = app->readAllStandardError();
    // Never taken for a running copy.
    QVERIFY2(!errors.contains(kAlreadyRunning.toUtf8()), errors.constData());
    if (starts) {
        QCOMPARE(app->exitCode(), 0);
        QVERIFY(app->readAllStandardOutput().contains("stopped "));
        QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
        // Only the link went, never what it pointed at.
        if (shape == LockShape::linkToAFile)
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("elsewhere.txt"))));
        return;
    }
    // What is in the way is named with its place, and left as it is.
    QCOMPARE(app->exitCode(), 1);
    QVERIFY2(errors.contains(
                 ProfileOpening::lockPathInTheWayText(path, QStringLiteral("a folder that is not empty")).toUtf8()),
             errors.constData());
    QVERIFY(QFile::exists(QDir(path).filePath(QStringLiteral("notes.txt"))));
}

void TestProfileGuard::twoStartsOnAFolderWhereTheLockBelongs() {
    // Two starts at the same moment on an empty folder where the lock belongs:
    // exactly one runs, the other finds it running.
    QTemporaryDir dir;
    writeProfile(dir);
    makeLockShape(dir, LockShape::emptyFolder);
    if (QTest::currentTestFailed())
        return;
    std::unique_ptr<QProcess> first = startApp(dir.path());
    std::unique_ptr<QProcess> second = startApp(dir.path());
    QProcess* ended = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QProcess* app : {first.get(), second.get()})
                if (app->state() == QProcess::NotRunning)
                    ended = app;
            return ended != nullptr;
        },
        15000));
    QProcess* running = ended == first.get() ? second.get() : first.get();
    QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended->exitCode(), 0);
    QVERIFY2(ended->readAllStandardError().contains(kAlreadyRunning.toUtf8()), "the second start said nothing");
    QVERIFY(waitUntilRunning(dir.path(), *running));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("quenvix.lock"))).isFile());
    running->terminate();
    QVERIFY(running->waitForFinished(10000));
    QCOMPARE(running->exitStatus(), QProcess::NormalExit);
}

void TestProfileGuard::lockFromAnotherMachineIsNotTakenOver() {
    QTemporaryDir dir;
    writeProfile(dir);
    const QByteArray lock = QByteArrayLiteral("4242\nquenvix\nother-machine\n");
    profilefiles::write(dir.filePath(QStringLiteral("quenvix.lock")), lock);
    std::unique_ptr<QProcess> app = startApp(dir.path());
    QVERIFY(app->waitForFinished(10000));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 1);
    QVERIFY(app->readAllStandardError().contains("Quenvix may be running with this profile on other-machine."));
    QCOMPARE(profilefiles::read(dir.filePath(QStringLiteral("quenvix.lock"))), lock);
}

void TestProfileGuard::signalEndsAStartUpQuestion_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    for (const auto& [name, number] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}})
        QTest::addRow("damaged store, %s", name) << QStringLiteral("damaged") << number << 1;
    QTest::newRow("another machine, SIGTERM") << QStringLiteral("other machine") << int(SIGTERM) << 1;
    QTest::newRow("already running, SIGTERM") << QStringLiteral("running") << int(SIGTERM) << 0;
}

// Before the window there is no main loop to quit: a logout used to wait
// until the session killed the app.
void TestProfileGuard::signalEndsAStartUpQuestion() {
    QFETCH(QString, question);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    VirtualDisplay display;
    if (!display.start())
        QSKIP("no virtual X server (Xvfb) here");
    QTemporaryDir dir;
    std::unique_ptr<QProcess> first;
    QByteArray asked;
    if (question == QLatin1String("damaged")) {
        writeProfile(dir);
        damageInside(dir);
        asked = "cannot be opened";
    } else if (question == QLatin1String("other machine")) {
        writeProfile(dir);
        profilefiles::write(dir.filePath(QStringLiteral("quenvix.lock")), "4242\nquenvix\nother-machine\n");
        asked = "may be running with this profile on other-machine";
    } else {
        first = startApp(dir.path());
        QVERIFY(waitUntilRunning(dir.path(), *first));
        asked = kAlreadyRunning.toUtf8();
    }
    const QByteArray before = profilefiles::read(storeFile(dir));

    QProcessEnvironment environment = quietEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(appprocess::quenvixExecutable(), {QStringLiteral("--profile"), dir.path()});
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += app.readAllStandardError();
            return said.contains(asked) || app.state() == QProcess::NotRunning;
        },
        15000));
    QVERIFY2(app.state() == QProcess::Running, said.constData());
    QCOMPARE(::kill(pid_t(app.processId()), signalNumber), 0);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), exitCode);
    // As "Quit" would: nothing moved aside, nothing taken over.
    QVERIFY(!damagedCopyExists(dir));
    if (!first)
        QCOMPARE(profilefiles::read(storeFile(dir)), before);
    if (first) {
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }
}

QTEST_MAIN(TestProfileGuard)
#include "tst_profile_guard.moc"
