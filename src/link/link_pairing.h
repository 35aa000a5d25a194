#pragma once

#include "core/security/key_agreement.h"
#include "core/utils/json.h"
#include "models/incoming_pairing_request.h"
#include "models/partner_contact.h"
#include "models/sync_message.h"
#include "platform/store_keys.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Clock;
class LinkIdentity;
class PartnerService;
class PreferencesStore;
class QTimer;
class RelayPublisher;
struct MessageOrigin;
enum class ConnectionRole;

// Pairing and what follows from it: the handshake both ways (a request, its
// acceptance or decline, the key agreement, requests that cross, a request
// answered once more), the change of this device's code or passphrase told
// to every contact, the contacts still owed the current code, and the own
// passphrases that partners may still encrypt with. Whether a received
// message is meant for this device is decided here too, since the codes
// still owed are this class's to know.
//
// It publishes, resubscribes, saves the link's settings and announces through
// the seams the link hands it; the store, the identity, the partners, the
// relay hosts and the clock it is given directly. UI thread only.
class LinkPairing : public QObject {
    Q_OBJECT
    // Tests owe a contact an identity without a code change to make it so.
    friend struct SyncServiceTestAccess;

public:
    struct Seams {
        // To the code's topic under the passphrase, on the host (else the own
        // one); an empty passphrase only for the handshake. True when a relay took it.
        std::function<QCoro::Task<bool>(QString code, QString passphrase, SyncMessage message,
                                        std::optional<QString> host)>
            sendToTopic;
        // Re-opens the subscription over the current topics (the own code, the owed ones, the contacts').
        std::function<QCoro::Task<void>()> resubscribe;
        // Writes the link's settings (the identity among them); false when a write failed.
        std::function<bool()> saveSettings;
        // The link's change announcement.
        std::function<void()> announce;
        // After disposal nothing is started.
        std::function<bool()> isDisposed;
        // The own display name as stored, and the one a new identity brings.
        std::function<QString()> nickname;
        std::function<void(const QString& nickname)> adoptNickname;
        // The name the handshake carries: the nickname, else the role's.
        std::function<QString()> senderName;
        std::function<ConnectionRole()> role;
    };

    // The shared secret a pairing request proposes has this many symbols.
    static constexpr int kPairingSecretLength = 12;
    static inline const QString kPreviousSecretKey = storekeys::previousSecret.text();
    static inline const QString kSecretHoldersKey = storekeys::secretHolders.text();
    static inline const QString kPreviousSecretHoldersKey = storekeys::previousSecretHolders.text();
    static inline const QString kOwedIdentitiesKey = storekeys::owedIdentities.text();

    LinkPairing(PreferencesStore* store, LinkIdentity* identity, RelayPublisher* publisher, Clock* clock, Seams seams,
                QObject* parent = nullptr);
    ~LinkPairing() override;

    // May be null. A contact owed the current identity is told as soon as it
    // is unblocked, once load() has run. Called once, before load().
    void setPartnerService(PartnerService* partners);
    // The previous passphrase, its holders and the owed identities as stored.
    // A profile that never recorded holders comes from a build that told
    // every contact the own passphrase when it rotated, so every contact may hold it.
    void load();
    // Stops the retries; nothing is sent afterwards.
    void dispose();

    // ---- the own passphrases
    // Makes `passphrase` the own one; a different one it replaces becomes the
    // previous key, held by whoever held it. Saves the keys, not the settings.
    void adoptOwnPassphrase(const QString& passphrase);
    // The own passphrase before the last change (empty when there was none):
    // partners that were told it may still encrypt with it.
    QString previousPairingSecret() const { return _previousPairingSecret; }
    // The contacts that may hold the own passphrase, or the previous one,
    // beyond those whose own secret equals it (older pairs were told it).
    QStringList ownSecretHolderIds() const { return _ownSecretHolders; }
    QStringList previousSecretHolderIds() const { return _previousSecretHolders; }
    // The contacts whose own secret (current or previous) is this one.
    QStringList contactsHoldingSecret(const QString& secret) const;

    // ---- the handshake
    // Why a partner code (normalised) cannot be paired with, as the user is
    // told it; none when it can. A code that `exceptContactId` holds itself
    // (its own edit) is not counted as taken.
    std::optional<QString> pairingCodeRefusal(const QString& code, const QString& exceptContactId = QString()) const;
    // pairingCodeRefusal, except that a contact still awaiting the answer to
    // this device's request may be asked again.
    std::optional<QString> pairingRequestRefusal(const QString& code) const;
    // Stores the partner as a contact awaiting acceptance, with a new shared
    // secret, and sends it an unencrypted pairing request. The result of the
    // publication; false with nothing stored or sent for a code that
    // pairingCodeRefusal refuses.
    QCoro::Task<bool> sendPairingRequest(QString code, QString name, PartnerRole role);
    // Stores the requester as a contact, forgets the request and answers it.
    QCoro::Task<bool> acceptPairingRequest(IncomingPairingRequest request,
                                           std::optional<QString> customName = std::nullopt);
    QCoro::Task<bool> declinePairingRequest(IncomingPairingRequest request);

    // What the handshake messages do on receipt.
    void receivePairingRequest(const SyncMessage& message);
    void receivePairingAccept(const SyncMessage& message);
    void receivePairingDecline(const SyncMessage& message);

