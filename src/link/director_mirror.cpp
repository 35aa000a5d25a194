/*
 * Mirrors one Player's orders in memory by matching entries on active-order id, directive id or
 * normalized title, then replacing, moving or removing them. A state report passes through two
 * stages: readState parses the payload into a value without touching the mirror, and applyState
 * replays that value into the lists, rethrowing any reading failure at the step where it happened.
 * Confirmed keys live in a list and a set that change together. Changes to the lists stay in
 * memory until the caller uses a save or queue method, while applyState signals changed keys
 * through its saveConfirmed callback.
 */
#include "link/director_mirror.h"

#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "models/partner_contact.h"
#include "platform/preferences_store.h"

#include <algorithm>
#include <exception>

namespace {

template <typename Matches>
void removeWhere(QList<ActiveOrder>& list, Matches matches) {
    list.removeIf([&](const ActiveOrder& entry) { return matches(entry); });
}

// An exception from ActiveOrder::fromJson leaves the lambda before the append and is caught per
// entry by readStoredEntries, so one damaged order does not cost the rest.
QList<ActiveOrder> readStoredOrders(PreferencesStore& store, const QString& key) {
    QList<ActiveOrder> orders;
    DirectorMirror::readStoredEntries(store, key,
                                      [&orders](const Json& json) { orders.append(ActiveOrder::fromJson(json)); });
    return orders;
}

QStringList untaggedForm(const QList<ActiveOrder>& orders) { return DirectorMirror::storedForm(orders, {}); }

// Unlike the stored lists, a reported list is all or nothing: the first element that is not an
// object, or does not parse, throws out of here and no partial list is returned. An empty adopt
// keeps each order as parsed.
QList<ActiveOrder> readOrderList(const Json& list, const DirectorMirror::Adopt& adopt) {
    QList<ActiveOrder> orders;
    orders.reserve(static_cast<qsizetype>(list.size()));
    for (const Json& element : list) {
        jsonread::requireObject(element, "order");
        const ActiveOrder order = ActiveOrder::fromJson(element);
        orders.append(adopt ? adopt(order) : order);
    }
    return orders;
}

// Missing and non-array values both give null, which callers treat as "not reported" and leave
// their list alone. An empty array is different: it gives a pointer and so an empty list. The
// pointer refers into the payload and must not outlive it.
const Json* arrayAt(const Json& payload, const char* key) {
    const Json* value = jsonread::find(payload, key);
    return value && value->is_array() ? value : nullptr;
}

}  // namespace

void DirectorMirror::readStoredEntries(PreferencesStore& store, const QString& key,
                                       const std::function<void(const Json&)>& take) {
    const std::optional<QStringList> stored = store.getStringList(key);
    if (!stored) {
        // A value of another kind reads as missing; what it held is kept aside
        // before the next save replaces it.
        if (const std::optional<QString> other = store.getString(key); other && !other->isEmpty())
            storedlist::keepUnreadableCopy(store, key, *other);
        return;
    }
    // The flag delays the copy until the loop ends, so it is made once and holds the full stored
    // list. With three texts and the second broken, entries one and three reach take, and the copy
    // keeps all three.
    bool dropped = false;
    for (const QString& text : *stored) {
        try {
            const Json json = parseJson(text);
            jsonread::requireObject(json, "order");
            take(json);
        } catch (const std::exception&) {
            dropped = true;
        }
    }
    if (dropped)
        storedlist::keepUnreadableCopy(store, key, dumpJson(jsonwrite::textList(*stored)));
}

// Works from its arguments alone, which lets queueSaveOrders run it later on a copied list. The
// tag runs after toJson, so it can add to or replace what the order wrote.
QStringList DirectorMirror::storedForm(const QList<ActiveOrder>& orders, const std::function<void(Json&)>& tag) {
    QStringList texts;
    texts.reserve(orders.size());
    for (const ActiveOrder& order : orders) {
        Json json = order.toJson();
        if (tag)
            tag(json);
        texts.append(dumpJson(json));
    }
    return texts;
}

// ---- Matching.

QString DirectorMirror::titleKey(const QString& title) { return title.trimmed().toLower(); }

