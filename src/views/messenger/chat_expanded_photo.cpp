/*
 * Builds the photo overlay as a bare row with the close button above a framed viewer, and reports
 * its own place inside the window to the overlay base class.
 */
#include "views/messenger/chat_expanded_photo.h"

#include "widgets/icons.h"
#include "widgets/zoomable_image_viewer.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

ChatExpandedPhoto::ChatExpandedPhoto(const QImage& image, QWidget* parent) : OverlayPanel(parent) {
    setObjectName(QStringLiteral("chatExpandedPhoto"));
    // The photo stands on its own black panel: this panel itself shows nothing.
    setStyleSheet(
        QStringLiteral("ChatExpandedPhoto { background: transparent; border: none; }"
                       "QFrame#chatExpandedPhotoPanel { background: black; border-radius: 16px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("chatExpandedPhotoClose"));
    _close->setAccessibleName(QStringLiteral("Close"));
    _close->setToolTip(QStringLiteral("Close"));
    _close->setIcon(Icons::icon(QStringLiteral("close"), Qt::white));
    _close->setIconSize(QSize(28, 28));
    _close->setAutoRaise(true);
    connect(_close, &QToolButton::clicked, this, [this] { done(); });
    top->addWidget(_close);
    layout->addLayout(top);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("chatExpandedPhotoPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    _viewer = new ZoomableImageViewer(panel);
    _viewer->setObjectName(QStringLiteral("chatExpandedPhotoViewer"));
    _viewer->setImage(image);
    panelLayout->addWidget(_viewer);
    // The stretch factor hands the frame the height left over by the button row, so the viewer
    // grows with the window.
    layout->addWidget(panel, 1);
}

QRect ChatExpandedPhoto::placement(const QRect& windowRect) const {
    // Moves each edge inwards by 16: a window rectangle of 800 by 600 at (0, 0) gives 768 by 568
    // at (16, 16).
    return windowRect.adjusted(windowMargin, windowMargin, -windowMargin, -windowMargin);
}

// Replaces the base's painting with nothing, so no panel background appears around the button;
// child widgets still paint themselves.
void ChatExpandedPhoto::paintEvent(QPaintEvent*) {}
