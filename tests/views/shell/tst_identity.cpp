/*
 * Clicks through the pairing identity section on a started sync service and compares labels,
 * clipboard and notices with exact texts. An IdentityRig starts the fixture, sets a known
 * passphrase and shows the section; clicks then go to child widgets found by object name, and
 * results are read back from the section, the service or the floating notice. Dialogs are found on
 * the section's overlay host, so one has to be open before its fields or buttons are looked up.
 * The clipboard and its clearing delay belong to the whole process, not to the rig, so the copy
 * test puts the delay back at its end.
 */
#include "link/pairing_code.h"
#include "link/sync_service.h"
#include "platform/secret_clipboard.h"
#include "support/nothing_happens.h"
#include "support/screen_fixture.h"
#include "views/shell/settings/pairing_identity_section.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// The pairing identity section on the real link: what it shows, the exact
// clipboard texts and their clearing, and the three dialogs.
class TestIdentity : public QObject {
    Q_OBJECT
private slots:
    void passphraseMaskedUntilRevealed();
    void copiesPutTheExactTextAndSecretsLeave();
    void nicknameDialog_data();
    void nicknameDialog();
    void passwordDialog();
    void regenerateShowsTheNewIdentity();
    void theNoteCountsTheCodesOfTheAlphabetInUse_data();
    void theNoteCountsTheCodesOfTheAlphabetInUse();
};

