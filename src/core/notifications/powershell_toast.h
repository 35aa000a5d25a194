#pragma once

#include <QString>
#include <QStringList>

// The Windows toast layer: one PowerShell process per toast, showing the
// ToastText02 template (a bold title line over a wrapped body) for the
// application id "Quenvix".
//
// Titles and bodies come from partners, so they enter the script only as
// single-quoted PowerShell literals, and the script travels Base64-encoded
// (-EncodedCommand), never as a command line the shell could re-read. Both
// are cleaned and cut first (ToastText), which also keeps the command line
// far below Windows' limit.
class PowerShellToast {
public:
    PowerShellToast() = delete;

    static constexpr const char* kProgram = "powershell";
    static constexpr const char* kApplicationId = "Quenvix";
    // The text as a single-quoted literal: every character PowerShell reads
    // as a single quote (U+0027, U+2018 to U+201B) written twice.
    static QString quotedLiteral(const QString& text);
    // The whole script for one toast.
    static QString script(const QString& title, const QString& body);
    // Base64 of the script's UTF-16LE text, as -EncodedCommand expects it.
    static QString encodedCommand(const QString& script);
    // What the process is started with.
    static QStringList arguments(const QString& title, const QString& body);

    // Starts the process through ProcessLauncher; never throws, never waits.
    static void show(const QString& title, const QString& body);
};
