#pragma once

#include <QString>

// Puts text on the system clipboard. A secret is marked so clipboard
// managers leave it out of their history, and is taken off the clipboard
// after a while when the clipboard still holds it.
namespace SecretClipboard {
void copyText(const QString& text);
void copySecret(const QString& secret);
// How long a secret stays on the clipboard (30 s; tests shorten it).
int& clearAfterMs();
}  // namespace SecretClipboard
