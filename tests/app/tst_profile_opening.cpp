// What start-up does with the profile before any service runs, with the
// user's answers given by the test: a lock that names nobody is taken over,
// one from another machine is asked about, a full disk is offered a retry
// and never a fresh start, and only a damaged file is moved aside.

#include "app/profile_opening.h"
#include "platform/store_health.h"
#include "profile_files.h"
#include "views/shell/store_failure_banner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

using Question = ProfileOpening::Question;

// Answers each question with the next of `answers` and keeps what was asked;
// with no answer left, nobody answers.
struct ScriptedUser {
    // Consumed from the front, so the order in the list is the order of the questions a test
    // expects.
    QStringList answers;
    QList<Question> asked;
    // Texts from the second callback, which takes no answer. They are kept apart from `asked`, so
    // a test can tell a notice from a question.
    QStringList told;

    // Both callbacks capture `this`, so the ScriptedUser has to outlive the ProfileOpening
    // returned here and stay at its address. The tests declare `user` first for that reason.
    ProfileOpening opening(const QString& dir,
                           ProfileOpening::IntegrityCheck check = ProfileOpening::IntegrityCheck::atOpen) {
        return ProfileOpening(
            dir,
            [this](const Question& question) -> std::optional<QString> {
                // Recorded before the check for an empty list, so a question that nobody answers
                // still counts in asked.size().
                asked.append(question);
                if (answers.isEmpty())
                    return std::nullopt;
                return answers.takeFirst();
            },
            [this](const QString& text) { told.append(text); }, check);
    }
};

QString storePath(const QTemporaryDir& dir) { return profilefiles::storeFile(dir); }
// Built from the constant of the class under test, so a lock planted by a test lies where the
// start looks for it.
QString lockPath(const QTemporaryDir& dir) { return dir.filePath(ProfileOpening::kLockFileName); }

using profilefiles::damagedCopies;
using profilefiles::damageInside;
using profilefiles::writeProfile;

}  // namespace

// Qt Test runs a slot named X_data first and then X once for each row it added. Each test works in
// its own temporary directory, so no profile or lock carries over from one row to the next.
class TestProfileOpening : public QObject {
    Q_OBJECT
private slots:
    void fullDiskOffersRetryNeverAFreshStart_data();
    void fullDiskOffersRetryNeverAFreshStart();
    void damagedStoreOffersAFreshStart_data();
    void damagedStoreOffersAFreshStart();
    void damageFoundAfterTheOpenRefusesEveryWrite();
    void lockNamingNobodyIsTakenOver_data();
    void lockNamingNobodyIsTakenOver();
    void lockFromAnotherMachineIsAskedAbout_data();
    void lockFromAnotherMachineIsAskedAbout();
    void lockOfARunningCopyEndsTheStart();
};

void TestProfileOpening::fullDiskOffersRetryNeverAFreshStart_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    // The second column is SQLite's own message for the code. The question must quote it, so that
    // the user sees the actual cause.
    QTest::newRow("disk full") << SQLITE_FULL << QStringLiteral("database or disk is full");
    QTest::newRow("I/O error") << SQLITE_IOERR << QStringLiteral("disk I/O error");
}

void TestProfileOpening::fullDiskOffersRetryNeverAFreshStart() {
    QFETCH(int, code);
    QFETCH(QString, said);
    QTemporaryDir dir;
    writeProfile(dir);
    // Read before the first start, so that any write during the failed open would show in the
    // comparison below.
    const QByteArray before = profilefiles::read(storePath(dir));

    // Quit: the start ends, the store as it was.
    {
        ScriptedUser user{{ProfileOpening::kQuit}};
        // One failing open is enough here, because Quit ends the start without another attempt.
        SqlitePreferencesStore::simulateOpenFailure(code);
        ProfileOpening::Opened opened = user.opening(dir.path()).open();
        QVERIFY(!opened.store);
        QCOMPARE(opened.exitCode, 1);
        QCOMPARE(user.asked.size(), 1);
        QCOMPARE(user.asked.first().choices, (QStringList{ProfileOpening::kRetry, ProfileOpening::kQuit}));
        QVERIFY(user.asked.first().text.contains(said));
        // Expected for both rows: an I/O error also has to mention a full disk as a possible
        // cause.
        QVERIFY(user.asked.first().text.contains(QStringLiteral("the disk is full")));
        // After Quit the text of the question is told once more, as the reason why the start
        // ended.
        QCOMPARE(user.told, QStringList{user.asked.first().text});
    }
    QCOMPARE(profilefiles::read(storePath(dir)), before);
    QVERIFY(damagedCopies(dir).isEmpty());

    // Retry while the disk is still full asks again; once there is room the
    // user's own store opens.
    ScriptedUser user{{ProfileOpening::kRetry, ProfileOpening::kRetry}};
    // Two failures against two Retry answers: the first open fails and asks, the second fails and
    // asks again, the third succeeds. That makes two questions and uses up both answers.
    SqlitePreferencesStore::simulateOpenFailure(code, 2);
    ProfileOpening::Opened opened = user.opening(dir.path()).open();
    QVERIFY(opened.store);
    QVERIFY(opened.lock && opened.lock->isLocked());
    QCOMPARE(user.asked.size(), 2);
    // The stored value proves that the profile from writeProfile came back, since an empty
    // replacement would also give a non-null store.
    QCOMPARE(opened.store->getString(QStringLiteral("pairing_code")),
             std::optional<QString>(QStringLiteral("ABCD-1234")));
    QVERIFY(damagedCopies(dir).isEmpty());
}

