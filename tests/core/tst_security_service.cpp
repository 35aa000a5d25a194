#include "core/security/security_service.h"
#include "platform/sqlite_preferences_store.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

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
};

namespace {

std::unique_ptr<SecurityService> started(PreferencesStore* store) {
    auto service = std::make_unique<SecurityService>(store);
    QCoro::waitFor(service->init());
    return service;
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
    QCoro::waitFor(security->setPin(QStringLiteral("135790")));
    QVERIFY(security->isUnlocked());  // the running application stays open
    QVERIFY(security->isPinEnabled());
    QCOMPARE(store->getInt(QStringLiteral("app_pin_length")), 6);
    const QString hash = store->getString(QStringLiteral("app_pin_hash")).value_or(QString());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch());
    // Not the plain SHA-256 of the PIN, and a different salt gives another hash.
    QVERIFY(hash != QString::fromLatin1(QCryptographicHash::hash("135790", QCryptographicHash::Sha256).toHex()));
    const QString salt = store->getString(QStringLiteral("app_pin_salt")).value_or(QString());
    QCOMPARE(salt.size(), 32);

    auto again = started(store.get());
    QVERIFY(!again->isUnlocked());
    QCOMPARE(again->pinLength(), 6);
    QVERIFY(again->verifyPinSync(QStringLiteral("135790")));
    QVERIFY(again->isUnlocked());

    QCoro::waitFor(again->setPin(QStringLiteral("135790")));
    QVERIFY(store->getString(QStringLiteral("app_pin_salt")) != salt);  // every PIN gets a fresh salt
}

void TestSecurityService::wrongPinKeepsTheLock() {
    auto store = SqlitePreferencesStore::openInMemory();
    QCoro::waitFor(started(store.get())->setPin(QStringLiteral("1234")));
    auto security = started(store.get());
    QSignalSpy changed(security.get(), &SecurityService::changed);
    for (const QString& guess : {QStringLiteral("1235"), QStringLiteral(""), QStringLiteral("12345"), QStringLiteral("123")})
        QVERIFY(!security->verifyPinSync(guess));
    QVERIFY(!security->isUnlocked());
    QCOMPARE(changed.count(), 0);
}

void TestSecurityService::enabledWithoutHashStaysLocked() {
    auto store = SqlitePreferencesStore::openInMemory();
    store->setBool(QStringLiteral("app_pin_enabled"), true);
    auto security = started(store.get());
    QVERIFY(!security->isUnlocked());
    QVERIFY(!security->verifyPinSync(QStringLiteral("0000")));
    QVERIFY(!security->verifyPinSync(QString()));
    QVERIFY(!security->isUnlocked());
}

void TestSecurityService::removingThePinUnlocksAndForgetsIt() {
    auto store = SqlitePreferencesStore::openInMemory();
    QCoro::waitFor(started(store.get())->setPin(QStringLiteral("987654")));
    auto security = started(store.get());
    QCoro::waitFor(security->setPin(QString()));
    QVERIFY(security->isUnlocked());
    QVERIFY(!security->isPinEnabled());
    QCOMPARE(security->pinLength(), 4);
    QCOMPARE(store->getBool(QStringLiteral("app_pin_enabled")), false);
    for (const char* key : {"app_pin_hash", "app_pin_salt", "app_pin_length"})
        QVERIFY(!store->contains(QString::fromLatin1(key)));
}

void TestSecurityService::disguiseTouchesNothingStored() {
    auto store = SqlitePreferencesStore::openInMemory();
    auto security = started(store.get());
    const QStringList keys = store->keys();
    security->triggerPanic();
    QVERIFY(security->isPanicMode());
    QVERIFY(security->isUnlocked());
    security->exitPanic();
    QVERIFY(!security->isPanicMode());
    QVERIFY(security->isUnlocked());  // no PIN: nothing to lock
    QCOMPARE(store->keys(), keys);
}

QTEST_MAIN(TestSecurityService)
#include "tst_security_service.moc"
