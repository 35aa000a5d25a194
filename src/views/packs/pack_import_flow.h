#pragma once

#include "core/utils/json.h"
#include "views/packs/pack_file_kind.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// A record read from an import text, ready to install.
struct PackImportCandidate {
    QString title;
    qint64 itemCount = 0;
    // On the UI thread: the title of the installed record this import would
    // replace when that title differs from `title` (asked first); none otherwise.
    std::function<std::optional<QString>()> replacedTitle;
    // On the UI thread: installs the record by the library's own rule.
    std::function<void()> install;
};

// Reads the record out of a JSON object (throws when the object is no such
// record). Runs off the UI thread: it must touch no service and no widget.
using PackImportReader = std::function<PackImportCandidate(const Json& object)>;

// The texts of one kind's import.
struct PackImportTexts {
    QString promptTitle = QStringLiteral("Encrypted Pack");
    QString promptText = QStringLiteral("This pack is encrypted. Enter the passphrase to unlock and import:");
    QString unlockButton = QStringLiteral("Decrypt & Import");
    // "Imported \"<title>\" (<n> orders)!"
    std::function<QString(const PackImportCandidate&)> importedNotice;
    // "Decrypted & imported \"<title>\" (<n> orders)!"
    std::function<QString(const PackImportCandidate&)> decryptedNotice;
    QString decryptionFailed = QStringLiteral("Decryption failed. Incorrect passphrase or corrupt file.");
    QString openFailedPrefix = QStringLiteral("Could not open file: ");
    QString clipboardEmpty = QStringLiteral("Clipboard is empty.");
    QString clipboardTooLarge = QStringLiteral("The clipboard text is too large to be a pack.");

    static PackImportTexts forKind(PackFileKind kind);
};

// The import of order and reward packs (and anything that tells plain from
// encrypted the same way): a JSON object is installed (or, when it is no
// readable pack, said to be so), other JSON is ignored, anything else opens
// the passphrase prompt. Decrypting and parsing run on a
// worker thread; the question, the install and the notices on the UI thread,
// and only while `context` is still there.
class PackImportFlow {
public:
    PackImportFlow() = delete;

    // The native open dialog with the kind's filter, then the text of the chosen file.
    static QCoro::Task<void> importFromFile(QWidget* context, PackFileKind kind, PackImportReader reader,
                                            PackImportTexts texts);
    // The clipboard's plain text, trimmed; "Clipboard is empty." when there is none;
    // a text longer than a file may be is refused unread.
    static QCoro::Task<void> importFromClipboard(QWidget* context, PackImportReader reader, PackImportTexts texts);
    // The text exactly as read.
    static QCoro::Task<void> processImportData(QWidget* context, QString text, PackImportReader reader,
                                               PackImportTexts texts);
    // The passphrase prompt for an encrypted text (objectNames "packPassphraseField",
    // "packPassphraseCancel", "packPassphraseUnlock").
    static void promptPasswordForDecryption(QWidget* context, QString text, PackImportReader reader,
                                            PackImportTexts texts);
    // Asks "Replace \"<installed title>\"?" when the candidate would replace a
    // record of another title, then installs; true when it was installed.
    // objectNames "packReplaceCancel", "packReplaceConfirm".
    static QCoro::Task<bool> confirmAndInstall(QWidget* context, PackImportCandidate candidate);

    // Off the UI thread: reads the text (or the decrypted envelope, when `passphrase` is given) into a candidate.
    struct Outcome {
        // refused: the text was read and its kind or size refused; `error` is the notice.
        enum class Kind { candidate, ignored, needsPassphrase, failed, refused } kind = Kind::failed;
        std::shared_ptr<PackImportCandidate> candidate;
        QString error;
    };
    static QCoro::Task<Outcome> readInBackground(QString text, std::optional<QString> passphrase,
                                                 PackImportReader reader);
    // The same, on the calling thread.
    static Outcome read(const QString& text, const std::optional<QString>& passphrase, const PackImportReader& reader);
    // The notice for a plain JSON object that is no readable pack.
    static QString unreadablePackNotice(const QString& reason) {
        return QStringLiteral("This file is not encrypted but is no readable pack: %1").arg(reason);
    }
};
