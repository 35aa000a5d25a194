// The shared thread pool is lowered to two threads at start. Painting still
// splits large fills over it and must give the same pixels; the pool still
// runs other work; and a pool that is already smaller is never raised.
#include "platform/shared_thread_pool.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

class TestSharedThreadPool : public QObject {
    Q_OBJECT
private slots:
    void largeFillsPaintTheSameOverTheSmallerPool();
    void neverRaisesASmallerPool();
};

namespace {

QImage paintedScene() {
    QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 200, 255, 90));  // large and translucent: split over the pool
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 80, 120, 160));
    painter.drawRoundedRect(QRectF(100, 100, 1400, 1000), 40, 40);
    return image;
}

}  // namespace

void TestSharedThreadPool::largeFillsPaintTheSameOverTheSmallerPool() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    const QImage withAllThreads = paintedScene();
    limitSharedThreadPool();
    QCOMPARE(pool->maxThreadCount(), qMin(before, kSharedPoolThreads));
    QCOMPARE(paintedScene(), withAllThreads);
    QSemaphore ran;
    for (int i = 0; i < 5; ++i)
        pool->start([&ran] { ran.release(); });
    QVERIFY(ran.tryAcquire(5, 5000));
}

void TestSharedThreadPool::neverRaisesASmallerPool() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const QImage withTwoThreads = paintedScene();
    pool->setMaxThreadCount(1);
    limitSharedThreadPool();
    QCOMPARE(pool->maxThreadCount(), 1);
    limitSharedThreadPool(0);  // never below one: painting waits on the pool
    QCOMPARE(pool->maxThreadCount(), 1);
    QCOMPARE(paintedScene(), withTwoThreads);
}

QTEST_MAIN(TestSharedThreadPool)
#include "tst_shared_thread_pool.moc"
