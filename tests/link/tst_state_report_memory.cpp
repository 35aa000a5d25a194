#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/sync_service.h"
#include "support/order_link_access.h"
#include "support/screen_fixture.h"

#include <QTest>

#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// What making a state report holds at once, counted in this thread's live
// allocations: with thousands of running orders a connected start-up made
// the whole report's tree and text at once only to tell whether it changed.
namespace {

thread_local std::size_t liveBytes = 0;
thread_local std::size_t peakBytes = 0;

std::size_t blockSize(void* block) {
#if defined(__GLIBC__)
    return block ? malloc_usable_size(block) : 0;
#else
    (void)block;
    return 0;
#endif
}

void* allocate(std::size_t bytes) {
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    liveBytes += blockSize(block);
    peakBytes = std::max(peakBytes, liveBytes);
    return block;
}

void release(void* block) noexcept {
    const std::size_t size = blockSize(block);
    liveBytes = liveBytes > size ? liveBytes - size : 0;
    std::free(block);
}

// The most this thread held at once while `work` ran, beyond what it held before.
template <typename Work>
std::size_t peakOf(Work work) {
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    work();
    return peakBytes - before;
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

class TestStateReportMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tellingAReportFromTheLastHoldsOneOrderAtATime();
};

void TestStateReportMemory::initTestCase() {
#if !defined(__GLIBC__)
    QSKIP("counts blocks by glibc's malloc_usable_size");
#endif
}

void TestStateReportMemory::tellingAReportFromTheLastHoldsOneOrderAtATime() {
    ScreenFixture fixture;
    AppServices* services = fixture.start();
    // Ten times a heavy user's running orders, each with a paragraph of description.
    const QString description =
        QStringLiteral("Hold the position, breathe slowly and report how it went. ").repeated(20);
    for (int i = 0; i < 3000; ++i)
        services->engine()->assignOrder(OrderItem{.title = QStringLiteral("Directive %1").arg(i),
                                                  .description = description,
                                                  .durationType = DurationType::actionTimer,
                                                  .actionDurationSeconds = 3600});

    QByteArray fingerprint;
    const std::size_t held = peakOf([&] { fingerprint = OrderLinkTestAccess::stateFingerprint(*services->sync()); });
    QCOMPARE(fingerprint.size(), 32);
    // The report's text alone is about 4 MB; one order's tree and text are a few kilobytes.
    QVERIFY2(held < 256 * 1024, qPrintable(QStringLiteral("%1 bytes held at once").arg(held)));
    // The same state gives the same fingerprint.
    QCOMPARE(OrderLinkTestAccess::stateFingerprint(*services->sync()), fingerprint);
}

QTEST_MAIN(TestStateReportMemory)
#include "tst_state_report_memory.moc"
