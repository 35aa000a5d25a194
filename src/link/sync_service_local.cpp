// The local-network link: the Player hosts a WebSocket server, the Director
// connects to it, and both read each other's frames through the incoming path.

#include "link/local_network_link.h"
#include "link/order_link.h"
#include "link/sync_service.h"

#include <QPointer>

namespace {

const QString kViaLocal = QStringLiteral("local");

}  // namespace

void SyncService::_setUpLocalLink() {
    _local = new LocalNetworkLink(this);
    connect(_local, &LocalNetworkLink::frameReceived, this, &SyncService::_onLocalFrame);
    connect(_local, &LocalNetworkLink::linkOpened, this, &SyncService::_onLocalLinkOpened);
    connect(_local, &LocalNetworkLink::linkEnded, this, [this](quint64 id) { _onLocalLinkClosed(id, false); });
    connect(_local, &LocalNetworkLink::linkFailed, this, [this](quint64 id) { _onLocalLinkClosed(id, true); });
}

QCoro::Task<bool> SyncService::startPlayerHost(int port, bool isAuto) {
    QPointer<SyncService> self(this);
    if (_isDisposed)
        co_return false;
    if (!isAuto) {
        auto disconnecting = disconnect(false);
        co_await disconnecting;
        if (!self || _isDisposed)
            co_return false;
    }
    ++_localAttempt;
    _role = ConnectionRole::player;
    _transport = ConnectionTransport::localWifi;
    _port = port;
    _autoConnect = true;
    _setStatus(ConnectionStatus::listening, QStringLiteral("Listening for Director on local network..."));
    _savePairingSettings();
    _startReconnectWatchdog();
    _announce();

    _localHosting = true;
    if (_local->startPlayerHost(port))
        co_return true;
    _setStatus(ConnectionStatus::disconnected, QStringLiteral("Failed to bind local port ") + QString::number(port));
    _announce();
    co_return false;
}

QCoro::Task<bool> SyncService::connectAsDirector(QString address, int port, bool isAuto) {
    QPointer<SyncService> self(this);
    if (_isDisposed)
        co_return false;
    if (!isAuto) {
        auto disconnecting = disconnect(false);
        co_await disconnecting;
        if (!self || _isDisposed)
            co_return false;
    }
    const quint64 attempt = ++_localAttempt;
    const QString target = address + u':' + QString::number(port);
    _role = ConnectionRole::director;
    _transport = ConnectionTransport::directIp;
    _hostIp = address;
    _port = port;
    _autoConnect = true;
    _setStatus(ConnectionStatus::connecting, QStringLiteral("Connecting to ") + target + QStringLiteral("..."));
    _savePairingSettings();
    _startReconnectWatchdog();
    _announce();

    _localHosting = false;
    auto connecting = _local->connectAsDirector(address, port);
    const bool opened = co_await connecting;
    if (!self || _isDisposed || attempt != _localAttempt)
        co_return false;
    // Frames that came with the opening may already have ended the link.
    if (!opened || !_local->hasLink()) {
        _setStatus(ConnectionStatus::disconnected, QStringLiteral("Could not connect to ") + target);
        _announce();
        co_return false;
    }
    _setStatus(ConnectionStatus::connected, QStringLiteral("Connected to ") + address);
    _announce();
    _orderLink->requestStateFromPlayer();  // not waited for
    co_return true;
}

void SyncService::_onLocalLinkOpened(quint64 connectionId) {
    Q_UNUSED(connectionId);
    if (_isDisposed || !_localHosting)
        return;
    _setStatus(ConnectionStatus::connected, QStringLiteral("Connected via Local Wi-Fi"));
    _announce();
    _orderLink->broadcastPlayerState();
}

void SyncService::_onLocalLinkClosed(quint64 connectionId, bool failed) {
    Q_UNUSED(connectionId);
    if (_isDisposed)
        return;
    if (_localHosting) {
        // The server keeps accepting: the Player waits for the next Director.
        if (failed)
            _status = ConnectionStatus::listening;
        else
            _setStatus(ConnectionStatus::listening, QStringLiteral("Partner disconnected. Listening..."));
    } else {
        _setStatus(ConnectionStatus::disconnected, failed ? QStringLiteral("Connection error (Reconnecting...)")
                                                          : QStringLiteral("Host disconnected (Reconnecting...)"));
    }
    _announce();
}

void SyncService::_onLocalFrame(const QString& text, quint64 connectionId) {
    if (_isDisposed)
        return;
    std::optional<IncomingEnvelope> envelope = _incoming->decode(text, kViaLocal);
    if (!envelope) {
        _local->reportUndecodable(connectionId);
        return;
    }
    // Only a frame under a key this device holds makes its connection the link;
    // anyone on the network can send an unencrypted pairing message.
    if (envelope->origin.key != MessageOrigin::Key::plain)
        _local->promote(connectionId);
    _processDecoded(std::move(*envelope));  // not waited for
}

bool SyncService::sendOverLocalNetwork(const QString& body) {
    // Without an open link nothing is sent, and the relay is not used in its place.
    if (_status != ConnectionStatus::connected || !_local->hasLink())
        return false;
    return _local->send(body);
}

QCoro::Task<void> SyncService::_closeLocalLink() {
    ++_localAttempt;
    co_await _local->close();
}
