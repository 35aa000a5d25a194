#pragma once

#include "models/sync_message.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PartnerService;
class PreferencesStore;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// This device's role in the link.
enum class ConnectionRole { none, player, director };
// The state of the link; only equality is ever tested.
enum class ConnectionStatus { disconnected, connecting, connected, listening };
// How partner messages travel.
enum class ConnectionTransport { cloudRelay, localWifi, directIp };

QString connectionRoleName(ConnectionRole role);
QString connectionTransportName(ConnectionTransport transport);

// The partner link: this device's identity, the link state and the relay
// publications. Everything runs on the UI thread; publications are
// coroutines that interleave only while they wait for the network.
class SyncService : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPort = 8899;
    // Limits of the link's one HTTP client.
    static constexpr int kClientConnectTimeoutMs = 8000;
    static constexpr int kClientIdleTimeoutSeconds = 15;
    static constexpr int kClientConnectionsPerHost = 20;
    // Own-topic publications longer than this go up as an attachment.
    static constexpr int kLongestInlinePublication = 3500;
    static constexpr const char* kAttachmentName = "payload.bin";

    // How long one publication attempt on one host may take to connect and to answer.
    struct PublishLimits {
        int connectMs = 0;
        int responseMs = 0;
    };
    static constexpr PublishLimits kDirectPublishLimits{6000, 6000};
    static constexpr PublishLimits kOwnTopicPublishLimits{8000, 8000};

    SyncService(PreferencesStore* store, PartnerService* partners, Clock* clock = Clock::system(),
                QObject* parent = nullptr);
    ~SyncService() override;

    // Link state.
    ConnectionRole role() const { return _role; }
    ConnectionStatus status() const { return _status; }
    ConnectionTransport transport() const { return _transport; }
    QString statusMessage() const { return _statusMessage; }
    bool autoConnect() const { return _autoConnect; }
    QString deviceId() const { return _deviceId; }
    QString pairingCode() const { return _pairingCode; }
    QString pairingSecret() const { return _pairingSecret; }
    QString nickname() const { return _nickname; }
    std::optional<QString> hostIp() const { return _hostIp; }
    QString relayHost() const { return _relayHost; }
    int port() const { return _port; }

    // The public relay and the one a failed publication to it is retried on
    // (relay_config by default). The own relay host follows a new default
    // when it was the old one.
    QString defaultRelayHost() const { return _defaultRelayHost; }
    QString fallbackRelayHost() const { return _fallbackRelayHost; }
    void setRelayHostNames(const QString& defaultHost, const QString& fallbackHost);

    PublishLimits directPublishLimits() const { return _directLimits; }
    void setDirectPublishLimits(PublishLimits limits) { _directLimits = limits; }
    PublishLimits ownTopicPublishLimits() const { return _ownTopicLimits; }
    void setOwnTopicPublishLimits(PublishLimits limits) { _ownTopicLimits = limits; }

    // The relay topic of a pairing code (trimmed, upper-cased, salted, hashed).
    static QString getHashedTopic(const QString& code);

    // Identity values, all drawn from the secure random source.
    static QString generateRandomCode();
    static QString generateRandomSecret(int length = 10);
    static QString generateRandomId();

    // Publishes the envelope to the code's topic on the given relay host (else
    // the own one), then on the host that backs it up; true on the first
    // status 200. Encrypted with the passphrase; only the pairing handshake
    // goes out with an empty one, anything else is then not sent (false).
    // Never throws.
    QCoro::Task<bool> sendDirectToTopic(QString code, QString passphrase, SyncMessage message,
                                        std::optional<QString> relayHost = std::nullopt);
    // Publishes the envelope to the own topic on the own relay host, encrypted
    // with the own passphrase; above kLongestInlinePublication characters as
    // the attachment "payload.bin". On another transport it goes over the
    // local-network socket instead. Never throws.
    QCoro::Task<bool> sendMessageAsync(SyncMessage message);

    // The own passphrase (trimmed); contacts are not told.
    void setPairingSecret(const QString& secret);
    // The own display name (trimmed; empty means the role's default name).
    void setNickname(const QString& nickname);

signals:
    void changed();

private:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    std::optional<QString> publicationBody(const SyncMessage& message, const QString& passphrase) const;
    QStringList hostsBackingUp(const QString& firstHost) const;
    QCoro::Task<bool> postToRelay(QString host, QString topic, QByteArray body, Headers headers, PublishLimits limits);
    QNetworkRequest relayRequest(const QUrl& url, const Headers& headers, int responseMs) const;
    void abortUnlessConnectedWithin(QNetworkReply* reply, int connectMs) const;
    bool sendOverLocalNetwork(const QString& body);
    void _savePairingSettings();

    PreferencesStore* _store;
    PartnerService* _partnerService;
    Clock* _clock;

    ConnectionRole _role = ConnectionRole::none;
    ConnectionStatus _status = ConnectionStatus::disconnected;
    ConnectionTransport _transport = ConnectionTransport::cloudRelay;
    QString _statusMessage;
    bool _autoConnect = false;
    QString _deviceId;
    QString _pairingCode;
    QString _pairingSecret;
    QString _nickname;
    std::optional<QString> _hostIp;
    QString _relayHost;
    int _port = kDefaultPort;

    QString _defaultRelayHost;
    QString _fallbackRelayHost;
    PublishLimits _directLimits = kDirectPublishLimits;
    PublishLimits _ownTopicLimits = kOwnTopicPublishLimits;

    // A child, not a member: it goes (and takes its replies with it) only
    // after this object's guards read as gone, so a publication still waiting
    // then ends with false instead of touching a destroyed service.
    QNetworkAccessManager* _httpClient;
};
