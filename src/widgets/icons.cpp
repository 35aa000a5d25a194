/*
 * Turns black SVG resources into coloured pixmaps and wraps them as QIcons. The icon engine and
 * Icons::pixmap() both go to cachedPixmap() with a name, a colour and a size in device pixels; on
 * a miss in QPixmapCache it has renderImage() draw the SVG through a renderer shared by name. The
 * engine keeps the ink rather than a finished colour and resolves it at each draw, which is how an
 * icon follows the theme without being set again. Names are checked with exists() before an engine
 * is built, so an unknown name ends as a null icon.
 */
#include "widgets/icons.h"

#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// One parsed renderer per icon for the life of the program: parsing the SVG is
// the expensive part, and the set of icons is small and fixed.
QSvgRenderer* rendererFor(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        const QString path = Icons::resourcePath(name);
        std::shared_ptr<QSvgRenderer> renderer;
        if (QFile::exists(path)) {
            renderer = std::make_shared<QSvgRenderer>(path);
            if (!renderer->isValid())
                renderer.reset();
        }
        // A missing or invalid SVG is stored too, as a null pointer, so the file is looked for
        // once per name and later calls return null straight from the hash.
        it = renderers.insert(name, renderer);
    }
    return it->get();
}

// Renders into a device-pixel image and paints `colour` through the icon's
// alpha, so one black SVG serves every colour.
QImage renderImage(const QString& name, const QColor& colour, const QSize& devicePixels) {
    QSvgRenderer* renderer = rendererFor(name);
    if (!renderer || devicePixels.isEmpty())
        return {};
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(devicePixels)));
    // SourceIn keeps the alpha already in the image and multiplies it by the colour's own: an edge
    // pixel of alpha 0.5 under a colour of alpha 0.38 ends at 0.19. The SVG must be rendered
    // before this mode is set.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return image;
}

// The key holds all that changes the pixels. The colour goes in with its alpha as eight hex
// digits, so a faded icon and a full one are separate entries: opaque red "home" at 24 pixels is
// "quenvix-icon:home:ffff0000:24x24".
QString cacheKey(const QString& name, const QColor& colour, const QSize& devicePixels) {
    return QStringLiteral("quenvix-icon:%1:%2:%3x%4")
        .arg(name)
        .arg(colour.rgba(), 8, 16, QLatin1Char('0'))
        .arg(devicePixels.width())
        .arg(devicePixels.height());
}

QPixmap cachedPixmap(const QString& name, const QColor& colour, const QSize& devicePixels) {
    const QString key = cacheKey(name, colour, devicePixels);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const QImage image = renderImage(name, colour, devicePixels);
    // A failed rendering is not put in the cache; the caller gets a null pixmap.
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QColor colourForMode(const QColor& colour, QIcon::Mode mode) {
    if (mode != QIcon::Disabled)
        return colour;
    QColor faded = colour;
    // The fade multiplies the alpha the colour already has, so an ink at 0.5 is drawn at 0.19 when
    // disabled.
    faded.setAlphaF(colour.alphaF() * 0.38f);
    return faded;
}

// A role's colour in the current theme, at a share of its own opacity.
QColor roleColour(ThemeRole role, qreal opacity) {
    QColor colour = themeColour(ThemeColors::current(), role);
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

// What an icon is painted in: a fixed colour, a role of the theme in force
// when it is painted, at `opacity` of that colour's alpha, or what a function
// gives then.
struct IconInk {
    std::optional<ThemeRole> role;
    QColor fixed;
    qreal opacity = 1.0;
    Icons::Ink dynamic = {};

    // A function wins over a role, and a role over the fixed colour. `opacity` counts for a role
    // alone; the other two bring their own alpha.
    QColor colour() const {
        if (dynamic)
            return dynamic();
        return role ? roleColour(*role, opacity) : fixed;
    }
};

// Draws one tinted SVG for QIcon, as a square whatever shape is asked for. The icon state is
// ignored, and of the modes only Disabled changes the result.
class TintedSvgIconEngine final : public QIconEngine {
public:
    TintedSvgIconEngine(const QString& name, const IconInk& ink) : m_name(name), m_ink(ink) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // The shorter side decides: a 30 by 24 rect at ratio 1.5 gives a 36 pixel pixmap, drawn 24
        // wide and 3 pixels in from the left.
        const QSize devicePixels(qRound(side * dpr), qRound(side * dpr));
        QPixmap pm = cachedPixmap(m_name, colourFor(mode), devicePixels);
        if (pm.isNull())
            return;
        // QPixmap is implicitly shared and detaches here, so the ratio is set on this copy and the
        // cached pixmap keeps its own.
        pm.setDevicePixelRatio(dpr);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, pm);
    }

    // QIcon asks for device pixels here (the logical size times the ratio)
    // and sets the ratio on the result itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const int side = std::min(size.width(), size.height());
        return cachedPixmap(m_name, colourFor(mode), QSize(side, side));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const int side = std::min(size.width(), size.height());
        // `size` is taken as device pixels already, so `scale` does not enlarge it: 48 pixels at
        // scale 2 are marked to show as 24 logical ones.
        QPixmap pm = cachedPixmap(m_name, colourFor(mode), QSize(side, side));
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(24, 24)}; }
    QString key() const override { return QStringLiteral("quenvix-tinted-svg"); }
    QString iconName() override { return m_name; }
    bool isNull() override { return rendererFor(m_name) == nullptr; }
    QIconEngine* clone() const override { return new TintedSvgIconEngine(m_name, m_ink); }

