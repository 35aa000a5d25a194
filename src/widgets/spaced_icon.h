#pragma once

#include "core/theme/theme_role.h"

#include <QString>

class QAbstractButton;

namespace Icons {

// Gives `button` the named icon (see Icons::icon), `size` pixels square, in the
// colour `role` has in the theme in force when it is painted, with `gap`
// pixels of room before its text: the style leaves only four.
void setSpacedIcon(QAbstractButton* button, const QString& name, ThemeRole role, int size = 18, int gap = 6);

}  // namespace Icons
