#pragma once

#include <QString>

#include <functional>
#include <optional>

// Desktop toasts, as static operations over a replaceable backend. Each
// operation composes a title and a body and hands them to the backend; callers
// never wait for a toast and nothing that goes wrong with one reaches them.
// Until init() installs the platform's toast layer (or a test installs its
// own) the backend shows nothing, so services can make their calls from the
// start and tests can observe them.
class NotificationService {
public:
    NotificationService() = delete;

    // Shows one toast; every show operation ends here.
    using Backend = std::function<void(const QString& title, const QString& body)>;

    // Installs the platform's toast layer unless a backend is installed
    // already: PowerShell toasts on Windows, the desktop's notification
    // service on the session bus elsewhere.
    static void init();

    static void showGenericNotification(const QString& title, const QString& body);
    static void showChatMessageNotification(const QString& messageText, const QString& senderName);
    // The token part appears only for a reward of at least 1.
    static void showOrderDispatchedNotification(const QString& senderName, const QString& description,
                                                std::optional<qint64> rewardTokens, const QString& directiveTitle);
    // The timer line appears only for an early submission with the seconds given.
    static void showProofSubmittedNotification(bool early, std::optional<qint64> secondsRemaining,
                                               const std::optional<QString>& senderName, const QString& directiveTitle);
    // The token part appears only for an approval with the tokens given (0 included).
    static void showProofReviewedNotification(bool approved, const std::optional<QString>& reviewerName,
                                              const QString& directiveTitle,
                                              std::optional<qint64> tokensAwarded = std::nullopt);
    static void showOrderFailedNotification(const QString& playerName, const std::optional<QString>& reason,
                                            const QString& directiveTitle);
    static void showPairingRequestNotification(const QString& requesterCode, const QString& requesterName);

    // While the calculator disguise shows no toast appears; one due meanwhile is dropped.
    static void setDisguiseShown(bool shown);
    // While the lock screen shows a toast says only that something is new
    // (kLockedTitle, no body): whoever sees the desktop has not entered the PIN.
    static void setLockShown(bool shown);
    static constexpr const char* kLockedTitle = "Quenvix: something new";

    // Installs a backend and returns the one it replaces; an empty one shows nothing.
    static Backend setBackend(Backend backend);

private:
    static void _show(const QString& title, const QString& body);
};
