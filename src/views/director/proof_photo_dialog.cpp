/*
 * Shows a proof photo enlarged in an overlay over the window, with a title, a close button and a
 * zoom hint. open() is the usual way in: it builds the dialog and gives it to the overlay host
 * belonging to the context widget. The constructor decodes the picture once, and a message takes
 * its place if that fails. placement() then derives the panel's rectangle from the window's.
 */
#include "views/director/proof_photo_dialog.h"

#include "widgets/base64_image_view.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"
#include "widgets/zoomable_image_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ProofPhotoDialog::ProofPhotoDialog(const QString& base64, const QString& title, QWidget* parent)
    : OverlayPanel(parent) {
    setObjectName(QStringLiteral("proofPhotoDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* heading = new ElidedLabel(QStringLiteral("Proof: ") + title, this);
    heading->setObjectName(QStringLiteral("proofPhotoTitle"));
    heading->setProperty("role", QStringLiteral("heading"));
    header->addWidget(heading, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("proofPhotoClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), ThemeRole::textPrimary));
    connect(close, &QToolButton::clicked, this, [this] { done(); });
    header->addWidget(close);
    layout->addLayout(header);

    _viewer = new ZoomableImageViewer(this);
    _viewer->setObjectName(QStringLiteral("proofPhotoViewer"));
    // Black is set through the palette as well as a style sheet, since in Qt a style sheet takes
    // precedence over palette colours.
    _viewer->setAutoFillBackground(true);
    QPalette black = _viewer->palette();
    black.setColor(QPalette::Window, Qt::black);
    _viewer->setPalette(black);
    _viewer->setStyleSheet(QStringLiteral("background: black;"));
    // Kept in a local because the result is needed twice: for the viewer, and below to tell
    // whether decoding worked. A null image means it did not.
    const QImage image = Base64ImageView::decode(base64);
    _viewer->setImage(image);
    layout->addWidget(_viewer, 1);
    if (image.isNull()) {
        // A child of the viewer, so the message lies on the black ground, hence the white text.
        // The dialog stays open with its close button usable.
        auto* invalid = new QLabel(QStringLiteral("This photo could not be opened."), _viewer);
        invalid->setObjectName(QStringLiteral("proofPhotoInvalid"));
        invalid->setStyleSheet(QStringLiteral("color: white;"));
        invalid->setAlignment(Qt::AlignCenter);
        // This layout exists only in the failure case; with a picture, the viewer gets no child
        // laid over it here.
        auto* centre = new QVBoxLayout(_viewer);
        centre->addWidget(invalid);
    }

    auto* tip = new WrappingLabel(QStringLiteral("Tip: Pinch or scroll to zoom in/out to inspect details."), this);
    tip->setObjectName(QStringLiteral("proofPhotoTip"));
    tip->setTextFormat(Qt::PlainText);
    tip->setAlignment(Qt::AlignCenter);
    tip->setProperty("role", QStringLiteral("caption"));
    tip->setWordWrap(true);
    layout->addWidget(tip);
}

// The dialog is created without a parent, since the host takes it from here. The pointer returned
// is that same dialog, already opened.
ProofPhotoDialog* ProofPhotoDialog::open(QWidget* context, const QString& base64, const QString& title) {
    auto* dialog = new ProofPhotoDialog(base64, title);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

// A window of 800 by 600 at the origin gives a panel at (16, 16) of 768 by 568: the margin comes
// off both sides, so each dimension shrinks by 32.
QRect ProofPhotoDialog::placement(const QRect& windowRect) const {
    return windowRect.adjusted(windowMargin, windowMargin, -windowMargin, -windowMargin);
}
