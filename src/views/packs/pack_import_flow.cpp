/*
 * Brings a pack from a file or the clipboard to its install. Both entries end in
 * processImportData, which reads the text on a worker and then installs the record, shows a
 * refusal or opens the passphrase prompt. The prompt starts a second read with the passphrase and
 * joins the same confirmAndInstall. Outcome carries the result from the worker back to the UI
 * thread. The widget can be destroyed during a wait, so UI steps after one check a QPointer first.
 */
#include "views/packs/pack_import_flow.h"

#include "models/imported_records.h"
#include "platform/pool_task.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_notices.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

namespace {

// True when the text cannot be JSON at all (what an encrypted envelope's
// Base64 looks like): its first character after a byte-order mark and white
// space can start no JSON value. Such a text goes to the passphrase prompt
// without a round trip through a worker first.
bool cannotBeJson(const QString& text) {
    // The first character that is neither a byte-order mark nor white space decides: "  {" gives
    // false, "Q" gives true. Base64 that starts with a digit, t, f or n passes as possible JSON
    // and reaches the prompt later, once parsing has failed.
    for (const QChar c : text) {
        if (c == QChar(0xFEFF) || c.isSpace())
            continue;
        return !QStringLiteral("{[\"-0123456789tfn").contains(c);
    }
    return false;
}

// The count with its noun, singular for one ("1 order").
QString countText(const PackImportCandidate& candidate, const QString& noun) {
    // 1 with "orders" gives "1 order"; 0 and 2 keep the plural.
    const QString counted = candidate.itemCount == 1 && noun.endsWith(QLatin1Char('s')) ? noun.chopped(1) : noun;
    return QStringLiteral("\"%1\" (%2 %3)!").arg(candidate.title, QString::number(candidate.itemCount), counted);
}

}  // namespace

PackImportTexts PackImportTexts::forKind(PackFileKind kind) {
    PackImportTexts texts;
    QString noun = PackFileKinds::info(kind).itemNoun;
    // The table's noun for order packs is the chat wording, "directives"; import notices say
    // "orders".
    if (kind == PackFileKind::orderPack)
        noun = QStringLiteral("orders");
    if (kind == PackFileKind::rewardPack) {
        texts.promptTitle = QStringLiteral("Encrypted Reward Pack");
        texts.unlockButton = QStringLiteral("Unlock & Import");
    }
    // The noun is captured by value because the notice is made after this function has returned.
    texts.importedNotice = [noun](const PackImportCandidate& c) {
        return QStringLiteral("Imported ") + countText(c, noun);
    };
    texts.decryptedNotice = [noun](const PackImportCandidate& c) {
        return QStringLiteral("Decrypted & imported ") + countText(c, noun);
    };
    return texts;
}

PackImportFlow::Outcome PackImportFlow::read(const QString& text, const std::optional<QString>& passphrase,
                                             const PackImportReader& reader) {
    Json object;
    // A passphrase that is present but empty still means decrypting; nullopt alone selects the
    // plain read.
    if (passphrase) {
        QString error;
        std::optional<Json> opened = PackFiles::decrypt(text, *passphrase, &error);
        if (!opened)
            return {Outcome::Kind::failed, nullptr, error};
        object = std::move(*opened);
    } else {
        PackImportText read = PackFiles::readImportText(text);
        if (read.kind == PackImportTextKind::ignored)
            return {Outcome::Kind::ignored, nullptr, {}};
        if (read.kind == PackImportTextKind::needsPassphrase)
            return {Outcome::Kind::needsPassphrase, nullptr, read.error};
        object = std::move(read.object);
    }
    // A refusal keeps its own text whichever way the record was opened. Other reader errors become
    // a refusal for plain text and a failure for decrypted text.
    try {
        auto candidate = std::make_shared<PackImportCandidate>(reader(object));
        return {Outcome::Kind::candidate, std::move(candidate), {}};
    } catch (const ImportRefused& refusal) {
        return {Outcome::Kind::refused, nullptr, QString::fromUtf8(refusal.what())};
    } catch (const std::exception& error) {
        // A plain object is no encrypted text, whatever is wrong with it: it
        // is said to be unreadable, not met with a passphrase prompt.
        if (!passphrase)
            return {Outcome::Kind::refused, nullptr, unreadablePackNotice(QString::fromUtf8(error.what()))};
        return {Outcome::Kind::failed, nullptr, QString::fromUtf8(error.what())};
    }
}

