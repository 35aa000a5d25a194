#include "core/utils/image_compressor.h"

#include "platform/pool_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRunnable>
#include <QSet>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// The upright size of a picture stored as `stored` under `transformation`.
QSize uprightSize(const QSize& stored, QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

// The upright picture's size once its longer side is at most maxSide; the
// shorter side rounded to the nearest pixel, never below 1.
QSize targetSize(const QSize& upright, int maxSide) {
    const int width = upright.width();
    const int height = upright.height();
    if (width <= maxSide && height <= maxSide)
        return upright;
    if (width < height) {
        const int scaled = static_cast<int>(std::lround(double(width) * maxSide / height));
        return {qMax(1, scaled), maxSide};
    }
    const int scaled = static_cast<int>(std::lround(double(height) * maxSide / width));
    return {maxSide, qMax(1, scaled)};
}

QImage onWhite(const QImage& image) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return flat;
}

std::optional<QByteArray> encodeJpeg(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image))
        return std::nullopt;
    return out;
}

std::optional<ImageCompressor::Result> fallback(const QByteArray& bytes, const ImageCompressor::Limits& limits) {
    if (bytes.size() > limits.fallbackMaxBytes)
        return std::nullopt;
    return ImageCompressor::Result{.bytes = bytes, .isFallback = true};
}

}  // namespace

namespace {
// Why an attachment is refused, for its notice.
struct Refusal {
    enum class Kind { unreadable, tooLarge, doesNotFit } kind = Kind::unreadable;
    qint64 pixelLimit = 0;  // for tooLarge
};
std::optional<ImageCompressor::Result> compressImpl(const QByteArray& bytes, int quality,
                                                    const ImageCompressor::Limits& limits, Refusal* why);
}  // namespace

std::optional<ImageCompressor::Result> ImageCompressor::compress(const QByteArray& bytes, int quality,
                                                                 const Limits& limits) {
    return compressImpl(bytes, quality, limits, nullptr);
}

namespace {
// The most pixels a picture decoded whole may have: it must fit in the
// decoding allowance, four bytes a pixel.
qint64 wholeDecodePixels(const ImageCompressor::Limits& limits) {
    return std::min<qint64>(limits.maxSourcePixels, qint64(limits.allocationLimitMegabytes) * 1024 * 1024 / 4);
}

// The most pixels a picture may have. A decoder that scales while it reads
// (JPEG, and PNG of the common kinds) holds only the final size, so only the
// time it takes bounds the picture; any other decodes whole first. Where a
// scaling decoder still has to hold the whole picture (a PNG of another
// kind), the allowance refuses that allocation and the read fails.
qint64 pixelLimit(const QImageReader& reader, const ImageCompressor::Limits& limits) {
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        return limits.maxSourcePixels;
    return wholeDecodePixels(limits);
}

std::optional<ImageCompressor::Result> compressImpl(const QByteArray& bytes, int quality,
                                                    const ImageCompressor::Limits& limits, Refusal* why) {
    using Result = ImageCompressor::Result;
    const auto refuse = [why](Refusal::Kind kind, qint64 mostPixels = 0) {
        if (why)
            *why = Refusal{kind, mostPixels};
    };
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return std::nullopt;
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAllocationLimit(limits.allocationLimitMegabytes);
        // No format recognised from the content: these bytes are no picture.
        if (!reader.canRead())
            return std::nullopt;
        const QSize stored = reader.size();
        const QImageIOHandler::Transformations transformation = reader.transformation();
        if (stored.isValid()) {
            const qint64 mostPixels = pixelLimit(reader, limits);
            if (qint64(stored.width()) * stored.height() > mostPixels) {
                refuse(Refusal::Kind::tooLarge, mostPixels);
                return fallback(bytes, limits);
            }
            const QSize target = targetSize(uprightSize(stored, transformation), limits.maxSide);
            // Decoding straight at the final size (libjpeg scales while it
            // decodes) keeps large photos cheap; the size is given as stored.
            if (target != uprightSize(stored, transformation))
                reader.setScaledSize(uprightSize(target, transformation));
        }
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) {
            // Too large to hold whole, and this one had to be.
            if (stored.isValid() && qint64(stored.width()) * stored.height() > wholeDecodePixels(limits))
                refuse(Refusal::Kind::tooLarge, wholeDecodePixels(limits));
            return fallback(bytes, limits);
        }
        // Formats that cannot tell their size before decoding are scaled here.
        const QSize target = targetSize(image.size(), limits.maxSide);
        if (target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // JPEG has no transparency: what was see-through is laid on white, as
        // a viewer shows it, rather than on the black a bare conversion gives.
        if (image.hasAlphaChannel())
            image = onWhite(image);

        std::optional<QByteArray> jpeg = encodeJpeg(image, quality);
        int usedQuality = quality;
        if (jpeg && jpeg->size() > limits.reencodeAboveBytes) {
            jpeg = encodeJpeg(image, limits.reencodeQuality);
            usedQuality = limits.reencodeQuality;
        }
        while (jpeg && limits.maxBytes > 0 && jpeg->size() > limits.maxBytes && limits.qualityStep > 0 &&
               usedQuality - limits.qualityStep >= limits.lowestQuality) {
            usedQuality -= limits.qualityStep;
            jpeg = encodeJpeg(image, usedQuality);
        }
        if (!jpeg)
            return fallback(bytes, limits);
        if (limits.maxBytes > 0 && jpeg->size() > limits.maxBytes) {
            refuse(Refusal::Kind::doesNotFit);
            return std::nullopt;
        }
        return Result{.bytes = *jpeg, .size = image.size(), .quality = usedQuality};
    } catch (const std::exception&) {
        return fallback(bytes, limits);
    } catch (...) {
        return fallback(bytes, limits);
    }
}
}  // namespace

