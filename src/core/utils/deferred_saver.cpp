#include "core/utils/deferred_saver.h"

#include "platform/preferences_store.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace {

// Runs `run` once on the next event-loop turn however often it is asked for
// before then; `queued` says that it is asked for.
void runOnNextTurn(QObject* context, bool& queued, std::function<void()> run) {
    if (queued)
        return;
    queued = true;
    QTimer::singleShot(0, context, [&queued, run = std::move(run)] {
        queued = false;
        run();
    });
}

}  // namespace

// One event-loop turn for every saver of a store: their pending writes run
// together, inside one queueTogether() of the store. Main thread only.
class SharedSaveTurn : public QObject {
public:
    static SharedSaveTurn* join(PreferencesStore* store, DeferredSaver* saver) {
        SharedSaveTurn*& turn = turns()[store];
        if (!turn)
            turn = new SharedSaveTurn(store);
        turn->_savers.append(saver);
        return turn;
    }

    void leave(DeferredSaver* saver) {
        _savers.removeAll(saver);
        if (!_savers.isEmpty())
            return;
        turns().remove(_store);
        delete this;
    }

    void post() {
        runOnNextTurn(this, _queued, [this] { run(); });
    }

private:
    explicit SharedSaveTurn(PreferencesStore* store) : _store(store) {}

    static QHash<PreferencesStore*, SharedSaveTurn*>& turns() {
        static QHash<PreferencesStore*, SharedSaveTurn*> byStore;
        return byStore;
    }

    void run() {
        _store->queueTogether([this] {
            // A writer may schedule again, here or in another saver: those
            // run in this commit too.
            for (bool ran = true; ran;) {
                ran = false;
                const QList<QPointer<DeferredSaver>> savers(_savers.begin(), _savers.end());
                for (const QPointer<DeferredSaver>& saver : savers)
                    if (saver && saver->hasPending()) {
                        saver->_runPending();
                        ran = true;
                    }
            }
        });
    }

    PreferencesStore* _store;
    QList<DeferredSaver*> _savers;
    bool _queued = false;
};

DeferredSaver::DeferredSaver(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DeferredSaver::flush);
}

DeferredSaver::~DeferredSaver() {
    // Off the shared turn first: the others' writers are theirs to run.
    if (_sharedTurn)
        _sharedTurn->leave(this);
    _sharedTurn = nullptr;
    flush();
}

void DeferredSaver::shareTurnOf(PreferencesStore* store) {
    if (_store == store)
        return;
    if (_sharedTurn)
        _sharedTurn->leave(this);
    _store = store;
    _sharedTurn = store ? SharedSaveTurn::join(store, this) : nullptr;
}

void DeferredSaver::schedule(const QString& key, std::function<void()> write) {
    if (!_writers.contains(key))
        _order.append(key);
    _writers.insert(key, std::move(write));
    _postTurn();
}

void DeferredSaver::_postTurn() {
    if (_sharedTurn) {
        _sharedTurn->post();
        return;
    }
    runOnNextTurn(this, _turnQueued, [this] { flush(); });
}

void DeferredSaver::afterWrite(const QString& key, std::function<void()> then) {
    if (!_writers.contains(key)) {
        then();
        return;
    }
    _afterWrites[key].append(std::move(then));
}

void DeferredSaver::flush() {
    if (_order.isEmpty())
        return;
    if (_store)
        _store->queueTogether([this] { _runPending(); });
    else
        _runPending();
}

void DeferredSaver::_runPending() {
    // A writer may schedule again; those land in the next round, not this one.
    while (!_order.isEmpty()) {
        const QStringList keys = std::exchange(_order, {});
        auto writers = std::exchange(_writers, {});
        auto afterWrites = std::exchange(_afterWrites, {});
        for (const QString& key : keys) {
            try {
                writers.value(key)();
            } catch (...) {
                // A failed save is reported to no one; the next change saves again.
            }
            for (const std::function<void()>& then : afterWrites.value(key))
                then();
        }
    }
}
