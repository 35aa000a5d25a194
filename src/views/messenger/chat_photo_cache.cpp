#include "views/messenger/chat_photo_cache.h"

#include "widgets/base64_image_view.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// Enough of a JPEG or PNG to reach its size fields in nearly every file.
constexpr qsizetype kHeaderBase64Chars = 8192;

QSize readSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

bool withinLimits(const QSize& size) {
    return size.isValid() && size.width() > 0 && size.height() > 0 &&
           size.width() <= Base64ImageView::maxImageSide && size.height() <= Base64ImageView::maxImageSide &&
           qint64(size.width()) * size.height() <= Base64ImageView::maxImagePixels;
}

}  // namespace

ChatPhotoCache::ChatPhotoCache(int thumbnailWidth, qint64 budgetBytes)
    : _thumbnailWidth(thumbnailWidth), _thumbnails(static_cast<qsizetype>(std::max<qint64>(1, budgetBytes / 1024))) {}

const ChatPhotoCache::Header& ChatPhotoCache::_header(const QString& key, const QString& base64) {
    auto found = _headers.find(key);
    if (found != _headers.end() && found->data == base64.constData() && found->length == base64.size())
        return *found;

    Header header;
    header.data = base64.constData();
    header.length = base64.size();
    const QString trimmed = base64.trimmed();
    if (!trimmed.isEmpty() && trimmed.size() <= Base64ImageView::maxBase64Length) {
        const qsizetype prefixLength = std::min<qsizetype>(trimmed.size(), kHeaderBase64Chars) / 4 * 4;
        const auto prefix = QByteArray::fromBase64Encoding(trimmed.left(prefixLength).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        QSize size = prefix ? readSize(*prefix) : QSize();
        if (!size.isValid() && prefix) {
            // The size fields lie further in (a large metadata block): read the whole header.
            const auto whole =
                QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (whole)
                size = readSize(*whole);
        }
        header.size = withinLimits(size) ? size : QSize();
    }
    _thumbnails.remove(key);
    _invalidDecodes.remove(key);
    return *_headers.insert(key, header);
}

QSize ChatPhotoCache::displaySize(const QString& key, const QString& base64) {
    const Header& header = _header(key, base64);
    if (!header.size.isValid() || _invalidDecodes.value(key))
        return invalidSize(_thumbnailWidth);
    const int height = std::max(1, qRound(double(_thumbnailWidth) * header.size.height() / header.size.width()));
    return {_thumbnailWidth, std::min(height, _thumbnailWidth * 3)};
}

QPixmap ChatPhotoCache::thumbnail(const QString& key, const QString& base64, qreal devicePixelRatio) {
    const Header& header = _header(key, base64);
    if (!header.size.isValid() || _invalidDecodes.value(key))
        return {};
    const QString cacheKey = key + u'@' + QString::number(devicePixelRatio);
    if (const QPixmap* found = _thumbnails.object(cacheKey))
        return *found;
    ++_decodes;
    const QImage image = Base64ImageView::decode(base64);
    if (image.isNull()) {
        _invalidDecodes.insert(key, true);
        return {};
    }
    const QSize shown = displaySize(key, base64);
    const QSize pixels = (QSizeF(shown) * devicePixelRatio).toSize();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    const qsizetype cost = std::max<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4 / 1024);
    _thumbnails.insert(cacheKey, new QPixmap(pixmap), cost);
    return pixmap;
}

bool ChatPhotoCache::isValid(const QString& key, const QString& base64) {
    if (!_header(key, base64).size.isValid())
        return false;
    if (!_invalidDecodes.contains(key))
        thumbnail(key, base64, 1.0);
    return !_invalidDecodes.value(key);
}

QImage ChatPhotoCache::fullImage(const QString& base64) { return Base64ImageView::decode(base64); }

void ChatPhotoCache::clear() {
    _headers.clear();
    _thumbnails.clear();
    _invalidDecodes.clear();
}
