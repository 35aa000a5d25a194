/*
 * Shows one picture scaled to fit and lets wheel, pinch, drag, double click and keys look closer.
 * The view's state is a zoom relative to that fit and a pan, the offset of the picture's centre
 * from the view's; paintEvent() works out the target rectangle from both. Zoom input ends in
 * zoomAround(), which limits the zoom, corrects the pan and emits zoomChanged(), while setImage()
 * resets both values itself. Drags, arrow keys, zooming and resizing pass the new pan through
 * clampedPan(), whose limits depend on the current zoom and view size.
 */
#include "widgets/zoomable_image_viewer.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

namespace {
// One notch (120 units) zooms by about 20 %.
constexpr qreal kWheelBase = 1.0015;
constexpr qreal kKeyStep = 1.25;
constexpr qreal kDoubleClickZoom = 2.0;
}  // namespace

ZoomableImageViewer::ZoomableImageViewer(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Photo viewer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Grabbed pinches arrive in event() as QEvent::Gesture; a touchpad's native gestures come
    // there as events of their own.
    grabGesture(Qt::PinchGesture);
    updateCursor();
}

void ZoomableImageViewer::setImage(const QImage& image) {
    m_image = image;
    m_pixmap = QPixmap::fromImage(image);
    // Read before the reset, so that zoomChanged() is emitted only when the new picture really
    // changes the zoom, and after the rest of the state is set.
    const bool zoomed = m_zoom != minimumZoom;
    m_zoom = minimumZoom;
    m_pan = QPointF();
    updateCursor();
    update();
    if (zoomed)
        emit zoomChanged(m_zoom);
}

QSize ZoomableImageViewer::sizeHint() const { return {640, 480}; }

qreal ZoomableImageViewer::fitScale() const {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1.0;
    // The tighter side decides: a 1600 x 800 picture in a 640 x 480 view gives min(0.4, 0.6) = 0.4
    // and is shown at 640 x 320. A picture smaller than the view gets a scale above 1 and is
    // enlarged.
    return std::min(width() / static_cast<qreal>(m_image.width()), height() / static_cast<qreal>(m_image.height()));
}

QSizeF ZoomableImageViewer::shownSize() const {
    if (m_image.isNull())
        return {};
    return QSizeF(m_image.size()) * (fitScale() * m_zoom);
}

QPointF ZoomableImageViewer::clampedPan(const QPointF& pan) const {
    // The picture may move only as far as it overhangs the view.
    const QSizeF shown = shownSize();
    // That 640 x 320 picture at zoom 2 is 1280 x 640, so the pan may reach 320 sideways and 80 up
    // or down. At zoom 1 the height falls short of the view, the limit becomes 0 and the picture
    // stays centred.
    const qreal maxX = std::max<qreal>(0.0, (shown.width() - width()) / 2.0);
    const qreal maxY = std::max<qreal>(0.0, (shown.height() - height()) / 2.0);
    return {std::clamp(pan.x(), -maxX, maxX), std::clamp(pan.y(), -maxY, maxY)};
}

void ZoomableImageViewer::setZoom(qreal zoom) { zoomAround(zoom, QPointF(width() / 2.0, height() / 2.0)); }

void ZoomableImageViewer::zoomAround(qreal zoom, const QPointF& anchor) {
    // A NaN would pass through std::clamp unchanged and stay in m_zoom, spoiling every later size
    // and pan.
    if (!std::isfinite(zoom))
        return;
    const qreal next = std::clamp(zoom, minimumZoom, maximumZoom);
    const qreal previous = m_zoom;
    // At a limit the clamped value equals the current one, so zooming in further at 6 causes
    // neither a repaint nor a signal.
    if (qFuzzyCompare(next, previous))
        return;
    // Keep the picture point under the anchor where it is: its offset from the
    // picture's centre grows with the zoom.
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QPointF fromImageCentre = anchor - centre - m_pan;
    // Set before clampedPan() is called, which takes its limits from the size shown at m_zoom.
    m_zoom = next;
    // In a view 640 wide, an anchor at 420 with no pan lies 100 from the centre; going from zoom 1
    // to 2 gives a pan of 100 - 200 = -100, and the point is again at 320 - 100 + 200 = 420. Where
    // the clamp cuts the pan short, the point does move.
    m_pan = clampedPan(anchor - centre - fromImageCentre * (next / previous));
    updateCursor();
    update();
    emit zoomChanged(m_zoom);
}

