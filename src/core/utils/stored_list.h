#pragma once

#include "core/utils/json_read.h"
#include "core/utils/json_streamed_list.h"
#include "platform/preferences_store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string_view>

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
    // What could not be read was kept aside (see storedlist::read).
    bool keptAside = false;

    // Something was stored but none of it could be read.
    bool nothingReadable() const { return present && (unreadable || (entries.isEmpty() && droppedEntries > 0)); }
};

// A stored list is read entry by entry: one entry that fails to read costs
// that entry only. Whenever something is left out, the raw text is first
// kept under "<key>_unreadable" (the earlier damaged texts of the key moving
// on to "<key>_unreadable_2" and further), because the next save of the key
// replaces it.
namespace storedlist {

QString unreadableKey(const QString& key);

// The key's text; none when it is missing, empty, or holds another kind of value.
std::optional<QString> readText(const PreferencesStore& store, const QString& key);

// Keeps `raw` under unreadableKey(key), the copies kept earlier of other
// texts moving down (the last five are kept); a text already kept is not
// kept twice. False when the store did not take it.
bool keepUnreadableCopy(PreferencesStore& store, const QString& key, const QString& raw);

// Before a new value is made for a key that reads as missing: when it holds
// a value of another kind than text, that value is kept under
// unreadableKey(key) first. False when it could not be kept.
bool keepWrongKindAside(PreferencesStore& store, const QString& key);

// The key's text as the store keeps it, in UTF-8; none when it is missing,
// empty, holds another kind of value, or the store could not be read.
std::optional<QByteArray> readUtf8(const PreferencesStore& store, const QString& key);

// Reads a JSON list from UTF-8 text; `readEntry` gets each element (a JSON
// object) and throws to reject it. Each element is read into its record as
// soon as it is parsed, so the tree of the whole list never exists beside the
// records. Text that is not a JSON list, or breaks off, gives no entries and
// `unreadable`. `present` is always true.
template <typename T, typename Read>
StoredList<T> parseUtf8(std::string_view utf8, Read readEntry) {
    StoredList<T> result;
    result.present = true;
    bool isList = false;
    try {
        isList = jsonstream::parseListStreaming(utf8, [&result, &readEntry](Json&& element) {
            try {
                jsonread::requireObject(element, "entry");
                result.entries.append(readEntry(element));
            } catch (const std::exception&) {
                ++result.droppedEntries;
            }
        });
    } catch (const std::exception&) {
        isList = false;
    }
    if (!isList) {
        // Nothing is taken from a text that is not a whole list.
        result.entries.clear();
        result.droppedEntries = 0;
        result.unreadable = true;
    }
    return result;
}

template <typename T, typename Read>
StoredList<T> parse(const QString& raw, Read readEntry) {
    const QByteArray utf8 = raw.toUtf8();
    return parseUtf8<T>(std::string_view(utf8.constData(), std::size_t(utf8.size())), readEntry);
}

// Reads the list under `key`, keeping the raw text aside when anything in it
// could not be read.
template <typename T, typename Read>
StoredList<T> read(PreferencesStore& store, const QString& key, Read readEntry) {
    const std::optional<QByteArray> raw = readUtf8(store, key);
    if (!raw)
        return {};
    StoredList<T> result = parseUtf8<T>(std::string_view(raw->constData(), std::size_t(raw->size())), readEntry);
    if (result.unreadable || result.droppedEntries > 0)
        result.keptAside = keepUnreadableCopy(store, key, QString::fromUtf8(*raw));
    return result;
}

// The compact text of a value, as UTF-8 straight from the encoder.
inline QByteArray utf8Text(const Json& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// What a queued save of a list writes: the list as it is now (a cheap copy of
// an implicitly shared list), encoded wherever the store encodes, and let go
// before the text is written out, so the owner's next change to the list
// seldom finds it still shared.
template <typename T>
PreferencesStore::Utf8Encoder encoder(const QList<T>& records) {
    return [snapshot = records]() mutable {
        const Json tree = jsonwrite::records(snapshot);
        snapshot = {};
        return utf8Text(tree);
    };
}

}  // namespace storedlist
