/*
 * Builds the identity card once in the constructor and afterwards only changes its texts and
 * icons: SyncService::changed and the reveal button both lead to _refresh(), which reads the link,
 * keeps the code and passphrase in _shownCode and _shownPassphrase and fills the labels. The copy
 * buttons work from those two fields. The three dialogs write the other way, to the link, and
 * leave the labels alone; the card follows when the link announces the change. Saving a password
 * and generating a code are coroutines, so the section, the link and the dialog may each be gone
 * when they resume and are held as QPointer.
 */
#include "views/shell/settings/pairing_identity_section.h"

#include "link/link_pairing.h"
#include "link/pairing_code.h"
#include "link/sync_service.h"
#include "platform/secret_clipboard.h"
#include "views/messenger/identity_texts.h"
#include "widgets/card.h"
#include "widgets/floating_notice.h"
#include "widgets/flow_layout.h"
#include "widgets/form_kit.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Wrapped: beside its row's buttons a caption is wider than a narrow card.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("role", QStringLiteral("caption"));
    QFont font = label->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    return label;
}

// A labelled field for the dialogs: caption above, the line edit below.
QLineEdit* labelledField(QVBoxLayout* layout, const QString& label, const QString& hint, const QString& objectName,
                         const QString& text) {
    // No parent is passed for the label or the field: the layout already belongs to a content
    // widget, and addWidget() hands both to it. The local name hides the caption() helper above,
    // so that helper can't be called inside this function.
    auto* caption = new QLabel(label);
    caption->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(caption);
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    layout->addWidget(field);
    return field;
}

}  // namespace

// Multiplies out the number of codes, picks the largest scale that fits and cuts the scaled number
// down to one decimal below 10, or to none from 10 up. For 6 symbols from an alphabet of 36 that
// is 2,176,782,336 codes: the Billion scale gives about 2.18, cut to 2.1, so the note begins with
// "2.1+ Billion".
QString PairingIdentitySection::combinationsNote(int alphabetSize, int symbols) {
    double count = 1;
    for (int i = 0; i < symbols; ++i)
        count *= alphabetSize;
    // Rounded down, so the note never claims more codes than there are.
    struct Scale {
        double size;
        const char* name;
    };
    // Ordered from largest to smallest, because the loop below stops at the first scale that fits;
    // in the other order a trillion would be counted in thousands.
    static constexpr Scale scales[] = {{1e12, "Trillion"}, {1e9, "Billion"}, {1e6, "Million"}, {1e3, "Thousand"}};
    // Stands when no scale fits: 2 symbols from 26 give 676, printed in full with no plus sign.
    QString amount = QString::number(static_cast<qint64>(count));
    for (const Scale& scale : scales)
        if (count >= scale.size) {
            const double scaled = count / scale.size;
            const int decimals = scaled < 10 ? 1 : 0;
            const double factor = decimals ? 10.0 : 1.0;
            // floor() has to come before the formatting, since QString::number() rounds: 9.99
            // million would print as 10.0, while floor(99.9) / 10 gives 9.9.
            amount = QString::number(std::floor(scaled * factor) / factor, 'f', decimals) + QStringLiteral("+ ") +
                     QLatin1String(scale.name);
            break;
        }
    return QStringLiteral("%1 unique combinations (%2 characters from %3 symbols) with AES-256 encryption.")
        .arg(amount)
        .arg(symbols)
        .arg(alphabetSize);
}

QString PairingIdentitySection::shareableInfo(const QString& code, const QString& passphrase) {
    // Joined with + and not with arg(), so a percent sign followed by a digit in the passphrase
    // stays as typed and is not taken for a place marker.
    return QStringLiteral("Quenvix Pairing Credentials:\nPairing Code: ") + code +
           QStringLiteral("\nE2EE Passphrase: ") + passphrase;
}

