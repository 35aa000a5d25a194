/*
 * Draws a small set of single-colour icons from built-in SVG path data and hands every other name
 * on to the shared icon set. A pixmap request renders at once, while an icon request returns an
 * engine that renders when Qt paints it or asks for a pixmap. Both ways end in the same render
 * step, which takes a cached SVG renderer for the shape and tints the result, so one parsed shape
 * serves all colours and sizes. The cache is shared by all callers and has no lock, so calls
 * belong on the GUI thread, where pixmaps are made anyway.
 */
#include "views/shell/settings/shell_icons.h"

#include "widgets/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace {

// Path data by icon name, in the coordinates of the 24 by 24 view box that rendererFor wraps
// around it. A name listed here takes precedence over the same name in the shared set, because
// both public functions look here first.
const QHash<QString, QByteArray>& paths() {
    static const QHash<QString, QByteArray> known{
        {QStringLiteral("lock_open"),
         "M12 17c1.1 0 2-.9 2-2s-.9-2-2-2-2 .9-2 2 .9 2 2 2zm6-9h-1V6c0-2.76-2.24-5-5-5S7 3.24 7 6h1.9c0-1.71 "
         "1.39-3.1 3.1-3.1 1.71 0 3.1 1.39 3.1 3.1v2H6c-1.1 0-2 .9-2 2v10c0 1.1.9 2 2 2h12c1.1 0 2-.9 "
         "2-2V10c0-1.1-.9-2-2-2zm0 12H6V10h12v10z"},
        {QStringLiteral("volume_off"),
         "M16.5 12c0-1.77-1.02-3.29-2.5-4.03v2.21l2.45 2.45c.03-.2.05-.41.05-.63zm2.5 0c0 .94-.2 1.82-.54 "
         "2.64l1.51 1.51C20.63 14.91 21 13.5 21 12c0-4.28-2.99-7.86-7-8.77v2.06c2.89.86 5 3.54 5 6.71zM4.27 "
         "3L3 4.27 7.73 9H3v6h4l5 5v-6.73l4.25 4.25c-.67.52-1.42.93-2.25 1.18v2.06c1.38-.31 2.63-.95 "
         "3.69-1.81L19.73 21 21 19.73l-9-9L4.27 3zM12 4L9.91 6.09 12 8.18V4z"},
        {QStringLiteral("music_note"),
         "M12 3v10.55c-.59-.34-1.27-.55-2-.55-2.21 0-4 1.79-4 4s1.79 4 4 4 4-1.79 4-4V7h4V3h-6z"},
        {QStringLiteral("help_outline"),
         "M11 18h2v-2h-2v2zm1-16C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 "
         "0-8-3.59-8-8s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8zm0-14c-2.21 0-4 1.79-4 4h2c0-1.1.9-2 2-2s2 .9 2 2c0 "
         "2-3 1.75-3 5h2c0-2.25 3-2.5 3-5 0-2.21-1.79-4-4-4z"},
        {QStringLiteral("battery_saver"),
         "M15.67 4H14V2h-4v2H8.33C7.6 4 7 4.6 7 5.33v15.33C7 21.4 7.6 22 8.33 22h7.33c.74 0 1.34-.6 "
         "1.34-1.33V5.33C17 4.6 16.4 4 15.67 4zM15 13h-2v2h-2v-2H9v-2h2V9h2v2h2v2z"},
        {QStringLiteral("fingerprint"),
         "M17.81 4.47c-.08 0-.16-.02-.23-.06C15.66 3.42 14 3 12.01 3c-1.98 0-3.86.47-5.57 1.41-.24.13-.54.04"
         "-.68-.2-.13-.24-.04-.55.2-.68C7.82 2.52 9.86 2 12.01 2c2.13 0 3.99.47 6.03 1.52.25.13.34.43.21.67"
         "-.09.18-.26.28-.44.28zM3.5 9.72c-.1 0-.2-.03-.29-.09-.23-.16-.28-.47-.12-.7.99-1.4 2.25-2.5 3.75"
         "-3.27C9.98 4.04 14 4.03 17.15 5.65c1.5.77 2.76 1.86 3.75 3.25.16.22.11.54-.12.7-.23.16-.54.11-.7"
         "-.12-.9-1.26-2.04-2.25-3.39-2.94-2.87-1.47-6.54-1.47-9.4.01-1.36.7-2.5 1.7-3.4 2.96-.08.14-.23.21"
         "-.39.21zm6.25 12.07c-.13 0-.26-.05-.35-.15-.87-.87-1.34-1.43-2.01-2.64-.69-1.23-1.05-2.73-1.05"
         "-4.34 0-2.97 2.54-5.39 5.66-5.39s5.66 2.42 5.66 5.39c0 .28-.22.5-.5.5s-.5-.22-.5-.5c0-2.42-2.09"
         "-4.39-4.66-4.39-2.57 0-4.66 1.97-4.66 4.39 0 1.44.32 2.77.93 3.85.64 1.15 1.08 1.64 1.85 2.42.19"
         ".2.19.51 0 .71-.11.1-.24.15-.37.15z"},
    };
    return known;
}

