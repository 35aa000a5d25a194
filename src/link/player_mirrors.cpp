/*
 * Holds one DirectorMirror per player id in a sorted map, and stores the orders, confirmed keys
 * and figures of all players in shared flat lists. Saving marks each order with its player's id as
 * a JSON field and each key with the id as a prefix; load uses these marks to sort the entries
 * back, giving unmarked ones to legacyOwner. Orders are handed to the store as a snapshot that can
 * be encoded later, while keys and figures are turned into text at once. The lookups by entry id
 * search the map without creating mirrors.
 */
#include "link/player_mirrors.h"

#include "core/utils/json_read.h"
#include "platform/preferences_store.h"

#include <algorithm>
#include <exception>

namespace {

QString ownerOf(const Json& json, const QString& legacyOwner) {
    const QString owner = jsonread::text(json, PlayerMirrors::kPlayerField);
    return owner.isEmpty() ? legacyOwner : owner;
}

// The list argument picks which of a mirror's lists is written. Entries come out grouped by player
// in key order; load needs no particular order between players, since each entry names its own.
template <typename List>
QStringList storedLists(const QMap<QString, DirectorMirror>& players, List list) {
    QStringList texts;
    for (auto player = players.cbegin(); player != players.cend(); ++player) {
        const QString& id = player.key();
        texts += DirectorMirror::storedForm(
            list(*player), [&id](Json& json) { json[PlayerMirrors::kPlayerField] = jsonwrite::text(id); });
    }
    return texts;
}

bool holdsId(const QList<ActiveOrder>& orders, const QString& id) {
    return std::any_of(orders.begin(), orders.end(), [&](const ActiveOrder& order) { return order.id == id; });
}

}  // namespace

const DirectorMirror& PlayerMirrors::view(const QString& playerId) const {
    // One shared empty mirror answers for unknown players, because a reference to an ordinary
    // local would dangle. Unlike of(), this adds nothing to the map. A reference to a found mirror
    // points into the map and should not be kept across changes to it.
    static const DirectorMirror empty;
    const auto found = _players.constFind(playerId);
    return found == _players.cend() ? empty : *found;
}

// The preferred player is asked first because several may hold the same id; the rest follow in key
// order. With id 7 held by players a and b, preferring b gives b, while preferring c, who lacks
// it, gives a.
template <typename Holds>
std::optional<QString> PlayerMirrors::playerWhere(const QString& preferred, Holds holds) const {
    if (const auto found = _players.constFind(preferred); found != _players.cend() && holds(*found))
        return preferred;
    for (auto player = _players.cbegin(); player != _players.cend(); ++player)
        if (holds(*player))
            return player.key();
    return std::nullopt;
}

std::optional<QString> PlayerMirrors::playerWithActive(const QString& id, const QString& preferred) const {
    return playerWhere(preferred, [&](const DirectorMirror& mirror) { return holdsId(mirror.activeOrders, id); });
}

std::optional<QString> PlayerMirrors::playerWithReview(const QString& id, const QString& preferred) const {
    return playerWhere(preferred, [&](const DirectorMirror& mirror) { return holdsId(mirror.reviewOrders, id); });
}

std::optional<QString> PlayerMirrors::playerWithRedemption(const QString& id, const QString& preferred) const {
    // Only pending redemptions are searched, so one moved to the decided list by recordDecided is
    // no longer found here.
    return playerWhere(preferred, [&](const DirectorMirror& mirror) {
        return std::any_of(mirror.pendingRedemptions.begin(), mirror.pendingRedemptions.end(),
                           [&](const ActiveRedemption& redemption) { return redemption.id == id; });
    });
}

// Orders are appended to what the mirrors already hold, so loading twice into the same object
// would add them twice. Stored confirmed keys replace those in memory.
void PlayerMirrors::load(PreferencesStore& store, const QString& legacyOwner) {
    try {
        DirectorMirror::readStoredEntries(store, QString::fromLatin1(DirectorMirror::kActiveOrdersKey),
                                          [&](const Json& json) {
                                              // Parsed before of() is called, so an entry that
                                              // fails to parse does not leave an empty mirror
                                              // behind.
                                              const ActiveOrder order = ActiveOrder::fromJson(json);
                                              of(ownerOf(json, legacyOwner)).activeOrders.append(order);
                                          });
        DirectorMirror::readStoredEntries(store, QString::fromLatin1(DirectorMirror::kReviewOrdersKey),
                                          [&](const Json& json) {
                                              const ActiveOrder order = ActiveOrder::fromJson(json);
                                              of(ownerOf(json, legacyOwner)).reviewOrders.append(order);
                                          });
        const std::optional<QStringList> keys =
            store.getStringList(QString::fromLatin1(DirectorMirror::kConfirmedKeysKey));
        // A missing or empty stored list leaves the keys in memory as they are; they are cleared
        // only when there is something to replace them.
        if (keys && !keys->isEmpty()) {
            for (DirectorMirror& mirror : _players)
                mirror.clearConfirmedKeys();
            for (const QString& stored : *keys) {
                // Split at the first separator, so a key may contain that character but a player
                // id may not. The id p1, the separator and k9 give key k9 to p1; an entry without
                // a separator goes to legacyOwner whole.
                const qsizetype separator = stored.indexOf(kKeySeparator);
                if (separator < 0)
                    of(legacyOwner).addConfirmedKey(stored);
                else
                    of(stored.left(separator)).addConfirmedKey(stored.mid(separator + 1));
            }
        }
    } catch (const std::exception&) {
        // A store that cannot be read leaves what was read so far.
    }
    // Outside the try block, so that the figures are still read when the orders or keys failed.
    _loadFigures(store);
}

