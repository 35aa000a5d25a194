/*
 * Fills a key's numbered copy slots by reading them all first, then rewriting them in one
 * transaction.
 */
#include "platform/unreadable_copies.h"

#include "platform/preferences_store.h"
#include "platform/preferences_transaction.h"
#include "platform/store_keys.h"

#include <QStringList>

namespace unreadablecopies {

QString copyKey(const QString& key, int nth) {
    const QString first = key + QLatin1String(storekeys::unreadableSuffix.data(), storekeys::unreadableSuffix.size());
    return nth <= 1 ? first : first + QLatin1Char('_') + QString::number(nth);
}

bool keep(PreferencesStore& store, const QString& key, const QString& raw) {
    QStringList kept;
    // An empty slot is skipped, so the copies after it close the gap when rewritten.
    for (int nth = 1; nth <= kKept; ++nth) {
        const std::optional<QString> copy = store.getString(copyKey(key, nth));
        if (!copy)
            continue;
        if (*copy == raw)
            return true;
        kept.append(*copy);
    }
    kept.prepend(raw);
    PreferencesChanges changes;
    // With five copies already kept the list now holds six, and stopping at kKept drops the
    // oldest.
    for (int nth = 1; nth <= kKept && nth <= kept.size(); ++nth)
        changes.setString(copyKey(key, nth), kept.at(nth - 1));
    return commitTogether(store, changes);
}

}  // namespace unreadablecopies
