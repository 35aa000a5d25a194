#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Ids with the time each was recorded, oldest first, as the link keeps them
// across runs (stored as "id|epochMillis" texts). Old ids are dropped by age;
// a bounded record also drops its oldest once it holds more than its bound.
class RecordedIds {
public:
    struct Entry {
        QString id;
        qint64 recordedAtMs = 0;
    };

    // 0: bounded by age alone.
    explicit RecordedIds(qsizetype maxCount = 0) : _maxCount(maxCount) {}

    bool contains(const QString& id) const { return _set.contains(id); }
    qsizetype size() const { return _entries.size(); }
    // Adds the id; false (and nothing changes) when it is empty or already there.
    bool record(const QString& id, qint64 atMs);
    // False when it was not there.
    bool forget(const QString& id);
    // Drops every id recorded before `oldestKeptMs`; true when any went.
    bool pruneRecordedBefore(qint64 oldestKeptMs);

    QStringList ids() const;
    // The entries as they stand; a copy costs nothing until either side changes.
    QList<Entry> entries() const { return _entries; }
    static QStringList storedForm(const QList<Entry>& entries);
    // Takes what storedForm() wrote, after what is already held; an entry
    // without a readable time (as earlier builds stored bare ids) counts from
    // `nowMs`, an empty or repeated one is skipped.
    void load(const QStringList& stored, qint64 nowMs);

private:
    void dropOverBound();

    qsizetype _maxCount;
    QList<Entry> _entries;
    QSet<QString> _set;
};