ImageCompressor::Limits ImageCompressor::limitsFor(PhotoUse use) {
    Limits limits;
    limits.fallbackMaxBytes = -1;
    limits.maxBytes = kMaxAttachedPhotoBytes;
    if (use == PhotoUse::proof) {
        limits.maxSide = 1600;
        limits.reencodeAboveBytes = std::numeric_limits<qsizetype>::max();
        limits.qualityStep = 5;
        limits.lowestQuality = 50;
    }
    return limits;
}

int ImageCompressor::qualityFor(PhotoUse use) { return use == PhotoUse::proof ? 85 : 65; }

QString ImageCompressor::tooLargeRefusal(qint64 pixelLimit) {
    return QStringLiteral("the photo is too large: at most %1 megapixels").arg(pixelLimit / 1'000'000);
}

ImageCompressor::Attachment ImageCompressor::attachable(const QByteArray& bytes, PhotoUse use) {
    Refusal why;
    const std::optional<Result> result = compressImpl(bytes, qualityFor(use), limitsFor(use), &why);
    if (!result) {
        QString refusal = QStringLiteral("the file is not a photo this build can read");
        if (why.kind == Refusal::Kind::doesNotFit)
            refusal = QStringLiteral("the photo does not fit in 1 MB");
        else if (why.kind == Refusal::Kind::tooLarge)
            refusal = tooLargeRefusal(why.pixelLimit);
        return Attachment{.base64 = std::nullopt, .refusal = refusal, .size = {}};
    }
    return Attachment{.base64 = QString::fromLatin1(result->bytes.toBase64()), .refusal = {}, .size = result->size};
}

QCoro::Task<ImageCompressor::Attachment> ImageCompressor::attachableAsync(QByteArray bytes, PhotoUse use) {
    QFuture<Attachment> future = runInSharedPool([bytes = std::move(bytes), use] { return attachable(bytes, use); });
    co_await future;
    co_return future.result();
}

QString ImageCompressor::pickerFilter() {
    // Drawings are no photos: a vector image decodes at whatever size it names.
    static const QSet<QByteArray> vector{"svg", "svgz", "pdf"};
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QByteArray name = format.toLower();
        if (vector.contains(name))
            continue;
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(name));
        if (name == "jpeg")
            patterns.append(QStringLiteral("*.jpg"));
    }
    patterns.removeDuplicates();
    patterns.sort();
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

std::optional<QString> ImageCompressor::compressAndEncode(const QByteArray& bytes, int quality) {
    const std::optional<Result> result = compress(bytes, quality);
    if (!result)
        return std::nullopt;
    return QString::fromLatin1(result->bytes.toBase64());
}

QFuture<std::optional<QString>> ImageCompressor::compressAndEncodeInBackground(QByteArray bytes, int quality) {
    return runInSharedPool([bytes = std::move(bytes), quality] { return compressAndEncode(bytes, quality); });
}

QCoro::Task<std::optional<QString>> ImageCompressor::compressAndEncodeAsync(QByteArray bytes, int quality) {
    QFuture<std::optional<QString>> future = compressAndEncodeInBackground(std::move(bytes), quality);
    co_await future;
    co_return future.result();
}

std::optional<ImageCompressor::Result> ImageCompressor::compress(const QByteArray& bytes, int quality) {
    return compress(bytes, quality, Limits{});
}