void PlayerMirrors::_loadFigures(PreferencesStore& store) {
    try {
        DirectorMirror::readStoredEntries(store, QString::fromLatin1(kFiguresKey), [&](const Json& json) {
            const QString owner = jsonread::text(json, kPlayerField);
            // Figures without an owner are skipped, not given to a legacy owner as orders are.
            if (owner.isEmpty())
                return;
            // Everything is read into locals first and assigned at the end, so an entry that
            // throws halfway, for instance on a decided redemption that is not an object, leaves
            // its player's mirror untouched.
            const qint64 tokens = jsonread::integer(json, "tokens");
            const qint64 streak = jsonread::integer(json, "streak");
            QList<ActiveRedemption> decided;
            if (const Json* list = jsonread::find(json, "decidedRedemptions"); list && list->is_array())
                for (const Json& element : *list) {
                    jsonread::requireObject(element, "redemption");
                    decided.append(ActiveRedemption::fromJson(element));
                }
            DirectorMirror& mirror = of(owner);
            mirror.remoteTokens = tokens;
            mirror.remoteStreak = streak;
            mirror.decidedRedemptions = decided;
        });
    } catch (const std::exception&) {
    }
}

// The field names must stay the same as those _loadFigures reads. Each player in the map gets an
// object, even one without any decided redemptions.
void PlayerMirrors::queueSaveFigures(PreferencesStore& store) const {
    QStringList texts;
    for (auto player = _players.cbegin(); player != _players.cend(); ++player) {
        Json json{{kPlayerField, jsonwrite::text(player.key())},
                  {"tokens", player->remoteTokens},
                  {"streak", player->remoteStreak},
                  {"decidedRedemptions", jsonwrite::records(player->decidedRedemptions)}};
        texts.append(dumpJson(json));
    }
    try {
        store.queueStringList(QString::fromLatin1(kFiguresKey), texts);
    } catch (const std::exception&) {
    }
}

// Changes memory only; the decided list reaches the store with the next queueSaveFigures.
void PlayerMirrors::recordDecided(const QString& playerId, const ActiveRedemption& decided) {
    DirectorMirror& mirror = of(playerId);
    const auto sameId = [&](const ActiveRedemption& redemption) { return redemption.id == decided.id; };
    // Removed from both lists before the insert, so an id answered a second time moves to the top
    // instead of appearing twice.
    mirror.pendingRedemptions.removeIf(sameId);
    mirror.decidedRedemptions.removeIf(sameId);
    mirror.decidedRedemptions.prepend(decided);
    // The newest is at the front, so trimming from the back drops the oldest: the 51st answer
    // pushes out the first.
    while (mirror.decidedRedemptions.size() > kKeptDecidedRedemptions)
        mirror.decidedRedemptions.removeLast();
}

void PlayerMirrors::queueSaveOrders(PreferencesStore& store) const {
    // The map's copy shares its lists until this side changes them: the
    // writer encodes what they held now.
    const QMap<QString, DirectorMirror> players = _players;
    const auto queueList = [&store, &players](const char* key, auto list) {
        try {
            // The maker captures the snapshot by value and not this object, because the store may
            // run it later, after the mirrors have changed.
            store.queueMadeStringList(QString::fromLatin1(key), [players, list] { return storedLists(players, list); });
        } catch (const std::exception&) {
            // A store that builds the list at once failed on it; the one in memory stays.
        }
    };
    // Each list is queued under its own try, so a failure on the active orders does not hold back
    // the review orders.
    queueList(DirectorMirror::kActiveOrdersKey, [](const DirectorMirror& mirror) { return mirror.activeOrders; });
    queueList(DirectorMirror::kReviewOrdersKey, [](const DirectorMirror& mirror) { return mirror.reviewOrders; });
}

// Writes the form load splits again: player id, separator, key. A player without confirmed keys
// leaves no trace in the list.
void PlayerMirrors::queueSaveConfirmedKeys(PreferencesStore& store) const {
    QStringList keys;
    for (auto player = _players.cbegin(); player != _players.cend(); ++player)
        for (const QString& key : player->confirmedKeys())
            keys.append(player.key() + kKeySeparator + key);
    try {
        store.queueStringList(QString::fromLatin1(DirectorMirror::kConfirmedKeysKey), keys);
    } catch (const std::exception&) {
    }
}
