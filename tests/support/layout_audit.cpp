#include "support/layout_audit.h"

#include "widgets/chip.h"
#include "widgets/elided_label.h"
#include "widgets/eliding_button.h"
#include "widgets/nav_bar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace LayoutAudit {

namespace {

// A pixel of slack for rounding in layouts.
constexpr int kSlack = 1;

// The parts a compound control is built of are that control's business.
bool isPartOfControl(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QTabBar*>(parent) || qobject_cast<const QLineEdit*>(parent) ||
            qobject_cast<const QCalendarWidget*>(parent))
            return true;
    return false;
}

bool isControl(const QWidget* widget) {
    if (qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QMenu*>(widget) || isPartOfControl(widget))
        return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget))
        return true;
    // A scroll area's viewport takes focus for its area; the area itself is the control.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()))
        if (area->viewport() == widget)
            return false;
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// A viewport shows part of its content and scrolls to the rest.
bool scrollsVertically(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

QList<QWidget*> visibleControls(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisible() && widget->window() == window && isControl(widget))
            controls.append(widget);
    return controls;
}

QString where(const QWidget* control, const QWidget* window) {
    const QPoint at = control->mapTo(window, QPoint(0, 0));
    return QStringLiteral("x %1 to %2, y %3 to %4")
        .arg(at.x())
        .arg(at.x() + control->width())
        .arg(at.y())
        .arg(at.y() + control->height());
}

// The first parent (the window included) that cuts `control`, or null.
const QWidget* clippingParent(const QWidget* control, const QWidget* window) {
    // Once inside a scrolled viewport, up and down are the scrolling's business
    // for the viewport and every parent around it.
    bool scrolled = false;
    for (const QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        scrolled = scrolled || scrollsVertically(parent);
        const QRect inParent(control->mapTo(parent, QPoint(0, 0)), control->size());
        const bool sideways = inParent.left() < -kSlack || inParent.right() > parent->width() - 1 + kSlack;
        const bool upOrDown = inParent.top() < -kSlack || inParent.bottom() > parent->height() - 1 + kSlack;
        if (sideways || (upOrDown && !scrolled))
            return parent;
        if (parent == window)
            break;
    }
    return nullptr;
}

// A label that names the field: its buddy, or its row's label in a form.
bool hasLabel(QWidget* field, QWidget* window) {
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == field)
            return true;
    for (const QWidget* parent = field->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* form = qobject_cast<QFormLayout*>(parent->layout()))
            if (form->labelForField(field))
                return true;
    return false;
}

// Shown, with room given to it, in `window` itself (not in a pop-up of its own).
bool shownIn(const QWidget* widget, const QWidget* window) {
    return widget->isVisible() && widget->window() == window && widget->width() > 0 && widget->height() > 0;
}

QString cutEntry(const QWidget* widget, const QString& whole, const QWidget* window) {
    return QStringLiteral("%1 '%2' \"%3\" cut to %4 px at %5")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), whole)
        .arg(widget->width())
        .arg(where(widget, window));
}

// A one-line label showing plain text it has no room for: the label clips it.
bool plainLabelClipped(const QLabel* label) {
    if (label->wordWrap() || !label->pixmap().isNull() || label->text().isEmpty() ||
        label->text().contains(QLatin1Char('\n')) || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return false;
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    return label->fontMetrics().horizontalAdvance(label->text()) > room + kSlack;
}

bool isSeparator(const QLabel* label) {
    const QString text = label->text().trimmed();
    return text == QStringLiteral("\u2022") || text == QStringLiteral("\u00B7");
}

}  // namespace

// Exclusive choices (radio buttons of a group) are one Tab stop, the checked or
// last focused one; the arrows move between them. Qt takes the others off Tab.
bool groupHasTabStop(const QAbstractButton* button) {
    if (!button->isCheckable())
        return false;
    QList<QAbstractButton*> members;
    if (const QButtonGroup* group = button->group(); group && group->exclusive())
        members = group->buttons();
    else if (button->autoExclusive() && button->parentWidget())
        members = button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    return std::any_of(members.cbegin(), members.cend(), [&](const QAbstractButton* other) {
        return other != button && other->isCheckable() && other->isVisible() && other->isEnabled() &&
               (other->focusPolicy() & Qt::TabFocus);
    });
}

QString describe(const QWidget* control) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    else if (const auto* box = qobject_cast<const QComboBox*>(control))
        text = box->currentText();
    else if (const auto* field = qobject_cast<const QLineEdit*>(control))
        text = field->placeholderText();
    return QStringLiteral("%1 '%2' \"%3\"")
        .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName(), text.left(40));
}

QStringList controlsOutside(QWidget* window) {
    QStringList outside;
    for (const QWidget* control : visibleControls(window))
        if (const QWidget* parent = clippingParent(control, window))
            outside.append(QStringLiteral("%1 at %2, cut by %3 (%4 wide)")
                               .arg(describe(control), where(control, window),
                                    parent == window ? QStringLiteral("the window") : describe(parent))
                               .arg(parent->width()));
    return outside;
}