QCoro::Task<PackImportFlow::Outcome> PackImportFlow::readInBackground(QString text, std::optional<QString> passphrase,
                                                                      PackImportReader reader) {
    QFuture<Outcome> future =
        runInSharedPool([text = std::move(text), passphrase = std::move(passphrase), reader = std::move(reader)] {
            // A standard exception that escapes read() becomes a failed outcome here, so result()
            // below has a value to return instead of an exception to rethrow.
            try {
                return read(text, passphrase, reader);
            } catch (const std::exception& error) {
                return Outcome{Outcome::Kind::failed, nullptr, QString::fromUtf8(error.what())};
            }
        });
    // Suspends without blocking the calling thread; on resuming, the future is finished and
    // result() returns at once.
    co_await future;
    co_return future.result();
}

QCoro::Task<bool> PackImportFlow::confirmAndInstall(QWidget* context, PackImportCandidate candidate) {
    // A raw pointer would dangle if the widget were destroyed while the question is open; the
    // QPointer turns null instead.
    QPointer<QWidget> guard = context;
    // A missing callback counts as nothing to replace, and the install goes ahead without a
    // question.
    const std::optional<QString> replaced = candidate.replacedTitle ? candidate.replacedTitle() : std::nullopt;
    if (replaced) {
        OverlayDialog* question = OverlayDialog::open(
            context, QStringLiteral("Replace \"%1\"?").arg(*replaced),
            QStringLiteral("\"%1\" carries the same id and takes the place of \"%2\" in the library.")
                .arg(candidate.title, *replaced));
        question->setObjectName(QStringLiteral("packReplaceDialog"));
        question->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"))
            ->setObjectName(QStringLiteral("packReplaceCancel"));
        QPushButton* confirm = question->addButton(QStringLiteral("Replace"), true, QStringLiteral("danger"));
        confirm->setObjectName(QStringLiteral("packReplaceConfirm"));
        question->setDefaultButton(confirm);
        auto answering = qCoro(question, &OverlayPanel::finished);
        // Cancel carries an empty QVariant, which toBool() reads as false; Replace carries true.
        const QVariant answer = co_await answering;
        if (!guard || !answer.toBool())
            co_return false;
    }
    // A candidate without an install function gives false, so the callers show no success notice
    // for it.
    if (!guard || !candidate.install)
        co_return false;
    candidate.install();
    co_return true;
}

QCoro::Task<void> PackImportFlow::processImportData(QWidget* context, QString text, PackImportReader reader,
                                                    PackImportTexts texts) {
    QPointer<QWidget> guard = context;
    if (cannotBeJson(text)) {
        promptPasswordForDecryption(guard, text, reader, texts);
        co_return;
    }
    const std::optional<QString> noPassphrase;
    auto reading = readInBackground(text, noPassphrase, reader);
    const Outcome outcome = co_await reading;
    if (!guard)
        co_return;
    switch (outcome.kind) {
    // Both end without a notice, for example on the JSON list [1, 2].
    case Outcome::Kind::ignored:
    case Outcome::Kind::failed:
        co_return;
    case Outcome::Kind::needsPassphrase:
        promptPasswordForDecryption(guard, text, reader, texts);
        co_return;
    case Outcome::Kind::refused:
        PackNotices::showFailure(guard, outcome.error);
        co_return;
    case Outcome::Kind::candidate:
        break;
    }
    // Copied so that the title and count are still there for the notice after confirmAndInstall
    // has taken its own copy.
    const PackImportCandidate candidate = *outcome.candidate;
    auto installing = confirmAndInstall(guard, candidate);
    const bool installed = co_await installing;
    // Checked again because the widget may have gone while the replace question was open.
    if (installed && guard && texts.importedNotice)
        PackNotices::show(guard, texts.importedNotice(candidate));
}

