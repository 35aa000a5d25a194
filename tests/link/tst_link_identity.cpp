// This device's identity on the link: drawn for a new installation, and from
// then on what the store holds.

#include "core/utils/stored_list.h"
#include "link/link_identity.h"
#include "link/pairing_code.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"

#include <QTest>

class TestLinkIdentity : public QObject {
    Q_OBJECT
private slots:
    void newInstallationStoresWhatItDrew();
    void storedValuesWin();
    void wrongKindIsKeptAsideBeforeItIsReplaced();
    void emptyPassphraseIsNotStored();
};

void TestLinkIdentity::newInstallationStoresWhatItDrew() {
    auto store = SqlitePreferencesStore::openInMemory();
    // Each test opens its own in-memory store, so nothing one test writes can reach the next.
    LinkIdentity identity;
    QVERIFY(PairingCode::isWellFormed(identity.code()));
    QVERIFY(PairingCode::isWellFormed(identity.secret()));
    QCOMPARE(identity.deviceId().size(), 8);
    // Constructing an identity only draws values in memory. The store holds no code until
    // readOrStore runs, which is what the next check relies on.
    QVERIFY(!LinkIdentity::hasStoredCode(*store));

    QVERIFY(identity.readOrStore(*store));
    QVERIFY(LinkIdentity::hasStoredCode(*store));
    QCOMPARE(store->getString(LinkIdentity::kDeviceIdKey), std::optional<QString>(identity.deviceId()));
    QCOMPARE(store->getString(LinkIdentity::kCodeKey), std::optional<QString>(identity.code()));
    QCOMPARE(store->getString(LinkIdentity::kSecretKey), std::optional<QString>(identity.secret()));
}

void TestLinkIdentity::storedValuesWin() {
    auto store = SqlitePreferencesStore::openInMemory();
    // Two of the three values are stored and the secret is left out, so a single readOrStore call
    // has to read two and write the third.
    store->setString(LinkIdentity::kDeviceIdKey, QStringLiteral("DEVICE01"));
    store->setString(LinkIdentity::kCodeKey, QStringLiteral("ABCD-EFGH"));
    LinkIdentity identity;
    // Copied before readOrStore, because that call may replace what the constructor drew.
    const QString drawnSecret = identity.secret();
    QVERIFY(identity.readOrStore(*store));
    QCOMPARE(identity.deviceId(), QStringLiteral("DEVICE01"));
    QCOMPARE(identity.code(), QStringLiteral("ABCD-EFGH"));
    // What was missing is stored as drawn.
    QCOMPARE(identity.secret(), drawnSecret);
    QCOMPARE(store->getString(LinkIdentity::kSecretKey), std::optional<QString>(drawnSecret));

    // drawNewCode is given no store, so the new code has to be written by a separate
    // saveCodeAndSecret.
    identity.drawNewCode();
    QVERIFY(identity.code() != QStringLiteral("ABCD-EFGH"));
    QVERIFY(identity.saveCodeAndSecret(*store));
    QCOMPARE(store->getString(LinkIdentity::kCodeKey), std::optional<QString>(identity.code()));
}

void TestLinkIdentity::wrongKindIsKeptAsideBeforeItIsReplaced() {
    auto store = SqlitePreferencesStore::openInMemory();
    // An integer under a key that is read as text: the entry exists but getString cannot deliver
    // it, which differs from a missing key.
    store->setInt(LinkIdentity::kCodeKey, 1234);
    LinkIdentity identity;
    QVERIFY(identity.readOrStore(*store));
    QCOMPARE(store->getString(LinkIdentity::kCodeKey), std::optional<QString>(identity.code()));
    // Only the presence of the entry set aside is checked here, not its value.
    QVERIFY(store->contains(storedlist::unreadableKey(LinkIdentity::kCodeKey)));
}

void TestLinkIdentity::emptyPassphraseIsNotStored() {
    auto store = SqlitePreferencesStore::openInMemory();
    LinkIdentity identity;
    QVERIFY(identity.readOrStore(*store));
    // readOrStore has already stored the drawn secret, so saving an empty one must remove that
    // entry; skipping the write would leave the old secret behind.
    identity.setSecret(QString());
    QVERIFY(identity.saveCodeAndSecret(*store));
    QVERIFY(!store->contains(LinkIdentity::kSecretKey));
    QVERIFY(identity.saveDeviceId(*store));
    QCOMPARE(store->getString(LinkIdentity::kDeviceIdKey), std::optional<QString>(identity.deviceId()));
}

QTEST_GUILESS_MAIN(TestLinkIdentity)
#include "tst_link_identity.moc"
