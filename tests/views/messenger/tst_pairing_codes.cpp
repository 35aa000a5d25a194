// Pairing codes typed into the partner directory's add dialog, with the relay
// up and a second installation behind it: a code is written as codes are
// shown before anything is sent; this device's own code, a contact's code and
// a text that is no code are refused with a notice saying which; a contact
// added by a request is marked "Awaiting acceptance" until the partner's
// acceptance arrives; a contact that asks to pair again is paired again in
// place, its conversation kept.

#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/pairing_code.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "messenger_test_helpers.h"
#include "support/checked_widgets.h"
#include "support/live_relay_screen.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "views/messenger/partner_contact_card.h"
#include "views/messenger/partner_directory_view.h"
#include "widgets/chip.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace MessengerTest;

class TestPairingCodes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void normalisedAndChecked_data();
    void normalisedAndChecked();
    void typedCodesAreWrittenAsShown_data();
    void typedCodesAreWrittenAsShown();
    void refusedCodesSendNothing_data();
    void refusedCodesSendNothing();
    void anExistingContactIsKeptWhole();
    void awaitingAcceptanceUntilThePartnerAccepts();
    void aContactAskingAgainIsPairedAgainInPlace();
    void oldRecordsReadAsAccepted();
    void aPassphraseEditedByHandWarns();

private:
    void openDirectory();
    OverlayDialog* openAddDialog();
    // Types the code into a fresh add dialog and presses "Send Pairing Request".
    void sendFromDialog(const QString& typed, const QString& nickname = QString());
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_directory);
        return shown ? shown->text() : QString();
    }
    OverlayDialog* openDialog() const {
        for (OverlayDialog* dialog : _directory->window()->findChildren<OverlayDialog*>("partnerDialog"))
            if (dialog->isOpen())
                return dialog;
        return nullptr;
    }
    int pairingRequestsPublished() const;

    std::unique_ptr<LiveRelayScreen> _live;
    TestRelay* _relay = nullptr;
    AppServices* _services = nullptr;
    LinkStack* _partner = nullptr;
    std::unique_ptr<PageStack> _stack;
    PartnerDirectoryView* _directory = nullptr;
};

void TestPairingCodes::init() {
    _live = std::make_unique<LiveRelayScreen>();
    _relay = &_live->relay;
    QVERIFY(_live->start(ConnectionRole::director));
    _services = _live->services;
    _partner = _live->addPartner(ConnectionRole::player);
    QVERIFY(_partner);
    _partner->sync->setNickname(QStringLiteral("Pet"));
}

void TestPairingCodes::cleanup() {
    _stack.reset();
    _directory = nullptr;
    _live.reset();
}

void TestPairingCodes::openDirectory() {
    _stack = std::make_unique<PageStack>();
    _directory = new PartnerDirectoryView(_services);
    _stack->setRootPage(_directory);
    ScreenFixture::showAt(_stack.get(), 560, 800);
}

OverlayDialog* TestPairingCodes::openAddDialog() {
    if (!checkedwidgets::click<QToolButton>(_directory, "directoryAddButton"))
        return {};
    return openDialog();
}

void TestPairingCodes::sendFromDialog(const QString& typed, const QString& nickname) {
    OverlayDialog* dialog = openAddDialog();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("partnerCodeField"), typed);
    dialog->findChild<QLineEdit*>("partnerNicknameField")->setText(nickname);
    CLICK_AS(QPushButton, dialog, "partnerDialogSave");
}

int TestPairingCodes::pairingRequestsPublished() const {
    int count = 0;
    for (const TestRelay::Published& published : _relay->published())
        if (published.message.contains(QStringLiteral("\"pairingRequest\"")))
            ++count;
    return count;
}

void TestPairingCodes::normalisedAndChecked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<bool>("wellFormed");
    QTest::newRow("blank between the groups") << "ZX98 YW76"
                                              << "ZX98-YW76" << true;
    QTest::newRow("small letters, no dash") << "zx98yw76"
                                            << "ZX98-YW76" << true;
    QTest::newRow("blanks around and inside") << "  zx 98-yw 76 "
                                              << "ZX98-YW76" << true;
    QTest::newRow("dash elsewhere") << "ZX9-8YW76"
                                    << "ZX98-YW76" << true;
    QTest::newRow("too short") << "AB"
                               << "AB" << false;
    QTest::newRow("too long") << "ZX98YW762"
                              << "ZX98-YW762" << false;
    QTest::newRow("a symbol outside the alphabet") << "ZX98-YW7O"
                                                   << "ZX98-YW7O" << false;
    QTest::newRow("a one") << "ab12-cd34"
                           << "AB12-CD34" << false;
    QTest::newRow("punctuation") << "ZX98_YW76"
                                 << "ZX98-_YW76" << false;
}

