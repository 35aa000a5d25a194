#pragma once

#include <QString>

class PreferencesStore;

// What a key held that could not be read is kept before anything replaces
// it: under "<key>_unreadable" the latest such text, under
// "<key>_unreadable_2" to "<key>_unreadable_5" the ones before it, so a
// second, different damage is not lost to the first's copy. The oldest goes
// when a sixth arrives.
namespace unreadablecopies {

constexpr int kKept = 5;

// The key of the `nth` copy (1 is the latest).
QString copyKey(const QString& key, int nth = 1);

// Keeps `raw` as the latest copy of `key`, the earlier copies moving down in
// the same transaction. A text already kept changes nothing. True once `raw`
// is kept, false when the store did not take it.
bool keep(PreferencesStore& store, const QString& key, const QString& raw);

}  // namespace unreadablecopies
