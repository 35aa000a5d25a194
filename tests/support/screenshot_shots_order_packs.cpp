/*
 * Drives the Director's Packs tab through its dialogs and pages and saves a picture at each stop.
 * The rhythm is to change the UI, call settle(), save under a name and close what was opened, so
 * the next shot starts from the plain tab. The id of the first pack is kept from the middle part,
 * and the final loop uses it to open that pack in the studio at both widths. If the middle part
 * finds no pack card, the run ends there.
 */
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "support/screenshot_shots.h"
#include "views/director/packs/directive_editor.h"
#include "views/director/packs/pack_card.h"
#include "views/director/packs/pack_manager_view.h"
#include "views/director/packs/pack_studio_view.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"
#include "widgets/page_stack.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The Director's tabs: Control, Quests, Packs, Partners, Chat.
constexpr int kDirectorPacksTab = 2;

void closeDialogs(QWidget* root) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(root))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

PackManagerView* libraryOf(QWidget* root) { return root ? root->findChild<PackManagerView*>() : nullptr; }

}  // namespace

// Shots of the order-pack library, the pack studio, the directive editor and their questions.
void ScreenshotRunner::_orderPackShots() {
    for (const auto& [size, suffix] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        HomeScreen* home = openHome(AppRole::director, size);
        home->selectTab(kDirectorPacksTab);
        settle();
        save(QStringLiteral("order-packs-library-") + suffix);
        PackManagerView* library = libraryOf(root());
        // A profile with no packs still gets the collapsed shot saved above; just the expanded one
        // is left out.
        if (!library || library->cards().isEmpty())
            continue;
        library->cards().first()->setExpanded(true);
        settle();
        save(QStringLiteral("order-packs-library-expanded-") + suffix);
    }

    HomeScreen* home = openHome(AppRole::director, wide);
    home->selectTab(kDirectorPacksTab);
    settle();
    PackManagerView* library = libraryOf(root());
    if (!library || library->cards().isEmpty())
        return;
    // Held as a value, because the last loop needs it after openHome() has run again and the
    // library has been looked up anew.
    const QString firstId = library->cards().first()->pack().id;

    // Asks first; the question is closed unanswered, as the same pack must still exist for
    // editPack(firstId) below.
    library->deletePack(firstId);
    settle();
    save(QStringLiteral("order-packs-delete-question"));
    closeDialogs(root());
    settle();

    // The studio, new and editing.
    library->createPack();
    settle();
    save(QStringLiteral("order-packs-studio-new"));
    if (auto* studio = qobject_cast<PackStudioView*>(PageStack::of(library)->topPage())) {
        studio->findChild<QLineEdit*>(QStringLiteral("studioTitle"))->setText(QStringLiteral("Evening Wind-Down"));
        studio->_showAddEditOrderDialog();
        settle();
        save(QStringLiteral("order-packs-directive-editor-new"));
        closeDialogs(root());
        settle();
        PageStack::of(library)->back();  // the title makes it an unsaved change
        settle();
        save(QStringLiteral("order-packs-studio-leave-guard"));
        closeDialogs(root());
        // back() raises the question while the page stays on the stack, so pop() is what takes the
        // studio off.
        PageStack::of(library)->pop();
        settle();
    }

    for (const auto& [size, suffix] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        home = openHome(AppRole::director, size);
        home->selectTab(kDirectorPacksTab);
        settle();
        library = libraryOf(root());
        if (!library)
            continue;
        library->editPack(firstId);
        settle();
        save(QStringLiteral("order-packs-studio-edit-") + suffix);
        auto* studio = qobject_cast<PackStudioView*>(PageStack::of(library)->topPage());
        // At least one order is needed, since the order at index 0 is edited below.
        if (!studio || studio->orders().isEmpty())
            continue;
        auto* scroll = studio->findChild<QScrollArea*>(QStringLiteral("studioScroll"));
        // The settle() after editPack() comes first so that the page is laid out and maximum() is
        // its real end.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        save(QStringLiteral("order-packs-studio-edit-bottom-") + suffix);
        studio->_showAddEditOrderDialog(0);
        settle();
        save(QStringLiteral("order-packs-directive-editor-edit-") + suffix);
        closeDialogs(root());
        settle();
    }
}
