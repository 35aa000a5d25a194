/*
 * Drives the partner directory through its cards, menus and dialogs and checks the result in both
 * the page and PartnerService. open() puts the directory at the root of a page stack, so that
 * opening a chat can push a page over it. Contacts and requests are mostly added to the service
 * before open(), then changed through the widgets. Service changes made directly are compared at
 * once, while steps that finish later, such as sending a request or removing a card, are polled
 * for. cleanup() removes the stack before the services.
 */
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "messenger_test_helpers.h"
#include "support/checked_widgets.h"
#include "support/nothing_happens.h"
#include "support/screen_fixture.h"
#include "views/messenger/chat_conversation_view.h"
#include "views/messenger/partner_contact_card.h"
#include "views/messenger/partner_directory_view.h"
#include "widgets/chip.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace MessengerTest;

// The partner directory on real services: the dialog's save rules, answering
// requests, the card marks and menu, switching the active partner.
class TestPartnerDirectory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyStateAndRequestsCard();
    void addingSendsARequestOnlyWithACode();
    void editingKeepsWhatIsLeftEmpty();
    void acceptAndDeclineRequests();
    void acceptingANamelessRequestUsesTheRowsName();
    void marksFollowActiveAndBlocked();
    void cardMenuBlocksAndDeletes();
    void switchActiveAndOpenChat();

private:
    PartnerDirectoryView* open();
    // Empty when no notice is showing, which lets a test wait for any notice at all before it
    // compares the wording.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_directory);
        return shown ? shown->text() : QString();
    }
    // Picks a card's menu entry by its exact text, so callers must use the wording for the current
    // state, such as "Unblock Contact" for a blocked partner.
    void triggerMenu(const QString& contactId, const QString& action);
    // The dialog open now (closed ones linger until their deletion).
    OverlayDialog* openDialog() const {
        // The search starts at the window and not at the page, so a dialog placed elsewhere in the
        // same window is found as well.
        for (OverlayDialog* dialog : _directory->window()->findChildren<OverlayDialog*>("partnerDialog"))
            if (dialog->isOpen())
                return dialog;
        return nullptr;
    }

    std::unique_ptr<ScreenFixture> _fixture;
    AppServices* _services = nullptr;
    std::unique_ptr<PageStack> _stack;
    // Plain pointer to the page handed to _stack. It is valid only between open() and cleanup().
    PartnerDirectoryView* _directory = nullptr;
};

void TestPartnerDirectory::init() {
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
}

void TestPartnerDirectory::cleanup() {
    // The stack goes first because its pages work on services that come from the fixture; the page
    // pointer is cleared so that it does not dangle.
    _stack.reset();
    _directory = nullptr;
    _fixture.reset();
}

// The directory becomes the root page, so the stack's depth is 1 after this call. The stack is
// shown because the tests rely on isVisible(), which is false inside a hidden window.
PartnerDirectoryView* TestPartnerDirectory::open() {
    _stack = std::make_unique<PageStack>();
    _directory = new PartnerDirectoryView(_services);
    _stack->setRootPage(_directory);
    ScreenFixture::showAt(_stack.get(), 560, 800);
    return _directory;
}

void TestPartnerDirectory::triggerMenu(const QString& contactId, const QString& action) {
    QMenu* menu = _directory->cardFor(contactId)->showMenu();
    for (QAction* entry : menu->actions())
        if (entry->text() == action) {
            entry->trigger();
            menu->close();
            // Leaves at once after the first match. Triggering can change the entries, as Block
            // turns into Unblock, so the loop does not go on over them.
            return;
        }
    // Inside a helper QFAIL records the failure and leaves only the helper; the calling test still
    // runs on.
    QFAIL(qPrintable("no menu entry " + action));
}

