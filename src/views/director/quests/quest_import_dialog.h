#pragma once

#include "widgets/overlay_dialog.h"

#include <QPointer>

#include <QCoro/QCoroTask>

class AppServices;
class QLineEdit;
class QPlainTextEdit;

// "Import Quest or Pack": a .questpack file or pasted text, with the password
// it was exported under when it was encrypted. The password decides how the
// text is read: given, the text must open under it; blank, it must be plain JSON.
// An import that would replace an installed quest or pack of another title asks first.
// objectNames: "questImportDialog", "questImportPickFile", "questImportText",
// "questImportPassword", "questImportCancel", "questImportConfirm"; the question's
// "questReplaceCancel" and "questReplaceConfirm".
class QuestImportDialog : public OverlayDialog {
    Q_OBJECT
public:
    static QuestImportDialog* open(QWidget* context, AppServices* services);

    QPlainTextEdit* textField() const { return _text; }
    QLineEdit* passwordField() const { return _password; }

    // The import step: reads, asks when it replaces, saves and says what
    // happened, all while `context` is still there. True when something was saved.
    static QCoro::Task<bool> processImportData(QPointer<QWidget> context, AppServices* services, QString text,
                                               QString password);

signals:
    // After an import step ran to its end (imported, refused or failed).
    void importFinished(bool imported);

private:
    QuestImportDialog(QWidget* context, AppServices* services);
    void _importText();
    QCoro::Task<void> _pickFile();

    QPointer<QWidget> _context;
    AppServices* _services;
    QPlainTextEdit* _text = nullptr;
    QLineEdit* _password = nullptr;
    bool _picking = false;
};
