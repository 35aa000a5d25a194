/*
 * Turns application events into a title and a body, and passes each pair through _show, the one
 * gate to the installed backend. The gate reads three pieces of process-wide state: the disguise
 * flag, the lock flag and the backend itself. They are checked when the toast is due and nothing
 * is queued, so a toast held back is not shown later. None of this state is guarded by a lock.
 */
#include "core/notifications/notification_service.h"

#include "core/notifications/freedesktop_toast.h"
#include "core/notifications/powershell_toast.h"
#include "core/utils/text_formats.h"

#include <utility>

namespace {

constexpr qsizetype kLongestToastDescription = 300;

// Function-local statics, here and in the two functions below, are built on first use, so a call
// made during static initialisation finds them ready.
bool& disguiseShown() {
    static bool shown = false;
    return shown;
}

bool& lockShown() {
    static bool shown = false;
    return shown;
}

NotificationService::Backend& currentBackend() {
    static NotificationService::Backend backend;
    return backend;
}

// An absent text and an empty one both give the fallback.
QString orDefault(const std::optional<QString>& text, const QString& fallback) {
    return text && !text->isEmpty() ? *text : fallback;
}
}  // namespace

void NotificationService::init() {
    // A backend set earlier, by a test or a previous init(), stays. After setBackend with an empty
    // one, init() installs the platform's layer again.
    if (currentBackend())
        return;
#ifdef Q_OS_WIN
    currentBackend() = &PowerShellToast::show;
#else
    currentBackend() = &FreedesktopToast::show;
#endif
}

void NotificationService::showGenericNotification(const QString& title, const QString& body) { _show(title, body); }

void NotificationService::showChatMessageNotification(const QString& messageText, const QString& senderName) {
    _show(QStringLiteral("\U0001F4AC Message from ") + senderName, messageText);
}

void NotificationService::showOrderDispatchedNotification(const QString& senderName, const QString& description,
                                                          std::optional<qint64> rewardTokens,
                                                          const QString& directiveTitle) {
    // The sender's name is a plain string here, so only emptiness selects the fallback.
    const QString title =
        QStringLiteral("\u26A1 New Directive from ") + (senderName.isEmpty() ? QStringLiteral("Director") : senderName);
    QString body = directiveTitle;
    // A reward of 5 adds the token part; 0, a negative number or no value leaves the directive's
    // title alone on its line.
    if (rewardTokens && *rewardTokens >= 1)
        body += QStringLiteral(" (+") +
                TextFormats::count(*rewardTokens, QStringLiteral("token"), QStringLiteral("tokens")) + QLatin1Char(')');
    // A toast shows a few lines; a directive's description may run to megabytes.
    body += QLatin1Char('\n') + TextFormats::preview(description, kLongestToastDescription);
    _show(title, body);
}

void NotificationService::showProofSubmittedNotification(bool early, std::optional<qint64> secondsRemaining,
                                                         const std::optional<QString>& senderName,
                                                         const QString& directiveTitle) {
    const QString name = orDefault(senderName, QStringLiteral("Player"));
    const QString title = (early ? QStringLiteral("\u26A0\uFE0F [EARLY SUBMISSION] ") : QStringLiteral("\U0001F4E5 ")) +
                          QStringLiteral(" Proof from ") + name;
    QString body = QStringLiteral("Submitted verification proof for \"") + directiveTitle + QLatin1Char('"');
    // An early submission without the seconds still gets the warning title, only not the timer
    // line; seconds given for one that is not early are ignored.
    if (early && secondsRemaining)
        body += QStringLiteral("\n\u26A0\uFE0F Incomplete Action Timer: ") +
                TextFormats::formatSecondsHuman(*secondsRemaining) + QStringLiteral(" left on timer!");
    _show(title, body);
}

void NotificationService::showProofReviewedNotification(bool approved, const std::optional<QString>& reviewerName,
                                                        const QString& directiveTitle,
                                                        std::optional<qint64> tokensAwarded) {
    const QString name = orDefault(reviewerName, QStringLiteral("Director"));
    const QString title = approved ? QStringLiteral("\u2705 Directive Approved (") + name + QLatin1Char(')')
                                   : QStringLiteral("\u274C Directive Rejected (") + name + QLatin1Char(')');
    QString body = QLatin1Char('"') + directiveTitle + QStringLiteral("\" has been ") +
                   (approved ? QStringLiteral("Verified & Approved") : QStringLiteral("Rejected / Revision Requested"));
    // Tokens passed along with a rejection are left out. Unlike the dispatch toast, an approval
    // with 0 shows its token part.
    if (approved && tokensAwarded)
        body += QStringLiteral(" (+") +
                TextFormats::count(*tokensAwarded, QStringLiteral("token"), QStringLiteral("tokens")) +
                QLatin1Char(')');
    // Added last, so the full stop follows the token part when there is one.
    body += QLatin1Char('.');
    _show(title, body);
}

void NotificationService::showOrderFailedNotification(const QString& playerName, const std::optional<QString>& reason,
                                                      const QString& directiveTitle) {
    // Chosen once, since both the title and the body name the player.
    const QString name = playerName.isEmpty() ? QStringLiteral("Player") : playerName;
    const QString title = QStringLiteral("\u274C Directive Failed (") + name + QLatin1Char(')');
    QString body =
        QLatin1Char('"') + directiveTitle + QStringLiteral("\" failed or was forfeited by ") + name + QLatin1Char('.');
    // An empty reason counts as none, which avoids a "Reason:" line with nothing after it.
    if (reason && !reason->isEmpty())
        body += QStringLiteral("\nReason: ") + *reason;
    _show(title, body);
}

void NotificationService::showPairingRequestNotification(const QString& requesterCode, const QString& requesterName) {
    _show(QStringLiteral("\U0001F517 Partner Pairing Request"),
          requesterName + QStringLiteral(" (") + requesterCode +
              QStringLiteral(") wants to connect and sync directives with you."));
}

NotificationService::Backend NotificationService::setBackend(Backend backend) {
    // Returning the old backend lets a caller put it back afterwards.
    return std::exchange(currentBackend(), std::move(backend));
}

void NotificationService::setDisguiseShown(bool shown) { disguiseShown() = shown; }

void NotificationService::setLockShown(bool shown) { lockShown() = shown; }

// The disguise is tested before the lock: with both flags set nothing appears, not even the
// neutral locked title.
void NotificationService::_show(const QString& title, const QString& body) {
    // A toast's title names the application's business: it would give the
    // disguise away.
    if (disguiseShown())
        return;
    // Calls a copy, so a backend that replaces itself through setBackend while it runs does not
    // destroy the function being executed.
    const Backend backend = currentBackend();
    if (!backend)
        return;
    try {
        // Under the lock the composed title and body are both discarded, since either may carry
        // names or message text.
        if (lockShown())
            backend(QString::fromUtf8(kLockedTitle), QString());
        else
            backend(title, body);
    } catch (...) {
        // A toast that cannot be shown is no concern of the caller's.
    }
}
