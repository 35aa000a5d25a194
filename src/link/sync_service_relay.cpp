// The relay subscription and the poll for missed messages; what they receive
// goes to the incoming pipeline.

#include "core/utils/json.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/relay_publisher.h"
#include "link/relay_transport.h"
#include "link/sync_service.h"
#include "platform/preferences_store.h"

#include <QPointer>
#include <QTimer>

// Needs _publisher, whose network the transport shares, and has to run before _setUpIncoming(),
// which makes the pipeline listen to _relay.
void SyncService::_setUpRelay() {
    _relay = new RelayTransport(_publisher->network(), this);
    _publisher->setTransport(_relay);
    // An ending and a failure share one handler per kind of connection; the flag mainly picks the
    // text shown.
    connect(_relay, &RelayTransport::socketEnded, this, [this] { _onRelaySocketClosed(false); });
    connect(_relay, &RelayTransport::socketFailed, this, [this] { _onRelaySocketClosed(true); });
    connect(_relay, &RelayTransport::streamEnded, this, [this] { _onRelayStreamClosed(false); });
    connect(_relay, &RelayTransport::streamFailed, this, [this] { _onRelayStreamClosed(true); });
}

bool SyncService::_hasRelaySubscription() const {
    return _relay && (_relay->isWebSocketOpen() || _relay->isStreamOpen());
}

QStringList SyncService::_ownTopics() const {
    // The device's own code always comes first: connectViaCloudRelay() takes topics.first() as the
    // own topic for the event stream, and the list is never empty.
    QStringList topics{getHashedTopic(_identity.code())};
    // A contact that has not heard where this device went still sends to the code it knows.
    for (const QString& code : _pairing->owedIdentityCodes())
        if (const QString topic = getHashedTopic(code); !topics.contains(topic))
            topics.append(topic);
    return topics;
}

// Own topics first, then one for each contact with a code. Topics are compared after hashing, so
// two contacts with the same code, or one with the device's own, add no second entry.
QStringList SyncService::_subscriptionTopics() const {
    QStringList topics = _ownTopics();
    if (_partnerService) {
        for (const PartnerContact& contact : _partnerService->contacts()) {
            if (contact.pairingCode.isEmpty())
                continue;
            const QString topic = getHashedTopic(contact.pairingCode);
            if (!topics.contains(topic))
                topics.append(topic);
        }
    }
    return topics;
}

// ---- Relay connection -------------------------------------------------------------

QCoro::Task<bool> SyncService::connectViaCloudRelay(ConnectionRole role, QString code, QString passphrase,
                                                    bool isAuto) {
    // This object may be deleted during a wait. After each wait self is checked before a member is
    // touched, and _isDisposed only after self.
    QPointer<SyncService> self(this);
    if (_isDisposed)
        co_return false;
    // Raised before the cancel, so that an earlier attempt still waiting for its socket or stream
    // finds another number when it resumes and gives up without changing the status.
    ++_relayAttempt;
    co_await _relay->cancel();
    if (!self || _isDisposed)
        co_return false;
    if (!isAuto) {
        auto disconnecting = disconnect(false);
        co_await disconnecting;
        if (!self || _isDisposed)
            co_return false;
    }
    // This attempt's own number, taken after the last wait before the opening. If it is 6 and a
    // later call raises the counter to 7, this one finds 6 != 7 after its wait and returns false,
    // leaving the status to the later call.
    const quint64 attempt = ++_relayAttempt;

    _role = role;
    _transport = ConnectionTransport::cloudRelay;
    // A blank code would be everybody's topic and a blank passphrase would
    // send nothing: the held ones stay instead.
    if (const QString trimmedCode = code.trimmed().toUpper(); !trimmedCode.isEmpty())
        _identity.setCode(trimmedCode);
    if (const QString trimmedSecret = passphrase.trimmed(); !trimmedSecret.isEmpty())
        _pairing->adoptOwnPassphrase(trimmedSecret);
    _autoConnect = true;
    _setStatus(ConnectionStatus::connecting, QStringLiteral("Connecting to Global Cloud Relay (Port 443)..."));
    // Saved only now, so that the settings are written with the code and passphrase adopted above.
    _savePairingSettings();
    _startReconnectWatchdog();
    _announce();

    const QString host = _publisher->ownHost();
    const QStringList topics = _subscriptionTopics();
    // A socket opened here is not a re-opened one, so its closing takes the ordinary path in
    // _onRelaySocketClosed().
    _relaySocketFromResubscription = false;
    auto openingSocket = _relay->openWebSocket(host, topics);
    const bool socketOpened = co_await openingSocket;
    if (!self || _isDisposed || attempt != _relayAttempt)
        co_return false;
    if (socketOpened) {
        _setStatus(ConnectionStatus::connected, QStringLiteral("Connected via Global Cloud Link (E2EE)"));
        _announce();
        _startHeartbeat();
        pollMissedMessages();  // not waited for
        _afterRelayConnected();
        co_return true;
    }

    // Some networks refuse the upgrade; the event stream then carries the own topic.
    const QString ownTopic = topics.first();
    auto openingStream = _relay->openServerSentEvents(host, ownTopic);
    const bool streamOpened = co_await openingStream;
    if (!self || _isDisposed || attempt != _relayAttempt)
        co_return false;
    if (streamOpened) {
        _setStatus(ConnectionStatus::connected, QStringLiteral("Connected via Global Cloud Link (SSE/E2EE)"));
        _announce();
        _afterRelayConnected();
        co_return true;
    }
    _setStatus(ConnectionStatus::disconnected, QStringLiteral("Could not reach relay server. Auto-retrying..."));
    _announce();
    co_return false;
}

