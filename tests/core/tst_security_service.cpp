/*
 * Runs SecurityService on a real SQLite preferences store, in memory for most tests and in a file
 * where a write has to fail or the process has to die. A restart is played by building a second
 * service on the same store with started(), so what it knows can only come from the stored keys.
 * Waits are measured on a ManualClock that the tests move by hand. The program also starts itself
 * as a child with a switch that main() looks for first; the child changes the PIN and is killed
 * halfway, and the parent then checks the file it left.
 */
#include "core/security/security_service.h"
#include "platform/clock.h"
#include "platform/sqlite_preferences_store.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <sqlite3.h>

#include <csignal>

// The PIN kept as a salted slow hash, the lock failing closed, and the
// disguise that never touches the stored state.
class TestSecurityService : public QObject {
    Q_OBJECT
private slots:
    void startsUnlockedWithoutAPin();
    void setPinStoresSaltedHashAndLocksAtTheNextStart();
    void wrongPinKeepsTheLock();
    void enabledWithoutHashStaysLocked();
    void removingThePinUnlocksAndForgetsIt();
    void disguiseTouchesNothingStored();
    void waitsGrowAfterFiveWrongPins_data();
    void waitsGrowAfterFiveWrongPins();
    void waitSurvivesARestartAndTheRightPinClearsIt();
    void shortEntriesAreNoGuesses();
    void verificationRunsOffTheUiThread();
    void hashesWithoutStoredCostUseTheOldCost();
    void aRefusedWriteLeavesTheOldPin_data();
    void aRefusedWriteLeavesTheOldPin();
    void aKillInTheMiddleLeavesTheOldPin();
};

namespace {

// Returns only when init() has finished, as waitFor() runs the event loop until then. The service
// gets the store and the clock as plain pointers, so the tests declare both before it and they
// outlive it.
std::unique_ptr<SecurityService> started(PreferencesStore* store, Clock* clock = nullptr) {
    auto service = std::make_unique<SecurityService>(store, clock);
    QCoro::waitFor(service->init());
    return service;
}

// A PIN as an earlier run stored it, at a low cost so that tests making many
// guesses stay quick.
void storePin(PreferencesStore* store, const QString& pin, int iterations = 1000) {
    // The hash is made from the raw 16 bytes while the store gets them as 32 hex digits, so the
    // service has to decode the text before it hashes an entry.
    const QByteArray salt = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
    store->setString(QStringLiteral("app_pin_salt"), QString::fromLatin1(salt.toHex()));
    store->setString(QStringLiteral("app_pin_hash"), SecurityService::hashPin(pin, salt, iterations));
    // A missing cost is what marks a hash of the old kind, so for the old cost the key is left out
    // and not written.
    if (iterations != SecurityService::legacyPbkdf2Iterations)
        store->setInt(QStringLiteral("app_pin_iterations"), iterations);
    store->setInt(QStringLiteral("app_pin_length"), pin.size());
    store->setBool(QStringLiteral("app_pin_enabled"), true);
}

}  // namespace

void TestSecurityService::startsUnlockedWithoutAPin() {
    auto store = SqlitePreferencesStore::openInMemory();
    auto security = started(store.get());
    QVERIFY(!security->isPinEnabled());
    QVERIFY(security->isUnlocked());
    QVERIFY(!security->isPanicMode());
    QCOMPARE(security->pinLength(), 4);
}

