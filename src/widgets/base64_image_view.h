#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Shows a picture given as Base64 text (as partners send them). The text is
// decoded once however many views show it: decoded pictures are kept in one
// cache shared by all views, keyed by a hash of the text. Decoding waits until
// the view is first painted (or asked whether the picture is valid), so a long
// list of pictures costs only what is on screen.
//
// By default the picture fills the whole view, cropped to it (like CSS
// object-fit: cover), with rounded corners. Text that is not a picture shows a
// broken-image icon with the text "Invalid image".
class Base64ImageView : public QWidget {
    Q_OBJECT
public:
    explicit Base64ImageView(QWidget* parent = nullptr);

    void setBase64(const QString& base64);
    QString base64() const { return m_base64; }
    // Decodes (through the cache) when that has not happened yet.
    bool hasValidImage() const;
    // The decoded picture; null while nothing valid is set.
    QImage image() const;

    // true (default): fill the view, cropping; false: fit the whole picture inside.
    void setCropToFill(bool crop);
    bool cropToFill() const { return m_cropToFill; }

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

    QSize sizeHint() const override;

    // Strict Base64 (surrounding blanks allowed) of an image Qt can read. The
    // encoded text, the pixel dimensions and the memory to decode are bounded;
    // anything else gives a null image. Never throws.
    static QImage decode(const QString& base64);

    static constexpr qsizetype maxBase64Length = 24 * 1024 * 1024;
    static constexpr int maxImageSide = 12000;
    static constexpr qint64 maxImagePixels = 40'000'000;
    static constexpr int allocationLimitMegabytes = 64;

    // The shared cache, for tests: how many texts it has decoded so far, and emptying it.
    static int cacheDecodeCount();
    static void clearCache();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ensureDecoded() const;
    // The picture scaled (and cropped) to the size, through a cache shared by all views.
    QPixmap scaledFor(const QSize& devicePixels) const;

    QString m_base64;
    bool m_cropToFill = true;
    qreal m_cornerRadius = 12.0;
    bool m_pressed = false;
    mutable bool m_decoded = false;
    mutable QImage m_image;
    mutable QByteArray m_key;  // the hash of the text, once decoded
    // The picture scaled for the current size, so a repaint does not rescale.
    mutable QPixmap m_scaled;
    mutable QSize m_scaledFor;
    mutable bool m_scaledCrop = true;
};