namespace {

QCoro::Task<void> decryptAndImport(QPointer<QWidget> context, QString text, QString passphrase, PackImportReader reader,
                                   PackImportTexts texts) {
    const std::optional<QString> key = passphrase;
    auto reading = PackImportFlow::readInBackground(text, key, reader);
    const PackImportFlow::Outcome outcome = co_await reading;
    if (!context)
        co_return;
    // Tested before the general case: decryption worked and the record itself was turned down, so
    // the notice gives that reason instead of blaming the passphrase.
    if (outcome.kind == PackImportFlow::Outcome::Kind::refused) {
        PackNotices::showFailure(context, outcome.error);
        co_return;
    }
    // A wrong passphrase and a damaged envelope share one text; the detail in outcome.error is not
    // shown.
    if (outcome.kind != PackImportFlow::Outcome::Kind::candidate) {
        PackNotices::showFailure(context, texts.decryptionFailed);
        co_return;
    }
    const PackImportCandidate candidate = *outcome.candidate;
    auto installing = PackImportFlow::confirmAndInstall(context, candidate);
    const bool installed = co_await installing;
    if (installed && context && texts.decryptedNotice)
        PackNotices::show(context, texts.decryptedNotice(candidate));
}

}  // namespace

void PackImportFlow::promptPasswordForDecryption(QWidget* context, QString text, PackImportReader reader,
                                                 PackImportTexts texts) {
    if (!context)
        return;
    OverlayDialog* prompt = OverlayDialog::open(context, texts.promptTitle, texts.promptText);
    prompt->setObjectName(QStringLiteral("packPassphraseDialog"));
    prompt->setTitleIcon(QStringLiteral("lock"), prompt->palette().color(QPalette::Highlight));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Passphrase"), content);
    label->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(label);
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("packPassphraseField"));
    field->setAccessibleName(QStringLiteral("Passphrase"));
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    label->setBuddy(field);
    layout->addWidget(field);
    prompt->setContent(content);
    prompt->addButton(QStringLiteral("Cancel"), {}, QStringLiteral("text"))
        ->setObjectName(QStringLiteral("packPassphraseCancel"));
    QPushButton* unlock = prompt->addActionButton(texts.unlockButton);
    unlock->setObjectName(QStringLiteral("packPassphraseUnlock"));
    prompt->setDefaultButton(unlock);
    field->setFocus();
    QPointer<QWidget> guard = context;
    // With the prompt as context object, the connection ends when the dialog is destroyed. The
    // captures are copies, since this function has returned by the time of a click.
    QObject::connect(unlock, &QPushButton::clicked, prompt, [prompt, field, guard, text, reader, texts] {
        // Read before done(), because the field belongs to the prompt and may go away with it.
        const QString passphrase = field->text();
        prompt->done({});
        // The returned task is dropped on purpose of the design of QCoro tasks, which start at
        // once and carry on without their handle. The prompt is already closed, so a failure
        // appears as a notice and another try needs a new import.
        decryptAndImport(guard, text, passphrase, reader, texts);
    });
}

QCoro::Task<void> PackImportFlow::importFromFile(QWidget* context, PackFileKind kind, PackImportReader reader,
                                                 PackImportTexts texts) {
    QPointer<QWidget> guard = context;
    const QStringList filter = PackFileKinds::info(kind).openFilter;
    auto reading = PackFileDialogs::openAndRead(context, filter);
    const PackFileRead read = co_await reading;
    if (!guard)
        co_return;
    if (read.outcome == PackFileRead::Outcome::failed) {
        PackNotices::show(guard, texts.openFailedPrefix + read.error);
        co_return;
    }
    // Cancelling and choosing a file without a local path both end silently.
    if (read.outcome != PackFileRead::Outcome::text)
        co_return;
    auto processing = processImportData(guard, read.text, reader, texts);
    co_await processing;
}

QCoro::Task<void> PackImportFlow::importFromClipboard(QWidget* context, PackImportReader reader,
                                                      PackImportTexts texts) {
    const PackFileDialogs& dialogs = PackFileDialogs::current();
    // An unset clipboard function and a text of white space alone both give an empty string, and
    // so the same notice.
    const QString text = dialogs.clipboardText ? dialogs.clipboardText().trimmed() : QString();
    if (text.isEmpty()) {
        PackNotices::show(context, texts.clipboardEmpty);
        co_return;
    }
    // The same bound as a file's: no pack is that large, and reading one would hold the window.
    if (text.size() > dialogs.maxImportBytes) {
        // size() counts UTF-16 code units: under the default bound of 67,108,864 a text of exactly
        // that length passes and one unit more is refused.
        PackNotices::showFailure(context, texts.clipboardTooLarge);
        co_return;
    }
    auto processing = processImportData(context, text, reader, texts);
    co_await processing;
}