void TestPartnerDirectory::emptyStateAndRequestsCard() {
    open();
    auto* empty = _directory->findChild<QWidget*>("directoryEmptyState");
    auto* requests = _directory->findChild<QWidget*>("directoryRequests");
    // Compared without waiting, before and after the request: the page has to follow the service's
    // change within the call itself.
    QVERIFY(empty->isVisible() && !requests->isVisible());
    // The empty name makes the row fall back to "Partner (RRRR-0001)". A waiting request alone is
    // enough to hide the empty state, although there is no contact yet.
    _services->partners()->addIncomingRequest(
        {.senderId = "r1", .senderCode = "RRRR-0001", .senderName = "", .role = PartnerRole::dominant});
    QVERIFY(!empty->isVisible() && requests->isVisible());
    QCOMPARE(_directory->findChild<QLabel*>("directoryRequestsHeading")->text(),
             QStringLiteral("INCOMING PAIRING REQUESTS (1)"));
    QWidget* row = _directory->requestRowFor("r1");
    QCOMPARE(row->findChild<QLabel*>("requestName")->text(), QStringLiteral("Partner (RRRR-0001)"));
    QCOMPARE(row->findChild<QLabel*>("requestDetails")->text(), QStringLiteral("DOMINANT \u2022 Code: RRRR-0001"));
}

// Tries the add dialog twice, first with a blank code and then with a real one, and checks that
// only the second creates a contact.
void TestPartnerDirectory::addingSendsARequestOnlyWithACode() {
    open();
    CLICK_AS(QToolButton, _directory, "directoryAddButton");
    auto* dialog = openDialog();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(dialog->title(), QStringLiteral("Add / Connect Partner"));
    // A new partner's secret is not asked for. The field exists only when an existing contact is
    // edited.
    QVERIFY(!dialog->findChild<QLineEdit*>("partnerSecretField"));
    auto* save = dialog->findChild<QPushButton*>("partnerDialogSave");
    QCOMPARE(save->text(), QStringLiteral("Send Pairing Request"));

    // No code: nothing happens and the dialog stays.
    dialog->findChild<QLineEdit*>("partnerCodeField")->setText("   ");
    // The nickname is entered once and must survive the refused save, since the second attempt
    // expects "Nova" without typing it again.
    dialog->findChild<QLineEdit*>("partnerNicknameField")->setText("Nova");
    QTest::mouseClick(save, Qt::LeftButton);
    waitToShowNothingHappens(10);
    QVERIFY(dialog->isOpen());
    QVERIFY(_services->partners()->contacts().isEmpty());

    // Created after the refused attempt, so the single signal counted below belongs to the save
    // that succeeds.
    QSignalSpy closed(dialog, &OverlayDialog::finished);
    // The code is stored trimmed and in upper case: " ab23-cd45 " becomes "AB23-CD45".
    dialog->findChild<QLineEdit*>("partnerCodeField")->setText(" ab23-cd45 ");
    // The index stands for the role by position: 1 gives dominant here, and 2 gives peer in the
    // edit test. Reordering the combo box would break both.
    dialog->findChild<QComboBox*>("partnerRoleField")->setCurrentIndex(1);
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(closed.size(), 1);
    const QList<PartnerContact> contacts = _services->partners()->contacts();
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first().pairingCode, QStringLiteral("AB23-CD45"));
    QCOMPARE(contacts.first().displayName, QStringLiteral("Nova"));
    QCOMPARE(contacts.first().role, PartnerRole::dominant);
    // Nothing listens at the test relay: the notice says the request did not go out.
    QCOMPARE(notice(),
             QStringLiteral("Pairing request to AB23-CD45 was not delivered. The contact is kept; use \"Send Again\" "
                            "on its card to try again."));
    // The failed delivery does not undo the save: the contact stays and has a card, from which the
    // request can be sent again.
    QVERIFY(_directory->cardFor(contacts.first().id));
}

