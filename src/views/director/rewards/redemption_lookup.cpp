/*
 * Finds redemptions by id and sends answers to a linked Player's requests. Requests made on this
 * installation are read from the order engine, those a Player reported from the order link.
 * answerReported() is a coroutine: it turns down a second answer, sends the first one over the
 * link, waits for the outcome and shows it as a notice.
 */
#include "views/director/rewards/redemption_lookup.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/rewards/decline_redemption_dialog.h"
#include "widgets/floating_notice.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

std::optional<ActiveRedemption> RedemptionLookup::find(AppServices* services, const QString& id) {
    for (const ActiveRedemption& redemption : services->engine()->redemptions())
        if (redemption.id == id)
            return redemption;
    return std::nullopt;
}

// An unknown id and a request already decided both give nullopt; RedemptionsTab::grant() then
// tries findReported().
std::optional<ActiveRedemption> RedemptionLookup::findPending(AppServices* services, const QString& id) {
    std::optional<ActiveRedemption> redemption = find(services, id);
    if (redemption && redemption->status != RedemptionStatus::pending)
        return std::nullopt;
    return redemption;
}

std::optional<ActiveRedemption> RedemptionLookup::findReported(AppServices* services, const QString& id) {
    return services->sync()->orderLink()->reportedRedemption(id);
}

QList<ActiveRedemption> RedemptionLookup::pendingToAnswer(AppServices* services) {
    // As the dashboard lists them: this device's own while it is itself the
    // active partner, else the active Player's reported ones.
    if (services->partners()->activePartner().isSelf())
        return services->engine()->pendingRedemptions();
    return services->sync()->orderLink()->pendingRedemptions();
}

// The caller may drop the task and move on, so the request, the reason and the widget pointer are
// taken by value and live in the coroutine. `services` is not used after the wait.
QCoro::Task<void> RedemptionLookup::answerReported(AppServices* services, QPointer<QWidget> where,
                                                   ActiveRedemption request, bool grant,
                                                   std::optional<QString> reason) {
    // Read before the wait, because the active partner may be another one by the time the notice
    // is shown.
    const QString player = services->partners()->activePartner().displayName;
    const QString id = request.id;
    if (services->sync()->orderLink()->hasAnsweredRedemption(id)) {
        if (where)
            FloatingNotice::show(where, DeclineRedemptionDialog::kAlreadyAnswered);
        co_return;
    }
    auto answering = services->sync()->orderLink()->answerReportedRedemption(id, grant, reason);
    const bool sent = co_await answering;
    // The widget may have been destroyed during the wait; then only the notice is dropped.
    if (!where)
        co_return;
    if (!sent)
        FloatingNotice::show(
            where, QStringLiteral("Could not send the answer to %1: the request is still pending.").arg(player));
    else if (grant)
        FloatingNotice::show(where, QStringLiteral("Granted \"%1\"!").arg(request.reward.title));
    else
        FloatingNotice::show(where, DeclineRedemptionDialog::kDeclinedNotice);
}
