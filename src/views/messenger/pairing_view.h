#pragma once

#include "link/sync_service.h"
#include "views/messenger/local_addresses.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppServices;
class IconLabel;
class OverlayDialog;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SecretClipboard;
class TintedBox;

// The pairing screen, a page of its own: the link's state with Test Ping and
// Disconnect, the choice of transport (the internet relay, hosting on the
// local network, a direct address) and for each its panel; this device's own
// pairing code and passphrase, to copy, to change and to draw anew. All it
// shows of the link comes from SyncService and follows its announcements;
// the three text fields are filled once, when the page opens.
class PairingView : public QWidget {
    Q_OBJECT
public:
    explicit PairingView(AppServices* services, LocalAddresses::Lookup lookup = {}, QWidget* parent = nullptr);
    ~PairingView() override;

    ConnectionTransport transportChoice() const { return _transport; }
    void setTransportChoice(ConnectionTransport transport);
    QString localAddressText() const { return _localAddress; }
    bool isPassphraseHidden() const;
    SecretClipboard* secretClipboard() const { return _clipboard; }

    // What the status card shows for a link state.
    struct StatusCard {
        enum class Marking { connected, connecting, neutral };
        Marking marking = Marking::neutral;
        QString icon;
        QString heading;
        QString line;
        bool showsButtons = false;
    };
    static StatusCard statusCard(ConnectionStatus status, ConnectionRole role, ConnectionTransport transport,
                                 const QString& statusMessage);
    // The four lines Copy puts on the clipboard.
    static QString pairingDetails(const QString& code, const QString& passphrase);

    // The page's operations.
    void _fetchLocalIp();
    void _copyPairingCode();
    // Asks first; "Generate & Sync" then draws the new identity.
    OverlayDialog* _confirmNewCode();
    QCoro::Task<void> _generateNewCode(QPointer<OverlayDialog> dialog = {});
    // What the passphrase field is for (shown under it).
    static QString passphrasePurpose();
    // A new code that did not take effect.
    static QString identityKeptNotice();
    QCoro::Task<void> _connectViaRelay(ConnectionRole role);
    QCoro::Task<void> _hostAsPlayer();
    QCoro::Task<void> _connectDirect();
    QCoro::Task<void> _testPing();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* _buildStatusCard();
    QWidget* _buildTransportSelector();
    QWidget* _buildRelayPanel();
    QWidget* _buildLocalPanel();
    QWidget* _buildDirectPanel();
    void _refresh();
    void _commitPassphrase();
    void _updateIcons();

    AppServices* _services;
    LocalAddresses::Lookup _lookup;
    ConnectionTransport _transport = ConnectionTransport::cloudRelay;
    QString _localAddress = QStringLiteral("Fetching...");
    SecretClipboard* _clipboard = nullptr;

    TintedBox* _statusCard = nullptr;
    IconLabel* _statusIcon = nullptr;
    QLabel* _statusHeading = nullptr;
    QLabel* _statusLine = nullptr;
    QWidget* _statusButtons = nullptr;
    QButtonGroup* _segments = nullptr;
    QList<QWidget*> _panels;
    QLineEdit* _codeField = nullptr;
    QLineEdit* _secretField = nullptr;
    QToolButton* _reveal = nullptr;
    QToolButton* _generate = nullptr;
    QToolButton* _copy = nullptr;
    QPushButton* _connectDirector = nullptr;
    QPushButton* _connectPlayer = nullptr;
    QLabel* _localLine = nullptr;
    QPushButton* _hostButton = nullptr;
    QLineEdit* _hostField = nullptr;
    QPushButton* _directButton = nullptr;
};
