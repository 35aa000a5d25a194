/*
 * Applies a group of changes as one unit. A store that offers transactions gets the whole group in
 * one call. For any other store each key's value is read before its change is applied, and the
 * first failure puts the values read so far back through the ordinary setters.
 */
#include "platform/preferences_transaction.h"

#include "platform/preferences_store.h"

#include <variant>

namespace {

// What a key held before a change, so that a failed group can put it back.
using Earlier = std::variant<std::monostate, QString, bool, qint64, QStringList>;

// Asks for each type in turn and takes the first that answers: a key holding the integer 5 gives
// nothing as text or flag and comes back as qint64 5. With no answer the monostate stands for a
// missing key, which restore() turns into a removal.
Earlier readEarlier(const PreferencesStore& store, const QString& key) {
    if (const auto text = store.getString(key))
        return *text;
    if (const auto flag = store.getBool(key))
        return *flag;
    if (const auto number = store.getInt(key))
        return *number;
    if (const auto list = store.getStringList(key))
        return *list;
    return std::monostate{};
}

bool apply(PreferencesStore& store, const PreferencesChanges::Change& change) {
    switch (change.kind) {
    case PreferencesChanges::Kind::text:
        return store.setString(change.key, change.text);
    case PreferencesChanges::Kind::flag:
        return store.setBool(change.key, change.number != 0);
    case PreferencesChanges::Kind::integer:
        return store.setInt(change.key, change.number);
    case PreferencesChanges::Kind::removal:
        return store.remove(change.key);
    }
    return false;
}

void restore(PreferencesStore& store, const QString& key, const Earlier& earlier) {
    if (const auto* text = std::get_if<QString>(&earlier))
        store.setString(key, *text);
    else if (const auto* flag = std::get_if<bool>(&earlier))
        store.setBool(key, *flag);
    else if (const auto* number = std::get_if<qint64>(&earlier))
        store.setInt(key, *number);
    else if (const auto* list = std::get_if<QStringList>(&earlier))
        store.setStringList(key, *list);
    else
        store.remove(key);
}

}  // namespace

bool commitTogether(PreferencesStore& store, const PreferencesChanges& changes) {
    if (auto* transactional = dynamic_cast<TransactionalPreferencesStore*>(&store))
        return transactional->commit(changes);
    QList<std::pair<QString, Earlier>> replaced;
    for (const PreferencesChanges::Change& change : changes.changes()) {
        Earlier earlier = readEarlier(store, change.key);
        if (apply(store, change)) {
            replaced.append({change.key, std::move(earlier)});
            continue;
        }
        // Backwards for the sake of a key changed twice: from a to b to c the list holds a, then
        // b, and only restoring b before a ends at a.
        for (auto it = replaced.crbegin(); it != replaced.crend(); ++it)
            restore(store, it->first, it->second);
        return false;
    }
    return true;
}
