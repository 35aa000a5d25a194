#pragma once

#include "core/theme/theme_role.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <functional>

// The bundled SVG icons (":/icons/<name>.svg", drawn in black) in any colour.
// Icons are drawn on demand at the device pixel ratio they are shown at, so
// they stay crisp on high-DPI screens and when a window moves between screens.
namespace Icons {

// A colour asked for each time an icon is drawn: an accent of the theme in
// force then, which no single role of the theme names.
using Ink = std::function<QColor()>;

// The ink of a role of the theme in force when drawn, its alpha scaled by `opacity`.
Ink roleInk(ThemeRole role, qreal opacity = 1.0);

// A QIcon that renders the named icon in `colour` at whatever size and pixel
// ratio it is asked for. The Disabled mode draws the colour at reduced opacity.
// An unknown name gives a null icon. For colours that must not follow the
// theme; an icon in a theme colour takes the role instead.
QIcon icon(const QString& name, const QColor& colour);

// The named icon in the colour that `role` has in the theme in force at the
// moment it is drawn, its alpha scaled by `opacity`: a widget sets it once and
// repaints in the new colour on a theme change (which every widget is sent as
// QEvent::PaletteChange). The role is always read from the application's
// current theme (ThemeColors::current()), whether the icon is painted onto a
// widget or a style asks it for a pixmap with no widget at hand: the
// application shows one theme at a time, never one per widget.
QIcon icon(const QString& name, ThemeRole role, qreal opacity = 1.0);

// The named icon in whatever colour `ink` gives at the moment it is drawn.
QIcon icon(const QString& name, Ink ink);

// The named icon as a square pixmap of `logicalSize` logical pixels at
// `devicePixelRatio`. Rendered pixmaps are kept in QPixmapCache. An unknown
// name gives a null pixmap.
QPixmap pixmap(const QString& name, const QColor& colour, int logicalSize, qreal devicePixelRatio = 1.0);
// As above, in the colour `role` has in the theme in force now: for what is
// painted afresh each time (a delegate, a paintEvent). A label that shows an
// icon is an IconLabel (widgets/icon_label.h), which does this at each paint.
QPixmap pixmap(const QString& name, ThemeRole role, int logicalSize, qreal devicePixelRatio = 1.0);

// Whether the icon is bundled.
bool exists(const QString& name);

// The resource path of an icon (whether or not it exists).
QString resourcePath(const QString& name);

}  // namespace Icons