    // ---- identity rotation
    // Tells every contact and the own old topic, then adopts the new code and
    // passphrase (blank ones keep the current ones), saves and resubscribes.
    // A new code is all or nothing: unless a relay took the news for every
    // unblocked contact, the contacts told are told to stay, the code and the
    // passphrase stay as they were, and the result is false.
    QCoro::Task<bool> updatePersonalIdentity(std::optional<QString> newPassphrase,
                                             std::optional<QString> newCode = std::nullopt,
                                             std::optional<QString> newNickname = std::nullopt);
    // A new passphrase and a new code; false when they did not take effect.
    QCoro::Task<bool> regeneratePersonalIdentity();
    // A contact's move to a new code, on receipt: the contact follows, the
    // subscription with it, and the partner hears that it was understood.
    QCoro::Task<void> receiveIdentityMigrated(SyncMessage message, MessageOrigin origin);

    // ---- what is owed
    // How often an identity that a contact has not been told yet is sent again.
    int owedIdentityRetryMs = 30000;
    // The codes contacts hold for this device that it does not use any more,
    // listened on until each of those contacts has been told the current one.
    QStringList owedIdentityCodes() const;
    // Tells every unblocked contact owed the current identity; one whose
    // last try failed only when `retryFailed`.
    QCoro::Task<void> tellOwedContacts(bool retryFailed);

    // The link's one addressing rule, for every receiver: a payload is for
    // this device unless it names a target code that is neither the own one
    // nor one a contact still holds for this device.
    bool isForThisDevice(const Json& payload) const;

private:
    // The unblocked contact with this (normalised) code that has not answered
    // this device's pairing request yet.
    std::optional<PartnerContact> _contactAwaitingAnswer(const QString& code) const;
    struct PairSecrets {
        QString current;
        std::optional<QString> previous;
        // The request belongs to a handshake the pair went through already.
        bool unchanged = false;
    };
    // The keys a contact keeps once a request from it with `requestSecret`
    // is answered: the request's, or, when both devices asked each other,
    // the same choice both sides make; each request secret turned into the
    // pair's key through the agreement's shared value when there is one.
    PairSecrets _secretsOfAnsweredRequest(const PartnerContact& known, const QString& partnerCode,
                                          const QString& requestSecret, const std::optional<QByteArray>& shared) const;
    // The agreement key a pending contact's request carried, else a fresh one;
    // none when no key can be drawn.
    static std::optional<KeyAgreement::KeyPair> _agreementKeyOf(const std::optional<PartnerContact>& pending);
    // The answer to a pairing request, echoing its secret, with the own agreement key when there is one.
    SyncMessage _pairingAcceptance(const QString& requestSecret, const QString& ownAgreementKey) const;
    // Sends the acceptance of a request this pair was made from once more, with the same key.
    void _answerRepeatedRequest(const PartnerContact& paired, const IncomingPairingRequest& request);
    // The pending request of the partner that just accepted this device's
    // own, when the two crossed.
    std::optional<IncomingPairingRequest> _crossingRequest(const QString& senderCode, const QString& senderId) const;

    void _loadOwnKeys();
    void _saveOwnKeys();
    // Tells one contact of an identity change under a secret drawn for it
    // alone, and keeps that secret once the message went out; true then.
    QCoro::Task<bool> _tellContactOfIdentity(PartnerContact contact, QString oldCode, QString newCode,
                                             QString oldPassphrase);
    // Tells a contact that was told of a new code to stay on the old one;
    // true when the relay took it.
    QCoro::Task<bool> _takeBackNewCode(PartnerContact contact, QString newCode, QString oldCode);
    // The `identityMigrated` envelope of a move from one code to another.
    SyncMessage _identityAnnouncement(const QString& oldCode, const QString& newCode, const QString& oldSecret,
                                      const QString& newSecret) const;
    // The `identityMigratedAck` that answers a contact's move to `newCode`.
    SyncMessage _identityAcknowledgement(const QString& newCode) const;

    // A contact that holds a code for this device that this device does not
    // use (a take-back the relay refused, or blocked while the code changed):
    // kept across restarts until the contact has been told the current one.
    struct OwedIdentity {
        QString contactId;
        QString heldCode;
    };
    bool _owesIdentityTo(const QString& contactId) const;
    // True when the contact was not owed one already.
    bool _oweIdentity(const QString& contactId, const QString& heldCode);
    void _forgetOwedIdentity(const QString& contactId);
    void _loadOwedIdentities();
    void _saveOwedIdentities();
    void _startOwedIdentityRetries();
    void _stopOwedIdentityRetries();

    PreferencesStore* _store;
    LinkIdentity* _identity;
    RelayPublisher* _publisher;
    Clock* _clock;
    Seams _seams;
    PartnerService* _partnerService = nullptr;
    // load() has run: before that the held identity is a placeholder.
    bool _loaded = false;

    QList<OwedIdentity> _owedIdentities;
    QSet<QString> _owedInFlight;
    QSet<QString> _owedFailed;
    QTimer* _owedIdentityTimer = nullptr;

    QString _previousPairingSecret;
    QStringList _ownSecretHolders;
    QStringList _previousSecretHolders;
};