void TestPairingCodes::normalisedAndChecked() {
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    QFETCH(bool, wellFormed);
    QCOMPARE(PairingCode::normalise(typed), normalised);
    QCOMPARE(PairingCode::isWellFormed(normalised), wellFormed);
}

void TestPairingCodes::typedCodesAreWrittenAsShown_data() {
    QTest::addColumn<bool>("blankInTheMiddle");
    QTest::newRow("ZX98 YW76 style") << true;
    QTest::newRow("zx98yw76 style") << false;
}

void TestPairingCodes::typedCodesAreWrittenAsShown() {
    QFETCH(bool, blankInTheMiddle);
    openDirectory();
    // The partner's real code, typed the way users type what they read.
    const QString code = _partner->code();
    const QString typed =
        blankInTheMiddle ? code.left(4) + QLatin1Char(' ') + code.mid(5) : (code.left(4) + code.mid(5)).toLower();
    sendFromDialog(typed);
    QTRY_VERIFY(!openDialog());
    QCOMPARE(notice(), QStringLiteral("Sent pairing request to ") + code + QStringLiteral("! Awaiting acceptance..."));
    const QList<PartnerContact> contacts = _services->partners()->contacts();
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first().pairingCode, code);
    QCOMPARE(contacts.first().displayName, QStringLiteral("Partner (") + code + QLatin1Char(')'));
    // It reached the partner.
    QTRY_COMPARE(_partner->partners->pendingRequests().size(), 1);
    QCOMPARE(_partner->partners->pendingRequests().first().senderCode, _services->sync()->pairingCode());
}

void TestPairingCodes::refusedCodesSendNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedNotice");
    QTest::newRow("too short") << "AB"
                               << "\"AB\" is not a pairing code: a code is 4 + 4 of the digits 2 to 9 and the "
                                  "letters A to Z without I, L and O.";
    QTest::newRow("own code") << "<own>"
                              << "That is this device's own pairing code: enter your partner's.";
    QTest::newRow("own code, typed loosely") << "<own loosely>"
                                             << "That is this device's own pairing code: enter your partner's.";
}

void TestPairingCodes::refusedCodesSendNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, expectedNotice);
    const QString own = _services->sync()->pairingCode();
    if (typed == QLatin1String("<own>"))
        typed = own;
    else if (typed == QLatin1String("<own loosely>"))
        typed = QStringLiteral(" ") + (own.left(4) + QLatin1Char(' ') + own.mid(5)).toLower();
    openDirectory();
    _relay->clearRequestLog();
    sendFromDialog(typed);
    QTRY_COMPARE(notice(), expectedNotice);
    // The dialog stays for a corrected code; nothing was stored or sent.
    QVERIFY(openDialog());
    QVERIFY(_services->partners()->contacts().isEmpty());
    waitToShowNothingHappens(100);
    QCOMPARE(pairingRequestsPublished(), 0);
    // The service refuses it too, whoever calls it.
    QVERIFY(
        !QCoro::waitFor(_services->sync()->pairing()->sendPairingRequest(typed, QString(), PartnerRole::submissive)));
    QVERIFY(_services->partners()->contacts().isEmpty());
}

