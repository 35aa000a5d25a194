#include "views/director/queue_confirmations.h"

#include "app/app_services.h"
#include "core/theme/contrast.h"
#include "link/order_link.h"
#include "link/sync_service.h"
#include "views/director/director_palette.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QPointer>
#include <QPushButton>

#include <functional>

namespace {

// Orange is the clean-up colour; it is the Part's fixed hue, not the theme's.
void makeOrange(QPushButton* button) {
    const QColor orange = DirectorPalette::colour(Accent::orange);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(orange.name(), Contrast::textOn(orange).name()));
}

OverlayDialog* confirmation(QWidget* context, const QString& icon, Accent iconAccent, const QString& title,
                            const QString& text, const QString& confirmText, const QString& confirmName, bool danger,
                            std::function<void()> action, const QString& notice) {
    OverlayDialog* dialog = OverlayDialog::open(context, title, text);
    dialog->setObjectName(confirmName + QStringLiteral("Dialog"));
    dialog->setTitleIcon(icon, DirectorPalette::colour(iconAccent));
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    QPushButton* confirm = dialog->addActionButton(confirmText, danger ? QStringLiteral("danger") : QString());
    confirm->setObjectName(confirmName);
    if (!danger)
        makeOrange(confirm);
    dialog->setDefaultButton(confirm);
    QPointer<QWidget> where(context);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, action, notice, where] {
        action();
        dialog->done(true);
        if (where)
            FloatingNotice::show(where, notice);
    });
    return dialog;
}

}  // namespace

OverlayDialog* QueueConfirmations::clearAllDirectives(QWidget* context, AppServices* services) {
    return confirmation(
        context, QStringLiteral("delete"), Accent::orange, QStringLiteral("Clear All Active Directives?"),
        QStringLiteral("This will purge all active directives from your in-progress list on this device. Any stuck "
                       "or legacy orders will be cleared immediately."),
        QStringLiteral("Clear All Directives"), QStringLiteral("confirmClearAllDirectives"), false,
        [services] { services->sync()->orderLink()->clearAllRemoteOrders(); },
        QStringLiteral("All active directives cleared from queue."));
}

OverlayDialog* QueueConfirmations::clearAllReviews(QWidget* context, AppServices* services) {
    return confirmation(
        context, QStringLiteral("delete"), Accent::orange, QStringLiteral("Clear All Pending Reviews?"),
        QStringLiteral("This will remove all pending proof reviews from your list on this device. Use this if old or "
                       "stuck submissions are lingering."),
        QStringLiteral("Clear All Reviews"), QStringLiteral("confirmClearAllReviews"), false,
        [services] { services->sync()->orderLink()->clearAllRemoteReviews(); },
        QStringLiteral("All pending reviews cleared."));
}

OverlayDialog* QueueConfirmations::purgeQueue(QWidget* context, AppServices* services) {
    return confirmation(
        context, QStringLiteral("warning"), Accent::danger, QStringLiteral("Purge Entire Queue?"),
        QStringLiteral(
            "This will wipe ALL active directives and pending reviews on this device. Use this if any "
            "legacy or ghost orders are stuck.\n\nTokens, streaks, rewards, and packs will NOT be affected."),
        QStringLiteral("Purge Queue Now"), QStringLiteral("confirmPurgeQueue"), true,
        [services] { services->sync()->orderLink()->purgeAllDirectivesAndReviews(); },
        QStringLiteral("Entire directive and review queue purged."));
}
