#pragma once

#include <QString>

// What the pairing screen and the settings page say about a new identity.
namespace IdentityTexts {

// A new code that did not take effect: some partner could not be told.
inline QString keptNotice() {
    return QStringLiteral("Not every partner could be told of a new code, so the code and passphrase stay as they "
                          "were. Try again when the relay answers.");
}

}  // namespace IdentityTexts
