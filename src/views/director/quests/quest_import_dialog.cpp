/*
 * Builds the import dialog and runs the import as coroutines. Pasted text and a picked file take
 * separate routes that meet in processImportData, which reads the text, asks before replacing,
 * installs and reports over the context widget. Both routes close the dialog before that step, so
 * they first copy what they need out of the members and hold the dialog and the context through
 * QPointer. After a suspension the guards have to be tested again, because either widget may have
 * gone meanwhile.
 */
#include "views/director/quests/quest_import_dialog.h"

#include "app/app_services.h"
#include "views/director/director_palette.h"
#include "views/director/quests/quest_form.h"
#include "views/director/quests/quest_transfer.h"
#include "views/packs/pack_file_dialogs.h"
#include "views/packs/pack_file_kind.h"
#include "views/packs/pack_notices.h"
#include "widgets/floating_notice.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/theme_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace {

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

QuestImportDialog::QuestImportDialog(QWidget* context, AppServices* services)
    : OverlayDialog(QStringLiteral("Import Quest or Pack")), _context(context), _services(services) {
    setObjectName(QStringLiteral("questImportDialog"));
    setTitleIcon(QStringLiteral("upload"), DirectorPalette::colour(Accent::purple));
    setMaximumDialogWidth(480);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* intro = new QLabel(QStringLiteral("Import a standalone Quest or multi-quest playlist pack:"), content);
    intro->setWordWrap(true);
    intro->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(intro);
    auto* pick = new QPushButton(QStringLiteral("Pick .questpack File"), content);
    pick->setObjectName(QStringLiteral("questImportPickFile"));
    pick->setAccessibleName(QStringLiteral("Pick .questpack File"));
    pick->setProperty("variant", QStringLiteral("outlined"));
    pick->setIcon(Icons::icon(QStringLiteral("folder_copy"), ThemeRole::primary));
    layout->addWidget(pick, 0, Qt::AlignHCenter);
    auto* divider = new QHBoxLayout;
    divider->setSpacing(10);
    divider->addWidget(dividerLine(content), 1);
    divider->addWidget(QuestForm::caption(QStringLiteral("OR PASTE TEXT"), content));
    divider->addWidget(dividerLine(content), 1);
    layout->addLayout(divider);
    _text = new QPlainTextEdit(content);
    _text->setObjectName(QStringLiteral("questImportText"));
    _text->setAccessibleName(QStringLiteral("Quest or pack text"));
    _text->setPlaceholderText(QStringLiteral("Paste Quest / Pack JSON or encrypted payload..."));
    // Tab moves the focus on to the password field instead of typing a tab character into the
    // text.
    _text->setTabChangesFocus(true);
    // Four text lines plus 34 px of extra room: with a line spacing of 16 px the field is 98 px
    // high. Longer text scrolls.
    _text->setFixedHeight(QFontMetrics(_text->font()).lineSpacing() * 4 + 34);
    layout->addWidget(_text);
    auto* passwordBox = new QVBoxLayout;
    passwordBox->setSpacing(4);
    passwordBox->addWidget(QuestForm::caption(QStringLiteral("Password (If encrypted)"), content));
    _password = new QLineEdit(content);
    _password->setObjectName(QStringLiteral("questImportPassword"));
    _password->setAccessibleName(QStringLiteral("Password (If encrypted)"));
    _password->setEchoMode(QLineEdit::Password);
    QAction* reveal = _password->addAction(Icons::icon(QStringLiteral("visibility"), ThemeRole::textSecondary),
                                           QLineEdit::TrailingPosition);
    reveal->setToolTip(QStringLiteral("Show password"));
    // `hidden` is the state before the click, so icon and tooltip are set for the state the click
    // leads to. The first click finds Password mode, shows the text and turns the tooltip into
    // "Hide password".
    connect(reveal, &QAction::triggered, this, [this, reveal] {
        const bool hidden = _password->echoMode() == QLineEdit::Password;
        _password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(Icons::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                    ThemeRole::textSecondary));
        reveal->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    });
    passwordBox->addWidget(_password);
    layout->addLayout(passwordBox);
    setContent(content);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("questImportCancel"));
    // This button is wired to _importText instead of carrying an answer, which lets the dialog
    // stay open when there is no text to import.
    QPushButton* confirm = addActionButton(QStringLiteral("Import Text"));
    confirm->setObjectName(QStringLiteral("questImportConfirm"));
    connect(confirm, &QPushButton::clicked, this, &QuestImportDialog::_importText);
    connect(pick, &QPushButton::clicked, this, [this] {
        // _pickFile sets the flag before its first suspension, so a second click during a running
        // pick does not open another file dialog.
        if (!_picking)
            _pickFile();
    });
}

