/*
 * Serves the shop's rewards as a flat list and works out from one shared balance which are
 * affordable. Affordability is not stored but compared on each request, so the pill's colour, the
 * button's state and the spoken text can't disagree. setRewards() is the one way to change rewards
 * or balance, and it chooses between a full reset and signals for the changed rows only. Updating
 * in place keeps views' selection and persistent indexes intact.
 */
#include "views/player/shop/reward_list_model.h"

#include "core/utils/text_formats.h"
#include "views/player/shop/shop_colours.h"

RewardListModel::RewardListModel(QObject* parent) : QAbstractListModel(parent) {}

void RewardListModel::setRewards(const QList<RewardItem>& rewards, qint64 balance) {
    bool sameRows = rewards.size() == _rewards.size();
    // Stops at the first differing id, so the same rewards in another order count as different
    // rows and cause a reset.
    for (qsizetype i = 0; sameRows && i < rewards.size(); ++i)
        sameRows = rewards.at(i).id == _rewards.at(i).id;
    if (!sameRows) {
        beginResetModel();
        _rewards = rewards;
        _balance = balance;
        endResetModel();
        return;
    }
    // The old state is needed below to find what changed, after the new one is already in place
    // for views that read it on the signal.
    const QList<RewardItem> before = _rewards;
    const qint64 balanceBefore = _balance;
    _rewards = rewards;
    _balance = balance;
    // Runs of changed rows are announced together, so a new balance that
    // flips many pills costs a few signals, not one per row.
    int first = -1;
    // Runs one step past the end, where changed is false, to close a run that reaches the last
    // row. With rows 2 to 4 of 5 changed, the signal for 2 to 4 goes out at i = 5.
    for (int i = 0; i <= int(rewards.size()); ++i) {
        // A balance going from 40 to 60 flips only costs from 41 to 60: a reward of 50 is
        // announced, those of 30 and 80 are not.
        const bool changed =
            i < rewards.size() && (!(before.at(i) == rewards.at(i)) ||
                                   (balanceBefore >= before.at(i).cost) != (balance >= rewards.at(i).cost));
        if (changed && first < 0)
            first = i;
        if (!changed && first >= 0) {
            emit dataChanged(index(first), index(i - 1));
            first = -1;
        }
    }
}

// A valid parent is a row, and rows have no children in a flat list.
int RewardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rewards.size()); }

QVariant RewardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rewards.size())
        return {};
    const RewardItem& reward = _rewards.at(index.row());
    const bool affordable = _balance >= reward.cost;
    switch (role) {
    case Qt::DisplayRole:
        return reward.title;
    case categoryRole:
        return reward.category.toUpper();
    case descriptionRole:
        return reward.description;
    case costRole:
        return reward.cost;
    case costTextRole:
        return QString::number(reward.cost);
    case approvalRole:
        return reward.requiresDirectorApproval;
    case affordableRole:
        return affordable;
    case costColourRole:
        return affordable ? ShopColours::accentGreen : ShopColours::accentRed;
    case idRole:
        return reward.id;
    // A card is painted, not made of widgets, so this one sentence carries what a screen reader
    // would otherwise learn from its parts.
    case Qt::AccessibleTextRole: {
        QStringList parts{reward.title, TextFormats::tokens(reward.cost)};
        if (reward.requiresDirectorApproval)
            parts << tr("Approval Required");
        parts << (affordable ? tr("Redeem Privilege") : tr("Redeem Privilege (not enough tokens)"));
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole:
        return reward.description;
    default:
        return {};
    }
}
