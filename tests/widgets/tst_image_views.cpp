/*
 * Tests two picture widgets with images made in memory, so no picture files are needed. The
 * helpers encode images to base64, forge PNG headers and send mouse and wheel events straight to a
 * widget. The first half feeds good and bad texts to Base64ImageView and watches its results, its
 * painting and how often its shared cache decodes. The second half drives ZoomableImageViewer by
 * wheel, drag, keys and pinch, and compares zoom and pan with worked-out values. The cache
 * outlives the views, so init clears it before each row.
 */
#include "support/event_watcher.h"
#include "widgets/base64_image_view.h"
#include "widgets/theme_colors.h"
#include "widgets/zoomable_image_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtEndian>

namespace {

// The buffer writes straight into bytes and has to be open before save can use it. The format is a
// Qt image format name, PNG unless the caller gives another.
QByteArray encoded(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString base64Of(const QImage& image, const char* format = "PNG") {
    return QString::fromLatin1(encoded(image, format).toBase64());
}

QImage filled(int width, int height, const QColor& colour) {
    // RGB32 has no transparency, so the colour read back is the colour filled in.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Left, middle and right thirds in green, red and blue.
QImage stripes() {
    QImage image(300, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 100, Qt::green);
    painter.fillRect(100, 0, 100, 100, Qt::red);
    painter.fillRect(200, 0, 100, 100, Qt::blue);
    return image;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: slow, but the chunks here are tiny. The
// register starts as all ones and is inverted at the end.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast matters where char is signed: a byte of 0x89 would otherwise widen to
        // 0xFFFFFF89 and spoil the upper bits.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out one chunk: length, four-letter type, payload, checksum, with both numbers big-endian.
// An empty payload still gives 12 bytes.
QByteArray pngChunk(const char* type, const QByteArray& payload) {
    QByteArray chunk;
    char length[4];
    // The length counts the payload alone, while the checksum below covers the type and the
    // payload. Mixing the two up would make a reader reject the chunk before it looks at the
    // claimed size.
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), length);
    chunk.append(length, 4);
    const QByteArray typed = QByteArray(type) + payload;
    chunk.append(typed);
    char crc[4];
    qToBigEndian<quint32>(crc32(typed), crc);
    chunk.append(crc, 4);
    return chunk;
}

// A well-formed PNG header that claims a picture of width x height pixels.
QByteArray pngClaiming(quint32 width, quint32 height) {
    // Width fills bytes 0 to 3 and height bytes 4 to 7. The last three bytes stay zero, which
    // selects the standard compression and filter and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 6;  // RGBA
    // The data stays this small whatever size is claimed, so a picture of 100000 by 100000 costs
    // the test only a few bytes.
    const QByteArray tinyDeflate = QByteArray::fromHex("789c636000000002000107");
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header) + pngChunk("IDAT", tinyDeflate) +
           pngChunk("IEND", {});
}

// Compares channel by channel and ignores alpha. The tolerance is inclusive and leaves room for
// smoothing when a picture is scaled.
bool nearColour(const QColor& a, const QColor& b, int tolerance = 30) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// In Qt, button is the one that caused the event and buttons are those held once it has happened.
// A move therefore has no button but the left one held, and a release names the left button with
// none held.
void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses, moves in five equal steps and releases. From x 200 to 150 the moves land on 190, 180,
// 170, 160 and 150, so the last is already at the target and the release adds no distance.
void drag(QWidget* widget, const QPointF& from, const QPointF& to) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * (i / 5.0), Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The angle is in eighths of a degree, so 120 is one notch of an ordinary wheel, positive away
// from the user.
void wheel(QWidget* widget, const QPointF& pos, int angle) {
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name without it. The
// bodies stand inside the class, and the tests build their own widgets, so the cache is the state
// they share.
class TestImageViews : public QObject {
    Q_OBJECT
private slots:
    // Also brings the decode count back to zero, on which cacheDecodesEachTextOnce relies after
    // other tests have decoded pictures.
    void init() { Base64ImageView::clearCache(); }

    // --- decoding -----------------------------------------------------------

    void decodesValidPictures_data() {
        QTest::addColumn<QString>("base64");
        QTest::addColumn<QSize>("size");
        QTest::newRow("PNG") << base64Of(filled(40, 30, Qt::red)) << QSize(40, 30);
        QTest::newRow("JPEG") << base64Of(filled(64, 48, Qt::blue), "JPG") << QSize(64, 48);
        // Encoders often end base64 with a line break, so one at the end is accepted although
        // foreign characters inside the text are not.
        QTest::newRow("PNG with a line break at the end") << base64Of(filled(5, 7, Qt::red)) + "\n" << QSize(5, 7);
    }
    void decodesValidPictures() {
        QFETCH(QString, base64);
        QFETCH(QSize, size);
        // Checks the static decoder first and then a view given the same text, as both must agree
        // on the size.
        QCOMPARE(Base64ImageView::decode(base64).size(), size);
        Base64ImageView view;
        view.setBase64(base64);
        QVERIFY(view.hasValidImage());
        QCOMPARE(view.image().size(), size);
    }

    void refusesEverythingElse_data() {
        QTest::addColumn<QString>("base64");
        const QByteArray png = encoded(filled(40, 30, Qt::red));
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   \n");
        QTest::newRow("prose") << QStringLiteral("this is not base64!");
        QTest::newRow("base64 of text") << QString::fromLatin1(QByteArray("hello, world").toBase64());
        // The rest of the text is a good picture. A lenient decoder that skips unknown characters
        // would still load it, so this row and the next demand strict decoding.
        QTest::newRow("foreign character inside") << QString::fromLatin1(png.toBase64()).insert(20, QChar(0x20AC));
        QTest::newRow("stray symbol inside") << QString::fromLatin1(png.toBase64()).insert(12, '*');
        // The header is whole and gives a plausible size, but the data breaks off. A picture that
        // decodes in part must not pass as valid.
        QTest::newRow("truncated picture") << QString::fromLatin1(png.left(png.size() / 2).toBase64());
        // At 4 bytes a pixel this would need 40 GB, so the claim has to be refused before memory
        // is set aside.
        QTest::newRow("header claims 100000x100000") << QString::fromLatin1(pngClaiming(100000, 100000).toBase64());
        // Just 70000 pixels in all, so a limit on area alone would let it through. The length of a
        // side has to be limited too.
        QTest::newRow("header claims 70000x1") << QString::fromLatin1(pngClaiming(70000, 1).toBase64());
        // One pixel over the limit, with honest data behind it, so the size is the one reason to
        // refuse it.
        QTest::newRow("real picture wider than the cap")
            << base64Of(filled(Base64ImageView::maxImageSide + 1, 1, Qt::red));
    }
    void refusesEverythingElse() {
        QFETCH(QString, base64);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(Base64ImageView::decode(base64).isNull());
        // A refusal has to be quick as well as right: a decoder that first tries to build the huge
        // picture would run over these two seconds.
        QVERIFY(timer.elapsed() < 2000);
        Base64ImageView view;
        view.setBase64(base64);
        QVERIFY(!view.hasValidImage());
        QVERIFY(view.image().isNull());
    }

    void invalidPictureShowsBrokenImage() {
        Base64ImageView view;
        view.resize(160, 120);
        view.setBase64("definitely not a picture");
        const QImage shown = view.grab().toImage();
        // The broken image sign is recognised by this theme colour. The tight tolerance of 6 keeps
        // other shades out, and the count of 100 asks for a real drawing, not a few stray pixels.
        const QColor secondary = ThemeColors::current().textSecondary;
        int iconPixels = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                iconPixels += nearColour(shown.pixelColor(x, y), secondary, 6) ? 1 : 0;
        QVERIFY2(iconPixels > 100, qPrintable(QString::number(iconPixels)));
    }

    // --- the shared cache ---------------------------------------------------

    void cacheDecodesEachTextOnce() {
        const QString picture = base64Of(filled(20, 20, Qt::green));
        const QString broken = QStringLiteral("bm90IGEgcGljdHVyZQ==");
        QCOMPARE(Base64ImageView::cacheDecodeCount(), 0);

        Base64ImageView first;
        first.setBase64(picture);
        // Nothing is decoded before it is needed.
        QCOMPARE(Base64ImageView::cacheDecodeCount(), 0);
        // Painting is what first needs the picture, so showing the view triggers the one decode.
        // The paint may come a little after the window is exposed, hence the polling check below.
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QTRY_COMPARE(Base64ImageView::cacheDecodeCount(), 1);

        Base64ImageView second;
        second.setBase64(picture);
        // Asking for validity needs the decoded picture too, but the first view has already put it
        // in the cache.
        QVERIFY(second.hasValidImage());
        Base64ImageView third;
        // A separate string object with the same text, which has to find the same cache entry.
        third.setBase64(QString(picture));
        bool thirdPainted = false;
        // Notes when the third view paints. The flag is declared before the watcher whose callback
        // writes to it, so it outlives the watcher.
        EventWatcher paints(&third, [&thirdPainted](QEvent* event) {
            if (event->type() == QEvent::Paint)
                thirdPainted = true;
        });
        third.show();
        QVERIFY(QTest::qWaitForWindowExposed(&third));
        // Without this wait a count of 1 could merely mean that the third view had not yet asked
        // for its picture.
        QTRY_VERIFY(thirdPainted);
        QCOMPARE(Base64ImageView::cacheDecodeCount(), 1);
        QVERIFY(third.hasValidImage());

        Base64ImageView bad1;
        bad1.setBase64(broken);
        QVERIFY(!bad1.hasValidImage());
        Base64ImageView bad2;
        bad2.setBase64(broken);
        QVERIFY(!bad2.hasValidImage());
        // One decode for the picture and one for the broken text. The failure is remembered too,
        // so the second bad view does not try again.
        QCOMPARE(Base64ImageView::cacheDecodeCount(), 2);

        // Swapping the text must change the answer of a view that has already decoded, in both
        // directions, and both answers come from the cache.
        first.setBase64(broken);
        QVERIFY(!first.hasValidImage());
        first.setBase64(picture);
        QVERIFY(first.hasValidImage());
        QCOMPARE(Base64ImageView::cacheDecodeCount(), 2);
    }

    // --- painting -----------------------------------------------------------

    void cropsToFillOrFits() {
        Base64ImageView view;
        // The picture is 300 by 100. Covering a square of 100 needs no scaling and cuts 100 off
        // each side, which leaves source columns 100 to 199, the red third.
        view.resize(100, 100);
        view.setBase64(base64Of(stripes()));
        // Cropping is the default.
        QVERIFY(view.cropToFill());
        QImage shown = view.grab().toImage();
        // Covering: only the middle third shows, edge to edge.
        QVERIFY(nearColour(shown.pixelColor(50, 50), Qt::red));
        QVERIFY(nearColour(shown.pixelColor(4, 50), Qt::red));
        QVERIFY(nearColour(shown.pixelColor(95, 50), Qt::red));
        QVERIFY(nearColour(shown.pixelColor(50, 3), Qt::red));
        // Rounded corners.
        QVERIFY(!nearColour(shown.pixelColor(0, 0), Qt::red));

        // Fitting scales by a third to about 100 by 33, so the band runs from about y 33 to 67.
        // Each colour is some 33 wide, which puts x 10 in green, 50 in red and 90 in blue, and
        // leaves y 10 outside the picture.
        view.setCropToFill(false);
        shown = view.grab().toImage();
        // Fitting: all three thirds, in a band across the middle.
        QVERIFY(nearColour(shown.pixelColor(10, 50), Qt::green));
        QVERIFY(nearColour(shown.pixelColor(50, 50), Qt::red));
        QVERIFY(nearColour(shown.pixelColor(90, 50), Qt::blue));
        QVERIFY(!nearColour(shown.pixelColor(50, 10), Qt::red));
    }

    void clickEmitsClicked() {
        Base64ImageView view;
        view.resize(100, 80);
        view.setBase64(base64Of(filled(10, 10, Qt::red)));
        QSignalSpy clicked(&view, &Base64ImageView::clicked);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 40));
        QCOMPARE(clicked.count(), 1);
        // A right click must not emit the signal, so the count stays at 1.
        QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(50, 40));
        QCOMPARE(clicked.count(), 1);
    }

    // --- ZoomableImageViewer ------------------------------------------------

    void wheelZoomIsBoundedAndAnchored() {
        ZoomableImageViewer viewer;
        viewer.resize(400, 300);
        viewer.setImage(filled(800, 600, Qt::red));
        // Zoom is relative to the fitted size: 800 by 600 shown in 400 by 300 is 1.0, not 0.5.
        QCOMPARE(viewer.zoom(), 1.0);

        // One notch in at a point right of the centre keeps that picture point under the cursor.
        const QPointF cursor(300, 150);
        wheel(&viewer, cursor, 120);
        const qreal z = viewer.zoom();
        QVERIFY(z > 1.1 && z < 1.5);
        // The cursor is 100 right of the centre at x 200. Zooming moves the point under it to 100
        // * z from the centre, and a pan of 100 * (1 - z) brings it back. At a zoom of 1.25 that
        // is 125 - 25 = 100.
        QCOMPARE(viewer.panOffset().x(), 100 * (1 - z));
        // The cursor is level with the centre, so there is nothing to correct vertically.
        QCOMPARE(viewer.panOffset().y(), 0.0);

        // Far more notches than the range needs, so zoom must stop exactly at the limit. The loop
        // below does the same for the lower end.
        for (int i = 0; i < 40; ++i)
            wheel(&viewer, cursor, 120);
        QCOMPARE(viewer.zoom(), ZoomableImageViewer::maximumZoom);
        // Zooming out around a corner pulls the pan about on the way, yet the picture has to end
        // up centred.
        for (int i = 0; i < 60; ++i)
            wheel(&viewer, QPointF(20, 20), -120);
        QCOMPARE(viewer.zoom(), ZoomableImageViewer::minimumZoom);
        QCOMPARE(viewer.panOffset(), QPointF(0, 0));
    }

    void dragPansWithinThePicture() {
        ZoomableImageViewer viewer;
        viewer.resize(400, 300);
        viewer.setImage(filled(800, 600, Qt::red));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));

        // Fitted, there is nothing to pan.
        drag(&viewer, QPointF(200, 150), QPointF(120, 200));
        QCOMPARE(viewer.panOffset(), QPointF(0, 0));

        viewer.setZoom(2.0);
        QCOMPARE(viewer.zoom(), 2.0);
        drag(&viewer, QPointF(200, 150), QPointF(150, 180));
        // The pan follows the pointer one to one in widget pixels, whatever the zoom: 50 to the
        // left and 30 down.
        QCOMPARE(viewer.panOffset(), QPointF(-50, 30));

        // At 2x the 800x600 picture is shown 800x600 in 400x300: it overhangs by 200 and 150 each side.
        drag(&viewer, QPointF(200, 150), QPointF(2000, -2000));
        QCOMPARE(viewer.panOffset(), QPointF(200, -150));

        // Zooming back out recentres.
        viewer.setZoom(1.0);
        QCOMPARE(viewer.panOffset(), QPointF(0, 0));
    }

    void doubleClickKeysAndPinch() {
        ZoomableImageViewer viewer;
        viewer.resize(400, 300);
        viewer.setImage(filled(400, 300, Qt::red));
        // Spies from the start, as the total is checked near the end.
        QSignalSpy zoomed(&viewer, &ZoomableImageViewer::zoomChanged);

        // A double click switches between the fitted size and 2x, so the second one goes back.
        QTest::mouseDClick(&viewer, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(viewer.zoom(), 2.0);
        QTest::mouseDClick(&viewer, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(viewer.zoom(), 1.0);

        QTest::keyClick(&viewer, Qt::Key_Plus);
        QCOMPARE(viewer.zoom(), 1.25);
        QTest::keyClick(&viewer, Qt::Key_Minus);
        QCOMPARE(viewer.zoom(), 1.0);
        // Already fitted, so a further step out changes nothing.
        QTest::keyClick(&viewer, Qt::Key_Minus);
        QCOMPARE(viewer.zoom(), 1.0);
        // Two steps in, so that a reset with 0 differs from a single step back.
        QTest::keyClick(&viewer, Qt::Key_Plus);
        QTest::keyClick(&viewer, Qt::Key_Plus);
        QTest::keyClick(&viewer, Qt::Key_0);
        QCOMPARE(viewer.zoom(), 1.0);

        // The value is the change in scale that the gesture reports: 0.5 takes 1.0 to 1.5.
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 150),
                                  QPointF(200, 150), viewer.mapToGlobal(QPointF(200, 150)), 0.5, QPointF());
        QApplication::sendEvent(&viewer, &pinch);
        QCOMPARE(viewer.zoom(), 1.5);
        // Ten more pinches overshoot the limit. A new event is built for each send, so no accepted
        // state carries over.
        for (int i = 0; i < 10; ++i) {
            QNativeGestureEvent more(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                     QPointF(200, 150), QPointF(200, 150), viewer.mapToGlobal(QPointF(200, 150)), 0.5,
                                     QPointF());
            QApplication::sendEvent(&viewer, &more);
        }
        QCOMPARE(viewer.zoom(), ZoomableImageViewer::maximumZoom);
        // Changes so far: two by double click, one each by plus and minus, two by plus, one by 0
        // and one by the first pinch, which makes eight. The later pinches add more until the
        // limit, hence a lower bound.
        QVERIFY(zoomed.count() >= 8);

        // A new picture starts fitted and centred, even after the previous one was zoomed to the
        // limit.
        viewer.setImage(filled(10, 10, Qt::blue));
        QCOMPARE(viewer.zoom(), 1.0);
        QCOMPARE(viewer.panOffset(), QPointF(0, 0));
    }
};

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestImageViews)
#include "tst_image_views.moc"
