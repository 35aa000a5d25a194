#pragma once
#include <QSslConfiguration>
#include <QTcpServer>

class QSslSocket;

namespace testrelay {

// Accepts TCP connections and starts the server side of TLS on each with the test certificate.
class RelayTlsServer : public QTcpServer {
    Q_OBJECT
public:
    explicit RelayTlsServer(QObject* parent = nullptr);

signals:
    void socketAccepted(QSslSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration m_configuration;
};

}  // namespace testrelay
