#pragma once

#include <functional>

class QObject;
class QWidget;

// Work that must not hold up the first frame: what no one can see before the
// window is on screen (a dialog over it, the cards just outside the view)
// waits until the window has been painted once, and then runs in the next
// event-loop turn, so that painting is not delayed either.
namespace firstpaint {

// Whether `widget`'s window has been painted since it was made.
bool windowPainted(const QWidget* widget);

// Runs `action` in the turn after `widget`'s window was first painted, or in
// the next turn when that happened already. Nothing runs once `context` is
// gone. A window that is never shown never runs it.
void afterWindowPainted(const QWidget* widget, QObject* context, std::function<void()> action);

}  // namespace firstpaint