// Builds the card from top to bottom. The texts that depend on the link are left empty here and
// filled by the _refresh() at the end, so a new label of that kind needs a line there too. A null
// sync is allowed: the code then stays empty, and the dialogs open with empty fields.
PairingIdentitySection::PairingIdentitySection(SyncService* sync, QWidget* parent) : QWidget(parent), _sync(sync) {
    setObjectName(QStringLiteral("pairingIdentitySection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    outer->addWidget(card);
    QVBoxLayout* body = card->body();
    body->setSpacing(14);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    _badge = new QLabel(card);
    _badge->setFixedSize(44, 44);
    _badge->setAlignment(Qt::AlignCenter);
    head->addWidget(_badge, 0, Qt::AlignTop);
    auto* headText = new QVBoxLayout;
    headText->setSpacing(2);
    auto* title = new WrappingLabel(QStringLiteral("Personal Pairing Identity & Profile"), card);
    title->setProperty("role", QStringLiteral("heading"));
    headText->addWidget(title);
    auto* line = new WrappingLabel(QStringLiteral("Share your code with partners so they can connect with you."), card);
    line->setProperty("role", QStringLiteral("secondary"));
    headText->addWidget(line);
    head->addLayout(headText, 1);
    body->addLayout(head);

    // Nickname.
    auto* nicknameRow = new QHBoxLayout;
    auto* nicknameText = new QVBoxLayout;
    nicknameText->setSpacing(4);
    nicknameText->addWidget(caption(QStringLiteral("MY DISPLAY NICKNAME"), card));
    _nickname = new WrappingLabel(card);
    _nickname->setObjectName(QStringLiteral("identityNickname"));
    // Nicknames are free text. QLabel otherwise guesses the format and would render a name that
    // looks like HTML as markup.
    _nickname->setTextFormat(Qt::PlainText);
    nicknameText->addWidget(_nickname);
    auto* nicknameHint = new WrappingLabel(
        QStringLiteral("Auto-populates as your name when sending pairing requests or messages."), card);
    nicknameHint->setProperty("role", QStringLiteral("caption"));
    nicknameText->addWidget(nicknameHint);
    nicknameRow->addLayout(nicknameText, 1);
    _editNickname = FormKit::iconButton({.objectName = QStringLiteral("editNicknameButton"),
                                         .accessibleName = QStringLiteral("Edit Nickname"),
                                         .iconSize = 20,
                                         .autoRaise = false},
                                        card);
    _editNickname->setIcon(Icons::icon(QStringLiteral("edit"), ThemeRole::primary));
    connect(_editNickname, &QToolButton::clicked, this, &PairingIdentitySection::showEditNicknameDialog);
    nicknameRow->addWidget(_editNickname, 0, Qt::AlignTop);
    body->addLayout(nicknameRow);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    // Code.
    auto* codeRow = new QHBoxLayout;
    auto* codeText = new QVBoxLayout;
    codeText->setSpacing(4);
    codeText->addWidget(caption(QStringLiteral("YOUR PAIRING CODE"), card));
    _code = new QLabel(card);
    _code->setObjectName(QStringLiteral("identityCode"));
    _code->setTextFormat(Qt::PlainText);
    _code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont codeFont = mono;
    codeFont.setPixelSize(24);
    codeFont.setBold(true);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    _code->setFont(codeFont);
    codeText->addWidget(_code);
    codeRow->addLayout(codeText, 1);
    _copyCode = FormKit::iconButton({.objectName = QStringLiteral("copyCodeButton"),
                                     .accessibleName = QStringLiteral("Copy Code"),
                                     .iconSize = 20,
                                     .autoRaise = false},
                                    card);
    _copyCode->setIcon(Icons::icon(QStringLiteral("content_copy"), ThemeRole::primary));
    // The pairing code is quoted back in the notice; the passphrase notice below leaves its text
    // out, so copying doesn't put a masked passphrase on screen.
    connect(_copyCode, &QToolButton::clicked, this, [this] {
        SecretClipboard::copyText(_shownCode);
        _notify(QStringLiteral("Copied pairing code \"") + _shownCode + QStringLiteral("\" to clipboard"));
    });
    codeRow->addWidget(_copyCode, 0, Qt::AlignVCenter);
    body->addLayout(codeRow);

    // Passphrase.
    auto* passRow = new QHBoxLayout;
    auto* passText = new QVBoxLayout;
    passText->setSpacing(4);
    passText->addWidget(caption(QStringLiteral("E2EE ENCRYPTION PASSPHRASE"), card));
    _passphrase = new WrappingLabel(card);
    _passphrase->setObjectName(QStringLiteral("identityPassphrase"));
    _passphrase->setTextFormat(Qt::PlainText);
    QFont passFont = mono;
    passFont.setPixelSize(16);
    _passphrase->setFont(passFont);
    passText->addWidget(_passphrase);
    passRow->addLayout(passText, 1);
    _reveal = FormKit::iconButton({.objectName = QStringLiteral("revealPassphraseButton"),
                                   .accessibleName = QStringLiteral("Reveal Passphrase"),
                                   .iconSize = 20,
                                   .autoRaise = false},
                                  card);
    // Only the flag flips; _refresh() then derives the text, tooltip, accessible name and icon
    // from it, so the four can't drift apart. A change from the link doesn't touch the flag, so a
    // revealed passphrase stays revealed through updates.
    connect(_reveal, &QToolButton::clicked, this, [this] {
        _passphraseHidden = !_passphraseHidden;
        _refresh();
    });
    passRow->addWidget(_reveal, 0, Qt::AlignVCenter);
    _copyPassphrase = FormKit::iconButton({.objectName = QStringLiteral("copyPassphraseButton"),
                                           .accessibleName = QStringLiteral("Copy Passphrase"),
                                           .iconSize = 20,
                                           .autoRaise = false},
                                          card);
    _copyPassphrase->setIcon(Icons::icon(QStringLiteral("content_copy"), ThemeRole::primary));
    connect(_copyPassphrase, &QToolButton::clicked, this, [this] {
        // Takes the real passphrase even while the label shows dots, so it needn't be revealed
        // before copying.
        SecretClipboard::application()->copy(_shownPassphrase);
        _notify(QStringLiteral("Copied E2EE passphrase to clipboard"));
    });
    passRow->addWidget(_copyPassphrase, 0, Qt::AlignVCenter);
    body->addLayout(passRow);

    // Actions.
    auto* actions = new QWidget(card);
    auto* flow = new FlowLayout(actions, 10, 10);
    flow->setContentsMargins(0, 4, 0, 0);
    _copyAll = new QPushButton(QStringLiteral("Copy All Shareable Info"), actions);
    _copyAll->setObjectName(QStringLiteral("copyAllButton"));
    _copyAll->setIcon(Icons::icon(QStringLiteral("share"), ThemeRole::onPrimary));
    connect(_copyAll, &QPushButton::clicked, this, [this] {
        SecretClipboard::application()->copy(shareableInfo(_shownCode, _shownPassphrase));
        _notify(QStringLiteral("Copied complete pairing credentials to clipboard!"));
    });
    flow->addWidget(_copyAll);
    _generate = new QPushButton(QStringLiteral("Generate New Code"), actions);
    _generate->setObjectName(QStringLiteral("generateNewCodeButton"));
    _generate->setProperty("variant", QStringLiteral("outlined"));
    _generate->setIcon(Icons::icon(QStringLiteral("refresh"), ThemeRole::primary));
    connect(_generate, &QPushButton::clicked, this, &PairingIdentitySection::showRegenerateDialog);
    flow->addWidget(_generate);
    _editPassword = new QPushButton(QStringLiteral("Edit Password"), actions);
    _editPassword->setObjectName(QStringLiteral("editPasswordButton"));
    _editPassword->setProperty("variant", QStringLiteral("outlined"));
    _editPassword->setIcon(Icons::icon(QStringLiteral("key"), ThemeRole::primary));
    connect(_editPassword, &QPushButton::clicked, this, &PairingIdentitySection::showEditPasswordDialog);
    flow->addWidget(_editPassword);
    for (QPushButton* b : {_copyAll, _generate, _editPassword})
        b->setAccessibleName(b->text());
    body->addWidget(actions);

    // The note.
    auto* note = new QFrame(card);
    note->setObjectName(QStringLiteral("identityNote"));
    note->setStyleSheet(QStringLiteral("#identityNote { background: palette(alternate-base); border-radius: 10px; }"));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    _noteIcon = new IconLabel(QStringLiteral("shield"), ThemeRole::primary, 18, note);
    noteRow->addWidget(_noteIcon, 0, Qt::AlignTop);
    auto* noteText = new WrappingLabel(combinationsNote(PairingCode::alphabetSize(), PairingCode::kSymbols), note);
    noteText->setProperty("role", QStringLiteral("caption"));
    noteRow->addWidget(noteText, 1);
    body->addWidget(note);

    if (_sync)
        connect(_sync, &SyncService::changed, this, &PairingIdentitySection::_refresh);
    _refresh();
}

// Copies the link's state to the card. The two _shown fields are set first because the labels
// below and the copy buttons take their text from them. Both nickname branches set the same things
// (text, role, italic, bold and style sheet), since a label that goes from empty to named or back
// would otherwise keep traits of the other state.
void PairingIdentitySection::_refresh() {
    const QString nickname = _sync ? _sync->nickname() : QString();
    _shownCode = _sync ? _sync->pairingCode() : QString();
    _shownPassphrase = _sync ? _sync->pairingSecret() : QString();
    if (nickname.isEmpty()) {
        _nickname->setText(QStringLiteral("Not set (auto-defaults to role)"));
        _nickname->setProperty("role", QStringLiteral("secondary"));
        QFont f = _nickname->font();
        f.setItalic(true);
        f.setBold(false);
        _nickname->setFont(f);
        _nickname->setStyleSheet(QString());
    } else {
        _nickname->setText(nickname);
        _nickname->setProperty("role", QVariant());
        QFont f = _nickname->font();
        f.setItalic(false);
        f.setBold(true);
        _nickname->setFont(f);
        _nickname->setStyleSheet(QStringLiteral("color: palette(link); font-size: 16px;"));
    }
    // Style sheet rules that match on a property are not looked at again when it changes, so the
    // label has to be repolished after the role is set.
    repolish(_nickname);
    _code->setText(_shownCode);
    // The mask has a fixed length of its own, so the dots don't give away how long the passphrase
    // is.
    _passphrase->setText(_passphraseHidden ? QString::fromUtf8(maskedPassphrase) : _shownPassphrase);
    const QString tip = _passphraseHidden ? QStringLiteral("Reveal Passphrase") : QStringLiteral("Hide Passphrase");
    _reveal->setToolTip(tip);
    _reveal->setAccessibleName(tip);
    _reveal->setIcon(Icons::icon(_passphraseHidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                 ThemeRole::primary));
    _refreshIcons();
}

// Paints the badge with the colours current at this moment. They are fixed in the pixels, so it
// has to run again whenever the theme changes; changeEvent() and _refresh() both call it.
void PairingIdentitySection::_refreshIcons() {
    const AppThemeConfig& theme = ThemeColors::current();
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 88 by 88,
    // and setDevicePixelRatio() makes it still count as 44 by 44, so the coordinates below hold at
    // other ratios too.
    QPixmap badge(QSize(44, 44) * dpr);
    badge.setDevicePixelRatio(dpr);
    badge.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied or shown while it is still being painted on.
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = theme.primary;
        tint.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(0, 0, 44, 44), 12, 12);
        p.drawPixmap(QPointF(10, 10), Icons::pixmap(QStringLiteral("fingerprint"), theme.primary, 24, dpr));
    }
    _badge->setPixmap(badge);
}

