// Photo compression: sizes after orientation and scaling, the second quality,
// what is no picture, and the small-file fallback when decoding fails.

#include "core/utils/image_compressor.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

#include <QCoro/QCoroTask>

#include <limits>

namespace {

// The writer fills the returned array through the buffer. The result of write() is not looked at,
// so a format without a writer plugin gives no usable bytes and shows up as a failure in the
// calling test. Quality sets the loss for JPEG, but for PNG it affects compression and not the
// pixels.
QByteArray encode(const QImage& image, const char* format, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Red follows x and green follows y, which gives smooth content that JPEG stores in few bytes. The
// qMax keeps a picture one pixel wide or high from dividing by zero.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 128);
    }
    return image;
}

// Independent random pixels leave JPEG nearly nothing to save, so results come out large. The
// fixed seed repeats the same picture on every run, and the OR sets the top byte that Format_RGB32
// expects to be 0xFF.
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

// A gradient under strong grain, the hardest ordinary photo for JPEG.
QImage grainy(int width, int height, int amplitude = 128) {
    QImage image = gradient(width, height);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // With the default amplitude of 128, bounded() gives 0 to 127 and n runs from -64 to
            // 63. One n serves all three channels, so the grain changes brightness more than
            // colour, and qBound stops sums such as 250 + 63 from wrapping.
            const int n = int(random.bounded(amplitude)) - amplitude / 2;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

// A JPEG whose EXIF block gives it an orientation (1 to 8).
QByteArray jpegWithOrientation(const QImage& image, int orientation) {
    QByteArray jpeg = encode(image, "jpeg");
    // Zero is no EXIF orientation; here it asks for a plain JPEG without the block.
    if (orientation == 0)
        return jpeg;
    QByteArray tiff;
    // MM makes every number that follows big-endian, and the final 8 is the offset of the first
    // directory, right after this header. The lengths are passed explicitly because the literals
    // contain zero bytes, at which a plain C string would end.
    tiff += QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);          // one entry
    tiff += QByteArray("\x01\x12\x00\x03", 4);  // Orientation, SHORT
    tiff += QByteArray("\x00\x00\x00\x01", 4);  // count 1
    // A SHORT sits at the front of the four-byte value field, high byte first, so orientation 6
    // becomes 00 06 followed by two bytes of filling.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);  // no next IFD
    QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the FF E1 marker. The TIFF part has 26
    // bytes and the Exif prefix 6, so the length is 34, written as 00 22.
    const int length = int(app1.size()) + 2;
    QByteArray segment;
    segment += char(0xFF);
    segment += char(0xE1);
    segment += char((length >> 8) & 0xFF);
    segment += char(length & 0xFF);
    segment += app1;
    // The first two bytes are the start-of-image marker, which must stay in front; the segment
    // goes between it and everything the encoder wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Starts like a PNG (so a codec takes it), then nothing a codec can read, padded to `size`.
QByteArray brokenPng(qsizetype size) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += QByteArray("\x00\x00\x00\x0DIHDR", 8);
    // The header claims 256 by 256 pixels in 8-bit RGB, a modest size, so the failure comes from
    // damaged data and not from a size limit.
    bytes += QByteArray("\x00\x00\x01\x00\x00\x00\x01\x00\x08\x02\x00\x00\x00", 13);
    bytes += QByteArray("\xDE\xAD\xBE\xEF", 4);  // a wrong CRC
    while (bytes.size() < size)
        bytes += char('x');
    // The headers take 33 bytes; a smaller size would cut into them.
    return bytes.left(size);
}