// The widest match: any one of the three is enough. Orders with different ids titled " Clean Desk"
// and "clean desk" are the same order here, because titleKey trims and lower-cases both.
bool DirectorMirror::sameOrder(const ActiveOrder& a, const ActiveOrder& b) {
    return a.id == b.id || (!a.order.id.isEmpty() && a.order.id == b.order.id) ||
           titleKey(a.order.title) == titleKey(b.order.title);
}

bool DirectorMirror::isEntry(const ActiveOrder& entry, const QString& id, const QString& orderId,
                             const QString& title) {
    // A non-empty id settles the question alone. An entry "a1" titled "Run" is not matched by id
    // "b2" with title "Run", so two dispatches sharing a title stay separate; an entry without an
    // id would match on that title.
    if (!entry.id.isEmpty())
        return entry.id == id;
    return (!orderId.isEmpty() && entry.order.id == orderId) ||
           (!title.isEmpty() && titleKey(entry.order.title) == titleKey(title));
}

bool DirectorMirror::matchesGivenLocally(const ActiveOrder& order, const QString& id, const QString& orderId,
                                         const QString& title) {
    return order.id == id || order.order.id == orderId || titleKey(order.order.title) == titleKey(title);
}

// An absent activeOrderId skips the id test, and an empty orderId skips the directive test. Titles
// are lower-cased but not trimmed, so surrounding spaces count here, unlike in titleKey.
bool DirectorMirror::matchesStatusUpdate(const ActiveOrder& entry, const std::optional<QString>& activeOrderId,
                                         const QString& orderId, const QString& orderTitle) {
    return (activeOrderId && entry.id == *activeOrderId) || (!orderId.isEmpty() && entry.order.id == orderId) ||
           entry.order.title.toLower() == orderTitle.toLower();
}

// Reads reviewOrders as it stands at the call, so applyState has to replace that list before it
// filters active entries through this.
bool DirectorMirror::matchesAnyReview(const ActiveOrder& order) const {
    for (const ActiveOrder& review : reviewOrders)
        if (sameOrder(order, review))
            return true;
    return false;
}

// ---- Confirmed keys.

void DirectorMirror::addConfirmedKey(const QString& key) {
    // An empty key would confirm every entry without a directive id or title.
    if (key.isEmpty() || _confirmedKeySet.contains(key))
        return;
    // The set answers lookups and the list keeps insertion order for storage. Both must change
    // together, or a key would be found but not saved, or the reverse.
    _confirmedKeySet.insert(key);
    _confirmedKeys.append(key);
}

void DirectorMirror::removeConfirmedKey(const QString& key) {
    // The set reports whether the key was present, which avoids a scan of the list for unknown
    // keys. Removing one occurrence is enough because addConfirmedKey admits no duplicates.
    if (_confirmedKeySet.remove(key))
        _confirmedKeys.removeOne(key);
}

void DirectorMirror::clearConfirmedKeys() {
    _confirmedKeys.clear();
    _confirmedKeySet.clear();
}

// All three kinds of key share one set. An entry with id "a1", directive id "d7" and title " Run "
// adds "a1", "d7" and "run"; empty values are refused by addConfirmedKey.
void DirectorMirror::confirm(const ActiveOrder& entry) {
    addConfirmedKey(entry.id);
    addConfirmedKey(entry.order.id);
    addConfirmedKey(titleKey(entry.order.title));
}

// A title key can be shared, so removing it also takes it from other entries with that title.
// Those still count as confirmed if their own id or directive id was recorded.
void DirectorMirror::unconfirm(const QString& id, const QString& orderId, const QString& title) {
    removeConfirmedKey(id);
    if (!orderId.isEmpty())
        removeConfirmedKey(orderId);
    if (!title.isEmpty())
        removeConfirmedKey(titleKey(title));
}

// One key is enough: if "run" is in the set, an entry titled "Run" is confirmed whatever its ids.
// An empty title key finds nothing, since addConfirmedKey refuses empty keys.
bool DirectorMirror::isConfirmed(const ActiveOrder& entry) const {
    return hasConfirmedKey(entry.id) || (!entry.order.id.isEmpty() && hasConfirmedKey(entry.order.id)) ||
           hasConfirmedKey(titleKey(entry.order.title));
}

// ---- Stored forms.

