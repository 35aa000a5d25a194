#pragma once

#include <QString>

// Texts the pack library and the pack studio share.
namespace PackTexts {

inline const QString kRandomPool = QStringLiteral("Random Pool");
inline const QString kManualOnly = QStringLiteral("Manual Only");

inline QString randomDrawTooltip(bool inPool) {
    return inPool ? QStringLiteral("Random Draw: Enabled (Tap to exclude from random draws)")
                  : QStringLiteral("Random Draw: Disabled (Tap to include in random draws)");
}

}  // namespace PackTexts
