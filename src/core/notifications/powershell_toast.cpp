/*
 * Builds a PowerShell script for one toast and starts a detached process to run it. The text
 * passes through a fixed order of steps: cleaned and cut, quoted as a literal, placed in the
 * script, then encoded as a single argument. Quoting has to come after the cut, which could
 * otherwise remove a closing quote or half of a doubled one.
 */
#include "core/notifications/powershell_toast.h"

#include "core/notifications/toast_text.h"
#include "platform/process_launcher.h"

#include <QByteArray>

namespace {
bool readsAsSingleQuote(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\'' || (u >= 0x2018 && u <= 0x201B);
}
}  // namespace

// Within single quotes PowerShell expands nothing and reads a doubled quote as one character, so
// it's becomes 'it''s'. A curly quote is doubled as itself, not turned into a straight one.
QString PowerShellToast::quotedLiteral(const QString& text) {
    QString literal;
    literal.reserve(text.size() + 2);
    literal.append(QLatin1Char('\''));
    for (const QChar c : text) {
        literal.append(c);
        if (readsAsSingleQuote(c))
            literal.append(c);
    }
    literal.append(QLatin1Char('\''));
    return literal;
}

QString PowerShellToast::script(const QString& title, const QString& body) {
    // The first line loads the WinRT type that later lines use, so it must stay first. Each arg()
    // fills the single placeholder of its own line, so a "%1" inside a title or body stays as
    // text.
    const QStringList lines = {
        QStringLiteral("[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
                       "ContentType = WindowsRuntime] | Out-Null"),
        QStringLiteral("$template = [Windows.UI.Notifications.ToastNotificationManager]::GetTemplateContent("
                       "[Windows.UI.Notifications.ToastTemplateType]::ToastText02)"),
        QStringLiteral("$texts = $template.GetElementsByTagName('text')"),
        QStringLiteral("$texts.Item(0).AppendChild($template.CreateTextNode(%1)) | Out-Null")
            .arg(quotedLiteral(ToastText::sanitized(title))),
        QStringLiteral("$texts.Item(1).AppendChild($template.CreateTextNode(%1)) | Out-Null")
            .arg(quotedLiteral(ToastText::sanitized(body))),
        QStringLiteral("$toast = [Windows.UI.Notifications.ToastNotification]::new($template)"),
        QStringLiteral("[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier(%1).Show($toast)")
            .arg(quotedLiteral(QString::fromLatin1(kApplicationId))),
    };
    return lines.join(QLatin1Char('\n'));
}

QString PowerShellToast::encodedCommand(const QString& script) {
    QByteArray utf16le;
    utf16le.reserve(script.size() * 2);
    // Writes the low byte first whatever the host's byte order: "A" (U+0041) gives 41 00, in
    // Base64 "QQA=".
    for (const QChar c : script) {
        const char16_t u = c.unicode();
        utf16le.append(char(u & 0xFF));
        utf16le.append(char(u >> 8));
    }
    return QString::fromLatin1(utf16le.toBase64());
}

QStringList PowerShellToast::arguments(const QString& title, const QString& body) {
    // The encoded script must directly follow -EncodedCommand, which takes the next argument as
    // its value.
    return {QStringLiteral("-NoProfile"),      QStringLiteral("-NonInteractive"),  QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),          QStringLiteral("-WindowStyle"),     QStringLiteral("Hidden"),
            QStringLiteral("-EncodedCommand"), encodedCommand(script(title, body))};
}

void PowerShellToast::show(const QString& title, const QString& body) {
    try {
        ProcessLauncher::startDetached(QString::fromLatin1(kProgram), arguments(title, body));
    } catch (...) {
        // A toast that cannot be shown is no concern of the caller's.
    }
}
