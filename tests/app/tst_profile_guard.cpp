// The real executable on a profile: one running copy per profile (a second
// start says so and ends, a lock left by a dead process is taken over), a
// SIGTERM quits through the same path as closing the window, and a store file
// that cannot be opened ends an offscreen start with a message, not a dialog
// nobody can answer.

#include "app_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

namespace {

const QString kAlreadyRunning = QStringLiteral("Quenvix is already running with this profile.");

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
    QTest::qWait(200);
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

void TestProfileGuard::terminationQuitsThroughTheQuitPath() {
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    // The quit timer is far off: only the signal ends the app.
    std::unique_ptr<QProcess> app = startApp(dir.path(), {QStringLiteral("--quit-after-ms"), QStringLiteral("600000")});
    QVERIFY(waitUntilRunning(dir.path(), *app));
    QTest::qWait(300);
    QCOMPARE(::kill(pid_t(app->processId()), signalNumber), 0);
    QVERIFY(app->waitForFinished(10000));
    // Ended by main's own end, after the quit path: the services stopped,
    // the pending saves written and the store closed.
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(app->readAllStandardOutput().contains("stopped "));
    // A closed store has folded its write-ahead log into the file, so what
    // was saved needs nothing of the process any more.
    const QString storePath = dir.filePath(QString::fromLatin1(SqlitePreferencesStore::kFileName));
    QVERIFY(!QFile::exists(storePath + QStringLiteral("-wal")));
    auto store = SqlitePreferencesStore::openFile(storePath);
    QVERIFY(store);
    QVERIFY(!store->getString(QStringLiteral("pairing_code")).value_or(QString()).isEmpty());
    QVERIFY(store->contains(QStringLiteral("storage_order_packs")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("quenvix.lock"))));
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

QTEST_MAIN(TestProfileGuard)
#include "tst_profile_guard.moc"
