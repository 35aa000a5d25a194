// Photo compression: sizes after orientation and scaling, the second quality,
// what is no picture, and the small-file fallback when decoding fails.

#include "core/utils/image_compressor.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

#include <QCoro/QCoroTask>

namespace {

QByteArray encode(const QImage& image, const char* format, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 128);
    }
    return image;
}

QImage noise(int width, int height, quint32 seed = 7) {
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

// A JPEG whose EXIF block gives it an orientation (1 to 8).
QByteArray jpegWithOrientation(const QImage& image, int orientation) {
    QByteArray jpeg = encode(image, "jpeg");
    if (orientation == 0)
        return jpeg;
    QByteArray tiff;
    tiff += QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                  // one entry
    tiff += QByteArray("\x01\x12\x00\x03", 4);          // Orientation, SHORT
    tiff += QByteArray("\x00\x00\x00\x01", 4);          // count 1
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);          // no next IFD
    QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(app1.size()) + 2;
    QByteArray segment;
    segment += char(0xFF);
    segment += char(0xE1);
    segment += char((length >> 8) & 0xFF);
    segment += char(length & 0xFF);
    segment += app1;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Starts like a PNG (so a codec takes it), then nothing a codec can read, padded to `size`.
QByteArray brokenPng(qsizetype size) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += QByteArray("\x00\x00\x00\x0DIHDR", 8);
    bytes += QByteArray("\x00\x00\x01\x00\x00\x00\x01\x00\x08\x02\x00\x00\x00", 13);
    bytes += QByteArray("\xDE\xAD\xBE\xEF", 4);  // a wrong CRC
    while (bytes.size() < size)
        bytes += char('x');
    return bytes.left(size);
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG whose header claims a picture far too large to decode.
QByteArray hugePngHeader() {
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png = encode(small, "png");
    const auto putWord = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // IHDR: width at 16, height at 20, its CRC (over type and data) at 29.
    putWord(16, 30000);
    putWord(20, 30000);
    putWord(29, crc32(png.mid(12, 17)));
    return png;
}

QSize decodedSize(const QByteArray& jpeg) {
    return QImage::fromData(jpeg, "JPEG").size();
}

}  // namespace

class TestImageCompressor : public QObject {
    Q_OBJECT
private slots:
    void sizesAfterOrientationAndScaling_data();
    void sizesAfterOrientationAndScaling();
    void formatsOtherThanJpegAreScaledToo();
    void largeResultIsEncodedAgainAt55();
    void reencodeThresholdIsStrictlyAbove();
    void noPictureGivesNone_data();
    void noPictureGivesNone();
    void brokenPictureFallsBackUpTo61440Bytes_data();
    void brokenPictureFallsBackUpTo61440Bytes();
    void pictureTooLargeToDecodeIsAFailureNotAnAllocation();
    void encodeGivesBase64OfTheJpeg();
    void backgroundCompressionGivesTheSameText();
};

void TestImageCompressor::sizesAfterOrientationAndScaling_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape") << QSize(1200, 900) << 0 << QSize(800, 600);
    QTest::newRow("portrait") << QSize(900, 1200) << 0 << QSize(600, 800);
    QTest::newRow("square") << QSize(1000, 1000) << 0 << QSize(800, 800);
    QTest::newRow("exactly 800") << QSize(800, 800) << 0 << QSize(800, 800);
    QTest::newRow("small kept") << QSize(640, 480) << 0 << QSize(640, 480);
    QTest::newRow("one pixel over") << QSize(801, 400) << 0 << QSize(800, 400);
    QTest::newRow("thin strip keeps a pixel") << QSize(2400, 2) << 0 << QSize(800, 1);
    QTest::newRow("camera photo turned a quarter") << QSize(4000, 3000) << 6 << QSize(600, 800);
    QTest::newRow("turned the other quarter") << QSize(4000, 3000) << 8 << QSize(600, 800);
    QTest::newRow("mirrored and turned") << QSize(1600, 1200) << 5 << QSize(600, 800);
    QTest::newRow("upside down") << QSize(1600, 1200) << 3 << QSize(800, 600);
    QTest::newRow("small photo turned upright") << QSize(300, 200) << 6 << QSize(200, 300);
    QTest::newRow("orientation 1") << QSize(1200, 900) << 1 << QSize(800, 600);
}

void TestImageCompressor::sizesAfterOrientationAndScaling() {
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    const QByteArray input = jpegWithOrientation(gradient(stored.width(), stored.height()), orientation);
    const std::optional<ImageCompressor::Result> result = ImageCompressor::compress(input);
    QVERIFY(result);
    QVERIFY(!result->isFallback);
    QCOMPARE(result->size, expected);
    // What is shown is what was written: no orientation tag is left to turn it again.
    QCOMPARE(decodedSize(result->bytes), expected);
}

