#pragma once

#include <QAccessible>
#include <QObject>

#include <functional>

class QWidget;

// Gives a widget that acts on a click or a key of its own (a card's header,
// say) the accessible role and the press action of a button, so assistive
// technology can name it and press it as the pointer and the keyboard can.
class AccessiblePress : public QObject {
    Q_OBJECT
public:
    // `press` runs on the accessible press; `expanded`, when given, says
    // whether what the widget opens is open (an expandable header).
    static AccessiblePress* install(QWidget* widget, std::function<void()> press, std::function<bool()> expanded = {},
                                    QAccessible::Role role = QAccessible::Button);
    static AccessiblePress* of(const QObject* widget);

    void press() const;
    bool isExpandable() const { return static_cast<bool>(_expanded); }
    bool isExpanded() const { return _expanded && _expanded(); }
    QAccessible::Role role() const { return _role; }

private:
    AccessiblePress(QWidget* widget, std::function<void()> press, std::function<bool()> expanded,
                    QAccessible::Role role);

    std::function<void()> _press;
    std::function<bool()> _expanded;
    QAccessible::Role _role;
};