QStringList controlsWithoutName(QWidget* window) {
    QStringList unnamed;
    for (QWidget* control : visibleControls(window)) {
        // A list or text area is named by what it holds; the rest need a name.
        if (qobject_cast<QAbstractItemView*>(control) || qobject_cast<QTextEdit*>(control) ||
            qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QAbstractScrollArea*>(control) ||
            qobject_cast<QTabBar*>(control) || qobject_cast<QTabWidget*>(control))
            continue;
        // A drop-down's current entry is not its name; a field's hint may be.
        if (const auto* field = qobject_cast<QLineEdit*>(control); field && !field->placeholderText().isEmpty())
            continue;
        const bool named = qobject_cast<QComboBox*>(control) || qobject_cast<QLineEdit*>(control) ||
                                   qobject_cast<QAbstractSpinBox*>(control)
                               ? !control->accessibleName().isEmpty() || hasLabel(control, window)
                               : [&] {
                                     QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
                                     return face && !face->text(QAccessible::Name).trimmed().isEmpty();
                                 }();
        if (!named)
            unnamed.append(QStringLiteral("%1 at %2").arg(describe(control), where(control, window)));
    }
    return unnamed;
}

QStringList controlsBeyondTab(QWidget* window) {
    QStringList unreachable;
    for (QWidget* control : visibleControls(window)) {
        if (!control->isEnabled() || (control->focusPolicy() & Qt::TabFocus) ||
            control->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (const auto* chip = qobject_cast<const Chip*>(control); chip && !chip->isInteractive())
            continue;
        if (const auto* choice = qobject_cast<const QAbstractButton*>(control); choice && groupHasTabStop(choice))
            continue;
        // A screen that takes its keys typed (the calculator) needs no Tab stop per button.
        bool typed = false;
        for (const QWidget* parent = control->parentWidget(); parent && !typed; parent = parent->parentWidget())
            typed = parent->property("takesTypedKeys").toBool();
        if (typed)
            continue;
        // A control whose clicks its parent takes (a card's passive parts) is that parent's.
        if (const auto* button = qobject_cast<const QAbstractButton*>(control->parentWidget());
            button && button->focusPolicy() & Qt::TabFocus)
            continue;
        unreachable.append(QStringLiteral("%1 at %2").arg(describe(control), where(control, window)));
    }
    return unreachable;
}

QStringList textsCut(QWidget* window) {
    QStringList cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!shownIn(widget, window) || isPartOfControl(widget))
            continue;
        if (const auto* bar = qobject_cast<const NavBar*>(widget)) {
            for (int index = 0; index < bar->count(); ++index)
                if (bar->shownLabel(index) != bar->destinations().at(index).label)
                    cut.append(cutEntry(bar->button(index), bar->destinations().at(index).label, window));
        } else if (const auto* elided = qobject_cast<const ElidedLabel*>(widget)) {
            if (elided->text() != elided->fullText())
                cut.append(cutEntry(elided, elided->fullText(), window));
        } else if (const auto* chip = qobject_cast<const Chip*>(widget)) {
            // A chip given less than its text needs draws the text with an ellipsis,
            // unless it wraps it onto the lines it was given the height of.
            const bool wrappedWhole =
                chip->hasHeightForWidth() && chip->height() >= chip->heightForWidth(chip->width());
            if (!chip->text().isEmpty() && chip->width() < chip->sizeHint().width() - kSlack && !wrappedWhole)
                cut.append(cutEntry(chip, chip->text(), window));
        } else if (const auto* button = qobject_cast<const ElidingButton*>(widget)) {
            // A wrapping button shows its text whole on lines of their own, if given their height.
            QString shown = QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
            if (button->hasHeightForWidth())
                shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const bool tooLow =
                button->hasHeightForWidth() && button->height() < button->heightForWidth(button->width());
            if (shown != button->fullText() || tooLow)
                cut.append(cutEntry(button, button->fullText(), window));
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (plainLabelClipped(label))
                cut.append(cutEntry(label, label->text(), window));
        }
    }
    return cut;
}

QStringList separatorsAlone(QWidget* window) {
    QStringList alone;
    for (const QLabel* separator : window->findChildren<QLabel*>()) {
        if (!shownIn(separator, window) || !isSeparator(separator))
            continue;
        // Its neighbours on its line: siblings that share some of its height.
        const QRect own = separator->geometry();
        bool before = false;
        bool after = false;
        for (const QWidget* sibling : separator->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling == separator || !shownIn(sibling, window))
                continue;
            const QRect other = sibling->geometry();
            if (other.bottom() < own.top() || other.top() > own.bottom())
                continue;
            before = before || other.right() < own.left();
            after = after || other.left() > own.right();
        }
        if (!before || !after)
            alone.append(QStringLiteral("%1 '%2' at %3")
                             .arg(QString::fromLatin1(separator->metaObject()->className()), separator->objectName(),
                                  where(separator, window)));
    }
    return alone;
}

}  // namespace LayoutAudit