void TestSecurityService::setPinStoresSaltedHashAndLocksAtTheNextStart() {
    auto store = SqlitePreferencesStore::openInMemory();
    auto security = started(store.get());
    // The running service must not lock the user out while the PIN is being set; the lock takes
    // effect for the next service on this store.
    QCoro::waitFor(security->setPin(QStringLiteral("135790")));
    QVERIFY(security->isUnlocked());  // the running application stays open
    QVERIFY(security->isPinEnabled());
    QCOMPARE(store->getInt(QStringLiteral("app_pin_length")), 6);
    const QString hash = store->getString(QStringLiteral("app_pin_hash")).value_or(QString());
    // 64 lower-case hex digits are the 32 bytes of the derived hash.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch());
    // Not the plain SHA-256 of the PIN, and a different salt gives another hash.
    QVERIFY(hash != QString::fromLatin1(QCryptographicHash::hash("135790", QCryptographicHash::Sha256).toHex()));
    const QString salt = store->getString(QStringLiteral("app_pin_salt")).value_or(QString());
    // 32 hex digits are a salt of 16 bytes.
    QCOMPARE(salt.size(), 32);

    auto again = started(store.get());
    QVERIFY(!again->isUnlocked());
    QCOMPARE(again->pinLength(), 6);
    QVERIFY(again->verifyPinSync(QStringLiteral("135790")));
    QVERIFY(again->isUnlocked());

    // The same PIN is set again, so a difference in the stored salt can come only from a new
    // random one.
    QCoro::waitFor(again->setPin(QStringLiteral("135790")));
    QVERIFY(store->getString(QStringLiteral("app_pin_salt")) != salt);  // every PIN gets a fresh salt
}

void TestSecurityService::wrongPinKeepsTheLock() {
    auto store = SqlitePreferencesStore::openInMemory();
    storePin(store.get(), QStringLiteral("1234"));
    auto security = started(store.get());
    // Of the four guesses only two count, which stays below the five that start a wait; otherwise
    // the later ones would be turned away without being checked.
    for (const QString& guess :
         {QStringLiteral("1235"), QStringLiteral(""), QStringLiteral("12345"), QStringLiteral("123")})
        QVERIFY(!security->verifyPinSync(guess));
    QVERIFY(!security->isUnlocked());
    QCOMPARE(security->failedAttempts(), 2);  // the two entries as long as the PIN or longer
}

void TestSecurityService::enabledWithoutHashStaysLocked() {
    auto store = SqlitePreferencesStore::openInMemory();
    // The flag alone, with no hash, salt or length, is what a damaged store might hold. It has to
    // lead to a lock that no entry opens.
    store->setBool(QStringLiteral("app_pin_enabled"), true);
    auto security = started(store.get());
    QVERIFY(!security->isUnlocked());
    QVERIFY(!security->verifyPinSync(QStringLiteral("0000")));
    // An empty entry must not match the missing hash as if both were equal.
    QVERIFY(!security->verifyPinSync(QString()));
    QVERIFY(!security->isUnlocked());
}

void TestSecurityService::removingThePinUnlocksAndForgetsIt() {
    auto store = SqlitePreferencesStore::openInMemory();
    // The temporary service lives until the end of the whole expression, so it is still there
    // while waitFor() finishes its coroutine.
    QCoro::waitFor(started(store.get())->setPin(QStringLiteral("987654")));
    auto security = started(store.get());
    // A null PIN means removal. The service was built with the PIN in the store and so starts
    // locked; the removal also has to open it.
    QCoro::waitFor(security->setPin(QString()));
    QVERIFY(security->isUnlocked());
    QVERIFY(!security->isPinEnabled());
    QCOMPARE(security->pinLength(), 4);
    // The flag stays in the store as false, while the other four keys are removed.
    QCOMPARE(store->getBool(QStringLiteral("app_pin_enabled")), false);
    for (const char* key : {"app_pin_hash", "app_pin_salt", "app_pin_length", "app_pin_iterations"})
        QVERIFY(!store->contains(QString::fromLatin1(key)));
}

void TestSecurityService::disguiseTouchesNothingStored() {
    auto store = SqlitePreferencesStore::openInMemory();
    auto security = started(store.get());
    // Taken before the disguise starts; the same list afterwards shows that no key was added or
    // removed that would tell of its use.
    const QStringList keys = store->keys();
    security->triggerPanic();
    QVERIFY(security->isPanicMode());
    QVERIFY(security->isUnlocked());
    security->exitPanic();
    QVERIFY(!security->isPanicMode());
    QVERIFY(security->isUnlocked());  // no PIN: nothing to lock
    QCOMPARE(store->keys(), keys);
}

