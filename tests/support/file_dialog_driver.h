#pragma once

// Drives the application's own file dialogs as a user does: the dialog Qt
// shows (the widget-based one, as on a desktop without a platform dialog), a
// path typed into its file-name field, then Return or its accept button.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace filedialogtest {

enum class AcceptBy { returnKey, button };

// The file dialog now shown, waiting for it to appear; nullptr when none did.
inline QFileDialog* shownDialog(int timeoutMs = 5000) {
    QFileDialog* found = nullptr;
    QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

inline QLineEdit* nameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The folder the dialog shows, in the form QDir gives for comparison.
inline QString shownFolder(QFileDialog* dialog) { return QDir(dialog->directory()).canonicalPath(); }

// Replaces what the name field holds with `path`, typed, and accepts it.
// The dialog is made the active window first, as it is for a user: Qt's
// dialog follows the typed name in its file list only while the name field
// has the focus. Return goes through the window, as a key press does, so an
// open completion list sees it first.
inline bool choose(QFileDialog* dialog, const QString& path, AcceptBy by) {
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
        return false;
    QLineEdit* field = nameField(dialog);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, path);
    if (by == AcceptBy::returnKey) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        return true;
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    const bool saving = dialog->acceptMode() == QFileDialog::AcceptSave;
    QTest::mouseClick(buttons->button(saving ? QDialogButtonBox::Save : QDialogButtonBox::Open), Qt::LeftButton);
    return true;
}

}  // namespace filedialogtest
