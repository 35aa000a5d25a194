#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class PreferencesStore;

// "A save starts without waiting and writes the state as it stands when the
// write runs": schedule() marks a key dirty and its writer runs on the next
// event-loop turn. Several requests for one key in one turn give one write.
// flush() runs every pending write at once; it also runs at application quit
// and when the saver is destroyed, so nothing requested is lost.
//
// The savers that write to one store (shareTurnOf) run in one turn, and
// what they queue there is one commit of the store: a message that changed
// the balance and had its id marked as processed is on disk with both or
// with neither.
class DeferredSaver : public QObject {
    Q_OBJECT
public:
    explicit DeferredSaver(QObject* parent = nullptr);
    ~DeferredSaver() override;

    // Writes in the turn every saver of this store shares, as one commit.
    // Null leaves the saver on a turn of its own. Set before the first schedule().
    void shareTurnOf(PreferencesStore* store);

    // Replaces any pending writer for this key; keys are written in the order
    // they were first scheduled.
    void schedule(const QString& key, std::function<void()> write);
    // Runs `then` right after the key's pending write has been handed on (in
    // the same turn, before any later write of the key), or at once when
    // nothing is pending for it: whoever must know when a change reached the
    // store asks the store only then, without forcing the write early.
    void afterWrite(const QString& key, std::function<void()> then);
    // This saver's pending writes, now, as one commit of its store.
    void flush();
    bool hasPending() const { return !_order.isEmpty(); }
    QStringList pendingKeys() const { return _order; }

private:
    friend class SharedSaveTurn;
    void _postTurn();
    void _runPending();

    QHash<QString, std::function<void()>> _writers;
    QHash<QString, QList<std::function<void()>>> _afterWrites;
    QStringList _order;
    bool _turnQueued = false;
    PreferencesStore* _store = nullptr;
    class SharedSaveTurn* _sharedTurn = nullptr;
};