// Saves the edit dialog twice. Blank name and secret fields keep the stored values, while filled
// ones replace them.
void TestPartnerDirectory::editingKeepsWhatIsLeftEmpty() {
    // Added before open(), so the card whose menu is used next is there from the start.
    _services->partners()->addContact(contact("a", "Ada", "AAAA-0001"));
    open();
    triggerMenu("a", "Edit Partner Details");
    auto* dialog = openDialog();
    QCOMPARE(dialog->title(), QStringLiteral("Edit Partner Details"));
    auto* secret = dialog->findChild<QLineEdit*>("partnerSecretField");
    QCOMPARE(secret->echoMode(), QLineEdit::Password);
    // The field opens masked; revealing it shows that it was filled with the stored secret.
    CLICK_AS(QToolButton, dialog, "partnerSecretReveal");
    QCOMPARE(secret->echoMode(), QLineEdit::Normal);
    QCOMPARE(secret->text(), QStringLiteral("secret-a"));
    // Spaces alone count as empty. This save therefore changes the code and the role but keeps
    // "Ada" and "secret-a".
    dialog->findChild<QLineEdit*>("partnerNicknameField")->setText("  ");
    secret->setText("   ");
    dialog->findChild<QLineEdit*>("partnerCodeField")->setText("zz99-yy88");
    dialog->findChild<QComboBox*>("partnerRoleField")->setCurrentIndex(2);
    QSignalSpy closed(dialog, &OverlayDialog::finished);
    CLICK_AS(QPushButton, dialog, "partnerDialogSave");
    QTRY_COMPARE(closed.size(), 1);
    // Takes a copy of the contact as it stands after the save. The dereference relies on the id
    // being unchanged by the edit.
    const PartnerContact edited = *_services->partners()->findContactById("a");
    QCOMPARE(edited.displayName, QStringLiteral("Ada"));
    QCOMPARE(edited.pairingSecret, QStringLiteral("secret-a"));
    QCOMPARE(edited.pairingCode, QStringLiteral("ZZ99-YY88"));
    QCOMPARE(edited.role, PartnerRole::peer);
    QCOMPARE(notice(), QStringLiteral("Updated partner \"Ada\""));
    QCOMPARE(_directory->cardFor("a")->findChild<QLabel*>("partnerCardDetails")->text(),
             QStringLiteral("PEER \u2022 Code: ZZ99-YY88"));

    triggerMenu("a", "Edit Partner Details");
    // The pointer has to be fetched again: each edit opens a new dialog, and the earlier one may
    // still exist in the window though closed.
    dialog = openDialog();
    dialog->findChild<QLineEdit*>("partnerNicknameField")->setText(" Ada Lovelace ");
    // Outer spaces are removed from the secret as from the name, so "fresh" is what gets stored.
    dialog->findChild<QLineEdit*>("partnerSecretField")->setText(" fresh ");
    CLICK_AS(QPushButton, dialog, "partnerDialogSave");
    QTRY_COMPARE(_services->partners()->findContactById("a")->displayName, QStringLiteral("Ada Lovelace"));
    QCOMPARE(_services->partners()->findContactById("a")->pairingSecret, QStringLiteral("fresh"));
}