// State flows from the player to the director: a director asks for it, a player sends it
// unprompted, even if unchanged, since the other side may have missed the last one.
void SyncService::_afterRelayConnected() {
    _pairing->tellOwedContacts(true);  // not waited for
    if (_role == ConnectionRole::director)
        _orderLink->requestStateFromPlayer();  // not waited for
    else
        _orderLink->broadcastPlayerStateEvenIfUnchanged();
}

void SyncService::_onRelaySocketClosed(bool failed) {
    if (_isDisposed)
        return;
    // Reads the flag and clears it in one step, so one re-opened socket is handled here at most
    // once. If the status is no longer connected, there is no standing link to report as lost.
    if (std::exchange(_relaySocketFromResubscription, false)) {
        // A re-opened socket that goes away while the link stands is a lost link.
        if (_status != ConnectionStatus::connected)
            return;
        _markRelayLost(QStringLiteral("Relay disconnected (Reconnecting...)"));
        _startReconnectWatchdog();
        return;
    }
    _markRelayLost(failed ? QStringLiteral("Relay connection error (Reconnecting...)")
                          : QStringLiteral("Relay disconnected (Reconnecting...)"));
}

void SyncService::_onRelayStreamClosed(bool failed) {
    if (_isDisposed)
        return;
    _markRelayLost(failed ? QStringLiteral("Relay connection error (Reconnecting...)")
                          : QStringLiteral("Relay disconnected (Reconnecting...)"));
}

void SyncService::_markRelayLost(const QString& message) {
    _setStatus(ConnectionStatus::disconnected, message);
    _announce();
}

// Renews the subscription after the set of topics has changed. The topics are given when the
// socket opens, so an open socket is replaced; without one only the poll at the end runs.
QCoro::Task<void> SyncService::resubscribeAllTopics() {
    QPointer<SyncService> self(this);
    if (_isDisposed || _identity.code().isEmpty())
        co_return;
    if (_transport == ConnectionTransport::cloudRelay && _relay->isWebSocketOpen()) {
        const QString host = _publisher->ownHost();
        const QStringList topics = _subscriptionTopics();
        // Takes a new number before the cancel, as connecting does. A connect or another
        // resubscription that starts during either wait raises it again, and this call then leaves
        // the socket, the flag and the status to the newer one, but still polls.
        const quint64 attempt = ++_relayAttempt;
        _relaySocketFromResubscription = false;
        co_await _relay->cancel();
        if (!self || _isDisposed)
            co_return;
        if (attempt == _relayAttempt) {
            auto opening = _relay->openWebSocket(host, topics);
            const bool opened = co_await opening;
            if (!self || _isDisposed)
                co_return;
            if (attempt == _relayAttempt) {
                if (opened) {
                    // Set only once the new socket is open, so that its later closing also starts
                    // the watchdog.
                    _relaySocketFromResubscription = true;
                } else if (_status == ConnectionStatus::connected) {
                    _markRelayLost(QStringLiteral("Relay disconnected (Reconnecting...)"));
                    _startReconnectWatchdog();
                }
            }
        }
    }
    co_await pollMissedMessages();
}

// No member is touched after the wait, so no guard on this object is needed here. The topics are
// those of the subscription, contacts' included.
QCoro::Task<void> SyncService::pollMissedMessages() {
    if (_isDisposed || _identity.code().isEmpty())
        co_return;
    const QString host = _publisher->ownHost().isEmpty() ? _publisher->defaultHost() : _publisher->ownHost();
    const QStringList topics = _subscriptionTopics();
    auto polling = _relay->pollTopics(host, topics);
    co_await polling;
}
