// Runs the loopback test relay on its own, for trying a client by hand:
//   quenvix-test-relay --port 8443 --cert-dir /tmp/relay
#include "support/test_relay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenvix-test-relay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback relay over TLS on 127.0.0.1 for tests."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any free)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption certDirOption(QStringLiteral("cert-dir"),
                                           QStringLiteral("Folder for ca.pem, server.pem and server.key."),
                                           QStringLiteral("DIR"), QStringLiteral("."));
    parser.addOption(portOption);
    parser.addOption(certDirOption);
    parser.process(app);

    // Port 0 passes this check and leaves the choice of port to the system. The upper bound has to
    // be tested before the cast to quint16 below, which would wrap: 65536 would become 0 and
    // silently ask for any free port. Exit status 2 marks a bad argument, 1 a failure to set up.
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    // An absolute path keeps the CA location printed below usable from another working directory.
    const QString certDir = QDir(parser.value(certDirOption)).absolutePath();
    // Written before the relay listens, so the CA file is already in place when the ready line
    // names it.
    if (!TestCertificates::instance().writeTo(certDir)) {
        std::fprintf(stderr, "Cannot write the certificates to %s\n", qPrintable(certDir));
        return 1;
    }
    TestRelay relay;
    if (!relay.start(quint16(port))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The base URL comes from the running relay, because with port 0 the number is not known until
    // start has succeeded.
    std::printf("Relay listening on %s (CA: %s)\n", qPrintable(relay.baseUrl()),
                qPrintable(QDir(certDir).filePath(QStringLiteral("ca.pem"))));
    // Piped output is usually block-buffered, so without a flush a script waiting for this line
    // could wait indefinitely.
    std::fflush(stdout);
    // One line per subscription and publication, so whoever tries a client
    // by hand (and the README check) sees the clients arrive.
    QObject::connect(&relay, &TestRelay::subscriptionOpened, &app, [](const QString& topics, const QString& format) {
        std::printf("subscription %s (%s)\n", qPrintable(topics), qPrintable(format));
        std::fflush(stdout);
    });
    QObject::connect(&relay, &TestRelay::messagePublished, &app, [](const TestRelay::Published& message) {
        std::printf("publication to %s\n", qPrintable(message.topic));
        std::fflush(stdout);
    });
    return app.exec();
}
