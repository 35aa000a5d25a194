/*
 * Offers one record's plain text for export, with an optional password, to the clipboard or to a
 * file. The texts are prepared per kind beforehand, and the dialog holds them with the record text
 * until a button is pressed. Either export reads the password, builds the final text and closes
 * the dialog. Saving then goes on in a free coroutine that picks a path, writes the file and shows
 * the outcome if the context still exists.
 */
#include "views/packs/pack_export_dialog.h"

#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Runs after the dialog has gone: it holds copies of everything it needs.
QCoro::Task<void> saveToFile(QPointer<QWidget> context, QString title, QString fileName, QByteArray bytes,
                             QString savedPrefix) {
    // The function is copied out, so replacing the current dialogs while this one is open does not
    // touch the call in progress.
    const PackFileDialogs::SaveFunction choose = PackFileDialogs::current().chooseSavePath;
    QString error;
    std::optional<QString> path;
    // An empty std::function would throw when called, so it is turned into an ordinary error text
    // first.
    if (!choose) {
        error = QStringLiteral("No file dialog");
    } else {
        try {
            QWidget* parent = context.data();
            auto choosing = choose(parent, title, fileName);
            const PackSaveChoice choice = co_await choosing;
            error = choice.error;
            path = choice.path;
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
    }
    // Error and path together give three outcomes: an error is reported, a path without an error
    // is written, and neither means the user cancelled, which stays silent.
    if (error.isEmpty() && !path)
        co_return;  // cancelled
    if (error.isEmpty())
        error = PackFileDialogs::writeFile(*path, bytes);
    // The check comes after the write on purpose: a context that has gone costs the notice, not
    // the file.
    if (!context)
        co_return;
    // The success notice names the suggested file name, even if the user typed another one in the
    // save dialog.
    if (error.isEmpty())
        FloatingNotice::show(context, savedPrefix + fileName);
    else
        FloatingNotice::show(context, QStringLiteral("Error saving file: ") + error);
}

}  // namespace

// General texts are filled in first and the switch then overrides them by kind. Order and reward
// packs leave savedNoticePrefix alone and so keep the default from the struct.
PackExportTexts PackExportTexts::forKind(PackFileKind kind, const QString& title, qint64 itemCount) {
    const PackFileKindInfo& info = PackFileKinds::info(kind);
    PackExportTexts texts;
    texts.title = QStringLiteral("Export \"%1\"").arg(title);
    texts.text = QStringLiteral("Export as a standalone %1 file. You can optionally protect it with a password:")
                     .arg(info.extension);
    texts.saveDialogTitle = info.saveDialogTitle;
    switch (kind) {
    case PackFileKind::orderPack:
        texts.copiedNotice = QStringLiteral("Pack copied to clipboard!");
        break;
    case PackFileKind::rewardPack:
        texts.copiedNotice = QStringLiteral("Reward Pack copied to clipboard!");
        break;
    case PackFileKind::quest:
        texts.copiedNotice = QStringLiteral("Quest copied to clipboard!");
        texts.savedNoticePrefix = QStringLiteral("Saved quest file: ");
        break;
    // Quest packs replace the title and the text as well, and this is where itemCount is used: 5
    // gives "Export 5 chained quests as a .questpack file:".
    case PackFileKind::questPack:
        texts.title = QStringLiteral("Export Quest Pack \"%1\"").arg(title);
        texts.text = QStringLiteral("Export %1 chained quests as a .questpack file:").arg(itemCount);
        texts.copiedNotice = QStringLiteral("Quest pack copied to clipboard!");
        texts.savedNoticePrefix = QStringLiteral("Saved quest pack: ");
        break;
    }
    return texts;
}

// The suggested file name is fixed here from the record's title and kind. The context is held in a
// QPointer, because it may be deleted while the dialog is open.
PackExportDialog::PackExportDialog(QWidget* context, PackFileKind kind, const QString& recordTitle,
                                   const QString& plainText, const PackExportTexts& texts)
    : OverlayDialog(texts.title),
      _context(context),
      _kind(kind),
      _plainText(plainText),
      _fileName(PackFiles::fileName(recordTitle, kind)),
      _texts(texts) {
    setObjectName(QStringLiteral("packExportDialog"));
    setTitleIcon(QStringLiteral("download"), palette().color(QPalette::Highlight));
    setText(texts.text);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Encryption Password (Optional)"), content);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(label);
    _password = new QLineEdit(content);
    _password->setObjectName(QStringLiteral("packExportPassword"));
    _password->setAccessibleName(QStringLiteral("Encryption Password (Optional)"));
    _password->setEchoMode(QLineEdit::Password);
    // 8226 is the decimal code of the bullet character, U+2022, which masks the typed password.
    _password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    _password->setPlaceholderText(QStringLiteral("Leave empty for unencrypted file"));
    label->setBuddy(_password);
    layout->addWidget(_password);
    setContent(content);

    // Cancel just closes with an empty result. The other two buttons go to slots that must read
    // the password field first and then close the dialog themselves.
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("packExportCancel"));
    QPushButton* copy = addActionButton(QStringLiteral("Clipboard"), QStringLiteral("outlined"));
    copy->setObjectName(QStringLiteral("packExportClipboard"));
    QPushButton* save = addActionButton(QStringLiteral("Save to File"));
    save->setObjectName(QStringLiteral("packExportSave"));
    connect(copy, &QPushButton::clicked, this, &PackExportDialog::_copy);
    connect(save, &QPushButton::clicked, this, &PackExportDialog::_save);
}

PackExportDialog* PackExportDialog::open(QWidget* context, PackFileKind kind, const QString& recordTitle,
                                         const QString& plainText, const PackExportTexts& texts) {
    auto* dialog = new PackExportDialog(context, kind, recordTitle, plainText, texts);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

void PackExportDialog::_copy() {
    const QString text = PackFiles::exportText(_plainText, _password->text());
    if (const auto& setText = PackFileDialogs::current().setClipboardText)
        setText(text);
    // Context and notice are copied to locals because the dialog's members should not be relied on
    // once done() has run. The context is tested afterwards, as closing may take it along.
    QPointer<QWidget> context = _context;
    const QString notice = _texts.copiedNotice;
    emit exportFinished();
    done({});
    if (context)
        FloatingNotice::show(context, notice);
}

// Whatever the save needs is copied or computed before done(), the password included, so the
// coroutine holds no pointer to the dialog. The text is written to the file as UTF-8.
void PackExportDialog::_save() {
    const QString text = PackFiles::exportText(_plainText, _password->text());
    QPointer<QWidget> context = _context;
    const QString title = _texts.saveDialogTitle;
    const QString fileName = _fileName;
    const QString prefix = _texts.savedNoticePrefix;
    done({});
    emit exportFinished();
    // Not awaited: the flow outlives the dialog and guards the context itself.
    saveToFile(context, title, fileName, text.toUtf8(), prefix);
}
