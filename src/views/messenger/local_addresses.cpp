#include "views/messenger/local_addresses.h"

#include <QNetworkInterface>

QList<LocalInterfaceAddresses> LocalAddresses::systemInterfaces() {
    QList<LocalInterfaceAddresses> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        LocalInterfaceAddresses entry{.name = interface.name()};
        for (const QNetworkAddressEntry& address : interface.addressEntries())
            entry.addresses.append(address.ip());
        result.append(entry);
    }
    return result;
}

QList<LocalInterfaceAddresses> LocalAddresses::usableIpv4(const QList<LocalInterfaceAddresses>& interfaces) {
    QList<LocalInterfaceAddresses> result;
    for (const LocalInterfaceAddresses& interface : interfaces) {
        LocalInterfaceAddresses kept{.name = interface.name};
        for (const QHostAddress& address : interface.addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
                continue;
            kept.addresses.append(address);
        }
        if (!kept.addresses.isEmpty())
            result.append(kept);
    }
    return result;
}

QString LocalAddresses::chooseAddress(const QList<LocalInterfaceAddresses>& interfaces) {
    const QList<LocalInterfaceAddresses> usable = usableIpv4(interfaces);
    if (usable.isEmpty() || usable.first().addresses.isEmpty())
        return QStringLiteral("127.0.0.1");
    return usable.first().addresses.first().toString();
}
