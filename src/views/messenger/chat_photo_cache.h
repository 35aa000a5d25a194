#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The photos of one open conversation. A photo's proportions are read from
// the picture's header alone (the list needs every row's height, but decodes
// only the rows on screen); thumbnails are decoded once, scaled to the bubble
// width and kept in a bounded cache, so scrolling back does not decode again
// and a long conversation of photos costs a bounded amount of memory.
// Decoding and scaling run on a worker thread: a paint that finds no thumbnail
// yet asks for it and draws a placeholder of the same size, and
// thumbnailReady() tells when the picture is in the cache.
// Pictures come from partners: every decode goes through Base64ImageView's
// bounded decoder, and a picture whose header names a size beyond its limits
// is invalid without being decoded.
class ChatPhotoCache : public QObject {
    Q_OBJECT
public:
    // Turns the Base64 text into a picture of `pixels` (cropped to fill it);
    // null when the text is no picture within the limits. Runs on the worker,
    // so it reads nothing but its arguments.
    using Decoder = std::function<QImage(const QString& base64, const QSize& pixels)>;

    explicit ChatPhotoCache(int thumbnailWidth = 200, qint64 budgetBytes = 24LL * 1024 * 1024,
                            QObject* parent = nullptr);

    // The size a photo is shown at: the thumbnail width and the picture's own
    // proportions; a fixed placeholder size when the text is no valid picture.
    QSize displaySize(const QString& key, const QString& base64);
    // The thumbnail at the device pixel ratio when it has been decoded; null
    // otherwise. A valid picture that is not decoded yet is asked for (once).
    QPixmap thumbnail(const QString& key, const QString& base64, qreal devicePixelRatio);
    // Whether the text is known to be no picture that can be shown: its header
    // says so, or a decode failed. Decodes nothing.
    bool isKnownInvalid(const QString& key, const QString& base64);
    // Whether the text is a picture that can be shown (decodes on the calling
    // thread when the header alone cannot tell and no decode has told yet).
    bool isValid(const QString& key, const QString& base64);
    // The whole picture, for the enlarged view; null when invalid.
    static QImage fullImage(const QString& base64);
    // The decoder the worker runs by default: the bounded decode, then a smooth
    // scale that fills `pixels`.
    static QImage decodeThumbnail(const QString& base64, const QSize& pixels);

    // Replaces the worker's decoder (tests hold a decode back with it).
    void setDecoder(Decoder decoder) { _decoder = std::move(decoder); }

    int thumbnailWidth() const { return _thumbnailWidth; }
    // How many thumbnails were asked of the worker so far (tests and benchmarks).
    int decodeCount() const { return _decodes; }
    // Thumbnails asked for and not yet in the cache.
    int pendingCount() const { return int(_asked.size()); }
    // Forgets every photo; decodes still running are dropped when they finish.
    void clear();

    static QSize invalidSize(int width) { return {width, 120}; }
    // Requests beyond this many that were not started yet are dropped, oldest
    // first: after a long fling only the photos last painted are decoded, and
    // the others are asked for again if they are painted again.
    static constexpr int maxWaiting = 24;

signals:
    // The thumbnail of `key` is in the cache, or its decode found no picture.
    void thumbnailReady(const QString& key);

private:
    struct Header {
        QSize size;  // invalid when the text is no picture within the limits
        // The text the entry was made for (shared with the message, not copied).
        QString text;
        quint64 generation = 0;  // which version of the key's text a decode was made for
    };
    struct Request {
        QString key;
        QString cacheKey;
        QString base64;
        QSize pixels;
        qreal devicePixelRatio = 1;
        quint64 generation = 0;
    };
    const Header& _header(const QString& key, const QString& base64);
    QSize _pixelsFor(const QString& key, const QString& base64, qreal devicePixelRatio);
    void _request(Request request);
    QCoro::Task<void> _decodeQueued();
    void _take(const Request& request, const QImage& image);

    int _thumbnailWidth;
    QHash<QString, Header> _headers;
    QCache<QString, QPixmap> _thumbnails;
    QHash<QString, bool> _invalidDecodes;
    // Requests not started yet, oldest first; every thumbnail asked for and
    // not yet taken in (waiting or on the worker), with the text's generation.
    QList<Request> _waiting;
    QHash<QString, quint64> _asked;
    bool _decoding = false;
    quint64 _nextGeneration = 1;
    Decoder _decoder = &ChatPhotoCache::decodeThumbnail;
    int _decodes = 0;
};