// Declines one of two requests and accepts the other, checking that only the accepted one turns
// into a contact.
void TestPartnerDirectory::acceptAndDeclineRequests() {
    PartnerService* partners = _services->partners();
    partners->addIncomingRequest({.senderId = "r1",
                                  .senderCode = "RRRR-0001",
                                  .senderName = "Rae",
                                  .role = PartnerRole::dominant,
                                  .sharedSecret = "shared-1"});
    partners->addIncomingRequest(
        {.senderId = "r2", .senderCode = "RRRR-0002", .senderName = "Sol", .sharedSecret = "shared-2"});
    open();
    CLICK_AS(QPushButton, _directory->requestRowFor("r2"), "requestDecline");
    // The service and the page are waited for separately: first the request leaves the list, then
    // its row disappears.
    QTRY_COMPARE(partners->pendingRequests().size(), 1);
    QVERIFY(partners->contacts().isEmpty());
    QTRY_VERIFY(!_directory->requestRowFor("r2"));

    QPushButton* accept = _directory->requestRowFor("r1")->findChild<QPushButton*>("requestAccept");
    // In Qt button text a doubled ampersand displays one; a single one would mark a shortcut
    // letter instead.
    QCOMPARE(accept->text(), QStringLiteral("Accept && Pair"));
    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_VERIFY(partners->pendingRequests().isEmpty());
    QTRY_VERIFY(!notice().isEmpty());
    // The new contact takes over the sender's id, so "r1" finds it, and the shared secret of the
    // request becomes its pairing secret.
    const std::optional<PartnerContact> added = partners->findContactById("r1");
    QVERIFY(added);
    QCOMPARE(added->pairingSecret, QStringLiteral("shared-1"));
    QVERIFY(_directory->cardFor("r1"));
    QVERIFY(!_directory->findChild<QWidget*>("directoryRequests")->isVisible());
    // Whether the answer reaches the partner depends on the connection, so both wordings pass. The
    // contact is added in either case.
    QVERIFY(notice() == QStringLiteral("Accepted pairing from Rae! You are now connected.") ||
            notice() == QStringLiteral("Added Rae, but the answer has not reached the partner yet."));
}

// A request whose sender gave no name: the notice names the sender as the
// request's row did.
void TestPartnerDirectory::acceptingANamelessRequestUsesTheRowsName() {
    // A name made only of spaces counts as no name, so the code has to appear in its place.
    PartnerService* partners = _services->partners();
    partners->addIncomingRequest(
        {.senderId = "r3", .senderCode = "RRRR-0003", .senderName = "  ", .sharedSecret = "shared-3"});
    open();
    QWidget* row = _directory->requestRowFor("r3");
    QVERIFY(row);
    // Read while the request is still pending, because accepting takes it off the list. The
    // literal below pins the result, so the row and the notice are both held to the same text.
    const QString shown = PartnerDirectoryView::requestName(partners->pendingRequests().constFirst());
    QCOMPARE(shown, QStringLiteral("Partner (RRRR-0003)"));
    bool rowShowsIt = false;
    // Accepts the name in any label of the row, whatever that label is called or shows besides it.
    for (const QLabel* label : row->findChildren<QLabel*>())
        rowShowsIt = rowShowsIt || label->text().contains(shown);
    QVERIFY(rowShowsIt);
    CLICK_AS(QPushButton, row, "requestAccept");
    QTRY_VERIFY(!notice().isEmpty());
    // Prints the notice that was found when neither wording matches, which a plain QVERIFY would
    // not show.
    QVERIFY2(
        notice() == QStringLiteral("Accepted pairing from Partner (RRRR-0003)! You are now connected.") ||
            notice() == QStringLiteral("Added Partner (RRRR-0003), but the answer has not reached the partner yet."),
        qPrintable(notice()));
}

void TestPartnerDirectory::marksFollowActiveAndBlocked() {
    PartnerService* partners = _services->partners();
    partners->addContact(contact("a", "Ada", "AAAA-0001"));
    partners->addContact(contact("b", "Bo", "BBBB-0002", PartnerRole::dominant));
    open();
    // Sums up a card as letters: A for the active mark, B for the blocked mark, S for a visible
    // switch button. Comparing the whole string also proves that the other marks are hidden, so
    // "B" means blocked, not active and with no switch offered.
    const auto marks = [this](const QString& id) {
        PartnerContactCard* card = _directory->cardFor(id);
        QString result;
        if (card->findChild<Chip*>("partnerCardActive")->isVisible())
            result += "A";
        if (card->findChild<Chip*>("partnerCardBlocked")->isVisible())
            result += "B";
        if (card->findChild<QPushButton*>("partnerCardSwitch")->isVisible())
            result += "S";
        return result;
    };
    // No active id stored: the first contact is the active one.
    QCOMPARE(marks("a"), QStringLiteral("A"));
    QCOMPARE(marks("b"), QStringLiteral("S"));
    // Blocking the active partner clears the choice: the next unblocked contact is active.
    partners->setBlocked("a", true);
    QCOMPARE(marks("a"), QStringLiteral("B"));
    QCOMPARE(marks("b"), QStringLiteral("A"));
    // With both contacts blocked nobody is left to move to, so the card of b loses its active
    // mark.
    partners->setBlocked("b", true);
    QCOMPARE(marks("b"), QStringLiteral("B"));
    // Makes the self entry active. The unblocking of a that follows then leads to "S", a card that
    // can be switched to, and not straight back to "A".
    partners->setActivePartner(PartnerContact::kSelfId);
    QCOMPARE(marks("a"), QStringLiteral("B"));
    partners->setBlocked("a", false);
    QCOMPARE(marks("a"), QStringLiteral("S"));
}

