#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Hands every event of the watched object to a function, for tests that must
// look at a widget at the moment something happens to it (its first paint).
class EventWatcher : public QObject {
public:
    EventWatcher(QObject* watched, std::function<void(QEvent*)> seen) : QObject(watched), _seen(std::move(seen)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        _seen(event);
        return false;
    }

private:
    std::function<void(QEvent*)> _seen;
};