namespace {

// The member order matters: section is declared after fixture and so is destroyed first, while the
// service it was given still exists.
struct IdentityRig {
    ScreenFixture fixture;
    std::unique_ptr<PairingIdentitySection> section;
    IdentityRig() {
        fixture.start();
        // Set before the section is built, so that its first display already has a known
        // passphrase. It has 31 characters, which makes it easy to tell from the twelve bullets of
        // the mask.
        sync()->setPairingSecret(QStringLiteral("correct-horse-battery-staple-42"));
        section = std::make_unique<PairingIdentitySection>(sync());
        ScreenFixture::showAt(section.get(), 640, 700);
    }
    SyncService* sync() const { return fixture.services->sync(); }
    // The label has to exist, because the result of findChild is used without a check. The object
    // names are therefore part of what these tests hold fixed: renaming a label in the section
    // means renaming it here.
    QString text(const char* name) const { return section->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QAbstractButton* button(const char* name) const {
        return section->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Null when nothing is on the host or when the top panel is some other kind of panel; the
    // regenerate test relies on this to see that a cancelled dialog has gone.
    OverlayDialog* dialog() const {
        return qobject_cast<OverlayDialog*>(OverlayDialogHost::of(section.get())->topPanel());
    }
    // An empty string stands for "no notice shown", so a comparison with an expected text fails
    // plainly instead of reading through a null pointer.
    QString notice() const {
        FloatingNotice* n = FloatingNotice::current(section.get());
        return n ? n->text() : QString();
    }
    // Qt reads a single "&" in a button text as a shortcut mark, so a visible one is stored
    // doubled. Undoing that lets callers pass the text as seen: "Generate && Sync" is found as
    // "Generate & Sync". The replacement works on a copy and leaves the button alone.
    QPushButton* dialogButton(const QString& text) const {
        for (QPushButton* b : dialog()->buttons())
            if (b->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == text)
                return b;
        return nullptr;
    }
};

const QString kBullets = QString::fromUtf8("••••••••••••");

}  // namespace

// The reveal button is clicked back and forth while the passphrase changes under it. The tooltip
// names what the next click will do, so it reads "Reveal Passphrase" while the bullets are shown.
void TestIdentity::passphraseMaskedUntilRevealed() {
    IdentityRig rig;
    QCOMPARE(rig.text("identityPassphrase"), kBullets);
    QCOMPARE(rig.text("identityCode"), rig.sync()->pairingCode());
    QCOMPARE(rig.button("revealPassphraseButton")->toolTip(), QStringLiteral("Reveal Passphrase"));
    rig.click("revealPassphraseButton");
    QCOMPARE(rig.text("identityPassphrase"), QStringLiteral("correct-horse-battery-staple-42"));
    QCOMPARE(rig.button("revealPassphraseButton")->toolTip(), QStringLiteral("Hide Passphrase"));
    // A one-character passphrase is the telling case: revealed it is shown as it is, hidden it
    // still gives twelve bullets, so the mask says nothing about the length.
    rig.sync()->setPairingSecret(QStringLiteral("x"));
    rig.sync()->setNickname(QStringLiteral("Mistress"));  // an announcement updates the section in place
    QCOMPARE(rig.text("identityPassphrase"), QStringLiteral("x"));
    rig.click("revealPassphraseButton");
    QCOMPARE(rig.text("identityPassphrase"), kBullets);  // twelve, whatever the length
    // Coming back to the tab makes a new section: hidden again.
    rig.click("revealPassphraseButton");
    // Built while the rig's own section is revealed and on the same service, so a revealed state
    // kept anywhere but in the section itself would show up here.
    PairingIdentitySection again(rig.sync());
    QVERIFY(again.isPassphraseHidden());
}

void TestIdentity::copiesPutTheExactTextAndSecretsLeave() {
    IdentityRig rig;
    // Short enough for the test to wait for the clearing. The object is shared by the application,
    // so the delay holds for later copies too until it is set again.
    SecretClipboard::application()->clearAfterMs = 80;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString code = rig.sync()->pairingCode();

    // The notice for the code repeats the code, whereas the notices for the passphrase and for the
    // full credentials name what was copied without showing the secret.
    rig.click("copyCodeButton");
    QCOMPARE(clipboard->text(), code);
    QCOMPARE(rig.notice(), QStringLiteral("Copied pairing code \"") + code + QStringLiteral("\" to clipboard"));

    rig.click("copyPassphraseButton");
    QCOMPARE(clipboard->text(), QStringLiteral("correct-horse-battery-staple-42"));
    // Clipboard managers that know this KDE hint keep an entry marked "secret" out of their
    // history, where clearing the clipboard later would not reach it.
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    QCOMPARE(rig.notice(), QStringLiteral("Copied E2EE passphrase to clipboard"));
    QTRY_VERIFY(clipboard->text().isEmpty());

    rig.click("copyAllButton");
    // Splitting instead of searching fixes the line order and the line count: a trailing newline
    // would give a fourth, empty entry and fail the comparison.
    const QStringList lines = clipboard->text().split(QLatin1Char('\n'));
    QCOMPARE(lines,
             (QStringList{QStringLiteral("Quenvix Pairing Credentials:"), QStringLiteral("Pairing Code: ") + code,
                          QStringLiteral("E2EE Passphrase: correct-horse-battery-staple-42")}));
    QCOMPARE(rig.notice(), QStringLiteral("Copied complete pairing credentials to clipboard!"));
    // Something else copied meanwhile is left alone.
    clipboard->setText(QStringLiteral("shopping list"));
    // 150 ms is well past the 80 ms delay, so a clearing still pending from "copy all" would have
    // fired by now and wiped the foreign text.
    waitToShowNothingHappens(150);
    QCOMPARE(clipboard->text(), QStringLiteral("shopping list"));
    // Copies once more, to show that clearing still works after it has passed over someone else's
    // text.
    rig.click("copyAllButton");
    QTRY_VERIFY(clipboard->text().isEmpty());
    SecretClipboard::application()->clearAfterMs = 30000;
}

// The text typed, the text then shown in the section, and the notice. Spaces alone count as blank
// after trimming, which clears the nickname instead of storing "   ".
void TestIdentity::nicknameDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("notice");
    QTest::newRow("trimmed") << "  Master  "
                             << "Master"
                             << "Nickname updated to \"Master\"";
    QTest::newRow("blank clears") << "   "
                                  << "Not set (auto-defaults to role)"
                                  << "Nickname cleared (will use default role)";
    QTest::newRow("markup stays text") << "<b>Kit</b>"
                                       << "<b>Kit</b>"
                                       << "Nickname updated to \"<b>Kit</b>\"";
}

void TestIdentity::nicknameDialog() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, notice);
    IdentityRig rig;
    // Gives the dialog something to prefill and makes the blank row a real change from "Old" to no
    // nickname.
    rig.sync()->setNickname(QStringLiteral("Old"));
    rig.click("editNicknameButton");
    OverlayDialog* dialog = rig.dialog();
    QCOMPARE(dialog->title(), QStringLiteral("Set Your Display Nickname"));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nicknameField"));
    QCOMPARE(field->text(), QStringLiteral("Old"));
    QCOMPARE(field->placeholderText(), QStringLiteral("e.g. Master / Kitten"));
    field->setText(typed);
    QTest::mouseClick(rig.dialogButton(QStringLiteral("Save Nickname")), Qt::LeftButton);
    // Asked straight after the click, with no waiting in between, so the plain pointer is enough
    // here; the password test waits first and needs a guarded one.
    QVERIFY(!dialog->isOpen());
    QCOMPARE(rig.text("identityNickname"), shown);
    QCOMPARE(rig.notice(), notice);
    // text() returns the source string whether or not a label renders it as markup, so the
    // comparison above would also pass for a bold "Kit". The format check is what proves that the
    // tags are shown literally.
    QCOMPARE(rig.section->findChild<QLabel*>(QStringLiteral("identityNickname"))->textFormat(), Qt::PlainText);

    // Cancel changes nothing.
    rig.click("editNicknameButton");
    rig.dialog()->findChild<QLineEdit*>(QStringLiteral("nicknameField"))->setText(QStringLiteral("Ignored"));
    QTest::mouseClick(rig.dialogButton(QStringLiteral("Cancel")), Qt::LeftButton);
    QCOMPARE(rig.text("identityNickname"), shown);
}

