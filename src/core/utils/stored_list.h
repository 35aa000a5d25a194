#pragma once

#include "core/utils/json_read.h"
#include "platform/preferences_store.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

// What reading a JSON list kept under one preferences key found.
template <typename T>
struct StoredList {
    QList<T> entries;
    // The key held non-empty text of the kind asked for.
    bool present = false;
    // The text was not a JSON list at all, so nothing could be taken from it.
    bool unreadable = false;
    // Entries that failed to read and were left out.
    qsizetype droppedEntries = 0;

    // Something was stored but none of it could be read.
    bool nothingReadable() const { return present && (unreadable || (entries.isEmpty() && droppedEntries > 0)); }
};

// A stored list is read entry by entry: one entry that fails to read costs
// that entry only. Whenever something is left out, the raw text is first
// kept under "<key>_unreadable", because the next save of the key replaces it.
namespace storedlist {

QString unreadableKey(const QString& key);

// The key's text; none when it is missing, empty, or holds another kind of value.
std::optional<QString> readText(const PreferencesStore& store, const QString& key);

// Keeps `raw` under unreadableKey(key), once: a copy kept earlier is never replaced.
void keepUnreadableCopy(PreferencesStore& store, const QString& key, const QString& raw);

// Reads a JSON list from `raw`; `readEntry` gets each element (a JSON object)
// and throws to reject it. `present` is always true.
template <typename T, typename Read>
StoredList<T> parse(const QString& raw, Read readEntry) {
    StoredList<T> result;
    result.present = true;
    Json list;
    try {
        list = parseJson(raw);
    } catch (const std::exception&) {
        result.unreadable = true;
        return result;
    }
    if (!list.is_array()) {
        result.unreadable = true;
        return result;
    }
    result.entries.reserve(static_cast<qsizetype>(list.size()));
    for (const Json& element : list) {
        try {
            jsonread::requireObject(element, "entry");
            result.entries.append(readEntry(element));
        } catch (const std::exception&) {
            ++result.droppedEntries;
        }
    }
    return result;
}

// Reads the list under `key`, keeping the raw text aside when anything in it
// could not be read.
template <typename T, typename Read>
StoredList<T> read(PreferencesStore& store, const QString& key, Read readEntry) {
    const std::optional<QString> raw = readText(store, key);
    if (!raw)
        return {};
    StoredList<T> result = parse<T>(*raw, readEntry);
    if (result.unreadable || result.droppedEntries > 0)
        keepUnreadableCopy(store, key, *raw);
    return result;
}

}  // namespace storedlist
