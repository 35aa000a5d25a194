#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// The photo in the proof dialog, cropped to fill the view with rounded
// corners. A freshly attached photo arrives decoded and already shrunk to
// about the view's size (see shrunk()), which the worker that compressed it
// does too, so showing it costs the user-interface thread only a small copy;
// a photo the order brought along is shrunk the same way when the dialog opens.
class ProofPhotoPreview : public QWidget {
    Q_OBJECT
public:
    explicit ProofPhotoPreview(QWidget* parent = nullptr);

    // `picture` is the photo decoded and shrunk by shrunk(); a null picture
    // means the text is no photo.
    void setPhoto(const QString& base64, const QImage& picture);
    QString base64() const { return _base64; }
    bool hasValidImage() const { return !_picture.isNull(); }
    QImage picture() const { return _picture; }

    // The decoded photo scaled to cover `box` device pixels, never enlarged;
    // null for text that is no photo (Base64ImageView's limits apply). Safe
    // on any thread.
    static QImage shrunk(const QString& base64, const QSize& box);
    // The device pixels a preview `logicalWidth` wide covers.
    static QSize boxFor(int logicalWidth, qreal devicePixelRatio);

    static constexpr int kHeight = 180;
    static constexpr qreal kCornerRadius = 12.0;

    QSize sizeHint() const override { return {240, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString _base64;
    QImage _picture;
    // The picture cut and scaled for the current size, so a repaint does neither.
    QPixmap _scaled;
};
