/*
 * Reads the text under a preferences key, turning missing and empty text alike into no value, and
 * has a raw value that is about to be replaced copied aside, the copying itself being left to
 * unreadablecopies.
 */
#include "core/utils/stored_list.h"

#include "platform/unreadable_copies.h"

namespace storedlist {

QString unreadableKey(const QString& key) { return unreadablecopies::copyKey(key); }

std::optional<QString> readText(const PreferencesStore& store, const QString& key) {
    std::optional<QString> text = store.getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> readUtf8(const PreferencesStore& store, const QString& key) {
    std::optional<QByteArray> text;
    try {
        text = store.getStringUtf8(key);
    } catch (const std::exception&) {
        // As getString reads a store it cannot read: nothing stored.
        return std::nullopt;
    }
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

bool keepUnreadableCopy(PreferencesStore& store, const QString& key, const QString& raw) {
    return unreadablecopies::keep(store, key, raw);
}

bool keepWrongKindAside(PreferencesStore& store, const QString& key) {
    // Nothing needs keeping when the key is missing or getString gives a text. An empty text
    // counts as text here, although readText reports it as none.
    if (!store.contains(key) || store.getString(key))
        return true;
    if (const std::optional<QString> raw = store.rawText(key))
        return keepUnreadableCopy(store, key, *raw);
    return true;
}

}  // namespace storedlist
