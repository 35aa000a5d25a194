#pragma once

class QWidget;

// A screen that hides the rest of the application in its window: the
// calculator disguise and the lock screen. While a window has a cover, no
// notice, dialog or page asked for from outside the cover shows in it: a
// notice is dropped, a dialog is closed unanswered as it opens, a page is
// dropped as it is pushed. What the cover itself opens shows as usual.
namespace ScreenCover {

// Makes `cover` (a widget of the window) the window's cover, or lifts the
// cover with null. A new cover drops what was showing over the window.
void set(QWidget* window, QWidget* cover);
// The window's cover, or null.
QWidget* of(const QWidget* anyWidgetInTheWindow);
// Whether what `context` asks to show must stay hidden: its window has a
// cover and `context` is not part of it.
bool hides(const QWidget* context);

}  // namespace ScreenCover
