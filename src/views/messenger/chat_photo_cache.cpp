#include "views/messenger/chat_photo_cache.h"

#include "platform/pool_task.h"
#include "platform/thread_priority.h"
#include "widgets/base64_image_view.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>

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
    return size.isValid() && size.width() > 0 && size.height() > 0 && size.width() <= Base64ImageView::maxImageSide &&
           size.height() <= Base64ImageView::maxImageSide &&
           qint64(size.width()) * size.height() <= Base64ImageView::maxImagePixels;
}

// The thread every conversation's thumbnails are decoded on. Not the shared
// pool: the raster engine splits a paint's large fills over that pool and
// waits for them, so a decode there would hold up the very paint it serves.
// One thread, at a lower priority, so decoding takes what the window leaves.
QThreadPool* photoWorker() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return pool;
}

QFuture<QImage> decodeOnWorker(const ChatPhotoCache::Decoder& decoder, const QString& base64, const QSize& pixels) {
    // The worker holds only values: the cache may be gone when it runs.
    return runInPool(photoWorker(), [decoder, base64, pixels] {
        thread_local const bool lowered = (lowerCurrentThreadPriority(), true);
        Q_UNUSED(lowered);
        try {
            return decoder(base64, pixels);
        } catch (...) {
            return QImage();
        }
    });
}

}  // namespace

ChatPhotoCache::ChatPhotoCache(int thumbnailWidth, qint64 budgetBytes, QObject* parent)
    : QObject(parent),
      _thumbnailWidth(thumbnailWidth),
      _thumbnails(static_cast<qsizetype>(std::max<qint64>(1, budgetBytes / 1024))) {}

const ChatPhotoCache::Header& ChatPhotoCache::_header(const QString& key, const QString& base64) {
    auto found = _headers.find(key);
    if (found != _headers.end() && found->text.constData() == base64.constData() && found->text.size() == base64.size())
        return *found;
    if (found != _headers.end() && found->text == base64) {
        // The same picture in another copy (the message was stored again):
        // what was decoded for it still holds.
        found->text = base64;
        return *found;
    }

    Header header;
    header.text = base64;
    header.generation = _nextGeneration++;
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
    if (found != _headers.end()) {
        // What was decoded for the key's previous text no longer holds; the
        // thumbnails of every device pixel ratio go with it.
        const QString prefix = key + u'@';
        for (const QString& cacheKey : _thumbnails.keys())
            if (cacheKey.startsWith(prefix))
                _thumbnails.remove(cacheKey);
        _invalidDecodes.remove(key);
    }
    return *_headers.insert(key, header);
}

QSize ChatPhotoCache::displaySize(const QString& key, const QString& base64) {
    const Header& header = _header(key, base64);
    if (!header.size.isValid() || _invalidDecodes.value(key))
        return invalidSize(_thumbnailWidth);
    const int height = std::max(1, qRound(double(_thumbnailWidth) * header.size.height() / header.size.width()));
    return {_thumbnailWidth, std::min(height, _thumbnailWidth * 3)};
}

QSize ChatPhotoCache::_pixelsFor(const QString& key, const QString& base64, qreal devicePixelRatio) {
    return (QSizeF(displaySize(key, base64)) * devicePixelRatio).toSize();
}

bool ChatPhotoCache::isKnownInvalid(const QString& key, const QString& base64) {
    return !_header(key, base64).size.isValid() || _invalidDecodes.value(key);
}

QPixmap ChatPhotoCache::thumbnail(const QString& key, const QString& base64, qreal devicePixelRatio) {
    if (isKnownInvalid(key, base64))
        return {};
    const QString cacheKey = key + u'@' + QString::number(devicePixelRatio);
    if (const QPixmap* found = _thumbnails.object(cacheKey))
        return *found;
    _request(Request{key, cacheKey, base64, _pixelsFor(key, base64, devicePixelRatio), devicePixelRatio,
                     _headers.value(key).generation});
    return {};
}

void ChatPhotoCache::_request(Request request) {
    // Asked already for this version of the text: its paint waits for that decode.
    if (_asked.value(request.cacheKey) == request.generation)
        return;
    _asked.insert(request.cacheKey, request.generation);
    ++_decodes;
    _waiting.append(std::move(request));
    while (_waiting.size() > maxWaiting) {
        const Request dropped = _waiting.takeFirst();
        if (_asked.value(dropped.cacheKey) == dropped.generation)
            _asked.remove(dropped.cacheKey);
    }
    if (!_decoding)
        _decodeQueued();
}

QCoro::Task<void> ChatPhotoCache::_decodeQueued() {
    QPointer<ChatPhotoCache> self(this);
    _decoding = true;
    while (!_waiting.isEmpty()) {
        // The newest request first: it is the photo most likely still on screen.
        const Request request = _waiting.takeLast();
        if (_headers.value(request.key).generation != request.generation)
            continue;
        QFuture<QImage> decoding = decodeOnWorker(_decoder, request.base64, request.pixels);
        const QImage image = co_await decoding;
        if (!self)
            co_return;
        _take(request, image);
    }
    _decoding = false;
}

void ChatPhotoCache::_take(const Request& request, const QImage& image) {
    if (_asked.value(request.cacheKey) == request.generation)
        _asked.remove(request.cacheKey);
    // Made for a text the key no longer holds, or for photos forgotten since.
    if (_headers.value(request.key).generation != request.generation)
        return;
    if (image.isNull()) {
        _invalidDecodes.insert(request.key, true);
    } else {
        auto pixmap = std::make_unique<QPixmap>(QPixmap::fromImage(image));
        pixmap->setDevicePixelRatio(request.devicePixelRatio);
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(pixmap->width()) * pixmap->height() * 4 / 1024);
        _thumbnails.insert(request.cacheKey, pixmap.release(), cost);
    }
    emit thumbnailReady(request.key);
}

QImage ChatPhotoCache::decodeThumbnail(const QString& base64, const QSize& pixels) {
    const QImage image = Base64ImageView::decode(base64);
    if (image.isNull() || pixels.isEmpty())
        return {};
    return image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

bool ChatPhotoCache::isValid(const QString& key, const QString& base64) {
    if (!_header(key, base64).size.isValid())
        return false;
    if (!_invalidDecodes.contains(key)) {
        const bool decodes = !Base64ImageView::decode(base64).isNull();
        _invalidDecodes.insert(key, !decodes);
    }
    return !_invalidDecodes.value(key);
}

QImage ChatPhotoCache::fullImage(const QString& base64) { return Base64ImageView::decode(base64); }

void ChatPhotoCache::clear() {
    _headers.clear();
    _thumbnails.clear();
    _invalidDecodes.clear();
    _waiting.clear();
    _asked.clear();
}
