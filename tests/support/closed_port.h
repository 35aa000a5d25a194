#pragma once

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// "127.0.0.1:<port>" where every connection is refused at once: a loopback port
// this process keeps bound for its whole life and never listens on. A fixed
// "closed" port is only closed until something on the machine listens there,
// and then sends hang in place of failing.
inline QString closedLocalHost() {
    static const QString host = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return QStringLiteral("127.0.0.1:9");
        return QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    }();
    return host;
}