// Parses a shape on first use and keeps the renderer for the life of the process. The cache owns
// the result, so callers must not delete it. An unknown name or a path that does not parse is
// stored as null, so the failure is remembered and not tried again.
QSvgRenderer* rendererFor(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        std::shared_ptr<QSvgRenderer> renderer;
        const auto found = paths().constFind(name);
        if (found != paths().constEnd()) {
            // The black fill is only a mask: render replaces the colour and keeps the coverage, so
            // the fill has to be opaque.
            const QByteArray svg =
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#000\" d=\"" + *found +
                "\"/></svg>";
            renderer = std::make_shared<QSvgRenderer>(svg);
            if (!renderer->isValid())
                renderer.reset();
        }
        it = renderers.insert(name, renderer);
    }
    return it->get();
}

// Takes a size in device pixels, not logical ones, and returns a null pixmap for an unknown shape
// or an empty size.
QPixmap render(const QString& name, const QColor& colour, const QSize& devicePixels) {
    QSvgRenderer* renderer = rendererFor(name);
    if (!renderer || devicePixels.isEmpty())
        return {};
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(devicePixels)));
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so the
    // antialiased edges survive. The two alphas multiply: an edge pixel covered by half, filled
    // with a colour of alpha 0.5, ends at 0.25.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    // The painter has to let go of the image before it is converted.
    painter.end();
    return QPixmap::fromImage(image);
}

// Holds just the name and colour, so an icon stays sharp at whatever size and pixel ratio it is
// painted.
class ExtraIconEngine final : public QIconEngine {
public:
    ExtraIconEngine(QString name, QColor colour) : _name(std::move(name)), _colour(std::move(colour)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Renders in the target's own pixels: a 20 by 20 rect at ratio 2 gives a 40 by 40 pixmap,
        // which the ratio set below brings back to 20 by 20 when drawn.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, QIcon::Off);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), pm);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QColor colour = _colour;
        // Disabled scales the colour's own alpha, so 1.0 becomes 0.38 and 0.5 becomes 0.19. The
        // other modes and both states look the same.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.38);
        return render(_name, colour, size);
    }
    QIconEngine* clone() const override { return new ExtraIconEngine(_name, _colour); }

private:
    QString _name;
    QColor _colour;
};

}  // namespace

QPixmap ShellIcons::pixmap(const QString& name, const QColor& colour, int logicalSize, qreal devicePixelRatio) {
    if (!paths().contains(name))
        return Icons::pixmap(name, colour, logicalSize, devicePixelRatio);
    // Rounds up so a fractional ratio never yields too few pixels: 18 at 1.25 is 22.5 and becomes
    // 23.
    const int side = int(std::ceil(logicalSize * devicePixelRatio));
    QPixmap pm = render(name, colour, QSize(side, side));
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon ShellIcons::icon(const QString& name, const QColor& colour) {
    if (!paths().contains(name))
        return Icons::icon(name, colour);
    // The QIcon takes ownership of the engine.
    return QIcon(new ExtraIconEngine(name, colour));
}
