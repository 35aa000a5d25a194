#include "platform/heap_retention.h"

#include <QTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

// The allocator gives large freed blocks back to the system and keeps few
// heaps however many threads allocate: the figures of a start-up that
// replays many state reports depend on both.
class TestHeapRetention : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void largeBlocksStayMappedAfterALargerOneWasFreed();
    void threadsShareFewHeaps();
};

namespace {

// Keeps the compiler from dropping an allocation nobody reads.
void* volatile kept = nullptr;

void* touched(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    kept = block;
    return block;
}

}  // namespace

void TestHeapRetention::initTestCase() {
#if !defined(__GLIBC__)
    QSKIP("the limits are glibc's");
#endif
    limitHeapRetention();
}

void TestHeapRetention::largeBlocksStayMappedAfterALargerOneWasFreed() {
#if defined(__GLIBC__)
    // Freeing a mapped block of 8 MiB would raise glibc's own limit to 8 MiB.
    std::free(touched(8 * 1024 * 1024));
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* text = touched(1024 * 1024);
    const std::size_t mappedWith = mallinfo2().hblkhd;
    std::free(text);
    QVERIFY2(mappedWith >= mappedBefore + 1024 * 1024,
             qPrintable(QStringLiteral("mapped %1 then %2 bytes").arg(mappedBefore).arg(mappedWith)));
    QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
}

void TestHeapRetention::threadsShareFewHeaps() {
#if defined(__GLIBC__)
    constexpr int kThreads = 6;
    std::latch allocated(kThreads + 1);
    std::latch counted(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            void* block = touched(4096);
            allocated.count_down();
            counted.wait();
            std::free(block);
        });
    allocated.arrive_and_wait();

    char* report = nullptr;
    std::size_t reportSize = 0;
    FILE* stream = open_memstream(&report, &reportSize);
    QVERIFY(stream);
    malloc_info(0, stream);
    std::fclose(stream);
    const std::string text(report, reportSize);
    std::free(report);
    counted.count_down();
    for (std::thread& thread : threads)
        thread.join();

    int heaps = 0;
    for (std::size_t at = text.find("<heap nr="); at != std::string::npos; at = text.find("<heap nr=", at + 1))
        ++heaps;
    QVERIFY2(heaps >= 1 && heaps <= kHeapArenas, qPrintable(QString::number(heaps)));
#endif
}

QTEST_GUILESS_MAIN(TestHeapRetention)
#include "tst_heap_retention.moc"
