// The engine's economy: manual token adjustments, redemptions and the shop's listing.
#include "core/utils/dates.h"
#include "core/utils/saturating.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"

namespace {

// Gives -1 for an unknown id, which each caller has to test before using the index.
qsizetype indexOfRedemption(const QList<ActiveRedemption>& redemptions, const QString& id) {
    for (qsizetype i = 0; i < redemptions.size(); ++i)
        if (redemptions.at(i).id == id)
            return i;
    return -1;
}

}  // namespace

// The log keeps the change as requested, while the balance stops at zero: with 10 tokens and a
// delta of -25 the entry says -25 and the balance becomes 0. A delta of zero counts as a success.
void OrderEngine::adjustTokens(qint64 delta, const QString& reason) {
    const QDateTime now = _clock->now();
    _stats.history.prepend(DisciplineLogEntry{
        .id = dates::epochMillisText(now),
        .orderTitle = QStringLiteral("Manual Adjustment"),
        .category = QStringLiteral("Authority"),
        .tier = 1,
        .tokenDelta = delta,
        .isSuccess = delta >= 0,
        .reason = reason,
        .timestamp = now,
    });
    _stats.tokens = std::max<qint64>(0, saturatingAdd(_stats.tokens, delta));
    _saveStats();
    emit changed();
}

// Charges the cost at once, also when the reward still needs approval; a rejection pays it back.
// False means that the balance was too low and nothing was changed.
bool OrderEngine::redeemReward(const RewardItem& reward, const std::optional<QString>& note,
                               const std::optional<QString>& askedPartnerId) {
    if (_stats.tokens < reward.cost)
        return false;
    const QDateTime now = _clock->now();
    // _settleRequestLogEntry later finds this entry by its time, its title and the pending reason.
    // The title prefix has to match the one built there, and the same `now` has to go into
    // `requestedAt` below.
    _stats.history.prepend(DisciplineLogEntry{
        .id = dates::epochMillisText(now),
        .orderTitle = QStringLiteral("Redeemed: ") + reward.title,
        .category = QStringLiteral("Reward"),
        .tier = 1,
        .tokenDelta = saturatingNegate(reward.cost),
        .isSuccess = true,
        .reason = reward.requiresDirectorApproval ? kRequestPendingReason : QStringLiteral("Privilege claimed"),
        .timestamp = now,
    });
    // With 30 tokens and a cost of 12 the balance becomes 18. The saturating helpers keep extreme
    // costs from overflowing, as the lowest qint64 has no positive counterpart.
    _stats.tokens = std::max<qint64>(0, saturatingAdd(_stats.tokens, saturatingNegate(reward.cost)));
    _saveStats();

    // Without approval the redemption is claimed from the start and can be neither approved nor
    // rejected later. The partner asked is recorded only where there is something to approve.
    _redemptions.prepend(ActiveRedemption{
        .id = newUuid(),
        .reward = reward,
        .requestedAt = now,
        .status = reward.requiresDirectorApproval ? RedemptionStatus::pending : RedemptionStatus::claimed,
        .note = note,
        .askedPartnerId = reward.requiresDirectorApproval ? askedPartnerId : std::nullopt,
    });
    _saveRedemptions();
    emit changed();
    return true;
}

// Moves no tokens, because the cost was taken when the request was made. Only the status and the
// text of the log entry change.
void OrderEngine::approveRedemption(const QString& id) {
    const qsizetype index = indexOfRedemption(_redemptions, id);
    // Only a pending request waits for a verdict; anything else was decided.
    if (index < 0 || _redemptions.at(index).status != RedemptionStatus::pending)
        return;
    _redemptions[index] = _redemptions.at(index).copyWith(RedemptionStatus::approved, _clock->now());
    _saveRedemptions();
    _settleRequestLogEntry(_redemptions.at(index), kRequestGrantedReason);
    emit changed();
}

void OrderEngine::_settleRequestLogEntry(const ActiveRedemption& request, const QString& reason) {
    // The entry the request wrote: same moment, same title, still pending.
    const QString title = QStringLiteral("Redeemed: ") + request.reward.title;
    DisciplineHistory& history = _stats.history;
    // Stops at the first match, and saves only when an entry was changed. If the entry is no
    // longer in the history, the verdict on the redemption still stands.
    for (qsizetype at = 0; at < history.count(); ++at) {
        const DisciplineLogEntry& entry = history.at(at);
        if (entry.timestamp == request.requestedAt && entry.orderTitle == title &&
            entry.reason == kRequestPendingReason) {
            history[at].reason = reason;
            _saveStats();
            return;
        }
    }
}

void OrderEngine::rejectRedemption(const QString& id, const QString& reason) {
    qsizetype index = indexOfRedemption(_redemptions, id);
    // A second rejection must not refund the cost a second time.
    if (index < 0 || _redemptions.at(index).status != RedemptionStatus::pending)
        return;
    // A copy, not a reference: adjustTokens emits `changed`, and a listener that alters the list
    // could leave a reference dangling.
    const RewardItem reward = _redemptions.at(index).reward;
    adjustTokens(reward.cost, QStringLiteral("Refund for declined: ") + reward.title);

    // The refund announced: a listener may have changed the list meanwhile.
    index = indexOfRedemption(_redemptions, id);
    // The request is gone, so there is nothing left to mark. The refund stays paid.
    if (index < 0)
        return;
    _redemptions[index] = _redemptions.at(index).copyWith(RedemptionStatus::rejected, _clock->now(), reason);
    _saveRedemptions();
    _settleRequestLogEntry(_redemptions.at(index), kRequestDeclinedReason);
    emit changed();
}

// Keeps the order of the list, in which a new redemption is put at the front.
QList<ActiveRedemption> OrderEngine::pendingRedemptions() const {
    QList<ActiveRedemption> pending;
    for (const ActiveRedemption& redemption : _redemptions)
        if (redemption.status == RedemptionStatus::pending)
            pending.append(redemption);
    return pending;
}

// A reward is offered only if both its pack and the reward itself are enabled. The balance is not
// looked at; redeemReward checks it.
QList<RewardItem> OrderEngine::rewards() const {
    QList<RewardItem> offered;
    for (const RewardPack& pack : _rewardPacks) {
        if (!pack.isEnabled)
            continue;
        for (const RewardItem& reward : pack.rewards)
            if (reward.isEnabled)
                offered.append(reward);
    }
    return offered;
}
