#include "widgets/list_entry_announcer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {

// The first entry that can be current, as the view's own cursor finds it.
QModelIndex firstEntry(const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (index.flags() & Qt::ItemIsEnabled)
            return index;
    }
    return {};
}

void enterList(QAbstractItemView* view) {
    if (!view->currentIndex().isValid() && view->selectionModel())
        if (const QModelIndex first = firstEntry(view); first.isValid())
            view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    // Qt tells of the list itself once the focus moved, after everything the
    // focus change set off: the entry is told after that, or the reader would
    // take the list's announcement for the last word.
    QTimer::singleShot(0, view, [view = QPointer<QAbstractItemView>(view)] {
        if (view && view->hasFocus())
            ListEntryAnnouncer::announceCurrent(view);
    });
}

}  // namespace

namespace ListEntryAnnouncer {

void install() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (auto* view = qobject_cast<QAbstractItemView*>(now))
            enterList(view);
    });
}

void announceCurrent(QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    // A table's cells are counted by the rows under its root; a branch deeper in a tree is not told here.
    if (!current.isValid() || current.parent() != view->rootIndex() || !QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* entry = table ? table->cellAt(current.row(), current.column()) : nullptr;
    const int child = entry ? list->indexOfChild(entry) : -1;
    if (child < 0)
        return;
    QAccessibleEvent renamed(view, QAccessible::NameChanged);
    renamed.setChild(child);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

}  // namespace ListEntryAnnouncer
