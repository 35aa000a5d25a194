/*
 * Supplies the file choosers, clipboard access and file reading and writing behind pack import and
 * export. The choosers and clipboard calls are replaceable functions in one shared object, which
 * starts out with the system's own. Opening runs from the chooser through checks on the choice to
 * a read on a pool thread, and ends in a PackFileRead. Writing is a plain blocking call that
 * answers with an error text, empty on success.
 */
#include "views/packs/pack_file_dialogs.h"

#include "platform/pool_task.h"
#include "widgets/system_file_dialog.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoro/QCoroFuture>

namespace {

// A cancelled dialog comes back as a choice with neither path nor error, which the export reads as
// a cancel and not as a failure.
QCoro::Task<PackSaveChoice> systemSave(QWidget* context, QString title, QString suggestedName) {
    FileDialogRequest request{.mode = FileDialogRequest::Mode::save,
                              .title = title,
                              .nameFilter = QStringLiteral("All files (*)"),
                              .place = QStandardPaths::DocumentsLocation,
                              .suggestedName = suggestedName};
    auto choosing = SystemFileDialog::choose(context, request);
    const std::optional<QUrl> chosen = co_await choosing;
    if (!chosen)
        co_return PackSaveChoice{};
    co_return PackSaveChoice{.path = SystemFileDialog::pathOf(*chosen), .error = {}};
}

// Extensions are expected without their dot: "orderpack" and "questpack" give the filter "Packs
// (*.orderpack *.questpack)".
QCoro::Task<PackOpenChoice> systemOpen(QWidget* context, QStringList extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    FileDialogRequest request{.mode = FileDialogRequest::Mode::open,
                              .title = {},
                              .nameFilter = QStringLiteral("Packs (%1)").arg(patterns.join(QLatin1Char(' '))),
                              .place = QStandardPaths::DocumentsLocation,
                              .suggestedName = {}};
    auto choosing = SystemFileDialog::choose(context, request);
    const std::optional<QUrl> chosen = co_await choosing;
    if (!chosen)
        co_return PackOpenChoice{};
    co_return PackOpenChoice{.files = {*chosen}, .error = {}};
}

// Runs on a pool thread, so it touches no widget and reports by return value. A file of exactly
// the limit passes the size check.
PackFileRead readWhole(const QString& path, qint64 limit) {
    if (QFileInfo(path).size() > limit)
        return PackFileRead{
            .outcome = PackFileRead::Outcome::failed, .text = {}, .error = QStringLiteral("The file is too large")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = file.errorString()};
    const QByteArray bytes = file.read(limit + 1);
    // QFile::read returns whatever it got when it fails, possibly nothing, so the error state has
    // to be asked for separately.
    if (file.error() != QFileDevice::NoError)
        return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = file.errorString()};
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark is no part of the pack text (some editors add one).
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return PackFileRead{.outcome = PackFileRead::Outcome::text, .text = text, .error = {}};
}

}  // namespace

// The object is created on the first call and handed out by mutable reference, so assigning one of
// its functions changes it for later callers too. restore() assigns over the same object, which
// keeps earlier references valid.
PackFileDialogs& PackFileDialogs::current() {
    static PackFileDialogs dialogs = system();
    return dialogs;
}

void PackFileDialogs::restore() { current() = system(); }

PackFileDialogs PackFileDialogs::system() {
    PackFileDialogs dialogs;
    dialogs.chooseSavePath = systemSave;
    dialogs.chooseOpenFiles = systemOpen;
    dialogs.clipboardText = [] {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    };
    dialogs.setClipboardText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return dialogs;
}

QCoro::Task<PackFileRead> PackFileDialogs::openAndRead(QWidget* context, QStringList extensions) {
    // The function and the limit are copied before the first await, so a change to the shared
    // object while the chooser is open does not affect this run.
    const PackFileDialogs& dialogs = current();
    const OpenFunction open = dialogs.chooseOpenFiles;
    const qint64 limit = dialogs.maxImportBytes;
    if (!open)
        co_return PackFileRead{
            .outcome = PackFileRead::Outcome::failed, .text = {}, .error = QStringLiteral("No file dialog")};
    PackOpenChoice choice;
    try {
        auto choosing = open(context, extensions);
        choice = co_await choosing;
    } catch (const std::exception& error) {
        co_return PackFileRead{
            .outcome = PackFileRead::Outcome::failed, .text = {}, .error = QString::fromUtf8(error.what())};
    }
    // An error outranks any files that came with it. After that, no files means cancelled, and
    // more than one is refused; systemOpen returns at most one, but a replacement function may
    // return several.
    if (!choice.error.isEmpty())
        co_return PackFileRead{.outcome = PackFileRead::Outcome::failed, .text = {}, .error = choice.error};
    if (choice.files.isEmpty())
        co_return PackFileRead{};
    if (choice.files.size() > 1)
        co_return PackFileRead{
            .outcome = PackFileRead::Outcome::failed, .text = {}, .error = QStringLiteral("Choose one file only")};
    const QUrl url = choice.files.constFirst();
    // A URL that is no local file has no path to read, so it is reported as ignored, without an
    // error text.
    if (!url.isLocalFile())
        co_return PackFileRead{.outcome = PackFileRead::Outcome::ignored, .text = {}, .error = {}};
    const QString path = url.toLocalFile();
    // Reading and decoding a large file is kept off the UI thread.
    QFuture<PackFileRead> future = runInSharedPool([path, limit] { return readWhole(path, limit); });
    // Awaiting the future leaves the UI running during the read; result() then returns without
    // blocking.
    co_await future;
    co_return future.result();
}

// QSaveFile writes to a temporary file and puts it in place at commit(), so an error before that
// leaves an existing file at the path as it was.
QString PackFileDialogs::writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as a failure, as does the -1 of an outright error. The error text is
    // taken before cancelWriting(), which may change the file's state.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // Flushing and renaming happen here, so a full disk or a locked target can still surface after
    // a write that seemed to succeed.
    if (!file.commit())
        return file.errorString();
    return {};
}