void TestProfileOpening::damagedStoreOffersAFreshStart_data() {
    QTest::addColumn<bool>("notADatabase");
    QTest::newRow("not a database") << true;
    QTest::newRow("damaged bytes inside") << false;
}

void TestProfileOpening::damagedStoreOffersAFreshStart() {
    QFETCH(bool, notADatabase);
    QTemporaryDir dir;
    writeProfile(dir);
    // The first row replaces the whole file with 4096 bytes that lack the SQLite header. The
    // second starts from a real store and damages it, which takes a look beyond the header to
    // find.
    if (notADatabase)
        profilefiles::write(storePath(dir), QByteArray(4096, 'x'));
    else
        damageInside(dir);
    // Taken after the damage: from here on the damaged bytes are what must survive, not the
    // profile as first written.
    const QByteArray damaged = profilefiles::read(storePath(dir));

    // Nobody answers: nothing is moved or replaced.
    {
        ScriptedUser user;
        // With no answers scripted the callback returns nullopt, which has to end the start just
        // as Quit would, without a store.
        QVERIFY(!user.opening(dir.path()).open().store);
        QCOMPARE(user.asked.size(), 1);
        QCOMPARE(user.asked.first().choices, (QStringList{ProfileOpening::kStartFresh, ProfileOpening::kQuit}));
        QVERIFY(user.asked.first().text.contains(QStringLiteral("cannot be opened")));
    }
    QCOMPARE(profilefiles::read(storePath(dir)), damaged);

    ScriptedUser user{{ProfileOpening::kStartFresh}};
    ProfileOpening::Opened opened = user.opening(dir.path()).open();
    QVERIFY(opened.store);
    // The missing key shows that the new store is empty and took nothing over from the damaged
    // one.
    QVERIFY(!opened.store->contains(QStringLiteral("pairing_code")));
    const QStringList copies = damagedCopies(dir);
    QCOMPARE(copies.size(), 1);
    // The copy must hold the same bytes as the damaged file, so that a later rescue has everything
    // to work with.
    QCOMPARE(profilefiles::read(dir.filePath(copies.first())), damaged);
}

// Checking the pages of a large store is not part of the first frame: the
// store opens at once and is checked afterwards. What the check finds reaches
// the user then as it did at the open: the banner says nothing is saved, no
// write reaches the damaged file, and the same question is asked.
void TestProfileOpening::damageFoundAfterTheOpenRefusesEveryWrite() {
    QTemporaryDir dir;
    writeProfile(dir);
    damageInside(dir);
    const QByteArray damaged = profilefiles::read(storePath(dir));
    ScriptedUser user{{ProfileOpening::kStartFresh}};
    // Kept in a variable, unlike in the other tests, because the same object is asked again once
    // the late check has reported.
    ProfileOpening opening = user.opening(dir.path(), ProfileOpening::IntegrityCheck::later);
    {
        // Lives in this inner block so that the store is closed before the file is read and moved
        // further down.
        ProfileOpening::Opened opened = opening.open();
        QVERIFY(opened.store);
        QVERIFY(user.asked.isEmpty());
        StoreHealth* health = opened.store->health();
        QVERIFY(!health->isFailing());

        // A save asked for before the check has answered waits for it.
        bool queuedWritten = true;
        QObject context;
        opened.store->queueStringList(QStringLiteral("queued_before_the_check"), {QStringLiteral("x")}, &context,
                                      [&queuedWritten](bool written) { queuedWritten = written; });
        QString problem;
        SqlitePreferencesStore::OpenFailure failure = SqlitePreferencesStore::OpenFailure::none;
        opened.store->checkIntegrityLater(&context,
                                          [&](const QString& found, SqlitePreferencesStore::OpenFailure kind) {
                                              problem = found;
                                              failure = kind;
                                          });
        // The result arrives through the event loop, which QTRY_VERIFY keeps running until the
        // text is set or its time is up. A plain QVERIFY would look too early.
        QTRY_VERIFY(!problem.isEmpty());
        QCOMPARE(failure, SqlitePreferencesStore::OpenFailure::damaged);
        // The flag began as true, so only a callback that reports a refused write can end this
        // wait.
        QTRY_VERIFY(!queuedWritten);
        // What the window's banner shows.
        QVERIFY(health->isFailing());
        QCOMPARE(health->reason(), problem);
        QVERIFY(StoreFailureBanner::textFor(health->reason(), health->failingSince()).contains(problem));
        QVERIFY(!opened.store->setString(QStringLiteral("pairing_code"), QStringLiteral("WXYZ-9876")));

        // This call returns the user's choice and leaves the file where it is. Moving it is a
        // separate step, taken after the store has been closed.
        QCOMPARE(opening.askAboutLateProblem(problem, failure), ProfileOpening::LateAnswer::startFresh);
        QCOMPARE(user.asked.size(), 1);
        QCOMPARE(user.asked.first().choices, (QStringList{ProfileOpening::kStartFresh, ProfileOpening::kQuit}));
        QVERIFY(user.asked.first().text.contains(QStringLiteral("cannot be opened")));
        QVERIFY(user.asked.first().text.contains(problem));
    }
    // Closed: nothing of it reached the file, which is moved aside whole.
    QCOMPARE(profilefiles::read(storePath(dir)), damaged);
    QString error;
    // Needs just the directory, no open store and no ProfileOpening object.
    QVERIFY2(ProfileOpening::keepStoreAside(dir.path(), &error), qPrintable(error));
    const QStringList copies = damagedCopies(dir);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(profilefiles::read(dir.filePath(copies.first())), damaged);
}

