// The loader can be paused: start-up starts its reads but lets them run only
// once the window has been painted. Paused work waits (in order), a wait for
// the work ends the pause, and stopping drops it without running it.
#include "platform/background_loader.h"
#include "support/nothing_happens.h"
#include "widgets/first_paint.h"

#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

class TestBackgroundLoader : public QObject {
    Q_OBJECT
private slots:
    void pausedWorkRunsInOrderOnceResumed();
    void waitingForTheWorkEndsThePause();
    void stoppingWhilePausedDropsTheWork();
    void resumedOnceTheWindowIsPainted();
};

namespace {

// Work that notes its number on the loader's thread and again when applied.
BackgroundLoader::Work noting(int number, std::vector<int>* ran, std::vector<int>* applied) {
    return [number, ran, applied]() -> BackgroundLoader::Apply {
        ran->push_back(number);
        return [number, applied] { applied->push_back(number); };
    };
}

}  // namespace

void TestBackgroundLoader::pausedWorkRunsInOrderOnceResumed() {
    BackgroundLoader loader;
    std::vector<int> ran, applied;
    loader.pause();
    for (int i = 1; i <= 3; ++i)
        loader.start(this, noting(i, &ran, &applied));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    QCoreApplication::processEvents();
    QVERIFY(ran.empty());
    QCOMPARE(loader.unfinished(), 3);
    loader.resume();
    QTRY_COMPARE(applied, (std::vector<int>{1, 2, 3}));
    QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
    QCOMPARE(loader.unfinished(), 0);
    loader.resume();  // a second resume changes nothing
    loader.start(this, noting(4, &ran, &applied));
    QTRY_COMPARE(applied.size(), std::size_t(4));
}

void TestBackgroundLoader::waitingForTheWorkEndsThePause() {
    BackgroundLoader loader;
    std::vector<int> ran, applied;
    loader.pause();
    loader.start(this, noting(1, &ran, &applied));
    loader.waitForWork();
    QCOMPARE(ran, std::vector<int>{1});
    QTRY_COMPARE(applied, std::vector<int>{1});
}

void TestBackgroundLoader::stoppingWhilePausedDropsTheWork() {
    std::vector<int> ran, applied;
    {
        BackgroundLoader loader;
        loader.pause();
        loader.start(this, noting(1, &ran, &applied));
        loader.stop();
        loader.resume();  // after a stop: nothing starts
        loader.start(this, noting(2, &ran, &applied));
    }
    QCoreApplication::processEvents();
    QVERIFY(ran.empty());
    QVERIFY(applied.empty());
}

void TestBackgroundLoader::resumedOnceTheWindowIsPainted() {
    BackgroundLoader loader;
    std::vector<int> ran, applied;
    loader.pause();
    QWidget window;
    window.resize(200, 100);
    firstpaint::afterWindowPainted(&window, &loader, [&loader] { loader.resume(); });
    loader.start(this, noting(1, &ran, &applied));
    waitToShowNothingHappens(20);
    QVERIFY(applied.empty());  // not shown, not painted
    window.show();
    QTRY_COMPARE(applied, std::vector<int>{1});
    QVERIFY(firstpaint::windowPainted(&window));
}

QTEST_MAIN(TestBackgroundLoader)
#include "tst_background_loader.moc"