void ZoomableImageViewer::updateCursor() {
    if (m_dragging)
        setCursor(Qt::ClosedHandCursor);
    else if (m_zoom > minimumZoom)
        setCursor(Qt::OpenHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void ZoomableImageViewer::paintEvent(QPaintEvent*) {
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = shownSize();
    const QPointF topLeft(width() / 2.0 + m_pan.x() - shown.width() / 2.0,
                          height() / 2.0 + m_pan.y() - shown.height() / 2.0);
    painter.drawPixmap(QRectF(topLeft, shown), m_pixmap, QRectF(m_pixmap.rect()));
}

void ZoomableImageViewer::resizeEvent(QResizeEvent* event) {
    // The zoom survives a resize but the fit scale and the overhang change, so a pan that was
    // allowed before may now be too far.
    m_pan = clampedPan(m_pan);
    QWidget::resizeEvent(event);
}

void ZoomableImageViewer::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    // The angle is preferred; pixel deltas serve only when there is no vertical angle.
    const qreal delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : pixels.y();
    if (delta == 0 || m_image.isNull()) {
        event->ignore();
        return;
    }
    // As a power, steps multiply up: a notch forward and one back cancel out, and many small
    // deltas zoom as far as one large one of the same sum.
    zoomAround(m_zoom * std::pow(kWheelBase, delta), event->position());
    event->accept();
}

bool ZoomableImageViewer::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value is a relative change: 0.1 makes the zoom 1.1 times what it was.
            zoomAround(m_zoom * (1.0 + gesture->value()), gesture->position());
            event->accept();
            return true;
        }
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            zoomAround(m_zoom > minimumZoom ? minimumZoom : kDoubleClickZoom, gesture->position());
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        handleGesture(static_cast<QGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ZoomableImageViewer::handleGesture(QGestureEvent* event) {
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        const QPointF anchor = mapFromGlobal(pinch->centerPoint().toPoint());
        // scaleFactor() is the change since the pinch's previous step, so it multiplies the
        // current zoom; the total factor would be applied again at each step.
        zoomAround(m_zoom * pinch->scaleFactor(), anchor);
    }
    event->accept(pinch);
}

void ZoomableImageViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press starts a drag at fit as well; clampedPan() then holds the pan at zero.
        m_dragging = true;
        m_lastDragPoint = event->position();
        updateCursor();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZoomableImageViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF point = event->position();
    const QPointF next = clampedPan(m_pan + (point - m_lastDragPoint));
    // Moved on even when the clamp stops the picture, so that turning back at an edge moves it at
    // once instead of first retracing the overshoot.
    m_lastDragPoint = point;
    if (next != m_pan) {
        m_pan = next;
        update();
    }
    event->accept();
}

void ZoomableImageViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        updateCursor();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomableImageViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The margin counts a zoom barely above fit, such as 1.005, as fitted, so the double click
    // zooms in.
    if (m_zoom > minimumZoom + 0.01)
        zoomAround(minimumZoom, event->position());
    else
        zoomAround(kDoubleClickZoom, event->position());
    event->accept();
}

void ZoomableImageViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(m_zoom * kKeyStep);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        setZoom(m_zoom / kKeyStep);
        break;
    case Qt::Key_0:
        setZoom(minimumZoom);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const qreal step = 40.0;
        // The arrows move the view, so the picture goes the other way: Left adds 40 to the pan and
        // brings in what lies to the left.
        const QPointF delta(event->key() == Qt::Key_Left    ? step
                            : event->key() == Qt::Key_Right ? -step
                                                            : 0.0,
                            event->key() == Qt::Key_Up     ? step
                            : event->key() == Qt::Key_Down ? -step
                                                           : 0.0);
        const QPointF next = clampedPan(m_pan + delta);
        // With nothing left to pan, at fit or at an edge, the key goes to the base class, which
        // leaves it unaccepted for a parent to use.
        if (next == m_pan) {
            QWidget::keyPressEvent(event);
            return;
        }
        m_pan = next;
        update();
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