// This is the checksum PNG puts after each chunk: it starts from all ones, takes the bits low end
// first and is inverted at the end. The term 0u - (crc & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch.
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
QByteArray hugePngHeader(quint32 width = 30000, quint32 height = 30000) {
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png = encode(small, "png");
    // Overwrites four bytes in place, high byte first as PNG stores numbers: 30000 becomes 00 00
    // 75 30. The position must already exist in the array.
    const auto putWord = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // IHDR: width at 16, height at 20, its CRC (over type and data) at 29.
    putWord(16, width);
    putWord(20, height);
    // This has to come after both sizes are written, since they are part of the checksummed bytes:
    // 4 of type and 13 of data, from offset 12. With a stale CRC the picture would be rejected as
    // damaged before its size mattered. The pixel data still belongs to the 4 by 4 picture.
    putWord(29, crc32(png.mid(12, 17)));
    return png;
}

// A whole, black RGB PNG of the given size, written without the picture ever
// being in memory: its pixel data is one long run of zeros, which deflate
// says as a zero and then "the same again, 258 bytes" with fixed codes.
QByteArray blackRgbPng(quint32 width, quint32 height) {
    QByteArray deflated;
    quint32 bits = 0;
    int used = 0;
    // Whole bytes are moved out at once, so fewer than 8 bits remain between calls and the 32-bit
    // store has ample room for the next code.
    const auto put = [&](quint32 value, int count) {  // LSB first
        bits |= value << used;
        used += count;
        while (used >= 8) {
            deflated += char(bits & 0xFF);
            bits >>= 8;
            used -= 8;
        }
    };
    // Turning the code round lets put() emit its top bit first: 0xC5, binary 11000101, goes in as
    // 10100011.
    const auto putCode = [&](quint32 code, int length) {  // Huffman codes go MSB first
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    };
    // For 9000 by 9000 this is 9000 * 27001 = 243,009,000 bytes, all zero because filter type 0
    // means unfiltered. The 64-bit type keeps larger sizes from overflowing.
    const qint64 total = qint64(height) * (1 + 3 * qint64(width));  // a filter byte per row
    put(1, 1);                                                      // the last block
    put(1, 2);                                                      // fixed codes
    // The first zero has to be a literal, because a match at distance 1 copies the byte before it
    // and needs one to exist.
    putCode(0x30, 8);                                               // a literal zero
    qint64 left = total - 1;
    // Each match costs 13 bits for 258 bytes. At 9000 by 9000 there are 941,895 matches and 89
    // zeros left over, which follow as literals, so the stream stays near 1.5 MB.
    for (; left >= 258; left -= 258) {
        putCode(0xC5, 8);  // length 258
        putCode(0, 5);     // distance 1
    }
    for (; left > 0; --left)
        putCode(0x30, 8);
    putCode(0, 7);  // end of block
    // Bits still waiting in the store would be lost otherwise; zeros fill the last byte and push
    // it out.
    if (used > 0)
        put(0, 8 - used);
    // Adler-32 keeps two sums. Zero bytes leave the low one at its starting value 1, while the
    // high one grows by 1 per byte, so it is the byte count modulo 65521. For 243,009,000 bytes
    // that is 57,132.
    const quint32 adler = (quint32(total % 65521) << 16) | 1u;
    QByteArray zlib("\x78\x01", 2);
    zlib += deflated;
    for (int i = 3; i >= 0; --i)
        zlib += char((adler >> (8 * i)) & 0xFF);
    const auto word = [](quint32 value) {
        QByteArray out;
        for (int i = 3; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    // The length field counts the data alone, whereas the CRC covers type and data. An empty chunk
    // such as IEND therefore has length 0 but still a checksum.
    const auto chunk = [&word](const QByteArray& type, const QByteArray& data) {
        return word(quint32(data.size())) + type + data + word(crc32(type + data));
    };
    QByteArray header = word(width) + word(height);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

// A JPEG whose frame header claims the given size.
QByteArray hugeJpegHeader(quint16 width, quint16 height) {
    QByteArray jpeg = encode(gradient(16, 16), "jpeg");
    // FF C0 opens a baseline frame header. Two bytes of length and one of precision follow the
    // marker, so height starts at offset 5 and width at 7, height first. The encoder must have
    // written a baseline frame, or there is no position to patch. The scan data still describes 16
    // by 16 pixels.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// Bytes that do not decode as JPEG give a null image of size 0 by 0, so a size comparison also
// proves that the output is readable.
QSize decodedSize(const QByteArray& jpeg) { return QImage::fromData(jpeg, "JPEG").size(); }

}  // namespace

// Runs pictures made in memory through the compressor's entry points and compares sizes, qualities
// and texts. compress() yields a result that may be a fallback, compressAndEncode() its base64
// text, and attachable() either base64 or a refusal. Slots ending in _data supply the rows for the
// slot of the same name, and no test depends on another having run.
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
    void largePngThatDecodesScaledAttaches();
    void encodeGivesBase64OfTheJpeg();
    void backgroundCompressionGivesTheSameText();
    void attachedPhotosAreJpegsThatFit_data();
    void attachedPhotosAreJpegsThatFit();
    void whatCannotTravelIsRefused_data();
    void whatCannotTravelIsRefused();
    void pickerOffersOnlyWhatDecodes();
    void seeThroughPixelsBecomeWhite_data();
    void seeThroughPixelsBecomeWhite();
};

void TestImageCompressor::sizesAfterOrientationAndScaling_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");
    // The longer side is brought to 800 and the other follows: 1200 by 900 shrinks by 2/3 to 800
    // by 600.
    QTest::newRow("landscape") << QSize(1200, 900) << 0 << QSize(800, 600);
    QTest::newRow("portrait") << QSize(900, 1200) << 0 << QSize(600, 800);
    QTest::newRow("square") << QSize(1000, 1000) << 0 << QSize(800, 800);
    QTest::newRow("exactly 800") << QSize(800, 800) << 0 << QSize(800, 800);
    // Both sides are already within 800, and a picture is not enlarged to reach it.
    QTest::newRow("small kept") << QSize(640, 480) << 0 << QSize(640, 480);
    QTest::newRow("one pixel over") << QSize(801, 400) << 0 << QSize(800, 400);
    // The height works out at 2 * 800 / 2400 = 0.67. Cutting off the fraction would leave a
    // picture of height 0, which cannot be encoded.
    QTest::newRow("thin strip keeps a pixel") << QSize(2400, 2) << 0 << QSize(800, 1);
    // Orientations 5 to 8 swap the sides: 4000 by 3000 is seen as 3000 by 4000, then scaled by 1/5
    // to 600 by 800. Ignoring the tag would give 800 by 600.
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
    // A fallback carries the input bytes as they came, so it must be ruled out before the sizes
    // say anything about scaling.
    QVERIFY(!result->isFallback);
    QCOMPARE(result->size, expected);
    // What is shown is what was written: no orientation tag is left to turn it again.
    QCOMPARE(decodedSize(result->bytes), expected);
}

void TestImageCompressor::formatsOtherThanJpegAreScaledToo() {
    const std::optional<ImageCompressor::Result> png = ImageCompressor::compress(encode(gradient(1500, 500), "png"));
    QVERIFY(png);
    // 500 * 800 / 1500 is 266.67, so this pins rounding to the nearest pixel; cutting off would
    // give 266.
    QCOMPARE(png->size, QSize(800, 267));
    QCOMPARE(decodedSize(png->bytes), QSize(800, 267));
    QImage transparent(900, 1800, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const std::optional<ImageCompressor::Result> alpha = ImageCompressor::compress(encode(transparent, "png"));
    QVERIFY(alpha);
    QCOMPARE(alpha->size, QSize(400, 800));
}

void TestImageCompressor::largeResultIsEncodedAgainAt55() {
    // The smooth gradient fits in 51,200 bytes at the first quality, so no second pass runs and
    // the starting quality is reported.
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
    // A limit no result can exceed switches the second pass off, which reveals the exact length of
    // the first pass. That length then serves as the boundary, so the test does not depend on one
    // encoder's byte counts but does need equal input to encode equally.
    unlimited.reencodeAboveBytes = std::numeric_limits<qsizetype>::max();
    const qsizetype firstPass = ImageCompressor::compress(input, 70, unlimited)->bytes.size();

    ImageCompressor::Limits atLength;
    atLength.reencodeAboveBytes = firstPass;
    // A length equal to the limit is kept; one byte less of allowance, below, brings the second
    // pass.
    QCOMPARE(ImageCompressor::compress(input, 70, atLength)->quality, 70);
    ImageCompressor::Limits belowLength;
    belowLength.reencodeAboveBytes = firstPass - 1;
    const std::optional<ImageCompressor::Result> again = ImageCompressor::compress(input, 70, belowLength);
    QCOMPARE(again->quality, 55);
    // The changed length shows that the bytes were encoded anew, not just labelled with the lower
    // quality.
    QVERIFY(again->bytes.size() != firstPass);
}

void TestImageCompressor::noPictureGivesNone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("just some words, not a photo");
    QByteArray random(200, '\0');
    QRandomGenerator generator(3);
    // The upper bound is exclusive, so the bytes are the printable characters 32 to 126, which
    // cannot form the opening of a JPEG (FF) or PNG (89).
    for (char& c : random)
        c = char(generator.bounded(32, 127));
    QTest::newRow("small random text") << random;
    // At 200,000 bytes this is above the fallback's size limit, while the other rows are below it,
    // so being small is not enough for a file to be passed on.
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
    // The limit is 60 * 1024 bytes and belongs to the accepted side; one byte more gives no text
    // at all.
    QTest::newRow("61,440") << qsizetype(61'440) << true;
    QTest::newRow("61,441") << qsizetype(61'441) << false;
}

void TestImageCompressor::brokenPictureFallsBackUpTo61440Bytes() {
    QFETCH(qsizetype, size);
    QFETCH(bool, passedOn);
    const QByteArray input = brokenPng(size);
    const std::optional<QString> text = ImageCompressor::compressAndEncode(input);
    QCOMPARE(text.has_value(), passedOn);
    // The fallback text must decode to the untouched file, broken as it is.
    if (passedOn)
        QCOMPARE(*text, QString::fromLatin1(input.toBase64()));
}

void TestImageCompressor::pictureTooLargeToDecodeIsAFailureNotAnAllocation() {
    const QByteArray input = hugePngHeader();
    QBuffer header;
    header.setData(input);
    header.open(QIODevice::ReadOnly);
    // Qt has to accept the header first; otherwise the test would pass on an unreadable header and
    // say nothing about size. Decoded at 4 bytes per pixel, the 900 million pixels would take 3.6
    // GB.
    QCOMPARE(QImageReader(&header).size(), QSize(30000, 30000));
    const std::optional<ImageCompressor::Result> result = ImageCompressor::compress(input);
    QVERIFY(result);
    // The file itself is tiny, so it comes under the small-file fallback although its picture is
    // refused.
    QVERIFY(result->isFallback);
    QCOMPARE(result->bytes, input);
}

// The PNG decoder reads an ordinary 81-megapixel PNG straight at the final
// size: it attaches, as it did before a cap counted it whole.
void TestImageCompressor::largePngThatDecodesScaledAttaches() {
    // The 81 megapixels lie between the 67 allowed for a picture decoded whole and the 120 allowed
    // for one read at reduced size, so this attaches only by way of the scaled read.
    const QByteArray png = blackRgbPng(9000, 9000);
    QBuffer header;
    header.setData(png);
    header.open(QIODevice::ReadOnly);
    QCOMPARE(QImageReader(&header).size(), QSize(9000, 9000));
    const ImageCompressor::Attachment photo = ImageCompressor::attachable(png, ImageCompressor::PhotoUse::proof);
    QVERIFY2(photo.base64, qPrintable(photo.refusal));
    QCOMPARE(photo.size, QSize(1600, 1600));
    QCOMPARE(decodedSize(QByteArray::fromBase64(photo.base64->toLatin1())), QSize(1600, 1600));
}

void TestImageCompressor::encodeGivesBase64OfTheJpeg() {
    const QByteArray input = encode(gradient(1024, 768), "jpeg");
    const std::optional<QString> text = ImageCompressor::compressAndEncode(input);
    QVERIFY(text);
    QVERIFY(!text->contains(QLatin1Char('\n')));
    // The strict option turns stray characters into an empty result; the default would skip them
    // and hide a malformed text.
    const QByteArray jpeg = QByteArray::fromBase64(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    QCOMPARE(decodedSize(jpeg), QSize(800, 600));
}

void TestImageCompressor::backgroundCompressionGivesTheSameText() {
    const QByteArray input = encode(gradient(1600, 1200), "jpeg");
    const std::optional<QString> direct = ImageCompressor::compressAndEncode(input);
    auto task = ImageCompressor::compressAndEncodeAsync(input);
    // waitFor() runs an event loop until the task ends, so the test can compare the finished value
    // without being a coroutine itself.
    const std::optional<QString> background = QCoro::waitFor(task);
    QCOMPARE(background, direct);
    auto none = ImageCompressor::compressAndEncodeAsync(QByteArray("nope"));
    QVERIFY(!QCoro::waitFor(none).has_value());
}

// A picked photo is attached only as a JPEG of at most 1 MiB: a proof photo
// large enough to judge, a chat photo as small as the chat always made it.
void TestImageCompressor::attachedPhotosAreJpegsThatFit_data() {
    QTest::addColumn<ImageCompressor::PhotoUse>("use");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("highestQuality");
    QTest::newRow("proof, camera photo") << ImageCompressor::PhotoUse::proof << encode(gradient(4000, 3000), "jpeg")
                                         << QSize(1600, 1200) << 85;
    // Grain is what compresses worst: the quality goes down until it fits.
    QTest::newRow("proof, grainy photo") << ImageCompressor::PhotoUse::proof << encode(grainy(1600, 1200), "png")
                                         << QSize(1600, 1200) << 80;
    QTest::newRow("proof, small") << ImageCompressor::PhotoUse::proof << encode(gradient(640, 480), "png")
                                  << QSize(640, 480) << 85;
    QTest::newRow("proof, upright") << ImageCompressor::PhotoUse::proof << jpegWithOrientation(gradient(4000, 3000), 6)
                                    << QSize(1200, 1600) << 85;
    QTest::newRow("chat, grainy photo") << ImageCompressor::PhotoUse::chat << encode(grainy(2400, 1800), "jpeg", 95)
                                        << QSize(800, 600) << 65;
}

void TestImageCompressor::attachedPhotosAreJpegsThatFit() {
    QFETCH(ImageCompressor::PhotoUse, use);
    QFETCH(QByteArray, input);
    QFETCH(QSize, size);
    QFETCH(int, highestQuality);
    const ImageCompressor::Attachment photo = ImageCompressor::attachable(input, use);
    QVERIFY2(photo.base64, qPrintable(photo.refusal));
    const QByteArray jpeg = QByteArray::fromBase64(photo.base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    QVERIFY(jpeg.size() <= ImageCompressor::kMaxAttachedPhotoBytes);
    // This bounds the text, not the JPEG. Base64 turns 3 bytes into 4 characters, so 1 MiB of text
    // holds at most 786,432 bytes of picture.
    QVERIFY(photo.base64->size() <= 1024 * 1024);
    QCOMPARE(decodedSize(jpeg), size);
    QCOMPARE(photo.size, size);
    // The attachment does not tell its quality, so the same input is compressed again with the
    // settings for this use to read it. The floor of 50 checks that fitting the size does not push
    // the quality arbitrarily low.
    const std::optional<ImageCompressor::Result> result =
        ImageCompressor::compress(input, ImageCompressor::qualityFor(use), ImageCompressor::limitsFor(use));
    QVERIFY(result);
    QVERIFY(result->quality <= highestQuality);
    QVERIFY(result->quality >= 50);
}

void TestImageCompressor::whatCannotTravelIsRefused_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("refusal");
    const QString unreadable = QStringLiteral("the file is not a photo this build can read");
    QTest::newRow("words") << QByteArray("plain words, no picture here") << unreadable;
    // Small enough for the chat's old pass-through of the file as it is.
    QTest::newRow("broken, small") << brokenPng(500) << unreadable;
    QTest::newRow("broken, large") << brokenPng(3'000'000) << unreadable;
    // A picture refused for its size says so, with the limit: one that has
    // to be decoded whole has the lower one.
    const QString wholeLimit = ImageCompressor::tooLargeRefusal(256LL * 1024 * 1024 / 4);
    QCOMPARE(wholeLimit, QStringLiteral("the photo is too large: at most 67 megapixels"));
    const QString scaledLimit = QStringLiteral("the photo is too large: at most 120 megapixels");
    QTest::newRow("too many pixels") << hugePngHeader() << scaledLimit;
    // 12,000 squared is 144 megapixels, above even the higher limit, so the header alone settles
    // it.
    QTest::newRow("PNG, 12,000 square") << hugePngHeader(12000, 12000) << scaledLimit;
    // 81 megapixels pass the higher limit, but the data cannot be read at reduced size, and for
    // decoding whole the lower limit applies and is the one named.
    QTest::newRow("PNG, 9,000 square, data cut") << hugePngHeader(9000, 9000) << wholeLimit;
    QTest::newRow("JPEG, 12,000 square") << hugeJpegHeader(12000, 12000) << scaledLimit;
    // One bit per pixel keeps this sheet near 10 MB in memory, although its 81 megapixels exceed
    // the limit for decoding whole.
    QImage mono(9000, 9000, QImage::Format_Mono);  // a PNG kind decoded whole
    mono.fill(0);
    QTest::newRow("1-bit PNG, 9,000 square") << encode(mono, "png") << wholeLimit;
    // The literal is split after \x18 because the f of ftyp is a hex digit and would be read as
    // part of the escape. The explicit 24 keeps the zero bytes and equals the box length given in
    // the first four.
    QTest::newRow("HEIC-like header") << QByteArray(
                                             "\0\0\0\x18"
                                             "ftypheic\0\0\0\0mif1heic",
                                             24) +
                                             QByteArray(4096, 'x')
                                      << unreadable;
}

void TestImageCompressor::whatCannotTravelIsRefused() {
    QFETCH(QByteArray, input);
    QFETCH(QString, refusal);
    // Both uses must refuse with the same words, so chat has no fallback of its own here.
    for (const ImageCompressor::PhotoUse use : {ImageCompressor::PhotoUse::proof, ImageCompressor::PhotoUse::chat}) {
        const ImageCompressor::Attachment photo = ImageCompressor::attachable(input, use);
        QVERIFY(!photo.base64);
        QCOMPARE(photo.refusal, refusal);
    }
    // Noise at the lowest quality of a tiny bound does not fit either.
    ImageCompressor::Limits tight = ImageCompressor::limitsFor(ImageCompressor::PhotoUse::proof);
    // Only the byte bound changes; the other proof settings stay. When no permitted quality fits,
    // the result is empty, not an oversized JPEG.
    tight.maxBytes = 10'000;
    QVERIFY(!ImageCompressor::compress(encode(noise(800, 600), "png"), 85, tight));
}

void TestImageCompressor::pickerOffersOnlyWhatDecodes() {
    const QString filter = ImageCompressor::pickerFilter();
    QVERIFY(filter.startsWith(QStringLiteral("Images (")));
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // "Images (" is 8 characters long and chopped(1) drops the closing bracket, which leaves the
    // patterns separated by single spaces.
    const QStringList patterns = filter.mid(8).chopped(1).split(QLatin1Char(' '));
    QVERIFY(patterns.contains(QStringLiteral("*.jpg")) && patterns.contains(QStringLiteral("*.png")));
    for (const QString& pattern : patterns) {
        const QByteArray format = pattern.mid(2).toLatin1();
        QVERIFY2(formats.contains(format) || format == "jpg", qPrintable(pattern));
    }
    // These formats depend on the installed plugins, so the test asks for agreement in both
    // directions: offered when Qt can read them, absent when it cannot.
    for (const char* format : {"heic", "webp", "tif"})
        QCOMPARE(patterns.contains(QStringLiteral("*.") + QLatin1String(format)), formats.contains(format));
    QVERIFY(!patterns.contains(QStringLiteral("*.svg")));
}

// Black writing on a transparent sheet, as a screenshot of a note often is.
void TestImageCompressor::seeThroughPixelsBecomeWhite_data() {
    QTest::addColumn<ImageCompressor::PhotoUse>("use");
    QTest::addColumn<QSize>("size");
    QTest::newRow("proof") << ImageCompressor::PhotoUse::proof << QSize(400, 300);
    QTest::newRow("chat") << ImageCompressor::PhotoUse::chat << QSize(400, 300);
    // This one is halved to 1600 by 1200, so the see-through pixels also pass through scaling.
    QTest::newRow("proof, scaled") << ImageCompressor::PhotoUse::proof << QSize(3200, 2400);
}

void TestImageCompressor::seeThroughPixelsBecomeWhite() {
    QFETCH(ImageCompressor::PhotoUse, use);
    QFETCH(QSize, size);
    QImage sheet(size, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    // The black block covers the middle half of each side: in a 400 by 300 sheet it starts at 100,
    // 75 and measures 200 by 150. The loops use <= because QRect's right() and bottom() are the
    // last pixels inside.
    const QRect writing(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2);
    for (int y = writing.top(); y <= writing.bottom(); ++y)
        for (int x = writing.left(); x <= writing.right(); ++x)
            sheet.setPixel(x, y, qRgba(0, 0, 0, 255));
    // Half see-through grey over white, not over black.
    for (int x = 0; x < size.width(); ++x)
        for (int y = 0; y < size.height() / 8; ++y)
            sheet.setPixel(x, y, qRgba(0, 0, 0, 128));

    const ImageCompressor::Attachment photo = ImageCompressor::attachable(encode(sheet, "png"), use);
    QVERIFY2(photo.base64, qPrintable(photo.refusal));
    const QImage jpeg = QImage::fromData(QByteArray::fromBase64(photo.base64->toLatin1()), "JPEG");
    QVERIFY(!jpeg.isNull());
    // Positions are fractions of the JPEG's own size, so the same checks hold for the scaled row.
    const auto at = [&jpeg](double fx, double fy) {
        return QColor(jpeg.pixel(int(fx * (jpeg.width() - 1)), int(fy * (jpeg.height() - 1))));
    };
    // These points avoid both the block, which spans 0.25 to 0.75, and the grey band in the top
    // eighth. Fully transparent pixels are stored as black, so dropping alpha without a white
    // ground would turn them black. The margin below 255 allows for JPEG loss.
    for (const QColor corner : {at(0.02, 0.95), at(0.98, 0.95), at(0.1, 0.5), at(0.5, 0.9)})
        QVERIFY2(corner.lightness() > 245, qPrintable(corner.name()));
    QVERIFY(at(0.5, 0.5).lightness() < 10);
    // Black at alpha 128 over white gives 255 - 128 = 127, while over black it would stay 0. The
    // open range from 110 to 145 leaves room for rounding and JPEG loss.
    const int grey = at(0.5, 0.03).lightness();
    QVERIFY2(grey > 110 && grey < 145, qPrintable(QString::number(grey)));
}

QTEST_GUILESS_MAIN(TestImageCompressor)
#include "tst_image_compressor.moc"