void PairingIdentitySection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        _refreshIcons();
    QWidget::changeEvent(event);
}

void PairingIdentitySection::_notify(const QString& text) { FloatingNotice::show(this, text); }

// Opens prefilled with the current nickname. The save handler writes it to the link at once, with
// no waiting, and reads it back to learn whether it was taken. Unlike in the password dialog, an
// empty field is a real value here: it clears the nickname.
OverlayDialog* PairingIdentitySection::showEditNicknameDialog() {
    OverlayDialog* dialog = OverlayDialog::open(
        this, QStringLiteral("Set Your Display Nickname"),
        QStringLiteral("This nickname will auto-populate on your partners' devices when you connect. Partners can also "
                       "edit or customize your nickname on their end."));
    dialog->setObjectName(QStringLiteral("nicknameDialog"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* field =
        labelledField(layout, QStringLiteral("Your Nickname / Alias"), QStringLiteral("e.g. Master / Kitten"),
                      QStringLiteral("nicknameField"), _sync ? _sync->nickname() : QString());
    field->addAction(Icons::icon(QStringLiteral("person"), ThemeRole::textSecondary), QLineEdit::LeadingPosition);
    dialog->setContent(content);
    dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    QPushButton* save = dialog->addActionButton(QStringLiteral("Save Nickname"));
    save->setObjectName(QStringLiteral("saveNicknameButton"));
    dialog->setDefaultButton(save);
    QPointer<PairingIdentitySection> self(this);
    // The dialog is the context, so the connection ends with it; the section is guarded separately
    // by self, as it may be destroyed while the dialog is open.
    connect(save, &QPushButton::clicked, dialog, [self, dialog, field] {
        const QString nickname = field->text().trimmed();
        dialog->done(nickname);
        if (!self || !self->_sync)
            return;
        self->_sync->setNickname(nickname);
        // The link keeps what it was given; anything else means the change did not take.
        if (self->_sync->nickname() != nickname)
            self->_notify(QStringLiteral("Could not update the nickname"));
        else if (nickname.isEmpty())
            self->_notify(QStringLiteral("Nickname cleared (will use default role)"));
        else
            self->_notify(QStringLiteral("Nickname updated to \"") + nickname + QStringLiteral("\""));
    });
    field->setFocus();
    return dialog;
}

// Changes nickname and passphrase in one step. Both fields start with the current values, and a
// field left blank means keep the present one, so neither can be cleared from here.
OverlayDialog* PairingIdentitySection::showEditPasswordDialog() {
    OverlayDialog* dialog =
        OverlayDialog::open(this, QStringLiteral("Edit Password & Nickname"),
                            QStringLiteral("Customize your personal nickname and E2EE encryption password."));
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* nickname =
        labelledField(layout, QStringLiteral("Personal Nickname / Alias"), QStringLiteral("e.g. Master / Kitten"),
                      QStringLiteral("passwordNicknameField"), _sync ? _sync->nickname() : QString());
    layout->addSpacing(6);
    QLineEdit* passphrase = labelledField(
        layout, QStringLiteral("E2EE Passphrase / Password (AES-256)"), QStringLiteral("Custom encryption password"),
        QStringLiteral("passwordPassphraseField"), _sync ? _sync->pairingSecret() : QString());
    // Masked like every secret on screen, with a control to show it.
    passphrase->setEchoMode(QLineEdit::Password);
    passphrase->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    QAction* reveal = passphrase->addAction(Icons::icon(QStringLiteral("visibility"), ThemeRole::textSecondary),
                                            QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("passwordRevealAction"));
    reveal->setToolTip(QStringLiteral("Reveal Passphrase"));
    connect(reveal, &QAction::triggered, passphrase, [passphrase, reveal] {
        const bool hidden = passphrase->echoMode() == QLineEdit::Password;
        passphrase->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(Icons::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                    ThemeRole::textSecondary));
        reveal->setToolTip(hidden ? QStringLiteral("Hide Passphrase") : QStringLiteral("Reveal Passphrase"));
    });
    dialog->setContent(content);
    dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    QPushButton* save = dialog->addActionButton(QStringLiteral("Save Changes"));
    save->setObjectName(QStringLiteral("savePasswordButton"));
    dialog->setDefaultButton(save);
    QPointer<OverlayDialog> guard(dialog);
    connect(save, &QPushButton::clicked, this, [this, guard, nickname, passphrase, save] {
        if (!guard)
            return;
        // The dialog stays open while the update runs; a disabled button stops a second click from
        // starting another one.
        save->setEnabled(false);
        // Trimming turns a field of spaces into an empty one, which _savePassword() reads as keep.
        // The returned task isn't stored: a QCoro task starts at once and runs on when its Task
        // object is dropped.
        _savePassword(guard, nickname->text().trimmed(), passphrase->text().trimmed());
    });
    return dialog;
}

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// could dangle after the first co_await, when the click handler has returned.
QCoro::Task<void> PairingIdentitySection::_savePassword(QPointer<OverlayDialog> dialog, QString nickname,
                                                        QString passphrase) {
    QPointer<PairingIdentitySection> self(this);
    QPointer<SyncService> sync = _sync;
    bool worked = true;
    if (sync && (!nickname.isEmpty() || !passphrase.isEmpty())) {
        const std::optional<QString> newPassphrase =
            passphrase.isEmpty() ? std::nullopt : std::optional<QString>(passphrase);
        const std::optional<QString> newNickname = nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname);
        // Takes the code's place between passphrase and nickname and stays empty, as this dialog
        // doesn't change the code. All three have the same type, so swapped arguments would still
        // compile.
        const std::optional<QString> sameCode;
        auto updating = sync->pairing()->updatePersonalIdentity(newPassphrase, sameCode, newNickname);
        co_await updating;
        // Success is judged by what the link now holds, and a blank field counts as met: with a
        // new passphrase and no nickname, only pairingSecret() is compared. sync is tested again
        // because the service may have gone during the wait.
        worked = sync && (passphrase.isEmpty() || sync->pairingSecret() == passphrase) &&
                 (nickname.isEmpty() || sync->nickname() == nickname);
    }
    // The dialog may have been cancelled during the wait; then it is gone or already closed and
    // must not be finished a second time.
    if (dialog && dialog->isOpen())
        dialog->done(true);
    // From here on only self may be used; a member reached through this would read freed memory if
    // the section was destroyed meanwhile.
    if (!self)
        co_return;
    self->_notify(worked ? QStringLiteral("Updated password & synced with contacts!")
                         : QStringLiteral("Could not update the password; nothing was changed"));
}

