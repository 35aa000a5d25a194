// A signal to end the process is caught from the first line of a run: one
// that arrives before anything else exists is not the default end of the
// process but waits, and takes the quit path once the event loop runs.
#include "platform/quit_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void aSignalBeforeAnythingExistsWaitsForTheQuitPath();
};

void TestQuitSignals::aSignalBeforeAnythingExistsWaitsForTheQuitPath() {
#ifdef Q_OS_WIN
    QSKIP("POSIX signals only");
#else
    QVERIFY(QuitOnSignals::catchSignals());
    // Without the handler this would end the test run here.
    QCOMPARE(std::raise(SIGTERM), 0);
    QuitOnSignals quitOnSignals;
    QSignalSpy requested(&quitOnSignals, &QuitOnSignals::quitRequested);
    QVERIFY(requested.wait(10000));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toInt(), int(SIGTERM));
#endif
}

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quit_signals.moc"
