#include "views/director/library_model.h"

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent) {}

void LibraryModel::setResults(const QList<LibraryResult>& results) {
    const bool same = results.size() == _results.size() &&
                      std::equal(results.begin(), results.end(), _results.begin(), [](const auto& a, const auto& b) {
                          return a.packId == b.packId && a.packTitle == b.packTitle && a.order == b.order;
                      });
    if (same)
        return;
    beginResetModel();
    _results = results;
    endResetModel();
}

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
    case Qt::AccessibleTextRole:
        return r->order.title;
    case Qt::ToolTipRole:
        return QStringLiteral("From: ") + r->packTitle;
    default:
        return {};
    }
}
