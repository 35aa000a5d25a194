#include "core/utils/stored_list.h"

namespace storedlist {

QString unreadableKey(const QString& key) { return key + QStringLiteral("_unreadable"); }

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

void keepUnreadableCopy(PreferencesStore& store, const QString& key, const QString& raw) {
    const QString copyKey = unreadableKey(key);
    if (store.contains(copyKey))
        return;
    store.setString(copyKey, raw);
}

void keepWrongKindAside(PreferencesStore& store, const QString& key) {
    if (!store.contains(key) || store.getString(key))
        return;
    if (const std::optional<QString> raw = store.rawText(key))
        keepUnreadableCopy(store, key, *raw);
}

}  // namespace storedlist
