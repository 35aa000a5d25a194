#pragma once

#include "models/reward_item.h"

#include <QAbstractListModel>
#include <QList>

// The rewards the shop shows (after the category filter), one row each, in
// the engine's order, with what their cards need to know about the balance.
class RewardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt::DisplayRole is the reward's title.
        categoryRole = Qt::UserRole + 1,  // the category in capitals
        descriptionRole,
        costRole,        // qint64
        costTextRole,    // the cost as digits, for the pill
        approvalRole,    // bool: waits for the Director
        affordableRole,  // bool: the balance covers the cost
        costColourRole,  // QColor: green when affordable, red when not
        idRole,
    };

    explicit RewardListModel(QObject* parent = nullptr);

    // Rows whose count and ids stay are updated in place (a new balance
    // repaints only the rows whose affordability or text changed); anything
    // else resets.
    void setRewards(const QList<RewardItem>& rewards, qint64 balance);
    const QList<RewardItem>& rewards() const { return _rewards; }
    const RewardItem& rewardAt(int row) const { return _rewards.at(row); }
    qint64 balance() const { return _balance; }
    bool isAffordable(int row) const { return _balance >= _rewards.at(row).cost; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<RewardItem> _rewards;
    qint64 _balance = 0;
};
