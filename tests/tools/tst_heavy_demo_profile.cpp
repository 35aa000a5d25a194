/*
 * Writes the demo profile by two routes, through DemoProfileWriter into an in-memory store and by
 * running the command-line tool on a scratch directory, and reads it back through AppServices. The
 * order is fixed: the profile is complete before the services start on its store, the counts are
 * compared while they run, and stop() comes last. A run that the tool refuses ends earlier, at its
 * exit code and usage text. Both tests are data-driven, so the sizes that differ between runs
 * stand in the _data functions.
 */
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "domain/schedule_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/demo_profile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The heavy demo profile is what start-up, saving and memory are measured on,
// so its sizes are part of every figure: they are checked as a fresh start of
// the services reads them back.
class TestHeavyDemoProfile : public QObject {
    Q_OBJECT
private slots:
    void sizesAsTheServicesReadThem_data();
    void sizesAsTheServicesReadThem();
    void sizeOptions_data();
    void sizeOptions();
};

void TestHeavyDemoProfile::sizesAsTheServicesReadThem_data() {
    QTest::addColumn<int>("asked");  // 0: not asked
    QTest::addColumn<int>("history");
    // With 0 the test leaves historyEntries alone, so this row pins what heavy gives by itself,
    // and the next one shows an asked number replacing it.
    QTest::newRow("the usual heavy history") << 0 << 10'000;
    QTest::newRow("a history of a thousand") << 1'000 << 1'000;
}

void TestHeavyDemoProfile::sizesAsTheServicesReadThem() {
    QFETCH(int, asked);
    QFETCH(int, history);
    // Declared before the services so that it is destroyed after them: they get only the raw
    // pointer.
    auto store = SqlitePreferencesStore::openInMemory();
    DemoProfileOptions options{.heavy = true};
    if (asked > 0)
        options.historyEntries = asked;
    QVERIFY(QCoro::waitFor(DemoProfileWriter::write(store.get(), options)));

    // Started on the real clock, as a benchmark run opens it: nothing of the
    // added load may expire or fire on opening and change what was written.
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    const OrderEngine* engine = services.engine();
    QCOMPARE(engine->stats().history.size(), history);
    QCOMPARE(engine->stats().tokens, DemoProfileWriter::kTokens);

    int generated = 0;
    // Generated packs are told apart by their title prefix, and packs with other titles are passed
    // over. 50 packs of 40 make 2'000 orders.
    for (const OrderPack& pack : engine->packs()) {
        if (!pack.title.startsWith(QLatin1String("Training Block ")))
            continue;
        ++generated;
        QCOMPARE(pack.orders.size(), 40);
    }
    QCOMPARE(generated, 50);

    QCOMPARE(engine->activeOrders().size(), 300);
    qsizetype running = 0;
    for (const ActiveOrder& order : engine->activeOrders())
        running += order.status == OrderStatus::active ? 1 : 0;
    // Up to 10 of the 300 may have another status. The count is passed as the message because a
    // failed QVERIFY2 prints that.
    QVERIFY2(running >= 290, qPrintable(QString::number(running)));

    const ChatService* chat = services.chat();
    QCOMPARE(chat->conversationIds().size(), 5);
    QCOMPARE(services.partners()->contacts().size(), 5);
    qsizetype messages = 0;
    for (const QString& id : chat->conversationIds()) {
        const qsizetype lines = chat->getMessages(id).size();
        // The floor alone accounts for 5 x 300 = 1'500 lines; the other 500 may fall unevenly, as
        // only their total is checked.
        QVERIFY(lines >= 300);
        messages += lines;
    }
    QCOMPARE(messages, 2'000);

    QCOMPARE(services.schedule()->rules().size(), 200);
    services.stop();
}

void TestHeavyDemoProfile::sizeOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // What the written profile holds when it is written.
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("rules");
    QTest::addColumn<int>("orders");
    // The zero defaults serve the refused runs, which return before any size is compared.
    const auto row = [](const char* name, QStringList arguments, int exitCode, int history = 0, int rules = 0,
                        int orders = 0) { QTest::newRow(name) << arguments << exitCode << history << rules << orders; };
    // The scratch directory does not exist yet while the rows are built, so %1 stands in until the
    // test replaces it.
    const QString profile = QStringLiteral("%1/p");
    row("history without a number", {profile, QStringLiteral("--history")}, 2);
    row("history not a number", {profile, QStringLiteral("--history"), QStringLiteral("many")}, 2);
    row("history below the ordinary one", {profile, QStringLiteral("--history"), QStringLiteral("39")}, 2);
    // Without --heavy the run must still report a heavy profile, and only the history departs from
    // the usual sizes.
    row("a heavy profile of 500", {QStringLiteral("--history"), QStringLiteral("500"), profile}, 0, 500, 200, 300);
    row("scale without a number", {profile, QStringLiteral("--scale")}, 2);
    row("scale not a number", {profile, QStringLiteral("--scale"), QStringLiteral("ten")}, 2);
    row("scale zero", {profile, QStringLiteral("--scale"), QStringLiteral("0")}, 2);
    row("scale beyond any desktop", {profile, QStringLiteral("--scale"), QStringLiteral("101")}, 2);
    row("twice the heavy profile", {profile, QStringLiteral("--scale"), QStringLiteral("2")}, 0, 20'000, 400, 600);
    // An explicit history is not multiplied: it stays 700 and not 1'400, while rules and orders
    // still double.
    row("twice the heavy profile, its own history",
        {profile, QStringLiteral("--scale"), QStringLiteral("2"), QStringLiteral("--history"), QStringLiteral("700")},
        0, 700, 400, 600);
}

void TestHeavyDemoProfile::sizeOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, history);
    QFETCH(int, rules);
    QFETCH(int, orders);
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/quenvix-demo-profile");
    if (!QFileInfo(tool).isExecutable())
        QSKIP("quenvix-demo-profile is not built beside the tests");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%1"), scratch.path());

    QProcess process;
    process.start(tool, arguments);
    // Two minutes instead of QProcess's default of 30 seconds. The exit code is valid only once
    // the process has finished.
    QVERIFY(process.waitForFinished(120'000));
    QCOMPARE(process.exitCode(), exitCode);
    if (exitCode != 0) {
        QVERIFY(process.readAllStandardError().contains(
            "usage: quenvix-demo-profile DIR [--heavy] [--history N] [--scale N]"));
        return;
    }
    QVERIFY(process.readAllStandardOutput().contains("Wrote a heavy demo profile"));
    // The name must match the one in the rows' profile path.
    auto store = SqlitePreferencesStore::openProfile(QDir(scratch.path()).filePath(QStringLiteral("p")));
    QVERIFY(store);
    AppServices services(store.get());
    QCoro::waitFor(services.start());
    QCOMPARE(services.engine()->stats().history.size(), history);
    QCOMPARE(services.schedule()->rules().size(), rules);
    QCOMPARE(services.engine()->activeOrders().size(), orders);
    services.stop();
}

QTEST_MAIN(TestHeavyDemoProfile)
#include "tst_heavy_demo_profile.moc"
