#pragma once

#include <QString>

// What every toast layer does to a title or a body before it shows it. The
// texts come from partners: a NUL would cut them short (or break the message
// that carries them), and a text of megabytes would make a toast nobody can
// read and a call the desktop may refuse.
namespace ToastText {

constexpr int kLongestText = 1000;

// NUL characters removed, then cut at kLongestText characters without
// splitting a surrogate pair.
QString sanitized(const QString& text);

}  // namespace ToastText
