#pragma once

#include <QDir>

// The contact sheet beside the screenshots: OUT/index.html shows every PNG
// of OUT with its name, grouped by workspace, then those of OUT's
// sub-folders (the same screens in other window sizes) the same way.
namespace ScreenshotIndex {

// The workspace a shot belongs to, from its name ("player-proof-locked": Player).
QString workspaceOf(const QString& shotName);

// Writes OUT/index.html; false when it cannot be written.
bool write(const QDir& out);

}  // namespace ScreenshotIndex