void TestIdentity::passwordDialog() {
    IdentityRig rig;
    rig.sync()->setNickname(QStringLiteral("Sir"));
    const QString code = rig.sync()->pairingCode();
    rig.click("editPasswordButton");
    // A dialog that is done deletes itself: whether it closed is asked of a guard.
    const QPointer<OverlayDialog> dialog = rig.dialog();
    QCOMPARE(dialog->title(), QStringLiteral("Edit Password & Nickname"));
    auto* nickname = dialog->findChild<QLineEdit*>(QStringLiteral("passwordNicknameField"));
    auto* passphrase = dialog->findChild<QLineEdit*>(QStringLiteral("passwordPassphraseField"));
    QCOMPARE(nickname->text(), QStringLiteral("Sir"));
    QCOMPARE(passphrase->text(), QStringLiteral("correct-horse-battery-staple-42"));
    QCOMPARE(passphrase->echoMode(), QLineEdit::Password);  // masked, with a reveal control
    auto* reveal = passphrase->findChild<QAction*>(QStringLiteral("passwordRevealAction"));
    QVERIFY(reveal);
    reveal->trigger();
    QCOMPARE(passphrase->echoMode(), QLineEdit::Normal);

    // Both blank: nothing changes, the notice still comes.
    nickname->setText(QStringLiteral("  "));
    // The two kinds of blank are covered together: spaces in the nickname, an entirely empty
    // passphrase.
    passphrase->setText(QString());
    QTest::mouseClick(rig.dialogButton(QStringLiteral("Save Changes")), Qt::LeftButton);
    // The guard turns null once the dialog is deleted, and the first half of the condition then
    // keeps isOpen() from being called on it.
    QTRY_VERIFY(!dialog || !dialog->isOpen());
    QCOMPARE(rig.notice(), QStringLiteral("Updated password & synced with contacts!"));
    QCOMPARE(rig.sync()->nickname(), QStringLiteral("Sir"));
    QCOMPARE(rig.sync()->pairingSecret(), QStringLiteral("correct-horse-battery-staple-42"));

    // Both given.
    rig.click("editPasswordButton");
    // The outer spaces are there to be dropped: " Lady " has to arrive as "Lady" and "
    // new-secret-77 " as "new-secret-77".
    rig.dialog()->findChild<QLineEdit*>(QStringLiteral("passwordNicknameField"))->setText(QStringLiteral(" Lady "));
    rig.dialog()
        ->findChild<QLineEdit*>(QStringLiteral("passwordPassphraseField"))
        ->setText(QStringLiteral(" new-secret-77 "));
    QTest::mouseClick(rig.dialogButton(QStringLiteral("Save Changes")), Qt::LeftButton);
    QTRY_COMPARE(rig.sync()->pairingSecret(), QStringLiteral("new-secret-77"));
    QTRY_COMPARE(rig.notice(), QStringLiteral("Updated password & synced with contacts!"));
    QCOMPARE(rig.sync()->nickname(), QStringLiteral("Lady"));
    // A new passphrase or nickname leaves the pairing code as it was; that changes through the
    // regenerate dialog.
    QCOMPARE(rig.sync()->pairingCode(), code);
    QCOMPARE(rig.text("identityNickname"), QStringLiteral("Lady"));
}

