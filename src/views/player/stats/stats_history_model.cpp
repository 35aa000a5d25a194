/*
 * Feeds the statistics log from a held copy of the history and turns each new history into the
 * smallest change the view can be told of. setHistory tries the cheap cases first: shared storage,
 * then entries added on top, then equal content, and only then a reset. data formats texts on
 * request, so no row is prepared ahead.
 */
#include "views/player/stats/stats_history_model.h"

#include "core/utils/text_formats.h"

#include <limits>

StatsHistoryModel::StatsHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

void StatsHistoryModel::setHistory(const DisciplineHistory& history) {
    // The engine announces every second while an order runs, mostly without
    // touching the statistics: the list is then still the one we hold.
    if (history.isSharedWith(_history))
        return;
    // Negative when the new history is shorter, which leads to the reset. Going from 10 entries to
    // 12 gives 2, and new entries 2, 3 and 4 are compared with old 0, 1 and 2. An empty old list
    // has nothing to compare, so its first entries are inserted.
    const qsizetype added = history.size() - _history.size();
    bool prepended = added > 0;
    // New entries go on top; comparing the first few old ones is enough to
    // tell that apart from a history that was replaced.
    for (qsizetype i = 0; prepended && i < qMin<qsizetype>(_history.size(), 3); ++i)
        prepended = history.at(added + i) == _history.at(i);
    if (prepended) {
        // The swap must fall between begin and end, so that rowCount changes exactly when the view
        // expects it.
        beginInsertRows({}, 0, int(added) - 1);
        _history = history;
        endInsertRows();
        return;
    }
    // Equal entries in other storage: taking the new copy signals nothing, and lets the next call
    // stop at the sharing test.
    if (added == 0 && history == _history) {
        _history = history;
        return;
    }
    beginResetModel();
    _history = history;
    endResetModel();
}

int StatsHistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(qMin<qsizetype>(_history.size(), std::numeric_limits<int>::max()));
}

QVariant StatsHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _history.size())
        return {};
    const DisciplineLogEntry& entry = _history.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.orderTitle;
    case Qt::ToolTipRole:
        return entry.orderTitle + QLatin1Char('\n') + detailText(entry);
    case Qt::AccessibleTextRole:
        return entry.orderTitle + QStringLiteral(", ") + detailText(entry) + QStringLiteral(", ") +
               deltaText(entry.tokenDelta);
    case detailRole:
        return detailText(entry);
    case timeRole:
        return TextFormats::monthDayTime(entry.timestamp);
    case deltaTextRole:
        return deltaText(entry.tokenDelta);
    case successRole:
        return entry.isSuccess;
    case deltaNonNegativeRole:
        return entry.tokenDelta >= 0;
    default:
        return {};
    }
}

QString StatsHistoryModel::detailText(const DisciplineLogEntry& entry) {
    return entry.category + QStringLiteral(" • Tier ") + QString::number(entry.tier) + QStringLiteral(" • ") +
           entry.reason;
}

// A negative number brings its own sign. Zero gets a plus, in step with deltaNonNegativeRole.
QString StatsHistoryModel::deltaText(qint64 delta) {
    return delta >= 0 ? QStringLiteral("+") + QString::number(delta) : QString::number(delta);
}
