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
        // When above 0: a JPEG longer than this is encoded again, qualityStep
        // lower each time down to lowestQuality; one that still does not fit
        // gives none.
        qsizetype maxBytes = 0;
        int qualityStep = 0;
        int lowestQuality = 0;
    };

    // What a picked photo is attached as. A proof photo is kept large enough to
    // judge (longer side 1,600, quality 85 lowered in steps of 5 to 50); a chat
    // photo is compressed as the chat always did (800, 65, again at 55). Either
    // is attached as Base64 text of at most 1 MiB, so that it and the state
    // report that carries a proof under review travel through the public relay
    // (2 MB): the partner envelope Base64-encodes the message twice more, so a
    // photo text of 1 MiB is about 1.8 MiB on the wire. Nothing else passes:
    // bytes that do not decode, or do not fit, are refused (no fallback to the file).
    enum class PhotoUse { proof, chat };
    static constexpr qsizetype kMaxAttachedPhotoBytes = 768 * 1024;  // its Base64 text: 1 MiB
    static Limits limitsFor(PhotoUse use);
    static int qualityFor(PhotoUse use);
    struct Attachment {
        std::optional<QString> base64;  // the JPEG's Base64 text; none when refused
        // Why, for the notice: "the file is not a photo this build can read",
        // "the photo is too large: at most 67 megapixels", "the photo does not fit in 1 MB".
        QString refusal;
        QSize size;
    };
    static Attachment attachable(const QByteArray& bytes, PhotoUse use);
    // The refusal of a picture with more pixels than the limit:
    // "the photo is too large: at most 67 megapixels".
    static QString tooLargeRefusal(qint64 pixelLimit);
    static QCoro::Task<Attachment> attachableAsync(QByteArray bytes, PhotoUse use);
    // The picker's filter: only the raster formats this build decodes
    // ("Images (*.bmp *.gif *.jpeg *.jpg *.png)").
    static QString pickerFilter();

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