void TestIdentity::regenerateShowsTheNewIdentity() {
    IdentityRig rig;
    const QString code = rig.sync()->pairingCode();
    rig.click("generateNewCodeButton");
    QCOMPARE(rig.dialog()->title(), QStringLiteral("Generate New Unique Identity?"));
    QCOMPARE(rig.dialog()->text(),
             QStringLiteral("An automatic migration update will be sent to every contact you have not blocked; a "
                            "blocked contact is sent it when you unblock it. The new code takes effect only when every "
                            "unblocked contact was told; a contact told already is then told to stay, and is sent that "
                            "again until it is reached."));
    QTest::mouseClick(rig.dialogButton(QStringLiteral("Cancel")), Qt::LeftButton);
    // Opening the dialog must not have changed anything yet: the code is replaced on confirmation.
    QCOMPARE(rig.sync()->pairingCode(), code);
    // The cancelled dialog stays on the host while it fades out; the next one must be a new one.
    QTRY_VERIFY(!rig.dialog());

    rig.click("generateNewCodeButton");
    OverlayDialog* dialog = rig.dialog();
    QVERIFY(dialog && dialog->isOpen());
    QTest::mouseClick(rig.dialogButton(QStringLiteral("Generate & Sync")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isOpen(), 10000);
    QVERIFY(rig.sync()->pairingCode() != code);
    QCOMPARE(rig.text("identityCode"), rig.sync()->pairingCode());
    QCOMPARE(rig.notice(), QStringLiteral("Generated fresh identity & notified existing contacts!"));
}

void TestIdentity::theNoteCountsTheCodesOfTheAlphabetInUse_data() {
    QTest::addColumn<int>("alphabet");
    QTest::addColumn<int>("symbols");
    QTest::addColumn<QString>("amount");
    // 31^8 = 852,891,037,441: never rounded up to 853.
    QTest::newRow("the codes in use") << 31 << 8 << "852+ Billion";
    // 32^8 = 1,099,511,627,776. Cut to one decimal this is 1.0, not the rounded 1.1, and the plus
    // sign covers the rest.
    QTest::newRow("base 32") << 32 << 8 << "1.0+ Trillion";
    // 10^2 = 100 is small enough to be given exactly, so it has neither a unit nor a plus sign.
    QTest::newRow("a few") << 10 << 2 << "100";
    // 31^3 = 29,791, cut to 29 and not rounded to 30.
    QTest::newRow("thousands") << 31 << 3 << "29+ Thousand";
}

void TestIdentity::theNoteCountsTheCodesOfTheAlphabetInUse() {
    QFETCH(int, alphabet);
    QFETCH(int, symbols);
    QFETCH(QString, amount);
    // The function takes the alphabet size first, but the sentence names the code length first, so
    // 31 and 8 read "8 characters from 31 symbols". Swapping the two would also change the power.
    QCOMPARE(PairingIdentitySection::combinationsNote(alphabet, symbols),
             QStringLiteral("%1 unique combinations (%2 characters from %3 symbols) with AES-256 encryption.")
                 .arg(amount)
                 .arg(symbols)
                 .arg(alphabet));
    // The card states the figure for the codes this installation makes.
    QCOMPARE(PairingCode::random().remove(QLatin1Char('-')).size(), PairingCode::kSymbols);
    IdentityRig rig;
    bool shown = false;
    // Looks through the labels by content, so the test doesn't depend on which of them carries the
    // note.
    for (const QLabel* label : rig.section->findChildren<QLabel*>())
        shown = shown || label->text() == PairingIdentitySection::combinationsNote(PairingCode::alphabetSize(),
                                                                                   PairingCode::kSymbols);
    QVERIFY(shown);
    // Ties the 31 used in the data rows to the real alphabet: if that changes, the row for the
    // codes in use has to change with it.
    QCOMPARE(PairingCode::alphabetSize(), 31);
}

QTEST_MAIN(TestIdentity)
#include "tst_identity.moc"
