/*
 * Keeps the contacts, the active choice and the pending pairing requests in memory, and writes the
 * contacts and the choice to the store after a change. Edits to a known contact find its index and
 * go through replaceContactAt, which also clears the choice when that contact is blocked; adding,
 * deleting and choosing call saveAndAnnounce themselves. init has to run before the first edit,
 * because a save writes the whole list in memory over the stored one. A stored list that did not
 * read in full is first copied aside, and until that succeeds nothing is written. Pending requests
 * are announced but not stored.
 */
#include "link/partner_service.h"

#include "core/utils/json_read.h"
#include "platform/preferences_store.h"

#include <limits>

namespace {

// The stored value under key as text, whatever kind it was written with, so a
// value that cannot be used is still kept somewhere before it is overwritten.
std::optional<QString> storedTextOfAnyKind(const PreferencesStore& store, const QString& key) {
    // The getters are tried in turn and the first to yield a value decides the form: a list
    // becomes JSON text, a number its decimal digits, a flag the word true or false.
    if (auto text = store.getString(key))
        return text;
    if (auto list = store.getStringList(key))
        return dumpJson(jsonwrite::textList(*list));
    if (auto number = store.getInt(key))
        return QString::number(*number);
    if (auto flag = store.getBool(key))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

}  // namespace

PartnerService::PartnerService(PreferencesStore* store, Clock* clock, QObject* parent)
    : QObject(parent), _store(store), _clock(clock) {}

void PartnerService::init() {
    // A second run would append the stored contacts to the list once more.
    if (_loaded)
        return;
    const QString key = QString::fromLatin1(kContactsKey);
    const std::optional<QString> stored = _store->getString(key);
    bool readInFull = true;
    // A missing or empty text counts as an empty list that was read in full, so it leaves nothing
    // to set aside.
    if (stored && !stored->isEmpty()) {
        try {
            const Json list = parseJson(*stored);
            if (!list.is_array())
                throw JsonReadError("the contact list is not a list");
            const QDateTime now = _clock->now();
            for (const Json& element : list) {
                // Caught per element, so that one bad contact does not end the loop: of three
                // entries with the second unreadable, the first and third are kept, and readInFull
                // turns false so that the original text is preserved.
                try {
                    _contacts.append(PartnerContact::fromJson(element, now));
                } catch (const JsonReadError&) {
                    readInFull = false;
                }
            }
        } catch (const JsonReadError&) {
            readInFull = false;
        }
    }
    // Text that failed in whole or in part is kept exactly as stored. When the key exists but
    // holds no text, the value was written as another kind and is turned into text instead.
    if (!readInFull)
        _unreadableStoredList = stored;
    else if (!stored && _store->contains(key))
        _unreadableStoredList = storedTextOfAnyKind(*_store, key);

    // A stored id is taken without checking it against the contacts; the getters below deal with
    // one that is unknown or blocked. Without a stored id the first unblocked contact is chosen,
    // in memory only until the next save.
    const std::optional<QString> active = _store->getString(QString::fromLatin1(kActivePartnerKey));
    if (active)
        _activePartnerId = active;
    else if (const std::optional<PartnerContact> first = firstUnblockedContact())
        _activePartnerId = first->id;

    // Set before the signal, so that a slot called directly by it already sees the service as
    // loaded.
    _loaded = true;
    emit changed();
}

QList<PartnerContact> PartnerService::unblockedContacts() const {
    QList<PartnerContact> result;
    for (const PartnerContact& contact : _contacts)
        if (!contact.isBlocked)
            result.append(contact);
    return result;
}

QList<PartnerContact> PartnerService::blockedContacts() const {
    QList<PartnerContact> result;
    for (const PartnerContact& contact : _contacts)
        if (contact.isBlocked)
            result.append(contact);
    return result;
}

std::optional<PartnerContact> PartnerService::firstUnblockedContact() const {
    for (const PartnerContact& contact : _contacts)
        if (!contact.isBlocked)
            return contact;
    return std::nullopt;
}

QString PartnerService::activePartnerId() const {
    // A stored id naming no contact is reported as stored; one naming a blocked contact is no choice.
    if (_activePartnerId) {
        // An index of -1 also covers the self id when no contact carries it. For an unknown id the
        // result differs from activePartner: with "x" stored and contacts a and b, both unblocked,
        // this returns "x" while activePartner returns a.
        const int index = indexOfContact(*_activePartnerId);
        if (index < 0 || !_contacts.at(index).isBlocked)
            return *_activePartnerId;
    }
    if (const std::optional<PartnerContact> first = firstUnblockedContact())
        return first->id;
    return QString::fromLatin1(PartnerContact::kSelfId);
}

PartnerContact PartnerService::activePartner() const {
    // A blocked contact is no recipient: it is never the active partner.
    if (_activePartnerId) {
        // The self contact is built fresh at each call with the current time, so it is tested
        // before the list is searched.
        if (*_activePartnerId == QLatin1String(PartnerContact::kSelfId))
            return PartnerContact::self(_clock->now());
        if (const int index = indexOfContact(*_activePartnerId); index >= 0 && !_contacts.at(index).isBlocked)
            return _contacts.at(index);
    }
    if (const std::optional<PartnerContact> first = firstUnblockedContact())
        return *first;
    return PartnerContact::self(_clock->now());
}

int PartnerService::totalUnreadCount() const {
    // Summed in 64 bits and then clamped to the range of int: two contacts with 2000000000 unread
    // each make 4000000000, which is returned as the largest int, and a negative sum is returned
    // as 0.
    qint64 total = 0;
    for (const PartnerContact& contact : _contacts)
        if (!contact.isBlocked)
            total += contact.unreadCount;
    return static_cast<int>(qBound<qint64>(0, total, qint64(std::numeric_limits<int>::max())));
}

// An id that is unknown or blocked is ignored without a save or a signal. The self id needs no
// stored contact and is accepted at once.
void PartnerService::setActivePartner(const QString& id) {
    if (id != QLatin1String(PartnerContact::kSelfId)) {
        const int index = indexOfContact(id);
        if (index < 0 || _contacts.at(index).isBlocked)
            return;
    }
    _activePartnerId = id;
    saveAndAnnounce();
}

void PartnerService::addContact(const PartnerContact& contact) {
    // The self id stands for this device and is never a stored contact.
    if (contact.isSelf())
        return;
    // The first contact in list order that matches by id or by code is the one replaced, so a
    // partner returning under a new id but with its old code takes over its entry instead of
    // appearing twice. Empty codes are left out, since otherwise two contacts without a code would
    // count as the same one.
    int index = -1;
    for (int i = 0; i < _contacts.size(); ++i) {
        const PartnerContact& existing = _contacts.at(i);
        if (existing.id == contact.id ||
            (!existing.pairingCode.isEmpty() && existing.pairingCode == contact.pairingCode)) {
            index = i;
            break;
        }
    }
    // A new contact becomes the active partner only when there is none: while
    // another unblocked contact stands in for a cleared choice, it stays.
    const bool noneActive = !_activePartnerId && !firstUnblockedContact();
    // noneActive has to be worked out before this step, because afterwards the new contact could
    // itself be the first unblocked one. A replaced contact keeps its place in the list, but
    // everything else comes from the record passed in, including its unread count.
    if (index >= 0)
        _contacts[index] = contact;
    else
        _contacts.append(contact);
    if (noneActive && !contact.isBlocked)
        _activePartnerId = contact.id;
    saveAndAnnounce();
}

// Replaces the whole record, not single fields. An unknown id is ignored rather than added.
void PartnerService::updateContact(const PartnerContact& contact) {
    const int index = indexOfContact(contact.id);
    if (index < 0)
        return;
    replaceContactAt(index, contact);
}

void PartnerService::deleteContact(const QString& id) {
    // Removed before a successor is looked for, so that the deleted contact cannot be chosen
    // again.
    _contacts.removeIf([&id](const PartnerContact& contact) { return contact.id == id; });
    // An empty choice equals no id, so it stays empty here. When the last unblocked contact goes,
    // the choice is cleared and activePartner falls back to this device.
    if (_activePartnerId == id) {
        if (const std::optional<PartnerContact> first = firstUnblockedContact())
            _activePartnerId = first->id;
        else
            _activePartnerId.reset();
    }
    saveAndAnnounce();
}

// Blocking the chosen contact clears the choice, and unblocking it does not bring the choice back:
// the first unblocked contact in list order then stands in.
void PartnerService::toggleBlock(const QString& id) {
    const int index = indexOfContact(id);
    if (index < 0)
        return;
    replaceContactAt(index, _contacts.at(index).copyWith({.isBlocked = !_contacts.at(index).isBlocked}));
}

// Saves and announces even when the contact already has the wanted state.
void PartnerService::setBlocked(const QString& id, bool blocked) {
    const int index = indexOfContact(id);
    if (index < 0)
        return;
    replaceContactAt(index, _contacts.at(index).copyWith({.isBlocked = blocked}));
}

std::optional<PartnerContact> PartnerService::findContactById(const QString& id) const {
    if (id.isEmpty())
        return std::nullopt;
    if (id == QLatin1String(PartnerContact::kSelfId))
        return PartnerContact::self(_clock->now());
    if (const int index = indexOfContact(id); index >= 0)
        return _contacts.at(index);
    return std::nullopt;
}

std::optional<PartnerContact> PartnerService::findContactByCode(const QString& code) const {
    // Without this, an empty code would match the first contact that has no code.
    if (code.isEmpty())
        return std::nullopt;
    for (const PartnerContact& contact : _contacts)
        if (contact.pairingCode.compare(code, Qt::CaseInsensitive) == 0)
            return contact;
    return std::nullopt;
}

// A match by code settles the matter: if that contact has not accepted, the device id is not
// tried. The self test is needed because findContactById answers the self id with a contact of its
// own.
std::optional<PartnerContact> PartnerService::pairedContactOf(const IncomingPairingRequest& request) const {
    std::optional<PartnerContact> known = findContactByCode(request.senderCode);
    if (!known)
        known = findContactById(request.senderId);
    if (!known || !known->isAccepted || known->isSelf())
        return std::nullopt;
    return known;
}

void PartnerService::incrementUnread(const QString& id) {
    const int index = indexOfContact(id);
    if (index < 0)
        return;
    // A reference into the list: copyWith builds the new record from it before replaceContactAt
    // overwrites that slot.
    const PartnerContact& contact = _contacts.at(index);
    replaceContactAt(index, contact.copyWith({.lastSeen = _clock->now(), .unreadCount = contact.unreadCount + 1}));
}

void PartnerService::resetUnread(const QString& id) {
    const int index = indexOfContact(id);
    // A count already at zero returns early, which spares a write and a signal.
    if (index < 0 || _contacts.at(index).unreadCount <= 0)
        return;
    replaceContactAt(index, _contacts.at(index).copyWith({.unreadCount = 0}));
}

bool PartnerService::updateContactPairingIdentity(const QString& deviceId, const QString& newCode,
                                                  const QString& nickname, const QString& newPassphrase,
                                                  const QString& oldCode) {
    int index = -1;
    // The old code is trimmed and both sides are compared in upper case, so " ab12 " finds a
    // contact stored with "ab12".
    const QString oldCodeKey = oldCode.trimmed().toUpper();
    // A blank old code is skipped, as it would match a contact without a code.
    if (!oldCodeKey.isEmpty()) {
        for (int i = 0; i < _contacts.size() && index < 0; ++i)
            if (_contacts.at(i).pairingCode.toUpper() == oldCodeKey)
                index = i;
    }
    const QString trimmedDeviceId = deviceId.trimmed();
    // The device id is tried only when the code found nobody, and is compared exactly apart from
    // the trimming.
    if (index < 0 && !trimmedDeviceId.isEmpty())
        index = indexOfContact(trimmedDeviceId);
    if (index < 0)
        return false;
    applyPairingIdentityAt(index, newCode, nickname, newPassphrase);
    return true;
}

bool PartnerService::updateContactPairingIdentityOf(const QString& contactId, const QString& newCode,
                                                    const QString& nickname, const QString& newPassphrase) {
    const int index = indexOfContact(contactId);
    if (index < 0)
        return false;
    applyPairingIdentityAt(index, newCode, nickname, newPassphrase);
    return true;
}

// Expects a valid index, which both callers check. A blank nickname or passphrase keeps the
// current value, and the new code is stored trimmed and in upper case. With secret s1 and no
// previous one, a move to s2 records s1 as the previous secret; a later move to s3 still leaves s1
// there.
void PartnerService::applyPairingIdentityAt(int index, const QString& newCode, const QString& nickname,
                                            const QString& newPassphrase) {
    const PartnerContact& contact = _contacts.at(index);
    const QString passphrase = newPassphrase.trimmed();
    const QString name = nickname.trimmed();
    PartnerContact updated = contact.copyWith({
        .displayName = name.isEmpty() ? contact.displayName : name,
        .lastSeen = _clock->now(),
        .pairingCode = newCode.trimmed().toUpper(),
        .pairingSecret = passphrase.isEmpty() ? contact.pairingSecret : passphrase,
    });
    // The partner keeps encrypting what it sends here with the secret the two
    // were paired with, so that one stays a key when the partner moves on to
    // its own passphrase; later moves do not replace it.
    if (updated.pairingSecret != contact.pairingSecret && !contact.previousPairingSecret &&
        !contact.pairingSecret.isEmpty())
        updated.previousPairingSecret = contact.pairingSecret;
    replaceContactAt(index, updated);
}

void PartnerService::addIncomingRequest(const IncomingPairingRequest& request) {
    // A blocked sender is dropped silently, whether its id or its code gives it away.
    if (isSenderBlocked(request.senderId) || isSenderBlocked(request.senderCode))
        return;
    // A newer request replaces pending ones that share either its id or its code, so one request
    // can displace two: with (1, A) and (2, B) waiting, a request (1, B) removes both and goes to
    // the end.
    _pendingRequests.removeIf([&request](const IncomingPairingRequest& pending) {
        return pending.senderId == request.senderId || pending.senderCode == request.senderCode;
    });
    _pendingRequests.append(request);
    emit changed();
}

// Announces the change even when nothing matched. No save is needed, since requests are not
// stored.
void PartnerService::removeIncomingRequest(const QString& idOrCode) {
    _pendingRequests.removeIf([&idOrCode](const IncomingPairingRequest& pending) {
        return pending.senderId == idOrCode || pending.senderCode == idOrCode;
    });
    emit changed();
}

bool PartnerService::isSenderBlocked(const QString& idOrCode) const {
    for (const PartnerContact& contact : _contacts) {
        if (!contact.isBlocked)
            continue;
        if (contact.id == idOrCode || (!contact.pairingCode.isEmpty() && contact.pairingCode == idOrCode))
            return true;
    }
    return false;
}

bool PartnerService::mayReceive(const PartnerService* partners, const PartnerContact& contact) {
    // The code is read from the caller's copy, while the block and the acceptance below come from
    // the stored contact when there is one.
    if (contact.pairingCode.isEmpty())
        return false;
    // Until the partner's answer comes, the only secret this device holds
    // for it travelled in the clear with the request, and the pair's key is
    // yet to be agreed: nothing but the handshake goes there.
    const auto reachable = [](const PartnerContact& state) { return !state.isBlocked && state.isAccepted; };
    if (partners)
        if (const std::optional<PartnerContact> current = partners->findContactById(contact.id))
            return reachable(*current);
    return reachable(contact);
}

// Compares exactly and returns the first match, or -1, which callers must rule out before using
// the index.
int PartnerService::indexOfContact(const QString& id) const {
    for (int i = 0; i < _contacts.size(); ++i)
        if (_contacts.at(i).id == id)
            return i;
    return -1;
}

// The index must be valid. The contact keeps its position, which matters because the first
// unblocked contact in list order is the fallback for the active partner.
void PartnerService::replaceContactAt(int index, const PartnerContact& contact) {
    _contacts[index] = contact;
    // Blocking the active partner clears the choice: the next unblocked contact, or this device, follows.
    if (contact.isBlocked && _activePartnerId == contact.id)
        _activePartnerId.reset();
    saveAndAnnounce();
}

void PartnerService::saveAndAnnounce() {
    // The write is tried before the signal, so that a slot reading the store does not run ahead of
    // it.
    save();
    emit changed();
}

// When the unreadable list cannot be set aside, neither the contacts nor the active id are
// written. The change then lives in memory, is still announced, and the next save tries again.
void PartnerService::save() {
    // Until the unreadable list is set aside, it stays where it is.
    if (!keepUnreadableStoredList())
        return;
    const QString text = dumpJson(jsonwrite::records(_contacts));
    // A failed write is reported to no one; the next change writes the whole list again.
    _store->setString(QString::fromLatin1(kContactsKey), text);
    _store->setString(QString::fromLatin1(kContactsCopyKey), text);
    // A cleared choice removes the key instead of storing an empty text, which init would take for
    // a chosen id. With the key gone, init picks the first unblocked contact.
    if (_activePartnerId)
        _store->setString(QString::fromLatin1(kActivePartnerKey), *_activePartnerId);
    else
        _store->remove(QString::fromLatin1(kActivePartnerKey));
}

bool PartnerService::keepUnreadableStoredList() {
    if (!_unreadableStoredList)
        return true;
    if (!_store->setString(QString::fromLatin1(kUnreadableContactsKey), *_unreadableStoredList))
        return false;
    // Reset only after the copy was written: a failed write keeps the text for another try, and a
    // successful one lets later saves go straight through.
    _unreadableStoredList.reset();
    return true;
}
