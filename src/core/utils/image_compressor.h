#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Turns picked photo bytes into a small JPEG for partner messages and the
// stored orders: the picture is turned upright first (its EXIF orientation),
// scaled so that its longer side is at most 800 pixels, and encoded at the
// given quality, again at a lower one when that is still large. Bytes that are
// no picture give none; a picture that fails half way is passed on unchanged
// when it is small enough to travel anyway.
class ImageCompressor {
public:
    ImageCompressor() = delete;

    struct Limits {
        int maxSide = 800;
        // A first result longer than this is encoded again at reencodeQuality.
        qsizetype reencodeAboveBytes = 51'200;
        int reencodeQuality = 55;
        // Input that fails to decode or encode is passed on as it is up to this length.
        qsizetype fallbackMaxBytes = 61'440;
        // Decoding never allocates more than this; a larger picture is a failure.
        int allocationLimitMegabytes = 256;
        qint64 maxSourcePixels = 120'000'000;
    };

    struct Result {
        // The JPEG bytes, or the input bytes themselves in the fallback case.
        QByteArray bytes;
        // Of the JPEG; invalid in the fallback case.
        QSize size;
        // The quality the kept JPEG was encoded at; 0 in the fallback case.
        int quality = 0;
        bool isFallback = false;
    };

    // The Base64 text (no line breaks) of the JPEG, or none. Runs on the
    // calling thread and never throws.
    static std::optional<QString> compressAndEncode(const QByteArray& bytes, int quality = 70);
    // What compressAndEncode encodes, with the figures tests and callers may want.
    static std::optional<Result> compress(const QByteArray& bytes, int quality, const Limits& limits);
    // With the default limits (an overload: GCC cannot take a nested struct's
    // default member initialisers in a default argument of the same class).
    static std::optional<Result> compress(const QByteArray& bytes, int quality = 70);

    // compressAndEncode on a worker thread, so a large photo never holds up the
    // user interface.
    static QFuture<std::optional<QString>> compressAndEncodeInBackground(QByteArray bytes, int quality = 70);
    static QCoro::Task<std::optional<QString>> compressAndEncodeAsync(QByteArray bytes, int quality = 70);
};
