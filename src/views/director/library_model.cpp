/*
 * Holds the filtered results as a flat list and serves each row's title, tooltip and spoken text,
 * which a focused card button can replace for one row.
 */
#include "views/director/library_model.h"

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent) {}

// An equal list returns before the reset, which would cost the view its current card and
// selection. Sizes are compared first because this std::equal reads as many elements from _results
// as `results` has.
void LibraryModel::setResults(const QList<LibraryResult>& results) {
    const bool same = results.size() == _results.size() &&
                      std::equal(results.begin(), results.end(), _results.begin(), [](const auto& a, const auto& b) {
                          return a.packId == b.packId && a.packTitle == b.packTitle && a.order == b.order;
                      });
    if (same)
        return;
    beginResetModel();
    _results = results;
    _spokenRow = -1;
    _spokenButton.clear();
    endResetModel();
}

// The row losing the name is announced as well as the one gaining it: going from 3 to 5 emits for
// both, while -1 is skipped.
void LibraryModel::setSpokenButton(int row, const QString& name) {
    const int before = _spokenRow;
    _spokenRow = name.isEmpty() ? -1 : row;
    _spokenButton = name;
    for (const int changed : {before, _spokenRow})
        if (changed >= 0 && changed < _results.size())
            emit dataChanged(index(changed), index(changed), {Qt::AccessibleTextRole});
}

// The pointer is good until setResults() next replaces the list.
const LibraryResult* LibraryModel::result(int row) const {
    return row >= 0 && row < _results.size() ? &_results[row] : nullptr;
}

int LibraryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_results.size()); }

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    const LibraryResult* r = result(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return r->order.title;
    case Qt::AccessibleTextRole:
        return index.row() == _spokenRow ? _spokenButton : r->order.title;
    case Qt::ToolTipRole:
        return QStringLiteral("From: ") + r->packTitle;
    default:
        return {};
    }
}
