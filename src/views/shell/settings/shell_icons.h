#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The icons the lock, the decoy and the settings need beyond the bundled
// set ("lock_open", "volume_off", "music_note", "help_outline",
// "battery_saver", "fingerprint"), drawn like the bundled ones; any other
// name is taken from the bundled set.
namespace ShellIcons {
QPixmap pixmap(const QString& name, const QColor& colour, int logicalSize, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& name, const QColor& colour);
}  // namespace ShellIcons
