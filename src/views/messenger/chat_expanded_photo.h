#pragma once

#include "widgets/overlay_panel.h"

#include <QImage>

class QToolButton;
class ZoomableImageViewer;

// The enlarged photo: a transparent panel 16 px inside the window's edges,
// a white close button at its top right and under it the photo on a black,
// rounded panel, fitted whole, to pan and zoom. The close button and a click
// outside close it.
class ChatExpandedPhoto : public OverlayPanel {
    Q_OBJECT
public:
    explicit ChatExpandedPhoto(const QImage& image, QWidget* parent = nullptr);

    QRect placement(const QRect& windowRect) const override;
    ZoomableImageViewer* viewer() const { return _viewer; }

    static constexpr int windowMargin = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZoomableImageViewer* _viewer = nullptr;
    QToolButton* _close = nullptr;
};
