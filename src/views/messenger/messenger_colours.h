#pragma once

#include "core/theme/accent.h"
#include "widgets/theme_colors.h"

#include <QColor>

// The fixed accents the messenger screens name (everything else comes from the theme).
namespace MessengerColours {
// Pending pairing requests: the banner, the VIEW button and the directory badge.
inline QColor amber() { return accentColour(Accent::amber, ThemeColors::current()); }
// The unread badge of a conversation row.
inline QColor unreadPurple() { return QColor(0x9C, 0x27, 0xB0); }
}  // namespace MessengerColours
