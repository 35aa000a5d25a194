#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// This machine's network interfaces as the pairing screen reads them: each
// interface's addresses in the order the system reports them.
struct LocalInterfaceAddresses {
    QString name;
    QList<QHostAddress> addresses;
};

namespace LocalAddresses {

using Lookup = std::function<QList<LocalInterfaceAddresses>()>;

// The system's interfaces (QNetworkInterface).
QList<LocalInterfaceAddresses> systemInterfaces();
// The interfaces that keep at least one IPv4 address once loopback and
// link-local addresses are left out, with only those addresses.
QList<LocalInterfaceAddresses> usableIpv4(const QList<LocalInterfaceAddresses>& interfaces);
// The first usable interface's first address in dotted-decimal form, else "127.0.0.1".
QString chooseAddress(const QList<LocalInterfaceAddresses>& interfaces);

}  // namespace LocalAddresses
