#pragma once

#include <QString>

// What the pairing screen and the settings page say about a new identity.
namespace IdentityTexts {

// The question before a new code is generated.
inline QString newCodeQuestion() {
    return QStringLiteral(
        "An automatic migration update will be sent to every contact you have not blocked; a "
        "blocked contact is sent it when you unblock it. The new code takes effect only when every "
        "unblocked contact was told; a contact told already is then told to stay, and is sent that "
        "again until it is reached.");
}

// A new code that did not take effect: some partner could not be told.
inline QString keptNotice() {
    return QStringLiteral(
        "Not every partner could be told of a new code, so the code and passphrase stay as they "
        "were. Try again when the relay answers.");
}

}  // namespace IdentityTexts