void DirectorMirror::load(PreferencesStore& store) {
    try {
        // The assignment happens after the whole list is read, so if the store throws, the
        // previous list stays. A missing stored list, by contrast, empties the mirror.
        activeOrders = readStoredOrders(store, QString::fromLatin1(kActiveOrdersKey));
        reviewOrders = readStoredOrders(store, QString::fromLatin1(kReviewOrdersKey));
        const std::optional<QStringList> keys = store.getStringList(QString::fromLatin1(kConfirmedKeysKey));
        if (keys && !keys->isEmpty()) {
            // Adding through addConfirmedKey rebuilds the set beside the list and filters out
            // stored duplicates and empty keys. A missing or empty stored list skips this and
            // keeps the keys in memory.
            clearConfirmedKeys();
            for (const QString& key : *keys)
                addConfirmedKey(key);
        }
    } catch (const std::exception&) {
        // A store that cannot be read leaves what was read so far.
    }
}

bool DirectorMirror::saveOrders(PreferencesStore& store) const {
    try {
        // False can also mean that the active list was written and the review list was not, so the
        // two stored lists may then come from different moments.
        return store.setStringList(QString::fromLatin1(kActiveOrdersKey), untaggedForm(activeOrders)) &&
               store.setStringList(QString::fromLatin1(kReviewOrdersKey), untaggedForm(reviewOrders));
    } catch (const std::exception&) {
        return false;
    }
}

bool DirectorMirror::saveConfirmedKeys(PreferencesStore& store) const {
    try {
        return store.setStringList(QString::fromLatin1(kConfirmedKeysKey), _confirmedKeys);
    } catch (const std::exception&) {
        return false;
    }
}

void DirectorMirror::queueSaveOrders(PreferencesStore& store) const {
    // Copies of the lists share their entries until this side changes them:
    // the writer encodes what they held now.
    const auto queueList = [&store](const char* key, const QList<ActiveOrder>& orders) {
        // Each list has its own try, so a failure on the active orders still lets the review
        // orders be queued, unlike saveOrders, which stops at the first failure.
        try {
            store.queueMadeStringList(QString::fromLatin1(key), [orders] { return untaggedForm(orders); });
        } catch (const std::exception&) {
            // A store that builds the list at once failed on it; the one in memory stays.
        }
    };
    queueList(kActiveOrdersKey, activeOrders);
    queueList(kReviewOrdersKey, reviewOrders);
}

void DirectorMirror::queueSaveConfirmedKeys(PreferencesStore& store) const {
    try {
        // The keys are already plain strings, so they are handed over directly instead of through
        // a function that encodes them later. The caller gets no sign of a failure.
        store.queueStringList(QString::fromLatin1(kConfirmedKeysKey), _confirmedKeys);
    } catch (const std::exception&) {
    }
}

// ---- The Director's own operations.

void DirectorMirror::putDispatched(const ActiveOrder& entry, bool toThisDevice) {
    // The title comparison here is exact, case and spaces included. Sending "Run" again to the
    // same contact under a new id replaces the first entry, while a "Run" assigned with another
    // partner code stays.
    removeWhere(activeOrders, [&](const ActiveOrder& old) {
        if (old.id == entry.id)
            return true;
        if (old.order.title != entry.order.title)
            return false;
        return toThisDevice ? old.assignedByPartnerId == QLatin1String(PartnerContact::kSelfId)
                            : old.assignedByPartnerCode == entry.assignedByPartnerCode;
    });
    // Has to follow the removal: placed first, the new entry would match its own id and be removed
    // with the old ones.
    activeOrders.prepend(entry);
}

// Returns a copy of the first match, so the caller can still use it after removing the entry from
// the list.
std::optional<ActiveOrder> DirectorMirror::findForRecall(const QString& id, const QString& orderId,
                                                         const QString& title) const {
    for (const ActiveOrder& entry : activeOrders)
        if (isEntry(entry, id, orderId, title))
            return entry;
    return std::nullopt;
}

// Every matching entry goes, but the confirmed keys stay; forgetting those takes a separate call
// to unconfirm.
void DirectorMirror::removeActiveMatching(const QString& id, const QString& orderId, const QString& title) {
    removeWhere(activeOrders, [&](const ActiveOrder& entry) { return isEntry(entry, id, orderId, title); });
}

