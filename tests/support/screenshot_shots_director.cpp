/*
 * Photographs the Director's screens in four link states: a Player contact active, only this
 * device active, and no contact left unblocked, with the dialogs taken in between. Each state is
 * set in the partner service first and a new root is built after it, so the dashboard starts from
 * that state. Dialogs open over the dashboard one at a time and are closed before the next. The
 * active partner and the blocked contacts are changed for the shots and put back at the end,
 * because other groups share the same services.
 */
#include "app/app_services.h"
#include "link/partner_service.h"
#include "support/screenshot_shots.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/proof_photo_dialog.h"
#include "views/director/proof_review_card.h"
#include "views/director/proof_review_panel.h"
#include "views/director/queue_confirmations.h"
#include "views/director/reject_proof_dialog.h"
#include "views/director/token_adjustment_dialog.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/base64_image_view.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/overlay_panel.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The view belongs to the root, so it has to be looked up again after each openHome(). Null when
// there is no root or it shows no dashboard.
DirectorDashboardView* dashboardOf(QWidget* root) { return root ? root->findChild<DirectorDashboardView*>() : nullptr; }

// Ends every panel open over `root`. Without a dialog host there is nothing to close, and none is
// created.
void closeDialogs(QWidget* root) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(root))
        for (OverlayPanel* panel : host->panels())
            panel->done();
}

}  // namespace

// Shots of the Director dashboard, reviews, requests, dispatch and the custom directive.
void ScreenshotRunner::_directorShots() {
    PartnerService* partners = _services->partners();
    // Read before the first change, for the restore at the end.
    const QString originalActive = partners->activePartnerId();

    // Linked with data: the Player contact (the one with a reported state) active.
    QString playerId;
    // Takes the first unblocked submissive contact; once an id is found, later ones do not replace
    // it.
    for (const PartnerContact& contact : partners->unblockedContacts())
        if (contact.role == PartnerRole::submissive && playerId.isEmpty())
            playerId = contact.id;
    // Without such a contact the active partner stays as it was and the shots are taken all the
    // same.
    if (!playerId.isEmpty())
        partners->setActivePartner(playerId);

    for (const auto& [size, suffix] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        openHome(AppRole::director, size);
        save(QStringLiteral("director-dashboard-linked-") + suffix);
        DirectorDashboardView* view = dashboardOf(root());
        // Only the scrolled shots need the view; the shot of the whole window is already taken.
        if (!view)
            continue;
        // Found by object name, so the dashboard's scroll area has to keep this one.
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("dashboardScroll"));
        // Half of the range: with a maximum of 900 the page stands at 450. If everything fits, the
        // maximum is 0, the position does not change and capture() drops the repeated picture.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        settle();
        save(QStringLiteral("director-dashboard-linked-middle-") + suffix);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        save(QStringLiteral("director-dashboard-linked-bottom-") + suffix);
    }

    openHome(AppRole::director, wide);
    DirectorDashboardView* view = dashboardOf(root());
    if (view) {
        OrderDispatchDialog::show(view, _services);
        settle();
        save(QStringLiteral("director-dispatch-library-wide"));
        closeDialogs(root());
        // Opened afresh for its second tab, so the custom form is not shown with anything left
        // from the first shot.
        OrderDispatchDialog* dialog = OrderDispatchDialog::show(view, _services);
        dialog->setCurrentTab(1);
        settle();
        save(QStringLiteral("director-dispatch-custom-wide"));
        closeDialogs(root());

        view->openTokenDialog();
        settle();
        save(QStringLiteral("director-token-adjustment"));
        closeDialogs(root());

        // Only the question is wanted: closeDialogs() ends the panel and no button is pressed. The
        // same goes for clearing the directives below.
        QueueConfirmations::purgeQueue(view, _services);
        settle();
        save(QStringLiteral("director-confirm-purge"));
        closeDialogs(root());
        QueueConfirmations::clearAllDirectives(view, _services);
        settle();
        save(QStringLiteral("director-confirm-clear-directives"));
        closeDialogs(root());

        const QList<ProofReviewCard*> reviews = view->reviewPanel()->cards();
        // Both proof dialogs need a review on the panel; with none waiting, these shots are left
        // out.
        if (!reviews.isEmpty()) {
            RejectProofDialog::open(view, _services, reviews.first()->order().id);
            settle();
            save(QStringLiteral("director-reject-proof"));
            closeDialogs(root());
            // One photo is enough: the loop stops at the first card whose image can be shown, and
            // takes no shot if there is none.
            for (ProofReviewCard* card : reviews)
                if (card->photo()->hasValidImage()) {
                    ProofPhotoDialog::open(view, card->photo()->base64(), card->order().order.title);
                    settle();
                    save(QStringLiteral("director-proof-photo"));
                    closeDialogs(root());
                    break;
                }
        }
    }

    openHome(AppRole::director, narrow);
    // The earlier view went with the wide root, so the pointer is fetched again before use.
    if ((view = dashboardOf(root()))) {
        OrderDispatchDialog* sheet = OrderDispatchDialog::show(view, _services);
        settle();
        save(QStringLiteral("director-dispatch-library-sheet"));
        sheet->setCurrentTab(1);
        settle();
        save(QStringLiteral("director-dispatch-custom-sheet"));
        closeDialogs(root());
    }

    // Only this device: "Myself (This Device)" active.
    partners->setActivePartner(QString::fromLatin1(PartnerContact::kSelfId));
    openHome(AppRole::director, wide);
    save(QStringLiteral("director-dashboard-self-wide"));
    openHome(AppRole::director, narrow);
    save(QStringLiteral("director-dashboard-self-narrow"));

    // No partner at all: every contact blocked for the shot, then restored.
    QList<QString> unblocked;
    // The ids are collected first, because blocking changes the list being read. They also record
    // which contacts to unblock: one that was blocked before is not among them and stays blocked.
    for (const PartnerContact& contact : partners->unblockedContacts())
        unblocked.append(contact.id);
    for (const QString& id : unblocked)
        partners->setBlocked(id, true);
    openHome(AppRole::director, wide);
    save(QStringLiteral("director-dashboard-no-partner"));
    for (const QString& id : unblocked)
        partners->setBlocked(id, false);

    // Set after the unblocking, so the partner made active is in its former state again.
    partners->setActivePartner(originalActive);
    // Closes the window that was built while the contacts were blocked.
    _root.reset();
}
