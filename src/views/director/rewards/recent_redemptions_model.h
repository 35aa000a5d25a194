#pragma once

#include "models/active_redemption.h"

#include <QAbstractListModel>
#include <QList>

// The decided redemptions of the library's history as rows: the first ten of
// this installation's redemptions that are not pending, newest request first.
class RecentRedemptionsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt::DisplayRole is the reward's title.
        costRole = Qt::UserRole + 1,  // "<cost> Tok"
        statusLineRole,               // "Granted • <time>", "Declined • <time>", "Claimed • <time>"
        statusRole,                   // RedemptionStatus as int
        idRole,
    };

    static constexpr int kLimit = 10;

    explicit RecentRedemptionsModel(QObject* parent = nullptr);

    // Picks the rows out of every redemption (newest first). Rows whose ids
    // stay in place are updated in place; anything else resets.
    void setRedemptions(const QList<ActiveRedemption>& all);
    const QList<ActiveRedemption>& rows() const { return _rows; }

    static QString statusLine(const ActiveRedemption& redemption);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ActiveRedemption> _rows;
};