void TestImageCompressor::formatsOtherThanJpegAreScaledToo() {
    const std::optional<ImageCompressor::Result> png = ImageCompressor::compress(encode(gradient(1500, 500), "png"));
    QVERIFY(png);
    QCOMPARE(png->size, QSize(800, 267));
    QCOMPARE(decodedSize(png->bytes), QSize(800, 267));
    QImage transparent(900, 1800, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const std::optional<ImageCompressor::Result> alpha = ImageCompressor::compress(encode(transparent, "png"));
    QVERIFY(alpha);
    QCOMPARE(alpha->size, QSize(400, 800));
}

void TestImageCompressor::largeResultIsEncodedAgainAt55() {
    const QByteArray flat = encode(gradient(900, 700), "png");
    const std::optional<ImageCompressor::Result> small = ImageCompressor::compress(flat);
    QVERIFY(small);
    QCOMPARE(small->quality, 70);
    QVERIFY(small->bytes.size() <= 51'200);

    const QByteArray noisy = encode(noise(800, 800), "png");
    const std::optional<ImageCompressor::Result> large = ImageCompressor::compress(noisy);
    QVERIFY(large);
    QCOMPARE(large->quality, 55);
    QCOMPARE(large->size, QSize(800, 800));
    // The chat's quality takes the same second step.
    QCOMPARE(ImageCompressor::compress(noisy, 65)->quality, 55);
    QCOMPARE(ImageCompressor::compress(flat, 65)->quality, 65);
}

void TestImageCompressor::reencodeThresholdIsStrictlyAbove() {
    const QByteArray input = encode(noise(300, 300, 11), "png");
    ImageCompressor::Limits unlimited;
    unlimited.reencodeAboveBytes = std::numeric_limits<qsizetype>::max();
    const qsizetype firstPass = ImageCompressor::compress(input, 70, unlimited)->bytes.size();

    ImageCompressor::Limits atLength;
    atLength.reencodeAboveBytes = firstPass;
    QCOMPARE(ImageCompressor::compress(input, 70, atLength)->quality, 70);
    ImageCompressor::Limits belowLength;
    belowLength.reencodeAboveBytes = firstPass - 1;
    const std::optional<ImageCompressor::Result> again = ImageCompressor::compress(input, 70, belowLength);
    QCOMPARE(again->quality, 55);
    QVERIFY(again->bytes.size() != firstPass);
}

void TestImageCompressor::noPictureGivesNone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("just some words, not a photo");
    QByteArray random(200, '\0');
    QRandomGenerator generator(3);
    for (char& c : random)
        c = char(generator.bounded(32, 127));
    QTest::newRow("small random text") << random;
    QTest::newRow("large text") << QByteArray(200'000, 'a');
}

void TestImageCompressor::noPictureGivesNone() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!ImageCompressor::compress(bytes));
    QVERIFY(!ImageCompressor::compressAndEncode(bytes));
}

void TestImageCompressor::brokenPictureFallsBackUpTo61440Bytes_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("passedOn");
    QTest::newRow("small") << qsizetype(500) << true;
    QTest::newRow("61,440") << qsizetype(61'440) << true;
    QTest::newRow("61,441") << qsizetype(61'441) << false;
}

void TestImageCompressor::brokenPictureFallsBackUpTo61440Bytes() {
    QFETCH(qsizetype, size);
    QFETCH(bool, passedOn);
    const QByteArray input = brokenPng(size);
    const std::optional<QString> text = ImageCompressor::compressAndEncode(input);
    QCOMPARE(text.has_value(), passedOn);
    if (passedOn)
        QCOMPARE(*text, QString::fromLatin1(input.toBase64()));
}

void TestImageCompressor::pictureTooLargeToDecodeIsAFailureNotAnAllocation() {
    const QByteArray input = hugePngHeader();
    QBuffer header;
    header.setData(input);
    header.open(QIODevice::ReadOnly);
    QCOMPARE(QImageReader(&header).size(), QSize(30000, 30000));
    const std::optional<ImageCompressor::Result> result = ImageCompressor::compress(input);
    QVERIFY(result);
    QVERIFY(result->isFallback);
    QCOMPARE(result->bytes, input);
}

void TestImageCompressor::encodeGivesBase64OfTheJpeg() {
    const QByteArray input = encode(gradient(1024, 768), "jpeg");
    const std::optional<QString> text = ImageCompressor::compressAndEncode(input);
    QVERIFY(text);
    QVERIFY(!text->contains(QLatin1Char('\n')));
    const QByteArray jpeg = QByteArray::fromBase64(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    QCOMPARE(decodedSize(jpeg), QSize(800, 600));
}

void TestImageCompressor::backgroundCompressionGivesTheSameText() {
    const QByteArray input = encode(gradient(1600, 1200), "jpeg");
    const std::optional<QString> direct = ImageCompressor::compressAndEncode(input);
    auto task = ImageCompressor::compressAndEncodeAsync(input);
    const std::optional<QString> background = QCoro::waitFor(task);
    QCOMPARE(background, direct);
    auto none = ImageCompressor::compressAndEncodeAsync(QByteArray("nope"));
    QVERIFY(!QCoro::waitFor(none).has_value());
}

QTEST_GUILESS_MAIN(TestImageCompressor)
#include "tst_image_compressor.moc"
