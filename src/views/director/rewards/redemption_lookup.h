#pragma once

#include "models/active_redemption.h"

#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

class AppServices;

// This installation's redemptions read afresh by id, so an answer acts on the
// request as it stands now.
namespace RedemptionLookup {
std::optional<ActiveRedemption> find(AppServices* services, const QString& id);
std::optional<ActiveRedemption> findPending(AppServices* services, const QString& id);
}  // namespace RedemptionLookup

class QWidget;

// A linked Player's requests, as its last report gave them, are answered over
// the link; the Player's own device applies the answer.
namespace RedemptionLookup {
// A Player's reported pending request with that id (any Player's: a dialog
// opened on it acts on it whichever Player is active by then).
std::optional<ActiveRedemption> findReported(AppServices* services, const QString& id);
// What waits for an answer here, as the dashboard counts it: this
// installation's pending requests while it is itself the active partner,
// else the active Player's reported ones.
QList<ActiveRedemption> pendingToAnswer(AppServices* services);
// Sends the answer to a reported request; then the notice in `where` says
// whether it went out.
QCoro::Task<void> answerReported(AppServices* services, QPointer<QWidget> where, ActiveRedemption request, bool grant,
                                 std::optional<QString> reason = std::nullopt);
}  // namespace RedemptionLookup
