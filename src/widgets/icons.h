#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The bundled SVG icons (":/icons/<name>.svg", drawn in black) in any colour.
// Icons are drawn on demand at the device pixel ratio they are shown at, so
// they stay crisp on high-DPI screens and when a window moves between screens.
namespace Icons {

// A QIcon that renders the named icon in `colour` at whatever size and pixel
// ratio it is asked for. The Disabled mode draws the colour at reduced opacity.
// An unknown name gives a null icon.
QIcon icon(const QString& name, const QColor& colour);

// The named icon as a square pixmap of `logicalSize` logical pixels at
// `devicePixelRatio`. Rendered pixmaps are kept in QPixmapCache. An unknown
// name gives a null pixmap.
QPixmap pixmap(const QString& name, const QColor& colour, int logicalSize, qreal devicePixelRatio = 1.0);

// Whether the icon is bundled.
bool exists(const QString& name);

// The resource path of an icon (whether or not it exists).
QString resourcePath(const QString& name);

}  // namespace Icons