QuestImportDialog* QuestImportDialog::open(QWidget* context, AppServices* services) {
    auto* dialog = new QuestImportDialog(context, services);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

void QuestImportDialog::_importText() {
    // Text made only of blanks counts as empty: the dialog stays open and no notice appears. The
    // password below is taken untrimmed, since blanks may belong to it.
    const QString text = _text->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    const QString password = _password->text();
    // Everything the import needs is copied to locals before done(), so the code after it does not
    // depend on the dialog still existing.
    QPointer<QuestImportDialog> self(this);
    QPointer<QWidget> context = _context;
    AppServices* services = _services;
    done(QStringLiteral("import"));
    // The lambda captures nothing on purpose: a coroutine copies its value parameters into its
    // frame, while captures would live in the temporary closure, which is destroyed at the end of
    // this statement. The returned task is dropped, and a QCoro task keeps running without its
    // handle.
    [](QPointer<QuestImportDialog> self, QPointer<QWidget> context, AppServices* services, QString text,
       QString password) -> QCoro::Task<void> {
        auto step = processImportData(context, services, text, password);
        const bool imported = co_await step;
        if (self)
            emit self->importFinished(imported);
    }(self, context, services, text, password);
}

QCoro::Task<void> QuestImportDialog::_pickFile() {
    _picking = true;
    QPointer<QuestImportDialog> self(this);
    const QStringList extensions = PackFileKinds::info(PackFileKind::quest).openFilter;
    QWidget* where = this;
    auto reading = PackFileDialogs::openAndRead(where, extensions);
    const PackFileRead read = co_await reading;
    // The dialog may have been destroyed while the file was being picked, so this test must come
    // before any member is touched.
    if (!self)
        co_return;
    // Cleared ahead of the switch, so that a cancelled, ignored or failed pick leaves the button
    // usable for another try.
    _picking = false;
    switch (read.outcome) {
    case PackFileRead::Outcome::cancelled:
    case PackFileRead::Outcome::ignored:
        co_return;
    case PackFileRead::Outcome::failed:
        FloatingNotice::show(this, QStringLiteral("Failed to read file: ") + read.error);
        co_return;
    case PackFileRead::Outcome::text:
        break;
    }
    // The password as it stands now: typed before or while the file was picked.
    const QString password = _password->text();
    QPointer<QWidget> context = _context;
    AppServices* services = _services;
    // The dialog can have been closed while the pick was running and still exist. The import then
    // goes on, but done() is not called a second time.
    if (isOpen())
        done(QStringLiteral("file"));
    // Without the context there is nowhere to ask or report, so the file is dropped and
    // importFinished is not emitted.
    if (!context)
        co_return;
    auto step = processImportData(context, services, read.text, password);
    const bool imported = co_await step;
    if (self)
        emit self->importFinished(imported);
}

// The parameters are taken by value because the coroutine can suspend at the replace question,
// when references to the caller's strings might no longer be valid. Nothing is installed until the
// text has been read and any question answered with "Replace"; each earlier exit gives false.
QCoro::Task<bool> QuestImportDialog::processImportData(QPointer<QWidget> context, AppServices* services, QString text,
                                                       QString password) {
    const QuestTransfer::Read read = QuestTransfer::readImport(text, password, services->clock()->now());
    if (!context)
        co_return false;
    // Tested before ok(), so that a refused import gets its own failure notice instead of the
    // general import message below.
    if (read.refused) {
        PackNotices::showFailure(context, read.error);
        co_return false;
    }
    if (!read.ok()) {
        FloatingNotice::show(context, QuestTransfer::kImportFailedPrefix + read.error + QStringLiteral(")"));
        co_return false;
    }
    // An empty optional means there is nothing to ask about, and the import goes straight to
    // install.
    if (const std::optional<QString> replaced = QuestTransfer::replacedTitle(services, read)) {
        OverlayDialog* question =
            OverlayDialog::open(context, QStringLiteral("Replace \"%1\"?").arg(*replaced),
                                QStringLiteral("An installed item with the same id will be replaced by \"%1\".")
                                    .arg(QuestTransfer::importedTitle(read)));
        question->setObjectName(QStringLiteral("questReplaceDialog"));
        // Cancel answers with an empty QVariant, which reads as an empty string in the test below
        // and so counts as no.
        QPushButton* no = question->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
        no->setObjectName(QStringLiteral("questReplaceCancel"));
        QPushButton* yes = question->addButton(QStringLiteral("Replace"), QStringLiteral("replace"));
        yes->setObjectName(QStringLiteral("questReplaceConfirm"));
        question->setDefaultButton(yes);
        // The pointer has the class the signal is named on, so that both arguments of qCoro refer
        // to the same type.
        OverlayPanel* panel = question;
        auto answering = qCoro(panel, &OverlayPanel::finished);
        const QVariant answer = co_await answering;
        // Any answer other than "replace" stops the import. The context is tested again because it
        // may have been destroyed while the question was open.
        if (answer.toString() != QLatin1String("replace") || !context)
            co_return false;
    }
    QuestTransfer::install(services, read);
    FloatingNotice::show(context,
                         QStringLiteral("Successfully imported \"%1\"!").arg(QuestTransfer::importedTitle(read)));
    co_return true;
}
