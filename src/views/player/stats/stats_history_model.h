#pragma once

#include "models/discipline_history.h"
#include "models/discipline_log_entry.h"

#include <QAbstractListModel>

// The Player's history as rows, newest first, for the statistics log. It
// holds the engine's history by value (its chunks are shared, so taking it is
// cheap and the engine's next entry copies no more than one chunk)
// and formats a row only when the view asks for it.
class StatsHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt::DisplayRole is the entry's title.
        detailRole = Qt::UserRole + 1,  // "<category> • Tier <tier> • <reason>"
        timeRole,                       // "MMM d, h:mm AM"
        deltaTextRole,                  // "+5", "+0", "-20"
        successRole,                    // bool: the entry's isSuccess
        deltaNonNegativeRole,           // bool: tokenDelta >= 0
    };

    explicit StatsHistoryModel(QObject* parent = nullptr);

    // Takes the history as the engine now holds it. Entries put on top of the
    // old list are inserted as rows, so the view keeps what it shows; any
    // other change resets the rows. The same list again changes nothing.
    void setHistory(const DisciplineHistory& history);
    const DisciplineHistory& history() const { return _history; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString detailText(const DisciplineLogEntry& entry);
    static QString deltaText(qint64 delta);

private:
    DisciplineHistory _history;
};