void TestPairingCodes::anExistingContactIsKeptWhole() {
    // Kim, blocked, with one message, paired under a code stored before codes were checked.
    PartnerService* partners = _services->partners();
    PartnerContact kim = contact(QStringLiteral("kim"), QStringLiteral("Kim"), QStringLiteral("AB12-CD34"));
    kim.isBlocked = true;
    partners->addContact(kim);
    partners->setActivePartner(kim.id);
    // A blocked contact is never the active partner, so the choice stays where blocking left it.
    const QString activeBefore = partners->activePartnerId();
    _services->chat()->addMessage(message(kim.id, QStringLiteral("hello from Kim"), _live->screen.clock.now(), false));
    const PartnerContact before = *partners->findContactById(kim.id);
    openDirectory();

    sendFromDialog(QStringLiteral("ab12 cd34"), QStringLiteral("Kim again"));
    QTRY_COMPARE(notice(), QStringLiteral("Already paired with Kim."));
    QVERIFY(openDialog());
    waitToShowNothingHappens(100);
    QCOMPARE(pairingRequestsPublished(), 0);
    QCOMPARE(partners->contacts().size(), 1);
    QCOMPARE(*partners->findContactById(kim.id), before);
    QCOMPARE(partners->activePartnerId(), activeBefore);
    QCOMPARE(_services->chat()->getMessages(kim.id).size(), 1);
    QVERIFY(_directory->cardFor(kim.id)->findChild<Chip*>("partnerCardBlocked")->isVisible());

    // Straight to the service: the same refusal, the same contact.
    QVERIFY(!QCoro::waitFor(_services->sync()->pairing()->sendPairingRequest(QStringLiteral("AB12-CD34"), QString(),
                                                                             PartnerRole::submissive)));
    QCOMPARE(*partners->findContactById(kim.id), before);

    // Editing Kim's details keeps the code Kim was paired with, checked or not.
    CLICK_AS(QPushButton, openDialog(), "partnerDialogCancel");
    QTRY_VERIFY(!openDialog());
    QMenu* menu = _directory->cardFor(kim.id)->showMenu();
    menu->findChild<QAction*>("partnerMenuEdit")->trigger();
    menu->close();
    OverlayDialog* edit = nullptr;
    QTRY_VERIFY((edit = openDialog()) && edit->title() == QStringLiteral("Edit Partner Details"));
    edit->findChild<QLineEdit*>("partnerNicknameField")->setText(QStringLiteral("Kimberly"));
    CLICK_AS(QPushButton, edit, "partnerDialogSave");
    QTRY_COMPARE(partners->findContactById(kim.id)->displayName, QStringLiteral("Kimberly"));
    QCOMPARE(partners->findContactById(kim.id)->pairingCode, QStringLiteral("AB12-CD34"));
}

void TestPairingCodes::awaitingAcceptanceUntilThePartnerAccepts() {
    openDirectory();
    sendFromDialog(_partner->code(), QStringLiteral("Pet"));
    QTRY_VERIFY(!openDialog());
    const PartnerContact asked = _services->partners()->contacts().first();
    QVERIFY(!asked.isAccepted);
    PartnerContactCard* card = _directory->cardFor(asked.id);
    // The only contact is the active one, but nothing syncs with it yet.
    QCOMPARE(_services->partners()->activePartnerId(), asked.id);
    QVERIFY(card->findChild<Chip*>("partnerCardAwaiting")->isVisible());
    QVERIFY(!card->findChild<Chip*>("partnerCardActive")->isVisible());
    QCOMPARE(card->findChild<Chip*>("partnerCardAwaiting")->text(), QStringLiteral("Awaiting acceptance"));
    // Stored so, and read back so.
    QVERIFY(!PartnerContact::fromJson(asked.toJson(), recordTime()).isAccepted);

    QTRY_COMPARE(_partner->partners->pendingRequests().size(), 1);
    QVERIFY(
        QCoro::waitFor(_partner->sync->pairing()->acceptPairingRequest(_partner->partners->pendingRequests().first())));
    QTRY_VERIFY(_services->partners()->findContactById(asked.id)->isAccepted);
    QCOMPARE(_services->partners()->findContactById(asked.id)->displayName, QStringLiteral("Pet"));
    QVERIFY(card->findChild<Chip*>("partnerCardActive")->isVisible());
    QVERIFY(!card->findChild<Chip*>("partnerCardAwaiting")->isVisible());
    // The contact made by accepting was accepted from the start.
    QVERIFY(_partner->partners->contacts().first().isAccepted);
}

