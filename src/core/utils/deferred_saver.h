#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

// "A save starts without waiting and writes the state as it stands when the
// write runs": schedule() marks a key dirty and its writer runs on the next
// event-loop turn. Several requests for one key in one turn give one write.
// flush() runs every pending write at once; it also runs at application quit
// and when the saver is destroyed, so nothing requested is lost.
class DeferredSaver : public QObject {
    Q_OBJECT
public:
    explicit DeferredSaver(QObject* parent = nullptr);
    ~DeferredSaver() override;

    // Replaces any pending writer for this key; keys are written in the order
    // they were first scheduled.
    void schedule(const QString& key, std::function<void()> write);
    // Runs `then` right after the key's pending write has been handed on (in
    // the same turn, before any later write of the key), or at once when
    // nothing is pending for it: whoever must know when a change reached the
    // store asks the store only then, without forcing the write early.
    void afterWrite(const QString& key, std::function<void()> then);
    void flush();
    bool hasPending() const { return !_order.isEmpty(); }
    QStringList pendingKeys() const { return _order; }

private:
    QHash<QString, std::function<void()>> _writers;
    QHash<QString, QList<std::function<void()>>> _afterWrites;
    QStringList _order;
    bool _turnQueued = false;
};