private:
    QColor colourFor(QIcon::Mode mode) const { return colourForMode(m_ink.colour(), mode); }

    QString m_name;
    IconInk m_ink;
};

// The icon followed by `gap` transparent pixels: a button draws its text
// only four pixels after its icon, which looks cramped beside a bold label.
class SpacedIconEngine final : public QIconEngine {
public:
    SpacedIconEngine(const QIcon& glyph, int gap) : m_glyph(glyph), m_gap(gap) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The glyph keeps to the left of the rect and is centred in its height; the `m_gap` pixels
        // at the right are left unpainted.
        const int side = std::min(rect.height(), rect.width() - m_gap);
        m_glyph.paint(painter, QRect(rect.x(), rect.y() + (rect.height() - side) / 2, side, side), Qt::AlignCenter,
                      mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels and the gap in logical ones, so the size is divided first.
        // With a gap of 8, 64 by 48 at scale 2 becomes 32 by 24 logical, a glyph of 24 and the
        // gap, and the result is 64 by 48 again.
        const QSize logical = actualSize(size / scale, mode, state);
        QPixmap result(logical * scale);
        // The ratio must be set before the painter is opened, so that paint() can work in logical
        // coordinates.
        result.setDevicePixelRatio(scale);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), logical), mode, state);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The lower bound of 0 holds when the width is smaller than the gap, where the difference
        // would be negative.
        const int side = std::max(0, std::min(size.height(), size.width() - m_gap));
        return {side + m_gap, side};
    }

    QString key() const override { return QStringLiteral("quenvix-spaced-icon"); }
    bool isNull() override { return m_glyph.isNull(); }
    QIconEngine* clone() const override { return new SpacedIconEngine(m_glyph, m_gap); }

private:
    QIcon m_glyph;
    int m_gap;
};

}  // namespace

namespace Icons {

void setSpacedIcon(QAbstractButton* button, const QString& name, ThemeRole role, int size, int gap) {
    const QIcon glyph = icon(name, role);
    // An unknown name clears the button's icon rather than leaving the former one; the icon size
    // below is set either way.
    button->setIcon(glyph.isNull() ? QIcon() : QIcon(new SpacedIconEngine(glyph, gap)));
    // The width includes the gap so that the glyph keeps its full size: 20 with a gap of 6 asks
    // for 26 by 20, of which the engine gives the glyph 20.
    button->setIconSize(QSize(size + gap, size));
}

QString resourcePath(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

// The first question about a name loads and parses its SVG; later ones are a hash lookup.
bool exists(const QString& name) { return !name.isEmpty() && rendererFor(name) != nullptr; }

QIcon icon(const QString& name, const QColor& colour) {
    if (!exists(name))
        return {};
    return QIcon(new TintedSvgIconEngine(name, IconInk{std::nullopt, colour}));
}

QIcon icon(const QString& name, ThemeRole role, qreal opacity) {
    if (!exists(name))
        return {};
    return QIcon(new TintedSvgIconEngine(name, IconInk{role, QColor(), opacity}));
}

Ink roleInk(ThemeRole role, qreal opacity) {
    // The function holds the role, not a colour, so each call reads the theme current at that
    // moment.
    return [role, opacity] { return roleColour(role, opacity); };
}

QIcon icon(const QString& name, Ink ink) {
    // An empty function is refused here, since IconInk would pass over it and fall back to a fixed
    // colour that was never set.
    if (!exists(name) || !ink)
        return {};
    return QIcon(new TintedSvgIconEngine(name, IconInk{std::nullopt, QColor(), 1.0, std::move(ink)}));
}

QPixmap pixmap(const QString& name, const QColor& colour, int logicalSize, qreal devicePixelRatio) {
    if (logicalSize <= 0 || !exists(name))
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded to whole device pixels: 15 logical pixels at 1.25 are 18.75, rendered as 19. A ratio
    // of zero or less counts as 1.
    const int side = qRound(logicalSize * dpr);
    QPixmap pm = cachedPixmap(name, colour, QSize(side, side));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QPixmap pixmap(const QString& name, ThemeRole role, int logicalSize, qreal devicePixelRatio) {
    return pixmap(name, themeColour(ThemeColors::current(), role), logicalSize, devicePixelRatio);
}

}  // namespace Icons
