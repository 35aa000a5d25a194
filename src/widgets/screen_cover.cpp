/*
 * Keeps one table from each covered top-level window to its cover, which set() writes and of() and
 * hides() read. Covers are held by QPointer, so a destroyed cover reads as null and its window
 * counts as uncovered.
 */
#include "widgets/screen_cover.h"

#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

QHash<const QWidget*, QPointer<QWidget>>& covers() {
    static QHash<const QWidget*, QPointer<QWidget>> table;
    return table;
}

}  // namespace

namespace ScreenCover {

void set(QWidget* window, QWidget* cover) {
    if (!window)
        return;
    window = window->window();
    if (!cover) {
        covers().remove(window);
        return;
    }
    // A window already in the table has its clean-up connection, so replacing its cover adds no
    // second one.
    const bool known = covers().contains(window);
    covers().insert(window, cover);
    if (!known)
        QObject::connect(window, &QObject::destroyed, [window] { covers().remove(window); });
    for (FloatingNotice* notice : window->findChildren<FloatingNotice*>(QString(), Qt::FindDirectChildrenOnly)) {
        notice->hide();
        notice->fadeMs = 0;
        notice->dismiss();
    }
    if (OverlayDialogHost* host = OverlayDialogHost::existing(window)) {
        // Walks a local copy from its end, so a panel leaving the host's list during done() cannot
        // upset the loop.
        const QList<OverlayPanel*> open = host->panels();
        for (auto it = open.crbegin(); it != open.crend(); ++it)
            if (!cover->isAncestorOf(*it))
                (*it)->done();
    }
}

QWidget* of(const QWidget* anyWidgetInTheWindow) {
    if (!anyWidgetInTheWindow)
        return nullptr;
    const QPointer<QWidget> cover = covers().value(anyWidgetInTheWindow->window());
    return cover.data();
}

bool hides(const QWidget* context) {
    const QWidget* cover = of(context);
    // isAncestorOf() does not count the widget itself, hence the separate comparison.
    return cover && context != cover && !cover->isAncestorOf(context);
}

}  // namespace ScreenCover
