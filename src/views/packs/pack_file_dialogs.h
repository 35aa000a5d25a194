#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// What the native save dialog gave: a path, nothing (cancelled) or an error.
struct PackSaveChoice {
    std::optional<QString> path;
    QString error;  // not empty: the dialog failed
};

// What the native open dialog gave: the chosen files (empty when cancelled) or an error.
struct PackOpenChoice {
    QList<QUrl> files;
    QString error;
};

// What reading an import file gave.
struct PackFileRead {
    enum class Outcome { text, cancelled, ignored, failed };
    Outcome outcome = Outcome::cancelled;
    QString text;   // for `text`
    QString error;  // for `failed`
};

// The native dialogs and the clipboard behind one replaceable seam: the flows
// use PackFileDialogs::current(), tests put their own functions in its members
// (and restore() afterwards). The system versions are SystemFileDialog's, which
// awaits the dialog's answer, never a nested event loop.
class PackFileDialogs {
public:
    using SaveFunction =
        std::function<QCoro::Task<PackSaveChoice>(QWidget* context, QString title, QString suggestedName)>;
    using OpenFunction = std::function<QCoro::Task<PackOpenChoice>(QWidget* context, QStringList extensions)>;

    SaveFunction chooseSavePath;
    OpenFunction chooseOpenFiles;
    std::function<QString()> clipboardText;
    std::function<void(const QString&)> setClipboardText;
    // Larger import files are refused before reading.
    qint64 maxImportBytes = 64LL * 1024 * 1024;

    static PackFileDialogs& current();
    // Puts the system versions back.
    static void restore();
    static PackFileDialogs system();

    // The open dialog, then reading the one chosen file whole as UTF-8: a file
    // without a local path is ignored, several files count as a failure.
    static QCoro::Task<PackFileRead> openAndRead(QWidget* context, QStringList extensions);
    // Writes the bytes at the path; the error text, empty on success.
    static QString writeFile(const QString& path, const QByteArray& bytes);
};
