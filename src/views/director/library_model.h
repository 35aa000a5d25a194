#pragma once

#include "views/director/library_result.h"

#include <QAbstractListModel>

// The library's results for its list view.
class LibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LibraryModel(QObject* parent = nullptr);
    // Replaces the results; nothing is announced when they are the same.
    void setResults(const QList<LibraryResult>& results);
    const QList<LibraryResult>& results() const { return _results; }
    const LibraryResult* result(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<LibraryResult> _results;
};
