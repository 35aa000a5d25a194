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
    // What a reader hears for `row` while one of its card's painted buttons
    // has the keyboard: that button's name instead of the card's title (an
    // empty name, or another row: every card its title again).
    void setSpokenButton(int row, const QString& name);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<LibraryResult> _results;
    int _spokenRow = -1;
    QString _spokenButton;
};
