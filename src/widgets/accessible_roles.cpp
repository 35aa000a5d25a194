#include "widgets/accessible_roles.h"

#include "widgets/card.h"
#include "widgets/draggable_dialog.h"
#include "widgets/list_entry_announcer.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFrame>
#include <QLabel>

namespace {

constexpr const char* kNoticeProperty = "_quenvixNotice";

// A card, a frame inside a window, or an in-window panel: a grouping or a
// dialog, never a window of its own.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty() && role() == QAccessible::Dialog)
            text = dialogTitle();
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The window behind an open panel takes no input until it closes.
        state.modal = role() == QAccessible::Dialog;
        return state;
    }

private:
    // A dialog is named by its title, as a window is: the title it was given,
    // else the first label that heads it.
    QString dialogTitle() const {
        if (const auto* dialog = qobject_cast<const OverlayDialog*>(widget()))
            if (!dialog->title().isEmpty())
                return dialog->title();
        if (const auto* dialog = qobject_cast<const DraggableDialog*>(widget()))
            if (!dialog->title().isEmpty())
                return dialog->title();
        for (const QLabel* label : widget()->findChildren<QLabel*>()) {
            const QString labelRole = label->property("role").toString();
            if ((labelRole == QLatin1String("title") || labelRole == QLatin1String("heading")) &&
                !label->text().isEmpty())
                return label->text();
        }
        return {};
    }
};

// A drop-down named by its label, whose current entry is its value and its
// text: the text interface is what the desktop bridge carries to a reader.
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        announceEntryChanges(box);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        QStringList names{showMenuAction(), pressAction()};
        if (box()->focusPolicy() != Qt::NoFocus)
            names.append(setFocusAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (!box()->isEnabled())
            return;
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else if (action == setFocusAction())
            box()->setFocus(Qt::OtherFocusReason);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The text interface: the current entry, read only, with the caret at its start.
    QString text(int startOffset, int endOffset) const override {
        const QString entry = box()->currentText();
        if (endOffset < 0 || endOffset > entry.size())
            endOffset = int(entry.size());
        startOffset = qBound(0, startOffset, endOffset);
        return entry.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    // A reader that keeps the text it read hears of every new entry. The
    // interface can be made again for the same box; the box is told once.
    static void announceEntryChanges(QComboBox* box) {
        static const char* const kAnnounced = "_quenvixAnnouncesEntry";
        if (box->property(kAnnounced).toBool())
            return;
        box->setProperty(kAnnounced, true);
        QObject::connect(box, &QComboBox::currentTextChanged, box,
                         [box, shown = box->currentText()](const QString& entry) mutable {
                             if (QAccessible::isActive()) {
                                 QAccessibleTextUpdateEvent event(box, 0, shown, entry);
                                 QAccessible::updateAccessibility(&event);
                             }
                             shown = entry;
                         });
    }
};

// A notice, named by its text.
class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                text = label->text();
        return text;
    }
};

QAccessibleInterface* programAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("OverlayPanel"))
        return new ContainerAccessible(widget, QAccessible::Dialog);
    // A notice reaches the reader as it shows, with its text, without moving the
    // focus: the desktop's readers speak a notification when it shows (an
    // alert only when it takes the focus, as a dialog does).
    if (className == QLatin1String("FloatingNotice") || className == QLatin1String("StoreFailureBanner") ||
        widget->property(kNoticeProperty).toBool())
        return new NoticeAccessible(widget);
    if (className == QLatin1String("Card"))
        return new ContainerAccessible(widget, QAccessible::Grouping);
    // Reached for QFrame itself and for every frame-based class Qt has no interface of its own for.
    if (className == QLatin1String("QFrame") && !widget->isWindow()) {
        const auto shape = static_cast<QFrame*>(widget)->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine)
            return new QAccessibleWidget(widget, QAccessible::Separator);
        return new ContainerAccessible(widget, QAccessible::Grouping);
    }
    if (className == QLatin1String("QComboBox")) {
        auto* box = static_cast<QComboBox*>(widget);
        return box->isEditable() ? nullptr : new ComboBoxAccessible(box);
    }
    return nullptr;
}

}  // namespace

namespace AccessibleRoles {

void install() {
    static const bool installed = (QAccessible::installFactory(&programAccessible), true);
    Q_UNUSED(installed);
    ListEntryAnnouncer::install();
}

void markAsNotice(QWidget* widget) { widget->setProperty(kNoticeProperty, true); }

}  // namespace AccessibleRoles