OverlayDialog* PairingIdentitySection::showRegenerateDialog() {
    OverlayDialog* dialog =
        OverlayDialog::open(this, QStringLiteral("Generate New Unique Identity?"), IdentityTexts::newCodeQuestion());
    dialog->setObjectName(QStringLiteral("regenerateDialog"));
    dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    QPushButton* confirm = dialog->addActionButton(QStringLiteral("Generate & Sync"));
    confirm->setObjectName(QStringLiteral("confirmRegenerateButton"));
    dialog->setDefaultButton(confirm);
    QPointer<OverlayDialog> guard(dialog);
    connect(confirm, &QPushButton::clicked, this, [this, guard, confirm] {
        if (!guard)
            return;
        confirm->setEnabled(false);
        _regenerate(guard);
    });
    return dialog;
}

// Follows the same pattern as _savePassword(), with one difference: the pairing call itself
// reports success, so no values are compared afterwards. The new code and passphrase are not put
// on the card here; that is left to _refresh() when the link announces them.
QCoro::Task<void> PairingIdentitySection::_regenerate(QPointer<OverlayDialog> dialog) {
    QPointer<PairingIdentitySection> self(this);
    QPointer<SyncService> sync = _sync;
    if (!sync)
        co_return;
    auto regenerating = sync->pairing()->regeneratePersonalIdentity();
    const bool worked = co_await regenerating;
    // The outcome becomes the dialog's result, so a new identity can be told from a kept one
    // there.
    if (dialog && dialog->isOpen())
        dialog->done(worked);
    if (!self)
        co_return;
    self->_notify(worked ? QStringLiteral("Generated fresh identity & notified existing contacts!")
                         : IdentityTexts::keptNotice());
}
