/*
 * Draws a picture from Base64 text through two levels of cache. setBase64() only stores the text
 * and drops what was derived from it; the first paint or query runs ensureDecoded(), which hashes
 * the text and takes the picture from the shared cache or decodes it. paintEvent() then asks
 * scaledFor() for a pixmap at the exact device size and keeps it until the size or the crop mode
 * changes. The text's hash must be set before scaledFor() runs, since it begins the key of the
 * scaled pixmap.
 */
#include "widgets/base64_image_view.h"

#include "widgets/icons.h"
#include "widgets/theme_colors.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QEvent>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The decoded pictures, shared by every view. Costs are in kilobytes; an entry
// for text that is no picture holds a null image, so bad text is not decoded
// again either.
struct DecodedCache {
    QCache<QByteArray, QImage> images{96 * 1024};
    // The pictures as last scaled for a view's size: a screen made again (a
    // tab shown anew, a card recycled) shows them without scaling again.
    QCache<QByteArray, QPixmap> scaled{24 * 1024};
    // Counts cache misses, so a text that fails to decode counts too.
    int decodes = 0;
};

DecodedCache& decodedCache() {
    static DecodedCache cache;
    return cache;
}

// A 32-byte hash serves as the key, so the cache need not hold the long text itself.
QByteArray keyFor(const QString& text) { return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256); }

QImage cachedDecode(const QByteArray& key, const QString& text) {
    DecodedCache& cache = decodedCache();
    if (const QImage* found = cache.images.object(key))
        return *found;
    ++cache.decodes;
    QImage image = Base64ImageView::decode(text);
    // A null image has no bytes, yet costs 1 so that it still counts towards the limit. A 1000 x
    // 1000 picture at 4 bytes a pixel costs 3906.
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    // The cache owns what is inserted and may drop it at any later insert, so the caller gets its
    // own QImage; the two share their pixels.
    const QImage copy = image;
    cache.images.insert(key, new QImage(std::move(image)), cost);
    return copy;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

}  // namespace

