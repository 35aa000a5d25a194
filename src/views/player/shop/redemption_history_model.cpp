/*
 * Serves the redemption list to views and decides how much of a view must refresh when a new list
 * arrives. setRedemptions() compares the new list with the stored one, then resets, updates single
 * rows or does nothing, and data() answers from the stored list. Rows keep the order they were
 * given in.
 */
#include "views/player/shop/redemption_history_model.h"

#include "core/utils/text_formats.h"
#include "views/player/shop/shop_colours.h"

RedemptionHistoryModel::RedemptionHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

void RedemptionHistoryModel::setRedemptions(const QList<ActiveRedemption>& redemptions) {
    // Lists that still share one data block are equal, so this returns without comparing any rows.
    if (redemptions.isSharedWith(_redemptions))
        return;
    // Ids are compared position by position, so an added, removed or moved row leads to a reset.
    // The size test comes first and keeps at(i) inside both lists.
    bool sameRows = redemptions.size() == _redemptions.size();
    for (qsizetype i = 0; sameRows && i < redemptions.size(); ++i)
        sameRows = redemptions.at(i).id == _redemptions.at(i).id;
    if (!sameRows) {
        beginResetModel();
        _redemptions = redemptions;
        endResetModel();
        return;
    }
    // A verdict changes one row's status and notes: only the rows that differ are redrawn.
    const QList<ActiveRedemption> before = _redemptions;
    // Stored before the signals go out, because views may answer dataChanged by calling data(),
    // which must already see the new values.
    _redemptions = redemptions;
    for (qsizetype i = 0; i < redemptions.size(); ++i)
        if (!(before.at(i) == redemptions.at(i)))
            emit dataChanged(index(int(i)), index(int(i)));
}

int RedemptionHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_redemptions.size());
}

QVariant RedemptionHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _redemptions.size())
        return {};
    const ActiveRedemption& redemption = _redemptions.at(index.row());
    const QString note = redemption.note.value_or(QString());
    const QString directorNote = redemption.directorNote.value_or(QString());
    switch (role) {
    case Qt::DisplayRole:
        return redemption.reward.title;
    case costTimeRole:
        return TextFormats::tokens(redemption.reward.cost) + QStringLiteral(" • ") +
               TextFormats::monthDayTime(redemption.requestedAt);
    case noteRole:
        // An empty note stays an empty string instead of a pair of quotes, so the delegate can
        // skip it.
        return note.isEmpty() ? QString() : QStringLiteral("Note: \"") + note + QLatin1Char('"');
    case directorNoteRole:
        return directorNote.isEmpty() ? QString() : QStringLiteral("Director: \"") + directorNote + QLatin1Char('"');
    case Qt::ToolTipRole: {
        QStringList lines{redemption.reward.title};
        if (!note.isEmpty())
            lines << QStringLiteral("Note: \"") + note + QLatin1Char('"');
        if (!directorNote.isEmpty())
            lines << QStringLiteral("Director: \"") + directorNote + QLatin1Char('"');
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::AccessibleTextRole:
        // The status is spoken along with the title, because the delegate only paints it as a
        // chip.
        return redemption.reward.title + QStringLiteral(", ") + ShopColours::statusText(redemption.status);
    case statusTextRole:
        return ShopColours::statusText(redemption.status);
    case statusColourRole:
        return ShopColours::statusColour(redemption.status);
    case idRole:
        return redemption.id;
    default:
        return {};
    }
}