void DirectorMirror::removeReviewMatching(const QString& id, const QString& orderId, const QString& title) {
    removeWhere(reviewOrders, [&](const ActiveOrder& entry) { return isEntry(entry, id, orderId, title); });
}

std::optional<ActiveOrder> DirectorMirror::firstReviewWithId(const QString& id) const {
    for (const ActiveOrder& entry : reviewOrders)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

void DirectorMirror::forgetProofSender(const QString& id) {
    proofSenderIds.remove(id);
    proofSenderCodes.remove(id);
}

// Matches on the id alone, so another order with the same title is untouched in both lists.
void DirectorMirror::removeApproved(const QString& id) {
    removeWhere(reviewOrders, [&](const ActiveOrder& entry) { return entry.id == id; });
    removeWhere(activeOrders, [&](const ActiveOrder& entry) { return entry.id == id; });
    forgetProofSender(id);
}

void DirectorMirror::removeRejected(const QString& id, bool returnToQueue, const QString& reason) {
    // The copy is taken before the removal below because both outcomes still need the order's
    // contents. If no review has this id, returnToQueue has no effect and only active entries with
    // that id are removed.
    const std::optional<ActiveOrder> review = firstReviewWithId(id);
    removeWhere(reviewOrders, [&](const ActiveOrder& entry) { return entry.id == id; });
    forgetProofSender(id);
    if (returnToQueue && review) {
        const ActiveOrder returned = review->returnedToQueue(reason);
        // Clearing by sameOrder as well as id keeps the returned order from standing beside an
        // older active entry for the same directive or title.
        removeWhere(activeOrders,
                    [&](const ActiveOrder& entry) { return entry.id == id || sameOrder(entry, returned); });
        activeOrders.prepend(returned);
        return;
    }
    removeWhere(activeOrders,
                [&](const ActiveOrder& entry) { return entry.id == id || (review && sameOrder(entry, *review)); });
}

void DirectorMirror::removeFailed() {
    // The keys must be removed first, since they are derived from the failed entries and could not
    // be worked out once those have left the list.
    for (const ActiveOrder& entry : activeOrders)
        if (entry.status == OrderStatus::failed)
            unconfirm(entry.id, entry.order.id, entry.order.title);
    removeWhere(activeOrders, [](const ActiveOrder& entry) { return entry.status == OrderStatus::failed; });
}

// ---- What the Player's messages change.

void DirectorMirror::applyAcknowledgement(const Json& payload) {
    // All three values are read before any key is added, so a read that throws leaves the keys
    // unchanged. No matching entry is required; the keys are recorded either way.
    const QString activeOrderId = jsonread::text(payload, "activeOrderId");
    const QString orderId = jsonread::text(payload, "orderId");
    const QString orderTitle = jsonread::text(payload, "orderTitle");
    addConfirmedKey(activeOrderId);
    addConfirmedKey(orderId);
    addConfirmedKey(titleKey(orderTitle));
}

bool DirectorMirror::markFailed(const std::optional<QString>& activeOrderId, const QString& orderId,
                                const QString& orderTitle, const QString& note, const QDateTime& now) {
    // List order decides: the first entry matching by any of the three tests is changed, and later
    // matches stay as they are. The failed entry keeps its place until removeFailed takes it out.
    for (ActiveOrder& entry : activeOrders) {
        if (!matchesStatusUpdate(entry, activeOrderId, orderId, orderTitle))
            continue;
        entry = entry.copyWith({.status = OrderStatus::failed, .completedAt = now, .directorNote = note});
        return true;
    }
    return false;
}

void DirectorMirror::removeCompleted(const std::optional<QString>& activeOrderId, const QString& orderId,
                                     const QString& orderTitle) {
    removeWhere(activeOrders, [&](const ActiveOrder& entry) {
        return matchesStatusUpdate(entry, activeOrderId, orderId, orderTitle);
    });
}

// Clearing both lists first means a proof submitted again replaces the earlier one instead of
// appearing twice. The sender maps are keyed by active-order id, and an empty code or id leaves
// any value already recorded.
void DirectorMirror::takeProof(const ActiveOrder& order, const QString& senderCode, const QString& senderId) {
    const auto isThisOrder = [&](const ActiveOrder& entry) {
        return isEntry(entry, order.id, order.order.id, order.order.title);
    };
    removeWhere(activeOrders, isThisOrder);
    removeWhere(reviewOrders, isThisOrder);
    reviewOrders.prepend(order);
    if (!senderCode.isEmpty())
        proofSenderCodes.insert(order.id, senderCode);
    if (!senderId.isEmpty())
        proofSenderIds.insert(order.id, senderId);
}

bool DirectorMirror::takeProofPhoto(const ActiveOrder& order) {
    if (!order.proofImageBase64 || order.proofImageBase64->isEmpty())
        return false;
    for (ActiveOrder& entry : reviewOrders)
        if (entry.id == order.id) {
            // A photo already held is not overwritten, and the false result tells the caller that
            // a repeated delivery changed nothing.
            if (entry.proofImageBase64 && !entry.proofImageBase64->isEmpty())
                return false;
            entry.proofImageBase64 = order.proofImageBase64;
            return true;
        }
    return false;
}

// An absent photo and an empty one both count as missing, the same test takeProofPhoto uses before
// it accepts one.
QStringList DirectorMirror::reviewsWithoutPhoto() const {
    QStringList ids;
    for (const ActiveOrder& entry : reviewOrders)
        if (!entry.proofImageBase64 || entry.proofImageBase64->isEmpty())
            ids.append(entry.id);
    return ids;
}

// A report leaves the proof photos out (they came with the proofs): an entry
// without one keeps the photo held for it.
QList<ActiveOrder> DirectorMirror::withPhotosHeld(QList<ActiveOrder> reported, const QList<ActiveOrder>& held) {
    // Photos are indexed by active-order id, so a reported entry gets one back only under the same
    // id. A photo that does come with the report wins over the held one.
    QHash<QString, QString> photos;
    for (const ActiveOrder& entry : held)
        if (entry.proofImageBase64 && !entry.proofImageBase64->isEmpty())
            photos.insert(entry.id, *entry.proofImageBase64);
    if (photos.isEmpty())
        return reported;
    for (ActiveOrder& entry : reported)
        if (!entry.proofImageBase64 || entry.proofImageBase64->isEmpty())
            if (const auto photo = photos.constFind(entry.id); photo != photos.cend())
                entry.proofImageBase64 = *photo;
    return reported;
}

void DirectorMirror::applyState(const Json& payload, const std::function<void()>& saveConfirmed, const Adopt& adopt) {
    applyState(readState(payload), saveConfirmed, adopt);
}

// A failure is captured instead of thrown, along with how far the reading got. If tokens read but
// streak has the wrong kind, stepsRead stays 2 and failure is set; applyState then stores the
// tokens and throws before it touches the streak.
DirectorMirror::ReadState DirectorMirror::readState(const Json& payload) {
    ReadState state;
    try {
        jsonread::requireObject(payload, "payload");
        state.stepsRead = 1;
        state.tokens = jsonread::integer(payload, "tokens");
        state.stepsRead = 2;
        state.streak = jsonread::integer(payload, "streak");
        state.stepsRead = 3;
        if (const Json* reviews = arrayAt(payload, "underReviewOrders"))
            state.reviews = readOrderList(*reviews, {});
        state.stepsRead = 4;
        if (const Json* actives = arrayAt(payload, "activeOrders"))
            state.actives = readOrderList(*actives, {});
        state.stepsRead = 5;
        if (const Json* redemptions = arrayAt(payload, "pendingRedemptions")) {
            // The list is built aside and then assigned, so the optional is set whenever the
            // payload held an array, even if every element was skipped. An empty optional means
            // there was no array.
            QList<ActiveRedemption> read;
            // A request that does not read is left out alone; the others still show.
            for (const Json& element : *redemptions) {
                try {
                    jsonread::requireObject(element, "redemption");
                    read.append(ActiveRedemption::fromJson(element));
                } catch (const std::exception&) {
                }
            }
            state.redemptions = std::move(read);
        }
        state.stepsRead = 6;
    } catch (...) {
        state.failure = std::current_exception();
    }
    return state;
}

void DirectorMirror::applyState(const ReadState& state, const std::function<void()>& saveConfirmed,
                                const Adopt& adopt) {
    // Where the reading failed, the application stops with that failure.
    const auto readUpTo = [&state](int step) {
        // The fallback covers a ReadState that was never filled: it has no stored exception, and
        // rethrowing a null exception_ptr is undefined behaviour.
        if (state.stepsRead < step)
            std::rethrow_exception(state.failure ? state.failure
                                                 : std::make_exception_ptr(JsonReadError("the report was not read")));
    };
    const auto adopted = [&adopt](const QList<ActiveOrder>& orders) {
        if (!adopt)
            return orders;
        QList<ActiveOrder> result;
        result.reserve(orders.size());
        for (const ActiveOrder& order : orders)
            result.append(adopt(order));
        return result;
    };

    // Step 2 also covers step 1, the object check, because tokens cannot have been read without
    // it. Each later check stands just before its value is used, which keeps the earlier values
    // applied when a later one failed.
    readUpTo(2);
    remoteTokens = state.tokens;
    readUpTo(3);
    remoteStreak = state.streak;

    readUpTo(4);
    if (state.reviews) {
        // The right side is evaluated while reviewOrders still holds the old entries, which is
        // where the photos come from. Adoption runs first, so photos are looked up by the ids that
        // adopt produced.
        reviewOrders = withPhotosHeld(adopted(*state.reviews), reviewOrders);
        // Depends on the review list replaced just above, and runs even if the report carries no
        // active list, so an order now under review does not also remain active.
        removeWhere(activeOrders, [&](const ActiveOrder& entry) { return matchesAnyReview(entry); });
    }

    readUpTo(5);
    if (state.actives) {
        const QList<ActiveOrder> incoming = adopted(*state.actives);
        // The same filter applies to held and reported orders. Without the recalledIds test, a
        // late report would bring back a directive that was already recalled.
        auto kept = [&](const ActiveOrder& order) {
            return order.status != OrderStatus::underReview && !matchesAnyReview(order) &&
                   !recalledIds.contains(order.id);
        };
        // An ordered map from id to order: a known id keeps its place.
        QList<ActiveOrder> merged;
        // Stored indexes stay valid because merged only grows at its end. With a1 and a2 held and
        // a newer a2 plus a3 reported, the result is a1, the newer a2, then a3.
        QHash<QString, qsizetype> placeOf;
        auto put = [&](const ActiveOrder& order) {
            const auto place = placeOf.constFind(order.id);
            if (place != placeOf.cend()) {
                merged[*place] = order;
                return;
            }
            placeOf.insert(order.id, merged.size());
            merged.append(order);
        };
        // Held entries go in first so that reported versions overwrite them in place. A held entry
        // missing from the report stays, because the Player may not have received it yet.
        for (const ActiveOrder& entry : activeOrders)
            if (kept(entry))
                put(entry);
        for (const ActiveOrder& order : incoming) {
            if (!kept(order))
                continue;
            put(order);
            // Being listed in the report is what shows that the Player has the order, so entries
            // held only on this side are not confirmed here.
            confirm(order);
        }
        activeOrders = merged;
        // Called whenever the report had an active list, even if no key was new. Unlike adopt,
        // saveConfirmed is not tested first, so callers must pass a callable function.
        saveConfirmed();
    }

    if (state.reviews) {
        // This comes after the step 5 check, so if the active list failed to read, the new reviews
        // are already in place but their keys are not yet confirmed.
        for (const ActiveOrder& review : reviewOrders)
            confirm(review);
        saveConfirmed();
    }

    readUpTo(6);
    if (state.redemptions) {
        // A report made before this device's answer reached the Player still
        // lists the request: answered here, it waits no longer.
        pendingRedemptions = *state.redemptions;
        // The filter relies on decidedRedemptions: an answer has to be recorded there before the
        // report is applied, or the request shows as pending again.
        pendingRedemptions.removeIf([this](const ActiveRedemption& request) { return hasDecided(request.id); });
    }
}

bool DirectorMirror::hasDecided(const QString& redemptionId) const {
    return std::any_of(decidedRedemptions.begin(), decidedRedemptions.end(),
                       [&](const ActiveRedemption& decided) { return decided.id == redemptionId; });
}