Base64ImageView::Base64ImageView(QWidget* parent) : QWidget(parent) {
    // Tab reaches the view, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    // A name for assistive technology until the screen gives a better one.
    setAccessibleName(QStringLiteral("Photo"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Base64ImageView::setBase64(const QString& base64) {
    if (base64 == m_base64)
        return;
    m_base64 = base64;
    m_decoded = false;
    m_image = QImage();
    m_scaled = QPixmap();
    m_scaledFor = QSize();
    update();
}

void Base64ImageView::ensureDecoded() const {
    if (m_decoded)
        return;
    // Set before the attempt, so text that is no picture is tried once per setBase64(), not at
    // every paint.
    m_decoded = true;
    m_key = m_base64.isEmpty() ? QByteArray() : keyFor(m_base64);
    m_image = m_base64.isEmpty() ? QImage() : cachedDecode(m_key, m_base64);
    // Whether the hand cursor fits is known only after decoding, which const queries can trigger,
    // hence the cast.
    const_cast<Base64ImageView*>(this)->setCursor(m_image.isNull() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

bool Base64ImageView::hasValidImage() const {
    ensureDecoded();
    return !m_image.isNull();
}

QImage Base64ImageView::image() const {
    ensureDecoded();
    return m_image;
}

void Base64ImageView::setCropToFill(bool crop) {
    if (m_cropToFill == crop)
        return;
    m_cropToFill = crop;
    m_scaled = QPixmap();
    update();
}

void Base64ImageView::setCornerRadius(qreal radius) {
    // The scaled pixmap stays valid: corners are clipped while painting, not cut into it.
    m_cornerRadius = std::max<qreal>(0.0, radius);
    update();
}

// A fixed size, so that layouts can ask for it without decoding the picture.
QSize Base64ImageView::sizeHint() const { return {240, 180}; }

QImage Base64ImageView::decode(const QString& base64) {
    try {
        const QString trimmed = base64.trimmed();
        // The length is checked before the text is converted, so oversized text costs no further
        // copies.
        if (trimmed.isEmpty() || trimmed.size() > maxBase64Length)
            return {};
        const QByteArray ascii = trimmed.toLatin1();
        // toLatin1 turns anything outside Latin-1 into '?', which the strict decoder rejects.
        const auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
        if (!result || result.decoded.isEmpty())
            return {};
        QByteArray bytes = result.decoded;
        // The buffer reads from `bytes` without copying, so `bytes` is declared first and outlives
        // both it and the reader.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // This limit is static in Qt: it applies to every QImageReader in the process, not just
        // this one.
        reader.setAllocationLimit(allocationLimitMegabytes);
        reader.setAutoTransform(true);
        // Both limits matter: 12000 x 12000 passes the side check, but its 144,000,000 pixels
        // exceed the 40,000,000 allowed. The sides share one limit, so a picture turned by its
        // orientation data is judged alike before and after.
        const auto tooLarge = [](const QSize& size) {
            return size.width() > maxImageSide || size.height() > maxImageSide ||
                   static_cast<qint64>(size.width()) * size.height() > maxImagePixels;
        };
        // The header's dimensions are checked before any pixel memory is taken
        // (a format that cannot tell them early is still held by the allocation limit).
        const QSize declared = reader.size();
        if (declared.isValid() && tooLarge(declared))
            return {};
        QImage image = reader.read();
        if (image.isNull() || tooLarge(image.size()))
            return {};
        return image;
    } catch (...) {
        return {};
    }
}

int Base64ImageView::cacheDecodeCount() { return decodedCache().decodes; }

// Views that have already decoded keep their own image and pixmap; only later lookups start
// afresh.
void Base64ImageView::clearCache() {
    decodedCache().images.clear();
    decodedCache().scaled.clear();
    decodedCache().decodes = 0;
}

void Base64ImageView::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(area, m_cornerRadius, m_cornerRadius);

    if (m_base64.isEmpty()) {
        painter.fillPath(clip, withAlpha(theme.border, 0.3));
        return;
    }
    ensureDecoded();
    if (m_image.isNull()) {
        painter.fillPath(clip, withAlpha(theme.border, 0.3));
        // A third of the shorter side, held to 16 to 40: a 240 x 180 view gives 60, cut to 40.
        const int iconSize = std::clamp(std::min(width(), height()) / 3, 16, 40);
        QFont f = font();
        f.setPixelSize(12);
        const QFontMetrics metrics(f);
        // The text needs its line, a gap of 6 and 2 to spare. With a 16 px icon and a 15 px line,
        // a height of 39 shows it and 38 leaves the icon alone.
        const bool showText = height() >= iconSize + metrics.height() + 8;
        const qreal blockHeight = iconSize + (showText ? 6 + metrics.height() : 0);
        const qreal top = (height() - blockHeight) / 2.0;
        const QPixmap icon =
            Icons::pixmap(QStringLiteral("broken_image"), ThemeRole::textSecondary, iconSize, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - iconSize) / 2.0, top), icon);
        if (showText) {
            painter.setFont(f);
            painter.setPen(theme.textSecondary);
            const QRectF textRect(4, top + iconSize + 6, width() - 8, metrics.height());
            painter.drawText(
                textRect, Qt::AlignHCenter | Qt::AlignTop,
                metrics.elidedText(tr("Invalid image"), Qt::ElideRight, static_cast<int>(textRect.width())));
        }
        return;
    }

    const qreal dpr = devicePixelRatioF();
    // Scaled in device pixels to stay sharp: 240 x 180 at a ratio of 1.5 becomes 360 x 270. A move
    // to a screen with another ratio changes this size without a resize event.
    const QSize devicePixels = (QSizeF(size()) * dpr).toSize();
    if (m_scaled.isNull() || m_scaledFor != devicePixels || m_scaledCrop != m_cropToFill) {
        m_scaled = scaledFor(devicePixels);
        // The ratio is set on this view's copy, as the cache key leaves it out: 240 wide at ratio
        // 2 and 480 wide at ratio 1 share an entry.
        m_scaled.setDevicePixelRatio(dpr);
        m_scaledFor = devicePixels;
        m_scaledCrop = m_cropToFill;
    }
    const QSizeF shown = m_scaled.deviceIndependentSize();
    // When fitting, the picture can be smaller than the view, so the rounded corners and the focus
    // ring follow this centred rectangle.
    const QRectF target((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0, shown.width(),
                        shown.height());
    QPainterPath imageClip;
    imageClip.addRoundedRect(target, m_cornerRadius, m_cornerRadius);
    painter.setClipPath(imageClip);
    painter.drawPixmap(target.topLeft(), m_scaled);
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(theme.primary, 2.0));
        painter.setBrush(Qt::NoBrush);
        // A 2 px pen straddles its path, so the inset of 1 puts the ring's outer edge on the
        // picture's edge.
        painter.drawRoundedRect(target.adjusted(1, 1, -1, -1), m_cornerRadius, m_cornerRadius);
    }
}

QPixmap Base64ImageView::scaledFor(const QSize& devicePixels) const {
    QByteArray key = m_key;
    // The same picture is kept once per size and mode, with a suffix such as "360x270c" after the
    // hash.
    key += QByteArray::number(devicePixels.width()) + 'x' + QByteArray::number(devicePixels.height()) +
           (m_cropToFill ? 'c' : 'f');
    QCache<QByteArray, QPixmap>& cache = decodedCache().scaled;
    if (const QPixmap* found = cache.object(key))
        return *found;
    // For an 800 x 400 picture in 360 x 270, filling scales to 540 x 270 and then cuts 90 from
    // each side; fitting gives 360 x 180 and cuts nothing.
    const Qt::AspectRatioMode mode = m_cropToFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
    QImage scaled = m_image.scaled(devicePixels, mode, Qt::SmoothTransformation);
    if (m_cropToFill) {
        const QRect crop((scaled.width() - devicePixels.width()) / 2, (scaled.height() - devicePixels.height()) / 2,
                         devicePixels.width(), devicePixels.height());
        scaled = scaled.copy(crop);
    }
    const QPixmap pixmap = QPixmap::fromImage(scaled);
    cache.insert(key, new QPixmap(pixmap), std::max<qsizetype>(1, scaled.sizeInBytes() / 1024));
    return pixmap;
}

void Base64ImageView::resizeEvent(QResizeEvent* event) {
    m_scaled = QPixmap();
    QWidget::resizeEvent(event);
}

void Base64ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Remembered so that a release counts as a click only if the press began here.
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Base64ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Letting go outside the view cancels the click.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Base64ImageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        // Accepted so that the key does not travel on to a parent that also reacts to it.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The fill, icon and ring colours are read at each paint, so a repaint is enough; the scaled
// picture does not depend on the palette and is kept.
void Base64ImageView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