void TestSecurityService::waitsGrowAfterFiveWrongPins_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("waitSeconds");
    QTest::newRow("four") << 4 << qint64(0);
    // From the fifth failure the wait starts at 30 seconds and doubles with each further one: nine
    // failures give 30 times 16, which is 480.
    QTest::newRow("five") << 5 << qint64(30);
    QTest::newRow("six") << 6 << qint64(60);
    QTest::newRow("seven") << 7 << qint64(120);
    QTest::newRow("nine") << 9 << qint64(480);
    // Doubling would give 960 here, so this is the first count at which the limit of 900 applies.
    QTest::newRow("ten, capped") << 10 << qint64(900);
    // Thirty-five doublings would go far beyond the range of a 32-bit number; the result must
    // still be the limit.
    QTest::newRow("forty") << 40 << qint64(900);
}

// Driven through the service: each wrong PIN after the wait has passed.
void TestSecurityService::waitsGrowAfterFiveWrongPins() {
    QFETCH(int, failures);
    QFETCH(qint64, waitSeconds);
    QCOMPARE(SecurityService::waitAfterFailures(failures), waitSeconds * 1000);
    auto store = SqlitePreferencesStore::openInMemory();
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    storePin(store.get(), QStringLiteral("2580"));
    auto security = started(store.get(), &clock);
    for (int i = 0; i < failures; ++i) {
        // One second more than the longest wait, so each guess is really checked and counted and
        // none is turned away as too early.
        clock.advanceSeconds(901);
        QVERIFY(!security->verifyPinSync(QStringLiteral("0000")));
    }
    QCOMPARE(security->failedAttempts(), failures);
    // The clock has not moved since the last failure, so the whole wait is still ahead.
    QCOMPARE(security->remainingWaitMs(), waitSeconds * 1000);
    if (waitSeconds == 0)
        return;
    // While waiting even the right PIN is not taken, and nothing is counted.
    QCOMPARE(security->checkPinSync(QStringLiteral("2580")), SecurityService::PinCheck::waiting);
    QCOMPARE(security->failedAttempts(), failures);
    QVERIFY(!security->isUnlocked());
    // Checks both sides of the border: one millisecond before the end the wait still holds, and
    // exactly at the end it is over.
    clock.advanceMSecs(waitSeconds * 1000 - 1);
    QVERIFY(security->isWaiting());
    clock.advanceMSecs(1);
    QVERIFY(!security->isWaiting());
    QVERIFY(security->verifyPinSync(QStringLiteral("2580")));
}

void TestSecurityService::waitSurvivesARestartAndTheRightPinClearsIt() {
    auto store = SqlitePreferencesStore::openInMemory();
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    storePin(store.get(), QStringLiteral("2580"));
    {
        // The inner block destroys this service before the next one starts, so nothing but the
        // store carries the count over.
        auto security = started(store.get(), &clock);
        for (int i = 0; i < 5; ++i)
            security->verifyPinSync(QStringLiteral("1111"));
        QCOMPARE(security->remainingWaitMs(), qint64(30000));
    }
    QCOMPARE(store->getInt(QStringLiteral("app_pin_failures")), 5);
    QVERIFY(store->getInt(QStringLiteral("app_pin_wait_until")).has_value());
    clock.advanceSeconds(10);
    auto restarted = started(store.get(), &clock);
    QCOMPARE(restarted->failedAttempts(), 5);
    // The end of the wait is stored as a point in time, so the 10 seconds that passed between the
    // two services count: 30 minus 10 leaves 20.
    QCOMPARE(restarted->remainingWaitMs(), qint64(20000));
    auto waiting = restarted->verifyPin(QStringLiteral("2580"));
    QCOMPARE(QCoro::waitFor(waiting), SecurityService::PinCheck::waiting);
    // A clock set back does not stretch the wait beyond what the count earns.
    clock.advanceSeconds(-3600);
    // The stored end is now 3620 seconds ahead. The remaining time is limited to the 30 seconds
    // that five failures earn.
    QCOMPARE(restarted->remainingWaitMs(), qint64(30000));
    // Brings the clock to exactly the stored end of the wait, 30 seconds after the fifth failure.
    clock.advanceSeconds(3600 + 20);
    QVERIFY(restarted->verifyPinSync(QStringLiteral("2580")));
    QCOMPARE(restarted->failedAttempts(), 0);
    // The right PIN removes both keys, so the next start begins with no failures.
    QVERIFY(!store->contains(QStringLiteral("app_pin_failures")));
    QVERIFY(!store->contains(QStringLiteral("app_pin_wait_until")));
}

