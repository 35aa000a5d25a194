/*
 * Shows a photo cropped to a fixed-height box with rounded corners, or a faint panel when there is
 * no picture. boxFor() and shrunk() prepare a small picture beforehand; setPhoto() stores it, and
 * paintEvent() cuts it to the exact size once and keeps the result in _scaled. A new photo or a
 * resize drops that pixmap, and the next paint makes it again.
 */
#include "views/player/proof_photo_preview.h"

#include "widgets/base64_image_view.h"
#include "widgets/theme_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ProofPhotoPreview::ProofPhotoPreview(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Proof photo"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

QSize ProofPhotoPreview::boxFor(int logicalWidth, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // A width of 480 at a ratio of 1.5 gives 720 x 270. The lower bound of 1 keeps the box from
    // being empty.
    return {qMax(1, qRound(logicalWidth * dpr)), qMax(1, qRound(kHeight * dpr))};
}

QImage ProofPhotoPreview::shrunk(const QString& base64, const QSize& box) {
    const QImage image = Base64ImageView::decode(base64);
    if (image.isNull() || box.isEmpty())
        return image;
    // Covering means both sides reach the box: a 4000 x 3000 photo for a 720 x 270 box becomes 720
    // x 540, and the surplus height is cropped when painting.
    const QSize covering = image.size().scaled(box, Qt::KeepAspectRatioByExpanding);
    if (covering.width() >= image.width())
        return image;
    return image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ProofPhotoPreview::setPhoto(const QString& base64, const QImage& picture) {
    _base64 = base64;
    _picture = picture;
    _scaled = QPixmap();
    update();
}

void ProofPhotoPreview::resizeEvent(QResizeEvent* event) {
    _scaled = QPixmap();
    QWidget::resizeEvent(event);
}

void ProofPhotoPreview::changeEvent(QEvent* event) {
    // The colours are read from the theme while painting, so a repaint is enough and the pixmap
    // stays.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void ProofPhotoPreview::paintEvent(QPaintEvent*) {
    const AppThemeConfig& theme = ThemeColors::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_picture.isNull()) {
        QColor empty = theme.border;
        empty.setAlphaF(0.3f);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(clip, empty);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(size()) * dpr).toSize();
    // The size test also catches a move to a screen with another pixel ratio, which need not bring
    // a resize.
    if (_scaled.isNull() || _scaled.size() != devicePixels) {
        // Cropped to the view's shape first: only what shows is scaled.
        // At least one pixel each way: a picture one pixel wide or tall
        // would otherwise give an empty cut, and the preview would stay blank.
        const QSize cut = devicePixels.scaled(_picture.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // The cut is taken from the middle: 720 x 270 out of a 720 x 540 picture starts at y =
        // 135.
        const QRect source((_picture.width() - cut.width()) / 2, (_picture.height() - cut.height()) / 2, cut.width(),
                           cut.height());
        _scaled = QPixmap::fromImage(
            _picture.copy(source).scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        _scaled.setDevicePixelRatio(dpr);
    }
    const QRectF target(QPointF(0, 0), _scaled.deviceIndependentSize());
    QPainterPath clip;
    clip.addRoundedRect(target, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.drawPixmap(target.topLeft(), _scaled);
    if (hasFocus()) {
        // The clip would trim the ring's corners. The ring is inset by 1 so that its 2-wide pen
        // stays inside the photo's edge.
        painter.setClipping(false);
        painter.setPen(QPen(theme.primary, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(target.adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }
}
