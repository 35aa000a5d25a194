#pragma once

#include "link/director_mirror.h"
#include "platform/store_keys.h"

#include <QMap>
#include <QString>

#include <optional>

class PreferencesStore;

// The Director's mirrors, one per Player, by the contact id the Player's
// messages come from ("__self__" for this device's own dispatches). A report
// or proof of one Player never touches another's entries, keys or figures.
//
// Stored under the single mirror's keys: every entry's JSON carries the id of
// the Player it belongs to, every confirmed key is prefixed by it. What an
// older build stored carries neither and is read as one Player's, the one
// that was active then.
class PlayerMirrors {
public:
    static constexpr const char* kPlayerField = "mirrorPlayerId";
    // Each Player's last reported figures and the requests this device
    // answered for it: one JSON object per Player.
    static constexpr const char* kFiguresKey = storekeys::playerFigures.name;
    // The answered requests kept per Player.
    static constexpr qsizetype kKeptDecidedRedemptions = 50;
    static constexpr QChar kKeySeparator = QChar(0x1f);

    // The Player's mirror, made empty when it has none yet.
    DirectorMirror& of(const QString& playerId) { return _players[playerId]; }
    // The Player's mirror, or an empty one.
    const DirectorMirror& view(const QString& playerId) const;
    QMap<QString, DirectorMirror>& all() { return _players; }
    const QMap<QString, DirectorMirror>& all() const { return _players; }

    // The Player whose list holds an entry with that active-order id, looked
    // for first in `preferred`'s; none when no Player's does.
    std::optional<QString> playerWithActive(const QString& id, const QString& preferred) const;
    std::optional<QString> playerWithReview(const QString& id, const QString& preferred) const;
    // The same for a reported pending redemption.
    std::optional<QString> playerWithRedemption(const QString& id, const QString& preferred) const;

    // Unowned (older) entries and keys become `legacyOwner`'s.
    void load(PreferencesStore& store, const QString& legacyOwner);
    // Queued on the store's writer thread, as the lists stand now. Never throw.
    void queueSaveOrders(PreferencesStore& store) const;
    void queueSaveConfirmedKeys(PreferencesStore& store) const;
    void queueSaveFigures(PreferencesStore& store) const;

    // A request this device answered: it leaves the Player's pending ones
    // and goes on top of its decided ones.
    void recordDecided(const QString& playerId, const ActiveRedemption& decided);

private:
    void _loadFigures(PreferencesStore& store);

    template <typename Holds>
    std::optional<QString> playerWhere(const QString& preferred, Holds holds) const;

    QMap<QString, DirectorMirror> _players;
};