void TestPairingCodes::aContactAskingAgainIsPairedAgainInPlace() {
    // Paired as users pair: this device asks, the partner accepts.
    PartnerService* partners = _services->partners();
    QVERIFY(QCoro::waitFor(_services->sync()->pairing()->sendPairingRequest(_partner->code(), QStringLiteral("Pet"),
                                                                            PartnerRole::submissive)));
    QTRY_COMPARE(_partner->partners->pendingRequests().size(), 1);
    QVERIFY(
        QCoro::waitFor(_partner->sync->pairing()->acceptPairingRequest(_partner->partners->pendingRequests().first())));
    QTRY_VERIFY(partners->contacts().first().isAccepted);
    const PartnerContact pet = partners->contacts().first();
    _services->chat()->addMessage(message(pet.id, QStringLiteral("kneel"), _live->screen.clock.now(), true));

    // The partner loses this device from its list and pairs again, with a new secret.
    _partner->partners->deleteContact(_partner->partners->contacts().first().id);
    QVERIFY(QCoro::waitFor(_partner->sync->pairing()->sendPairingRequest(
        _services->sync()->pairingCode(), QStringLiteral("Sir"), PartnerRole::dominant)));
    const QString newSecret = _partner->partners->contacts().first().pairingSecret;
    QVERIFY(newSecret != pet.pairingSecret);
    openDirectory();
    QPushButton* accept = nullptr;
    QTRY_VERIFY((accept = _directory->findChild<QPushButton*>("requestAccept")) && accept->isVisible());
    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_COMPARE(notice(), QStringLiteral("Accepted pairing from Pet! You are now connected."));

    // One contact, the same one: its id, its conversation and the active choice stay; the secret is the new one.
    QCOMPARE(partners->contacts().size(), 1);
    const std::optional<PartnerContact> after = partners->findContactById(pet.id);
    QVERIFY(after);
    // The new request's secret is what the new key is agreed from; both ends hold that key.
    QVERIFY(after->pairingSecret != pet.pairingSecret);
    QTRY_COMPARE(_partner->partners->contacts().first().pairingSecret, after->pairingSecret);
    QVERIFY(after->isAccepted);
    QCOMPARE(partners->activePartnerId(), pet.id);
    QCOMPARE(_services->chat()->getMessages(pet.id).size(), 1);
    QVERIFY(_directory->cardFor(pet.id));
    // And the link works under the new secret: the partner's next message joins that conversation.
    QTRY_VERIFY(_partner->partners->contacts().first().isAccepted);
    QVERIFY(QCoro::waitFor(
        _partner->sync->chatLink()->send(_partner->partners->contacts().first(), QStringLiteral("yes"))));
    QTRY_COMPARE(_services->chat()->getMessages(pet.id).size(), 2);
}

void TestPairingCodes::oldRecordsReadAsAccepted() {
    Json stored = contact(QStringLiteral("old"), QStringLiteral("Old"), QStringLiteral("OLDD-2345")).toJson();
    QVERIFY(!stored.contains("isAccepted"));
    QVERIFY(PartnerContact::fromJson(stored, recordTime()).isAccepted);
    stored["isAccepted"] = false;
    QVERIFY(!PartnerContact::fromJson(stored, recordTime()).isAccepted);
}

void TestPairingCodes::aPassphraseEditedByHandWarns() {
    _services->partners()->addContact(
        contact(QStringLiteral("kim"), QStringLiteral("Kim"), QStringLiteral("KIMM-2345")));
    openDirectory();
    QMenu* menu = _directory->cardFor(QStringLiteral("kim"))->showMenu();
    menu->findChild<QAction*>("partnerMenuEdit")->trigger();
    menu->close();
    OverlayDialog* edit = nullptr;
    QTRY_VERIFY((edit = openDialog()) != nullptr);
    auto* warning = edit->findChild<QLabel*>("partnerSecretWarning");
    QVERIFY(warning && !warning->isVisible());
    auto* secret = edit->findChild<QLineEdit*>("partnerSecretField");
    // The stored one again, or a blank field (which keeps it): no warning.
    secret->clear();
    QTest::keyClicks(secret, QStringLiteral("secret-kim"));
    QVERIFY(!warning->isVisible());
    secret->setText(QStringLiteral("   "));
    QVERIFY(!warning->isVisible());
    QTest::keyClicks(secret, QStringLiteral("typo"));
    QVERIFY(warning->isVisible());
    QVERIFY(warning->text().contains(QStringLiteral("Both devices must hold the same passphrase")));
}

QTEST_MAIN(TestPairingCodes)
#include "tst_pairing_codes.moc"