void TestSecurityService::shortEntriesAreNoGuesses() {
    auto store = SqlitePreferencesStore::openInMemory();
    storePin(store.get(), QStringLiteral("246810"));
    auto security = started(store.get());
    // Ten full-length wrong entries would mean a wait of 900 seconds. Four digits of a six-digit
    // PIN are rejected without being counted, so someone who confirms too early is not punished.
    for (int i = 0; i < 10; ++i) {
        auto checking = security->verifyPin(QStringLiteral("2468"));
        QCOMPARE(QCoro::waitFor(checking), SecurityService::PinCheck::rejected);
    }
    QCOMPARE(security->failedAttempts(), 0);
    QVERIFY(!security->isWaiting());
}

// The check hands the hash to a worker and concludes back on this thread.
void TestSecurityService::verificationRunsOffTheUiThread() {
    auto store = SqlitePreferencesStore::openInMemory();
    QCoro::waitFor(started(store.get())->setPin(QStringLiteral("8642")));
    auto security = started(store.get());
    // Created after init(), so it counts only the signals of the check itself.
    QSignalSpy changed(security.get(), &SecurityService::changed);
    auto checking = security->verifyPin(QStringLiteral("8642"));
    QVERIFY(!security->isUnlocked());  // not decided before the event loop runs
    QCOMPARE(QCoro::waitFor(checking), SecurityService::PinCheck::accepted);
    QVERIFY(security->isUnlocked());
    // Opening the lock is announced once, not once for the result and again for the reset count.
    QCOMPARE(changed.count(), 1);

    // The application is open already, yet a wrong entry is still checked and counted.
    auto wrong = security->verifyPin(QStringLiteral("8643"));
    QCOMPARE(QCoro::waitFor(wrong), SecurityService::PinCheck::rejected);
    QCOMPARE(security->failedAttempts(), 1);

    // A PIN removed while an entry is hashed: the entry was for the old PIN.
    auto stale = security->verifyPin(QStringLiteral("8642"));
    // The removal finishes while the entry is still unfinished. The result is then measured
    // against a PIN that no longer exists, so it is rejected although the digits were right, and
    // it leaves no failure behind.
    QCoro::waitFor(security->setPin(QString()));
    QCOMPARE(QCoro::waitFor(stale), SecurityService::PinCheck::rejected);
    QCOMPARE(security->failedAttempts(), 0);
}

