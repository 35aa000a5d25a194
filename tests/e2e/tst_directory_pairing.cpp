// The partner directory of one installation, driven through its widgets,
// pairing over the loopback relay with another: a request the relay did not
// take is sent again ("Send Again", or the same code added again), and a
// partner that lost this device and asks again under a new code is paired
// again in place and reached on its new code.

#include "link/chat_link.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/checked_widgets.h"
#include "support/live_relay_screen.h"
#include "views/messenger/partner_contact_card.h"
#include "views/messenger/partner_directory_view.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_stack.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

// Drives a shown partner directory against a second link stack, both talking through one test
// relay, and checks pairing by its outcome: contacts stored, cards shown and chat messages
// received. The fixture creates the relay, services and partner before each run; a test then calls
// openDirectory() itself, which the dialog and notice helpers depend on. Relay traffic arrives
// later, so its results are polled rather than checked once. Both tests end by sending a message
// each way, which shows that the pairing works and is not merely marked accepted.
class TestDirectoryPairing : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void anUndeliveredRequestIsSentAgain_data();
    void anUndeliveredRequestIsSentAgain();
    void aPartnerAskingAgainUnderANewCodeIsReachedThere();

private:
    void openDirectory();
    // A closed dialog may still be among the window's children until it is deleted, so the search
    // skips those that are not open. Returns null when none is open.
    OverlayDialog* openDialog() const {
        for (OverlayDialog* dialog : _directory->window()->findChildren<OverlayDialog*>("partnerDialog"))
            if (dialog->isOpen())
                return dialog;
        return nullptr;
    }
    // A notice on its way out counts as no notice, so a check cannot match the text of one already
    // being dismissed.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_directory);
        return shown && !shown->isDismissing() ? shown->text() : QString();
    }
    void addPartnerThroughTheDialog(const QString& code);
    bool reaches(LinkStack& to, const QString& text);
    bool isReachedBy(LinkStack& from, const QString& text);

    std::unique_ptr<LiveRelayScreen> _live;
    // These three point into what _live holds or hands out, so they are only good until cleanup()
    // resets it.
    TestRelay* _relay = nullptr;
    AppServices* _services = nullptr;
    LinkStack* _partner = nullptr;
    std::unique_ptr<PageStack> _stack;
    PartnerDirectoryView* _directory = nullptr;
};

// Qt Test calls this before every data row as well, so no contact or relay status carries over
// from one row to the next. The player role set here is what the role preselected in the add
// dialog rests on.
void TestDirectoryPairing::init() {
    _live = std::make_unique<LiveRelayScreen>();
    _relay = &_live->relay;
    QVERIFY(_live->start(ConnectionRole::player));
    _services = _live->services;
    _partner = _live->addPartner(ConnectionRole::director);
    QVERIFY(_partner);
}

void TestDirectoryPairing::cleanup() {
    // The widgets go first because the directory works on services obtained from _live. Resetting
    // an empty stack is harmless if a test never opened the directory.
    _stack.reset();
    _directory = nullptr;
    _live.reset();
}

void TestDirectoryPairing::openDirectory() {
    _stack = std::make_unique<PageStack>();
    _directory = new PartnerDirectoryView(_services);
    _stack->setRootPage(_directory);
    ScreenFixture::showAt(_stack.get(), 560, 900);
}

void TestDirectoryPairing::addPartnerThroughTheDialog(const QString& code) {
    // The dialog is looked up once, straight after the click, so it has to open before the click
    // returns.
    CLICK_AS(QToolButton, _directory, "directoryAddButton");
    // A dialog that is done deletes itself: whether it closed is asked of a
    // guard, never of the freed object.
    const QPointer<OverlayDialog> dialog = openDialog();
    QVERIFY(dialog);
    // A Player most likely adds its Director.
    QCOMPARE(dialog->findChild<QComboBox*>("partnerRoleField")->currentText(), QStringLiteral("Dominant / Director"));
    dialog->findChild<QLineEdit*>("partnerCodeField")->setText(code);
    dialog->findChild<QLineEdit*>("partnerNicknameField")->setText(QStringLiteral("Sir"));
    CLICK_AS(QPushButton, dialog, "partnerDialogSave");
    QTRY_VERIFY(!dialog || !dialog->isOpen());
}

// Sends from this installation, then polls the other side's stored messages until the text turns
// up. False means no contact here holds the partner's current code, the send failed, or the wait
// ran out. Use a text not sent before in the same direction, or an older message would satisfy the
// search.
bool TestDirectoryPairing::reaches(LinkStack& to, const QString& text) {
    const std::optional<PartnerContact> contact = _services->partners()->findContactByCode(to.code());
    if (!contact || !QCoro::waitFor(_services->sync()->chatLink()->send(*contact, text)))
        return false;
    return QTest::qWaitFor([&] {
        // Looked up on every poll, since each side files the chat under its own contact id, not
        // the sender's.
        const std::optional<PartnerContact> back = to.contactWithCode(_services->sync()->pairingCode());
        if (!back)
            return false;
        for (const ChatMessage& message : to.chat->getMessages(back->id))
            if (message.text == text)
                return true;
        return false;
    });
}

// The mirror of reaches(): the partner sends, and the text must appear under the contact that
// holds the partner's code here.
bool TestDirectoryPairing::isReachedBy(LinkStack& from, const QString& text) {
    const std::optional<PartnerContact> contact = from.contactWithCode(_services->sync()->pairingCode());
    if (!contact || !QCoro::waitFor(from.sync->chatLink()->send(*contact, text)))
        return false;
    return QTest::qWaitFor([&] {
        const std::optional<PartnerContact> mine = _services->partners()->findContactByCode(from.code());
        if (!mine)
            return false;
        for (const ChatMessage& message : _services->chat()->getMessages(mine->id))
            if (message.text == text)
                return true;
        return false;
    });
}

