#pragma once

#include "models/incoming_pairing_request.h"
#include "models/partner_contact.h"
#include "platform/clock.h"
#include "platform/store_keys.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PreferencesStore;

// The paired partners, the active partner and the pairing requests waiting
// for an answer. Contacts and the active id are kept in the preferences
// store; the requests live in memory only.
//
// Every change is made in memory, written through to the store (the store is
// durable when its write returns, so an operation has saved when it returns)
// and then announced with changed().
class PartnerService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kContactsKey = storekeys::contacts.name;
    // A copy of the list for the background link task, which falls back to it.
    static constexpr const char* kContactsCopyKey = storekeys::contactsCopy.name;
    static constexpr const char* kActivePartnerKey = storekeys::activePartner.name;
    // Where a stored list that could not be read in full is kept before it is overwritten.
    static constexpr const char* kUnreadableContactsKey = "partner_contacts_list_unreadable";
    static_assert(storekeys::isUnreadableCopyOf(kUnreadableContactsKey, storekeys::contacts));

    explicit PartnerService(PreferencesStore* store, Clock* clock = Clock::system(), QObject* parent = nullptr);

    // Reads the contacts and the active id; does nothing once loaded. A
    // contact that cannot be read is dropped and the others are kept.
    void init();
    bool isLoaded() const { return _loaded; }

    QList<PartnerContact> contacts() const { return _contacts; }
    QList<PartnerContact> unblockedContacts() const;
    QList<PartnerContact> blockedContacts() const;
    QList<IncomingPairingRequest> pendingRequests() const { return _pendingRequests; }

    // The stored id unless it names a blocked contact; else the first
    // unblocked contact's id; else the self id.
    QString activePartnerId() const;
    // Never missing and never blocked: the chosen contact while it is not
    // blocked, else the first unblocked contact, else the self pseudo-contact.
    PartnerContact activePartner() const;
    int totalUnreadCount() const;

    void setActivePartner(const QString& id);
    void addContact(const PartnerContact& contact);
    void updateContact(const PartnerContact& contact);
    void deleteContact(const QString& id);
    void toggleBlock(const QString& id);
    void setBlocked(const QString& id, bool blocked);

    // Empty id: none; the self id: a fresh self pseudo-contact.
    std::optional<PartnerContact> findContactById(const QString& id) const;
    // The code compared ignoring letter case, not trimmed.
    std::optional<PartnerContact> findContactByCode(const QString& code) const;
    // The accepted contact a pairing request claims to come from (its code,
    // else its device id), whose key an acceptance would replace; none for
    // a request from someone new.
    std::optional<PartnerContact> pairedContactOf(const IncomingPairingRequest& request) const;

    void incrementUnread(const QString& id);
    void resetUnread(const QString& id);

    // Applies a partner's announced new code, passphrase and nickname to the
    // contact found by its old code, else by its device id. True when a
    // contact was updated.
    bool updateContactPairingIdentity(const QString& deviceId, const QString& newCode, const QString& nickname,
                                      const QString& newPassphrase, const QString& oldCode);
    // The same for the contact with exactly this id, when the key that opened
    // the announcement already says who sent it.
    bool updateContactPairingIdentityOf(const QString& contactId, const QString& newCode, const QString& nickname,
                                        const QString& newPassphrase);

    void addIncomingRequest(const IncomingPairingRequest& request);
    void removeIncomingRequest(const QString& idOrCode);

    // True when a blocked contact has this id or this (non-empty) code, compared exactly.
    bool isSenderBlocked(const QString& idOrCode) const;
    // A publication may go to this contact: it has a code, has accepted the
    // pairing and is not blocked now. The copy a caller holds may be older
    // than a block or the answer, so the stored contact counts when
    // `partners` (which may be null) holds it.
    static bool mayReceive(const PartnerService* partners, const PartnerContact& contact);

signals:
    void changed();

private:
    int indexOfContact(const QString& id) const;
    std::optional<PartnerContact> firstUnblockedContact() const;
    void replaceContactAt(int index, const PartnerContact& contact);
    void applyPairingIdentityAt(int index, const QString& newCode, const QString& nickname,
                                const QString& newPassphrase);
    void saveAndAnnounce();
    void save();
    bool keepUnreadableStoredList();

    PreferencesStore* _store;
    Clock* _clock;
    QList<PartnerContact> _contacts;
    QList<IncomingPairingRequest> _pendingRequests;
    std::optional<QString> _activePartnerId;
    bool _loaded = false;
    // The stored text of a list that did not read in full, until it is set aside.
    std::optional<QString> _unreadableStoredList;
};
