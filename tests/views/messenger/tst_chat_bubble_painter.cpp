#include "views/messenger/chat_bubble_painter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>

// A bubble put together from its cached pieces looks as the rasterised shape
// does: every size, both sides, translucent and opaque colours, at whole and
// at fractional scales, over a backdrop as the chat list has.
class TestChatBubblePainter : public QObject {
    Q_OBJECT
private slots:
    void piecesGiveTheShapesPixels_data();
    void piecesGiveTheShapesPixels();
};

namespace {

const QColor kBackdrop(12, 14, 22);

QImage canvas(const QSize& logical, qreal ratio) {
    QImage image((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(kBackdrop);
    return image;
}

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

}  // namespace

void TestChatBubblePainter::piecesGiveTheShapesPixels_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("outline");
    const QColor tint(0, 229, 255, 56);
    const QColor tintEdge(0, 229, 255, 115);
    const QColor surface(22, 25, 38);
    const QColor surfaceEdge(60, 66, 90, 153);
    QTest::newRow("the smallest pieced bubble") << QSize(37, 37) << true << 1.0 << tint << tintEdge;
    QTest::newRow("one line, incoming") << QSize(150, 49) << false << 1.0 << surface << surfaceEdge;
    QTest::newRow("one line, outgoing") << QSize(151, 50) << true << 1.0 << tint << tintEdge;
    QTest::newRow("wider than a piece") << QSize(700, 83) << true << 1.0 << tint << tintEdge;
    QTest::newRow("taller than a piece") << QSize(224, 420) << false << 1.0 << surface << surfaceEdge;
    QTest::newRow("double ratio, outgoing") << QSize(300, 260) << true << 2.0 << tint << tintEdge;
    QTest::newRow("double ratio, incoming") << QSize(41, 300) << false << 2.0 << surface << surfaceEdge;
    QTest::newRow("a fractional ratio is rasterised") << QSize(200, 90) << true << 1.25 << tint << tintEdge;
    QTest::newRow("smaller than the pieces is rasterised") << QSize(36, 30) << false << 1.0 << surface << surfaceEdge;
}

void TestChatBubblePainter::piecesGiveTheShapesPixels() {
    QFETCH(QSize, size);
    QFETCH(bool, outgoing);
    QFETCH(qreal, ratio);
    QFETCH(QColor, fill);
    QFETCH(QColor, outline);
    // Where a row puts it: whole pixels away from the corner.
    const QRect bubble(QPoint(13, 7), size);
    const QSize area = size + QSize(30, 20);

    QImage expected = canvas(area, ratio);
    {
        QPainter painter(&expected);
        ChatBubblePainter::paintShape(&painter, bubble, outgoing, fill, outline);
    }
    ChatBubblePainter pieces;
    for (int pass = 0; pass < 2; ++pass) {  // cutting the pieces, then from the cache
        QImage pieced = canvas(area, ratio);
        {
            QPainter painter(&pieced);
            painter.setRenderHint(QPainter::Antialiasing);
            pieces.paint(&painter, bubble, outgoing, fill, outline);
        }
        // A piece holds fill and outline already blended, which rounds the
        // antialiased rim differently by a level or two of 255: not to be seen.
        const int difference = largestDifference(expected, pieced);
        QVERIFY2(difference <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(difference)));
    }
}

QTEST_MAIN(TestChatBubblePainter)
#include "tst_chat_bubble_painter.moc"
