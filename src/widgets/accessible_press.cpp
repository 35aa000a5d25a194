/*
 * Lets assistive technology press a plain widget that handles clicks itself. Installing attaches a
 * child object holding the callbacks and role, and registers a factory with Qt once. When Qt asks
 * for a widget's accessible interface, the factory looks for that child and, if it finds one,
 * builds an interface that reads its state and forwards the press to it.
 */
#include "widgets/accessible_press.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, const AccessiblePress* press) : QAccessibleWidget(widget, press->role()) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Looked up on each call rather than stored, so the interface holds no pointer that could
        // outlive the press object.
        if (const AccessiblePress* press = AccessiblePress::of(widget())) {
            state.expandable = press->isExpandable();
            state.expanded = press->isExpanded();
            // A closed header reports expandable and collapsed, an open one expandable and
            // expanded; without an expanded callback all three stay false.
            state.collapsed = press->isExpandable() && !press->isExpanded();
        }
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // A disabled widget ignores the press, as it would a click.
        if (const AccessiblePress* press = AccessiblePress::of(widget()); press && widget()->isEnabled())
            press->press();
    }
};

// Qt tries class names from the most derived upwards, so answering only at QWidget leaves widgets
// with a more specific interface to their own. Null passes the request on.
QAccessibleInterface* pressableAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    const AccessiblePress* press = AccessiblePress::of(object);
    return press ? new PressableAccessible(static_cast<QWidget*>(object), press) : nullptr;
}

}  // namespace

AccessiblePress::AccessiblePress(QWidget* widget, std::function<void()> press, std::function<bool()> expanded,
                                 QAccessible::Role role)
    : QObject(widget), _press(std::move(press)), _expanded(std::move(expanded)), _role(role) {
    setObjectName(QStringLiteral("accessiblePress"));
}

AccessiblePress* AccessiblePress::install(QWidget* widget, std::function<void()> press, std::function<bool()> expanded,
                                          QAccessible::Role role) {
    static const bool installed = (QAccessible::installFactory(&pressableAccessible), true);
    Q_UNUSED(installed);
    // Owned by the widget as its child. It has to exist before the query below, which may create
    // the interface on the spot and needs to find it.
    auto* made = new AccessiblePress(widget, std::move(press), std::move(expanded), role);
    // An interface made before (setting a name announces it) would hide the press; it is made again.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
        existing && !dynamic_cast<PressableAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    return made;
}

// Direct children only, so a container does not pick up the press of a widget nested inside it.
AccessiblePress* AccessiblePress::of(const QObject* widget) {
    return widget ? widget->findChild<AccessiblePress*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AccessiblePress::press() const {
    // Calling an empty std::function would throw.
    if (_press)
        _press();
}
