/*
 * Checks a battery saver switch whose state is static in BackgroundLinkService and so outlives
 * each test function. A test hands the service a store by raw pointer, flips the switch, then
 * compares the flag in memory with what the store holds. The in-memory SQLite store shows what
 * gets written, while a throwing one shows that a failed write does not stop the switch. Resetting
 * before and after each test keeps one test's flag from reaching the next.
 */
#include "platform/sqlite_preferences_store.h"
#include "services/background_link_service.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {
// A store whose writes throw, to show the switch survives a broken store.
class ThrowingStore final : public PreferencesStore {
public:
    std::optional<QString> getString(const QString&) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    std::optional<qint64> getInt(const QString&) const override { return std::nullopt; }
    std::optional<QStringList> getStringList(const QString&) const override { return std::nullopt; }
    bool setString(const QString&, const QString&) override { throw std::runtime_error("disk"); }
    bool setBool(const QString&, bool) override { throw std::runtime_error("disk"); }
    bool setInt(const QString&, qint64) override { throw std::runtime_error("disk"); }
    bool setStringList(const QString&, const QStringList&) override { throw std::runtime_error("disk"); }
    bool remove(const QString&) override { return false; }
    bool contains(const QString&) const override { return false; }
    QStringList keys() const override { return {}; }
};
}  // namespace

class TestBackgroundLink : public QObject {
    Q_OBJECT

private slots:
    void init() { BackgroundLinkService::reset(); }
    void cleanup() { BackgroundLinkService::reset(); }

    void desktopStartsWithBatterySaverAndNoService();
    void setBatterySaverStoresTheFlagOnly_data();
    void setBatterySaverStoresTheFlagOnly();
    void flagIsNotReadFromTheStore();
    void brokenOrMissingStoreIsHarmless();
};

void TestBackgroundLink::desktopStartsWithBatterySaverAndNoService() {
    QVERIFY(BackgroundLinkService::batterySaver());
    QVERIFY(!BackgroundLinkService::startService());
    QVERIFY(!BackgroundLinkService::stopService());
    QVERIFY(!BackgroundLinkService::isServiceRunning());
}

void TestBackgroundLink::setBatterySaverStoresTheFlagOnly_data() {
    QTest::addColumn<bool>("enabled");
    // The flag is already true after a reset, so for this row only the stored value proves that
    // the setter did anything; the "off" row also proves that the flag changes.
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestBackgroundLink::setBatterySaverStoresTheFlagOnly() {
    QFETCH(bool, enabled);
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    // The store dies when this function returns, before cleanup() runs, so reset() must not use
    // the pointer.
    BackgroundLinkService::setStore(store.get());
    BackgroundLinkService::setBatterySaver(enabled);
    QCOMPARE(BackgroundLinkService::batterySaver(), enabled);
    QCOMPARE(store->getBool(BackgroundLinkService::kBatterySaverKey), std::optional<bool>(enabled));
    // Comparing the whole key list makes a second key written by the setter fail the test.
    QCOMPARE(store->keys(), QStringList({BackgroundLinkService::kBatterySaverKey}));
    // Turning the saver off asks for a start, which the desktop refuses.
    QVERIFY(!BackgroundLinkService::isServiceRunning());
}

void TestBackgroundLink::flagIsNotReadFromTheStore() {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    // Stored as the opposite of the default, so loading it in setStore() or batterySaver() would
    // show.
    store->setBool(BackgroundLinkService::kBatterySaverKey, false);
    BackgroundLinkService::setStore(store.get());
    QVERIFY(BackgroundLinkService::batterySaver());
}

void TestBackgroundLink::brokenOrMissingStoreIsHarmless() {
    // Runs before this test sets a store, and leaves the flag false so that the later true is a
    // real change.
    BackgroundLinkService::setBatterySaver(false);
    QVERIFY(!BackgroundLinkService::batterySaver());
    ThrowingStore broken;
    BackgroundLinkService::setStore(&broken);
    // An exception escaping from here would end the test before the flag is checked.
    BackgroundLinkService::setBatterySaver(true);
    QVERIFY(BackgroundLinkService::batterySaver());
}

QTEST_GUILESS_MAIN(TestBackgroundLink)
#include "tst_background_link.moc"
