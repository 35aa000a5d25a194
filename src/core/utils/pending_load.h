#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A stored collection read in the background while the program already runs on
// what it holds without it. Changes made meanwhile are made at once on what is
// shown and kept here; when the load arrives it is put in place first and the
// kept changes are made again on it, in the order they came, as if they had
// come after the load. Nothing may be saved meanwhile (it would write over the
// text being read), so a save asked for then is held until the load is in.
template <typename Change = std::function<void()>>
class PendingLoad {
public:
    // What was owed to the load when it arrived.
    struct Arrival {
        // A save was asked for meanwhile.
        bool saveHeld = false;
        // Some change was kept and has been made again.
        bool changesKept = false;
    };

    void begin() {
        _loading = true;
        _saveHeld = false;
        _changes.clear();
    }
    bool isLoading() const { return _loading; }

    // Kept for the replay while loading; once loaded the change was made on the
    // load itself and nothing is kept.
    void keep(Change change) {
        if (_loading)
            _changes.push_back(std::move(change));
    }
    // True while loading: the save is then owed once the load is in, and the
    // caller must not save now.
    bool holdSave() {
        if (_loading)
            _saveHeld = true;
        return _loading;
    }
    // Whether ending the load now would lose something: a change or a save.
    bool isOwed() const { return _loading && (_saveHeld || !_changes.empty()); }

    // The load arrived: `apply()` puts it in place, then `replay(change)` runs
    // for each kept change, in order. None, and nothing run, when no load was
    // pending (one finished by hand, or a second arrival).
    template <typename Apply, typename Replay>
    std::optional<Arrival> arrive(Apply&& apply, Replay&& replay) {
        if (!_loading)
            return std::nullopt;
        _loading = false;
        std::vector<Change> changes = std::exchange(_changes, {});
        const Arrival arrival{.saveHeld = std::exchange(_saveHeld, false), .changesKept = !changes.empty()};
        apply();
        for (Change& change : changes)
            replay(change);
        return arrival;
    }

    // The load of `key` could not be read: what is in memory already holds
    // every change, and the stored text is left as it is. False when no load
    // was pending.
    bool fail(const QString& key) {
        if (!_loading)
            return false;
        qWarning("Reading %s failed; it is not saved over", qUtf8Printable(key));
        abandon();
        return true;
    }

    // Ends the load without its result: quitting with nothing owed to it.
    void abandon() {
        _loading = false;
        _saveHeld = false;
        _changes.clear();
    }

private:
    bool _loading = false;
    bool _saveHeld = false;
    std::vector<Change> _changes;
};