void TestDirectoryPairing::anUndeliveredRequestIsSentAgain_data() {
    QTest::addColumn<bool>("throughTheCard");
    QTest::newRow("Send Again on the card") << true;
    QTest::newRow("the same code added again") << false;
}

void TestDirectoryPairing::anUndeliveredRequestIsSentAgain() {
    QFETCH(bool, throughTheCard);
    openDirectory();
    // Set before the request goes out, so that the first attempt fails and leaves something to
    // send again.
    _relay->setPublishStatus(503);
    addPartnerThroughTheDialog(_partner->code());
    QTRY_VERIFY(notice().contains(QStringLiteral("was not delivered")));
    // A copy taken while the request is undelivered; its id later shows whether the retry reused
    // this contact.
    const PartnerContact kept = _services->partners()->contacts().first();
    // The card and its button are queried again after the retry and after acceptance, so the
    // directory must update this card in place; a replaced card would leave these pointers
    // dangling.
    PartnerContactCard* card = _directory->cardFor(kept.id);
    QVERIFY(card);
    auto* sendAgain = card->findChild<QPushButton*>("partnerCardSendAgain");
    QVERIFY(sendAgain);
    QTRY_VERIFY(sendAgain->isVisible());
    QVERIFY(card->findChild<QWidget*>("partnerCardAwaiting")->isVisible());

    _relay->setPublishStatus(0);
    if (throughTheCard)
        QTest::mouseClick(sendAgain, Qt::LeftButton);
    else
        addPartnerThroughTheDialog(_partner->code());
    // The whole text is compared, so the earlier failure notice cannot pass for the new one.
    QTRY_COMPARE(notice(), QStringLiteral("Sent pairing request to ") + _partner->code() +
                               QStringLiteral("! Awaiting acceptance..."));
    QTRY_VERIFY(!sendAgain->isVisible());
    // Adding the same code again must reuse the stored contact: still one entry, with the same id.
    QCOMPARE(_services->partners()->contacts().size(), 1);
    QCOMPARE(_services->partners()->contacts().first().id, kept.id);

    // Exactly one request arrives: the refused attempt must not surface beside the retry.
    QTRY_COMPARE(_partner->partners->pendingRequests().size(), 1);
    QVERIFY(
        QCoro::waitFor(_partner->sync->pairing()->acceptPairingRequest(_partner->partners->pendingRequests().first())));
    QTRY_VERIFY(_services->partners()->contacts().first().isAccepted);
    QTRY_VERIFY(!card->findChild<QWidget*>("partnerCardAwaiting")->isVisible());
    QVERIFY(reaches(*_partner, QStringLiteral("hello Sir")));
    QVERIFY(isReachedBy(*_partner, QStringLiteral("hello Pet")));
}

void TestDirectoryPairing::aPartnerAskingAgainUnderANewCodeIsReachedThere() {
    openDirectory();
    const QString ownCode = _services->sync()->pairingCode();
    // Waits for the sender's row to appear in the directory and accepts it by a real click. It
    // returns a bool so that the caller can wrap it in QVERIFY.
    const auto acceptTheRowFrom = [&](const QString& senderId) {
        QWidget* row = nullptr;
        if (!QTest::qWaitFor([&] { return (row = _directory->requestRowFor(senderId)) != nullptr; }))
            return false;
        if (!checkedwidgets::click<QPushButton>(row, "requestAccept"))
            return false;
        return true;
    };
    QVERIFY(QCoro::waitFor(
        _partner->sync->pairing()->sendPairingRequest(ownCode, QStringLiteral("Pet"), PartnerRole::submissive)));
    QVERIFY(acceptTheRowFrom(_partner->sync->deviceId()));
    // The lookup is empty until the contact exists, so it is tested before being dereferenced on
    // each poll.
    QTRY_VERIFY(_partner->contactWithCode(ownCode) && _partner->contactWithCode(ownCode)->isAccepted);
    const PartnerContact first = *_services->partners()->findContactByCode(_partner->code());

    // The partner loses this device and starts over under a new code.
    _partner->partners->deleteContact(_partner->contactWithCode(ownCode)->id);
    QVERIFY(QCoro::waitFor(_partner->sync->pairing()->regeneratePersonalIdentity()));
    // If the code stayed the same, the comparison of pairing codes at the end would prove nothing.
    QVERIFY(_partner->code() != first.pairingCode);
    QVERIFY(QCoro::waitFor(
        _partner->sync->pairing()->sendPairingRequest(ownCode, QStringLiteral("Pet"), PartnerRole::submissive)));
    QVERIFY(acceptTheRowFrom(_partner->sync->deviceId()));
    // The earlier contact was deleted on the partner's side, so this waits for the new pairing
    // instead of matching the old accepted one.
    QTRY_VERIFY(_partner->contactWithCode(ownCode) && _partner->contactWithCode(ownCode)->isAccepted);

    // Paired again in place, on the code it asked from.
    QCOMPARE(_services->partners()->contacts().size(), 1);
    const PartnerContact again = _services->partners()->contacts().first();
    // Chat messages are fetched by contact id, so keeping the id keeps the earlier conversation
    // attached to this partner.
    QCOMPARE(again.id, first.id);
    QCOMPARE(again.pairingCode, _partner->code());
    // reaches() finds the contact by the partner's current code, so this message goes out under
    // the new code.
    QVERIFY(reaches(*_partner, QStringLiteral("found you")));
    QVERIFY(isReachedBy(*_partner, QStringLiteral("found you too")));
}

QTEST_MAIN(TestDirectoryPairing)
#include "tst_directory_pairing.moc"
