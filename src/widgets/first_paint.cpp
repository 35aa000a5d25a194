/*
 * Holds an action back until the window of a widget has had its first paint event. A property on
 * the window remembers that event: before it, each call adds a watcher of its own to the window;
 * after it, actions are queued directly. Either way they run from the event loop, not inside the
 * call.
 */
#include "widgets/first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr const char* kPaintedProperty = "_quenvix_window_painted";

// Lives on the window until its first paint event, then hands the action to
// the event loop and goes.
class PaintWatcher : public QObject {
public:
    // Owned by the window, so if that is destroyed unpainted, the watcher goes too and the action
    // never runs.
    PaintWatcher(QWidget* window, QObject* context, std::function<void()> action)
        : QObject(window), _context(context), _action(std::move(action)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->setProperty(kPaintedProperty, true);
            // The filter runs before the window handles the event, so the timer puts the action
            // after this paint. Without its context the action is dropped.
            if (_context)
                QTimer::singleShot(0, _context, std::move(_action));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QObject> _context;
    std::function<void()> _action;
};

}  // namespace

namespace firstpaint {

bool windowPainted(const QWidget* widget) { return widget && widget->window()->property(kPaintedProperty).toBool(); }

void afterWindowPainted(const QWidget* widget, QObject* context, std::function<void()> action) {
    if (!widget || !context)
        return;
    if (windowPainted(widget)) {
        QTimer::singleShot(0, context, std::move(action));
        return;
    }
    new PaintWatcher(widget->window(), context, std::move(action));
}

}  // namespace firstpaint
