#pragma once

#include "models/active_redemption.h"

#include <QAbstractListModel>
#include <QList>

// This installation's redemptions as rows, newest first, for the shop's
// history. Holds the engine's list by value (implicitly shared).
class RedemptionHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt::DisplayRole is the reward's title.
        costTimeRole = Qt::UserRole + 1,  // "<cost> Tokens • <MMM d, h:mm AM>"
        noteRole,                         // "Note: \"…\"", or empty
        directorNoteRole,                 // "Director: \"…\"", or empty
        statusTextRole,                   // "Pending Review", …
        statusColourRole,                 // QColor
        idRole,
    };

    explicit RedemptionHistoryModel(QObject* parent = nullptr);

    // Rows whose count and ids stay are updated in place; anything else resets.
    void setRedemptions(const QList<ActiveRedemption>& redemptions);
    const QList<ActiveRedemption>& redemptions() const { return _redemptions; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ActiveRedemption> _redemptions;
};
