#pragma once

#include "views/packs/pack_file_kind.h"
#include "widgets/overlay_dialog.h"

#include <QPointer>

class QLineEdit;

// The texts of one kind's export dialog and its notices.
struct PackExportTexts {
    QString title;  // "Export \"<title>\""
    QString text;   // "Export as a standalone .orderpack file. You can optionally protect it with a password:"
    QString saveDialogTitle;                                     // "Save Order Pack File"
    QString copiedNotice;                                        // "Pack copied to clipboard!"
    QString savedNoticePrefix = QStringLiteral("Saved pack: ");  // followed by the suggested file name

    // The texts of the kind for a record titled `title` holding `itemCount` items.
    static PackExportTexts forKind(PackFileKind kind, const QString& title, qint64 itemCount = 0);
};

// Export of one record's plain text: an optional password, then the clipboard or
// a file through the native save dialog (PackFileDialogs::current()). Notices of
// the save dialog are shown only while `context` is still there.
// objectNames: "packExportPassword", "packExportCancel", "packExportClipboard", "packExportSave".
class PackExportDialog : public OverlayDialog {
    Q_OBJECT
public:
    // `plainText` is made by the caller from the record at the press of its button.
    static PackExportDialog* open(QWidget* context, PackFileKind kind, const QString& recordTitle,
                                  const QString& plainText, const PackExportTexts& texts);

    QLineEdit* passwordField() const { return _password; }
    QString suggestedFileName() const { return _fileName; }

signals:
    // After the clipboard was set or the save flow ended (saved, cancelled or failed).
    void exportFinished();

private:
    PackExportDialog(QWidget* context, PackFileKind kind, const QString& recordTitle, const QString& plainText,
                     const PackExportTexts& texts);
    void _copy();
    void _save();

    QPointer<QWidget> _context;
    PackFileKind _kind;
    QString _plainText;
    QString _fileName;
    PackExportTexts _texts;
    QLineEdit* _password = nullptr;
};
