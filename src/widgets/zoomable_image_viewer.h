#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

class QGestureEvent;

// An enlarged photo the user can look into. At zoom 1 the whole picture fits
// the view; zoom goes up to 6. The wheel zooms around the cursor, as does a
// pinch (touchpad native gesture or touch pinch); dragging pans; a double
// click toggles between fit and 2x at the clicked point; + and − zoom, 0 fits.
// Panning stops where the picture's edge meets the view's edge.
class ZoomableImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit ZoomableImageViewer(QWidget* parent = nullptr);

    // Shows the picture fitted (zoom 1, no pan).
    void setImage(const QImage& image);
    QImage image() const { return m_image; }

    qreal zoom() const { return m_zoom; }
    // Zooms around the centre of the view; clamped to [minimumZoom, maximumZoom].
    void setZoom(qreal zoom);
    // Zooms keeping the picture point under `anchor` (widget coordinates) in place.
    void zoomAround(qreal zoom, const QPointF& anchor);
    // How far the picture's centre is moved from the view's centre, in logical pixels.
    QPointF panOffset() const { return m_pan; }

    static constexpr qreal minimumZoom = 1.0;
    static constexpr qreal maximumZoom = 6.0;

    QSize sizeHint() const override;

signals:
    void zoomChanged(qreal zoom);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Scale from picture pixels to logical pixels at zoom 1.
    qreal fitScale() const;
    QSizeF shownSize() const;
    QPointF clampedPan(const QPointF& pan) const;
    void handleGesture(QGestureEvent* event);
    void updateCursor();

    QImage m_image;
    QPixmap m_pixmap;
    qreal m_zoom = 1.0;
    QPointF m_pan;
    bool m_dragging = false;
    QPointF m_lastDragPoint;
};