void TestSecurityService::hashesWithoutStoredCostUseTheOldCost() {
    auto store = SqlitePreferencesStore::openInMemory();
    storePin(store.get(), QStringLiteral("4321"), SecurityService::legacyPbkdf2Iterations);
    // Confirms the starting point: without this key the service has to fall back to 100000 rounds,
    // or the stored hash would never match.
    QVERIFY(!store->contains(QStringLiteral("app_pin_iterations")));
    auto security = started(store.get());
    QCOMPARE(security->pinIterations(), 100000);
    QVERIFY(security->verifyPinSync(QStringLiteral("4321")));

    // Setting the PIN, even to the same digits, hashes it at the current cost and records that
    // cost, so the next start no longer needs the fallback.
    QCoro::waitFor(security->setPin(QStringLiteral("4321")));
    QCOMPARE(store->getInt(QStringLiteral("app_pin_iterations")), SecurityService::pbkdf2Iterations);
    auto again = started(store.get());
    QVERIFY(again->verifyPinSync(QStringLiteral("4321")));
}

namespace {

const QString kOldPin = QStringLiteral("1357");
const QString kNewPin = QStringLiteral("246800");

// Runs SQL on a connection of the test's own, beside the store's.
void runSql(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    // A failed check in this helper returns from the helper only. The test is marked as failed but
    // its remaining lines still run.
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free() releases it; on success the pointer stays null
    // and the text is empty.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(result == SQLITE_OK, qPrintable(message));
}

// From now on the database file refuses every write and removal of `key`.
void refuseWritesOf(const QString& path, const QString& key) {
    // There are three triggers because a value can be written by an insert or an update and
    // removed by a delete. ABORT makes the one statement fail but leaves a surrounding transaction
    // open, so undoing the earlier writes is left to the store.
    runSql(path, QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON preferences WHEN NEW.key = '%1' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                "CREATE TRIGGER refuse_update BEFORE UPDATE ON preferences WHEN NEW.key = '%1' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                "CREATE TRIGGER refuse_delete BEFORE DELETE ON preferences WHEN OLD.key = '%1' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                     .arg(key));
}

// A store file holding kOldPin; the PIN in it opens the application.
QString storeWithOldPin(const QTemporaryDir& dir) {
    // The store is closed when this function returns, so the file is free for the SQL that the
    // tests run on it next.
    const QString path = dir.filePath(QStringLiteral("preferences.sqlite3"));
    auto store = SqlitePreferencesStore::openFile(path);
    storePin(store.get(), kOldPin);
    return path;
}

void expectOldPinOpens(const QString& path) {
    auto store = SqlitePreferencesStore::openFile(path);
    QVERIFY(store);
    auto security = started(store.get());
    QVERIFY(security->isPinEnabled());
    QVERIFY(!security->isUnlocked());
    QCOMPARE(security->pinLength(), kOldPin.size());
    // The new PIN is tried first. It is longer than the old one and so counts as one failure,
    // which starts no wait and leaves the old PIN free to be accepted.
    QVERIFY(!security->verifyPinSync(kNewPin));
    QVERIFY(security->verifyPinSync(kOldPin));
}

// The child's connections get a function that kills the process on the spot,
// as a crash or a pulled plug would, in the middle of a statement.
void dieAtOnce(sqlite3_context*, int, sqlite3_value**) { std::raise(SIGKILL); }

// Has the form of an SQLite extension's entry point, so SQLite can call it for each connection it
// opens. The function takes no arguments, which is how the trigger calls it.
int registerDieAtOnce(sqlite3* db, char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "die_at_once", 0, SQLITE_UTF8, nullptr, dieAtOnce, nullptr, nullptr);
}

// The child: changes the PIN in the given store file, where writing the hash
// kills it.
int changePinAndDie(const QString& path) {
    // Has to come before the store is opened, since it applies only to connections opened
    // afterwards. The cast is needed because SQLite takes entry points as functions without
    // parameters.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerDieAtOnce));
    auto store = SqlitePreferencesStore::openFile(path);
    if (!store)
        return 2;
    // An ordinary return from here, with 0 or 2, is a normal exit. The parent expects a crash and
    // so notices when the kill did not happen.
    SecurityService security(store.get());
    QCoro::waitFor(security.init());
    QCoro::waitFor(security.setPin(kNewPin));
    return 0;  // not reached while the kill works
}