void TestProfileOpening::lockNamingNobodyIsTakenOver_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock \xff\n\n\n\n");
    // A QLockFile holds process number, application and host name on separate lines. The host must
    // be this machine's, or the lock would count as foreign and lead to a question. The number
    // lies above the highest one Linux gives out, so no live process matches it.
    QTest::newRow("a process that is gone")
        << QByteArray("999999999\nquenvix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

void TestProfileOpening::lockNamingNobodyIsTakenOver() {
    QFETCH(QByteArray, lock);
    QTemporaryDir dir;
    writeProfile(dir);
    profilefiles::write(lockPath(dir), lock);
    ScriptedUser user;
    ProfileOpening::Opened opened = user.opening(dir.path()).open();
    QVERIFY(opened.store);
    QVERIFY(opened.lock && opened.lock->isLocked());
    QVERIFY(user.asked.isEmpty());
    QVERIFY(user.told.isEmpty());
    qint64 pid = 0;
    QString host;
    QString application;
    QVERIFY(opened.lock->getLockInfo(&pid, &host, &application));
    // Reading our own process number back shows that the old content was replaced and not merely
    // ignored.
    QCOMPARE(pid, QCoreApplication::applicationPid());
}

void TestProfileOpening::lockFromAnotherMachineIsAskedAbout_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Open Anyway") << ProfileOpening::kOpenAnyway;
    QTest::newRow("Quit") << ProfileOpening::kQuit;
    // An empty string stands for no answer at all: the test then leaves the script empty.
    QTest::newRow("nobody answers") << QString();
}

void TestProfileOpening::lockFromAnotherMachineIsAskedAbout() {
    QFETCH(QString, answer);
    QTemporaryDir dir;
    writeProfile(dir);
    // The third line is the host name, and it must come back in the question's text below.
    const QByteArray lock = QByteArrayLiteral("4242\nquenvix\nother-machine\n");
    profilefiles::write(lockPath(dir), lock);
    ScriptedUser user;
    if (!answer.isEmpty())
        user.answers.append(answer);
    ProfileOpening::Opened opened = user.opening(dir.path()).open();
    QCOMPARE(user.asked.size(), 1);
    QCOMPARE(user.asked.first().text, QStringLiteral("Quenvix may be running with this profile on other-machine."));
    QCOMPARE(user.asked.first().choices, (QStringList{ProfileOpening::kOpenAnyway, ProfileOpening::kQuit}));
    if (answer == ProfileOpening::kOpenAnyway) {
        QVERIFY(opened.store);
        QVERIFY(opened.lock && opened.lock->isLocked());
        // The checks that follow hold for a start that ended, so the row that opened the store
        // stops here.
        return;
    }
    QVERIFY(!opened.store);
    QCOMPARE(opened.exitCode, 1);
    // After Quit or silence the foreign lock stays byte for byte, so the other machine keeps its
    // claim to the profile.
    QCOMPARE(profilefiles::read(lockPath(dir)), lock);
}

void TestProfileOpening::lockOfARunningCopyEndsTheStart() {
    QTemporaryDir dir;
    // A second QLockFile on the same path plays the running copy. It names this live process, so
    // it cannot be taken for a stale lock.
    QLockFile running(lockPath(dir));
    QVERIFY(running.tryLock(0));
    ScriptedUser user;
    ProfileOpening::Opened opened = user.opening(dir.path()).open();
    QVERIFY(!opened.store);
    // Finding a running copy counts as a normal end, hence 0 where the refused starts above give
    // 1.
    QCOMPARE(opened.exitCode, 0);
    QVERIFY(user.told.contains(ProfileOpening::kRunning));
    QVERIFY(running.isLocked());
}

// Provides a QCoreApplication, whose event loop the late check needs, without a display. The
// banner's text comes from a static function, so no window is created.
QTEST_GUILESS_MAIN(TestProfileOpening)
#include "tst_profile_opening.moc"
