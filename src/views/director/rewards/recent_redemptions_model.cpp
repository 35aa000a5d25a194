#include "views/director/rewards/recent_redemptions_model.h"

#include "core/utils/text_formats.h"

RecentRedemptionsModel::RecentRedemptionsModel(QObject* parent) : QAbstractListModel(parent) {}

void RecentRedemptionsModel::setRedemptions(const QList<ActiveRedemption>& all) {
    QList<ActiveRedemption> rows;
    for (const ActiveRedemption& redemption : all) {
        if (redemption.status == RedemptionStatus::pending)
            continue;
        rows.append(redemption);
        if (rows.size() == kLimit)
            break;
    }
    if (rows == _rows)
        return;
    bool sameIds = rows.size() == _rows.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows.at(i).id == _rows.at(i).id;
    if (!sameIds) {
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    _rows = rows;
    emit dataChanged(index(0), index(int(_rows.size()) - 1));
}

QString RecentRedemptionsModel::statusLine(const ActiveRedemption& redemption) {
    const QString resolved = redemption.resolvedAt ? TextFormats::monthDayTime(*redemption.resolvedAt) : QString();
    switch (redemption.status) {
    case RedemptionStatus::approved:
        return QStringLiteral("Granted • ") + resolved;
    case RedemptionStatus::rejected:
        return QStringLiteral("Declined • ") + resolved;
    // Claimed at once, without the Director: it was never resolved, so the request time is what there is.
    case RedemptionStatus::claimed:
        return QStringLiteral("Claimed • ") + TextFormats::monthDayTime(redemption.requestedAt);
    case RedemptionStatus::pending:
        break;
    }
    return {};
}

int RecentRedemptionsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RecentRedemptionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const ActiveRedemption& redemption = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return redemption.reward.title;
    case costRole:
        return QStringLiteral("%1 Tok").arg(redemption.reward.cost);
    case statusLineRole:
        return statusLine(redemption);
    case statusRole:
        return int(redemption.status);
    case idRole:
        return redemption.id;
    default:
        return {};
    }
}
