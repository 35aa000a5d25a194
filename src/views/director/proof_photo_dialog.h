#pragma once

#include "widgets/overlay_panel.h"

class ZoomableImageViewer;

// The enlarged proof photo: 16 px from the window's edges, the picture fitted
// on a black ground that the Director can zoom and pan.
// objectNames: "proofPhotoDialog", "proofPhotoTitle", "proofPhotoClose", "proofPhotoViewer", "proofPhotoTip".
class ProofPhotoDialog : public OverlayPanel {
    Q_OBJECT
public:
    ProofPhotoDialog(const QString& base64, const QString& title, QWidget* parent = nullptr);
    static ProofPhotoDialog* open(QWidget* context, const QString& base64, const QString& title);

    ZoomableImageViewer* viewer() const { return _viewer; }
    QRect placement(const QRect& windowRect) const override;

    static constexpr int windowMargin = 16;

private:
    ZoomableImageViewer* _viewer;
};
