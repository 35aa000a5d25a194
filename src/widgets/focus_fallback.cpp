/*
 * Finds a control for the focus to land on after its holder has gone. A caller records the lineage
 * while the widget still exists and later passes it to nearestSafeStop, which searches each
 * surviving visible ancestor in turn.
 */
#include "widgets/focus_fallback.h"

namespace {

constexpr const char* kTrap = "_quenvixFocusTrap";

}  // namespace

namespace FocusFallback {

void markAsTrap(QWidget* control) { control->setProperty(kTrap, true); }

bool isTrap(const QWidget* control) { return control->property(kTrap).toBool(); }

bool takesFallenFocus(const QWidget* widget) {
    // A widget with a focus proxy is passed over, as the focus would go on to the proxy unchecked.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy() && !isTrap(widget);
}

QWidget* firstSafeStop(QWidget* container) {
    if (!container)
        return nullptr;
    int guard = 0;
    // The focus chain runs through the whole window, hence the ancestor test; the guard bounds the
    // walk.
    for (QWidget* w = container->nextInFocusChain(); w && w != container && guard < 100000;
         w = w->nextInFocusChain(), ++guard)
        if (container->isAncestorOf(w) && takesFallenFocus(w))
            return w;
    return takesFallenFocus(container) ? container : nullptr;
}

QList<QPointer<QWidget>> lineage(QWidget* widget) {
    QList<QPointer<QWidget>> line;
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        line.append(w);
    return line;
}

QWidget* nearestSafeStop(const QList<QPointer<QWidget>>& lineage) {
    for (const QPointer<QWidget>& ancestor : lineage)
        if (ancestor && ancestor->isVisible())
            if (QWidget* stop = firstSafeStop(ancestor))
                return stop;
    return nullptr;
}

}  // namespace FocusFallback