const char* kChildSwitch = "--change-pin-and-die";

}  // namespace

void TestSecurityService::aRefusedWriteLeavesTheOldPin_data() {
    QTest::addColumn<QString>("refusedKey");
    QTest::addColumn<QString>("newPin");
    // Setting a PIN writes five keys. Refusing each in turn puts the failure at the start, in the
    // middle and at the end of the change.
    for (const char* key : {"app_pin_salt", "app_pin_hash", "app_pin_iterations", "app_pin_length", "app_pin_enabled"})
        QTest::addRow("change, %s refused", key) << QString::fromLatin1(key) << kNewPin;
    // A null new PIN asks for removal, which deletes the hash and writes the flag, so both a
    // refused delete and a refused write are covered.
    for (const char* key : {"app_pin_hash", "app_pin_enabled"})
        QTest::addRow("removal, %s refused", key) << QString::fromLatin1(key) << QString();
}

// Changing or removing the PIN on a store that refuses one of the writes:
// the running application and the next start both keep the old PIN.
void TestSecurityService::aRefusedWriteLeavesTheOldPin() {
    QFETCH(QString, refusedKey);
    QFETCH(QString, newPin);
    QTemporaryDir dir;
    const QString path = storeWithOldPin(dir);
    // Added only after the old PIN has been stored, because the triggers would refuse that write
    // as well.
    refuseWritesOf(path, refusedKey);
    {
        auto store = SqlitePreferencesStore::openFile(path);
        auto security = started(store.get());
        QVERIFY(security->verifyPinSync(kOldPin));
        const std::optional<QString> before = security->pinHash();
        QSignalSpy changed(security.get(), &SecurityService::changed);
        QCoro::waitFor(security->setPin(newPin));
        // No signal may tell the interface of a change that was not stored.
        QCOMPARE(changed.count(), 0);
        QVERIFY(security->isPinEnabled());
        QCOMPARE(security->pinHash(), before);
        QCOMPARE(security->pinLength(), kOldPin.size());
    }
    // Runs after the inner block has closed the store, and takes the triggers away so that the
    // next start sees an ordinary file.
    runSql(path, QStringLiteral("DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update; DROP TRIGGER refuse_delete;"));
    expectOldPinOpens(path);
}

// The process is killed after the first of the writes: the next start still
// opens with the old PIN.
void TestSecurityService::aKillInTheMiddleLeavesTheOldPin() {
    QTemporaryDir dir;
    const QString path = storeWithOldPin(dir);
    // An insert that replaces or updates an existing row fires this trigger too. SQLite looks up
    // die_at_once only when the trigger runs, so this connection can create it without knowing the
    // function.
    runSql(path, QStringLiteral("CREATE TRIGGER die_on_hash BEFORE INSERT ON preferences "
                                "WHEN NEW.key = 'app_pin_hash' BEGIN SELECT die_at_once(); END;"));
    QProcess child;
    // Starts this same test program again; the switch leads main() to changePinAndDie() and past
    // the tests.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildSwitch), path});
    QVERIFY(child.waitForFinished(20000));
    // SIGKILL runs no destructors and no rollback code, so the file is left just as it was in the
    // middle of the change.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Opening the file again lets SQLite roll back an unfinished transaction. The trigger has to
    // go because the parent's connections do not have the function it calls.
    runSql(path, QStringLiteral("DROP TRIGGER die_on_hash;"));
    expectOldPinOpens(path);
}

int main(int argc, char** argv) {
    // Looked at before Qt Test sees the arguments, which would not know this switch. Both the
    // switch and the path must be there.
    if (argc == 3 && qstrcmp(argv[1], kChildSwitch) == 0) {
        // The child needs an application object for the event loop that waitFor() runs, but no
        // windows.
        QCoreApplication app(argc, argv);
        return changePinAndDie(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestSecurityService test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_security_service.moc"
