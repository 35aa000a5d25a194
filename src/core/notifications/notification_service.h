#pragma once

#include <QString>

#include <functional>

// Desktop toasts, as static operations over a replaceable backend. Callers
// never wait for a toast and nothing that goes wrong with one reaches them.
// Until the toast layer is installed the backend shows nothing, so services
// can make their calls from the start and tests can observe them.
class NotificationService {
public:
    NotificationService() = delete;

    // Shows one toast; every other show operation ends here too.
    using Backend = std::function<void(const QString& title, const QString& body)>;

    static void showGenericNotification(const QString& title, const QString& body);

    // Installs a backend and returns the one it replaces; an empty one shows nothing.
    static Backend setBackend(Backend backend);

private:
    static void _show(const QString& title, const QString& body);
};
