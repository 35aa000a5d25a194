#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// The photos of one open conversation. A photo's proportions are read from
// the picture's header alone (the list needs every row's height, but decodes
// only the rows on screen); thumbnails are decoded once, scaled to the bubble
// width and kept in a bounded cache, so scrolling back does not decode again
// and a long conversation of photos costs a bounded amount of memory.
// Pictures come from partners: every decode goes through Base64ImageView's
// bounded decoder, and a picture whose header names a size beyond its limits
// is invalid without being decoded.
class ChatPhotoCache {
public:
    explicit ChatPhotoCache(int thumbnailWidth = 200, qint64 budgetBytes = 24LL * 1024 * 1024);

    // The size a photo is shown at: the thumbnail width and the picture's own
    // proportions; a fixed placeholder size when the text is no valid picture.
    QSize displaySize(const QString& key, const QString& base64);
    // The thumbnail at the device pixel ratio; null for an invalid picture.
    QPixmap thumbnail(const QString& key, const QString& base64, qreal devicePixelRatio);
    // Whether the text is a picture that can be shown (decodes when the header
    // alone cannot tell).
    bool isValid(const QString& key, const QString& base64);
    // The whole picture, for the enlarged view; null when invalid.
    static QImage fullImage(const QString& base64);

    int thumbnailWidth() const { return _thumbnailWidth; }
    // How many thumbnails were decoded so far (tests and benchmarks).
    int decodeCount() const { return _decodes; }
    void clear();

    static QSize invalidSize(int width) { return {width, 120}; }

private:
    struct Header {
        QSize size;  // invalid when the text is no picture within the limits
        const QChar* data = nullptr;  // which text the entry was made for
        qsizetype length = 0;
    };
    const Header& _header(const QString& key, const QString& base64);

    int _thumbnailWidth;
    QHash<QString, Header> _headers;
    QCache<QString, QPixmap> _thumbnails;
    QHash<QString, bool> _invalidDecodes;
    int _decodes = 0;
};
