/*
 * Remembers ids with the time each was recorded, in a list ordered by arrival and a set that
 * answers duplicate checks. Both must change together, or a dropped id would still count as known.
 * New ids go to the end, and dropOverBound trims from the front.
 */
#include "link/recorded_ids.h"

#include <algorithm>
#include <optional>

namespace {

// "id|epochMillis"; an entry without a readable time is a bare id.
std::pair<QString, std::optional<qint64>> splitEntry(const QString& entry) {
    // The last bar is used because an id may contain bars: "a|b|12" gives "a|b" and 12, while
    // "a|b" stays a bare id.
    const qsizetype bar = entry.lastIndexOf(u'|');
    if (bar <= 0)
        return {entry, std::nullopt};
    bool isNumber = false;
    const qint64 at = entry.mid(bar + 1).toLongLong(&isNumber);
    if (!isNumber || at < 0)
        return {entry, std::nullopt};
    return {entry.left(bar), at};
}

}  // namespace

bool RecordedIds::record(const QString& id, qint64 atMs) {
    // A repeated id keeps its first time and its place.
    if (id.isEmpty() || _set.contains(id))
        return false;
    _entries.append({id, atMs});
    _set.insert(id);
    dropOverBound();
    return true;
}

bool RecordedIds::forget(const QString& id) {
    if (id.isEmpty() || !_set.remove(id))
        return false;
    _entries.removeIf([&id](const Entry& entry) { return entry.id == id; });
    return true;
}

bool RecordedIds::pruneRecordedBefore(qint64 oldestKeptMs) {
    // An entry recorded exactly at the limit is kept.
    const auto expired = [oldestKeptMs](const Entry& entry) { return entry.recordedAtMs < oldestKeptMs; };
    if (std::none_of(_entries.cbegin(), _entries.cend(), expired))
        return false;
    for (const Entry& entry : std::as_const(_entries))
        if (expired(entry))
            _set.remove(entry.id);
    _entries.removeIf(expired);
    return true;
}

QStringList RecordedIds::ids() const {
    QStringList ids;
    ids.reserve(_entries.size());
    for (const Entry& entry : _entries)
        ids.append(entry.id);
    return ids;
}

QStringList RecordedIds::storedForm(const QList<Entry>& entries) {
    QStringList stored;
    stored.reserve(entries.size());
    for (const Entry& entry : entries)
        stored.append(entry.id + u'|' + QString::number(entry.recordedAtMs));
    return stored;
}

void RecordedIds::load(const QStringList& stored, qint64 nowMs) {
    for (const QString& entry : stored) {
        const auto [id, at] = splitEntry(entry);
        if (id.isEmpty() || _set.contains(id))
            continue;
        // An entry without a time counts as recorded now, so that pruning does not drop it at
        // once.
        _entries.append({id, at.value_or(nowMs)});
        _set.insert(id);
    }
    dropOverBound();
}

// A maximum of zero or less means no bound. With a maximum of 3 and 5 entries, the first two go;
// their ids leave the set first, while the list can still name them.
void RecordedIds::dropOverBound() {
    if (_maxCount <= 0 || _entries.size() <= _maxCount)
        return;
    const qsizetype excess = _entries.size() - _maxCount;
    for (qsizetype i = 0; i < excess; ++i)
        _set.remove(_entries.at(i).id);
    _entries.remove(0, excess);
}
