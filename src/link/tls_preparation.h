#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <thread>

// Merges the relay connections' TLS configuration on a thread of its own while
// the window is built, at a lower priority than the window's thread. With
// SSL_CERT_FILE or SSL_CERT_DIR set that means decoding every certificate they
// name, the largest single cost of start-up. The link's first connections
// await `whenPrepared()` instead of waiting on the merge from the UI thread, so
// the first frame never waits for it. One lives in main() for the whole run; its
// destructor waits for the thread.
class TlsPreparation : public QObject {
    Q_OBJECT
public:
    explicit TlsPreparation(QObject* parent = nullptr);
    ~TlsPreparation() override;

    // Resumes on the calling (UI) thread once the merge is done; at once when it
    // is done already or when no preparation was started (tests): the first
    // caller of relayconfig::tlsConfiguration() then merges it itself.
    static QCoro::Task<void> whenPrepared();

signals:
    void prepared();

private:
    static TlsPreparation* _running;
    bool _announced = false;
    std::thread _thread;
};
