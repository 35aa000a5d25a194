#pragma once

#include "widgets/card_column.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QScrollArea;

// A CardColumn over a list of records of one kind: only the rows in and near
// the viewport have a card, and a card follows any record it is bound to, so
// a card that scrolls away serves the next row that scrolls in.
template <typename CardT, typename Record>
class RecordCardColumn : public CardColumn {
public:
    // Makes a card for a record; the column becomes its parent and places it.
    using Make = std::function<CardT*(const Record& record)>;
    // Points an existing card at another record, or at its record's new state.
    using Bind = std::function<void(CardT* card, const Record& record)>;
    using Key = std::function<QString(const Record& record)>;

    RecordCardColumn(QScrollArea* scroll, Make make, Bind bind, Key key, int spacing, int estimatedRowHeight,
                     QWidget* parent = nullptr)
        : CardColumn(
              scroll, [this, make = std::move(make)](qsizetype row) -> QWidget* { return make(_records.at(row)); },
              [this, bind = std::move(bind)](QWidget* card, qsizetype row) {
                  bind(static_cast<CardT*>(card), _records.at(row));
              },
              spacing, estimatedRowHeight, parent),
          _key(std::move(key)) {}

    // The rows, in order; a repeated key keeps its first place.
    void setRecords(const QList<Record>& records) {
        _records = records;
        QStringList ids;
        ids.reserve(records.size());
        for (const Record& record : records)
            ids.append(_key(record));
        setRows(ids);
    }
    const QList<Record>& records() const { return _records; }

    // The cards that exist, in row order.
    QList<CardT*> cards() const {
        QList<CardT*> typed;
        for (QWidget* card : CardColumn::cards())
            typed.append(static_cast<CardT*>(card));
        return typed;
    }
    CardT* card(const QString& id) const { return static_cast<CardT*>(CardColumn::card(id)); }

private:
    Key _key;
    QList<Record> _records;
};