void TestPartnerDirectory::cardMenuBlocksAndDeletes() {
    PartnerService* partners = _services->partners();
    partners->addContact(contact("a", "Ada", "AAAA-0001"));
    partners->addContact(contact("b", "Bo", "BBBB-0002"));
    partners->setActivePartner("a");
    open();
    // Kept to compare with the card found after blocking, which must be the same object.
    PartnerContactCard* card = _directory->cardFor("b");
    QMenu* menu = card->showMenu();
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    menu->close();
    // Compares the order of the entries too. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    QCOMPARE(entries, (QStringList{"Edit Partner Details", "Block Contact", "Delete Contact"}));
    triggerMenu("b", "Block Contact");
    QVERIFY(partners->findContactById("b")->isBlocked);
    QCOMPARE(_directory->cardFor("b"), card);  // the card is kept, updated in place
    triggerMenu("b", "Unblock Contact");
    QVERIFY(!partners->findContactById("b")->isBlocked);

    // Deleting the active contact makes the first remaining one active.
    triggerMenu("a", "Delete Contact");
    // The service has changed as soon as the entry is triggered, while the card goes away later
    // and is waited for.
    QVERIFY(!partners->findContactById("a"));
    QCOMPARE(partners->activePartnerId(), QStringLiteral("b"));
    QTRY_VERIFY(!_directory->cardFor("a"));
    QVERIFY(_directory->cardFor("b")->findChild<Chip*>("partnerCardActive")->isVisible());
}

// No active id is stored at the start, so a, the first contact, is active and only the card of b
// offers the switch.
void TestPartnerDirectory::switchActiveAndOpenChat() {
    PartnerService* partners = _services->partners();
    partners->addContact(contact("a", "Ada", "AAAA-0001"));
    partners->addContact(contact("b", "Bo", "BBBB-0002"));
    open();
    CLICK_AS(QPushButton, _directory->cardFor("b"), "partnerCardSwitch");
    QCOMPARE(partners->activePartnerId(), QStringLiteral("b"));
    QTRY_COMPARE(notice(), QStringLiteral("Switched active sync to Bo"));
    // The switch button moves to the partner who has just stopped being active.
    QVERIFY(!_directory->cardFor("b")->findChild<QPushButton*>("partnerCardSwitch")->isVisible());
    QVERIFY(_directory->cardFor("a")->findChild<QPushButton*>("partnerCardSwitch")->isVisible());

    CLICK_AS(QPushButton, _directory->cardFor("a"), "partnerCardOpenChat");
    // Two pages: the directory at the root and the chat on top of it.
    QCOMPARE(_stack->depth(), 2);
    auto* chat = qobject_cast<ChatConversationView*>(_stack->topPage());
    QVERIFY(chat);
    // b is the active partner by now, so the chat must take its contact from the clicked card and
    // not from the active choice.
    QCOMPARE(chat->currentContact().id, QStringLiteral("a"));
}

QTEST_MAIN(TestPartnerDirectory)
#include "tst_partner_directory.moc"
