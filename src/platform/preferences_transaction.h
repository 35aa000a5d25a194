#pragma once

#include <QList>
#include <QString>

class PreferencesStore;

// Writes and removals that are made durable together: after commitTogether()
// either all of them hold or none does, also across a crash.
class PreferencesChanges {
public:
    enum class Kind { text, flag, integer, removal };
    struct Change {
        QString key;
        Kind kind = Kind::text;
        QString text;
        qint64 number = 0;
    };

    PreferencesChanges& setString(const QString& key, const QString& value) {
        _changes.append({key, Kind::text, value, 0});
        return *this;
    }
    PreferencesChanges& setBool(const QString& key, bool value) {
        _changes.append({key, Kind::flag, {}, value ? 1 : 0});
        return *this;
    }
    PreferencesChanges& setInt(const QString& key, qint64 value) {
        _changes.append({key, Kind::integer, {}, value});
        return *this;
    }
    PreferencesChanges& remove(const QString& key) {
        _changes.append({key, Kind::removal, {}, 0});
        return *this;
    }
    const QList<Change>& changes() const { return _changes; }

private:
    QList<Change> _changes;
};

// A store that can make several changes durable in one transaction.
class TransactionalPreferencesStore {
public:
    virtual ~TransactionalPreferencesStore() = default;
    // All of the changes or none; false when none was kept.
    virtual bool commit(const PreferencesChanges& changes) = 0;
};

// Makes the changes durable at once or not at all: in one transaction on a
// store that has transactions. Any other store gets them one by one and, when
// one fails, has what the earlier ones replaced put back, as far as it still
// lets; only a crash in between can leave part of them there. False when the
// changes were not kept.
bool commitTogether(PreferencesStore& store, const PreferencesChanges& changes);
