// Notices that say what happened, on a Director over the loopback relay: a
// directive dispatched from the dispatch dialog (library or custom form) is
// reported only once the relay answered, and as not delivered when it
// refused; a quest or quest pack sent through the chat says when it was not
// delivered; the link button claims end-to-end encryption only with a
// partner paired; the pairing screen says what its passphrase is for.

#include "domain/quest_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "support/checked_widgets.h"
#include "support/live_relay_screen.h"
#include "support/record_time.h"
#include "views/director/library_browser.h"
#include "views/director/library_card_delegate.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/quests/quest_transfer.h"
#include "views/messenger/pairing_view.h"
#include "views/packs/pack_send_dialog.h"
#include "views/shell/home_screen.h"
#include "views/shell/home_title_bar.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

// Drives the Director's dialogs and screens with real clicks and compares the wording the user
// sees with what the relay answered. No partner installation runs: Sam is just a contact whose
// relay host is the test relay, so the relay's answer alone decides between success and failure.
// The two data-driven tests set up the relay's behaviour, send through a dialog and wait for the
// floating notice on _window. The other two build a screen and read its texts directly.
class TestDeliveryNotices : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dispatchWaitsForTheRelay_data();
    void dispatchWaitsForTheRelay();
    void questsThroughTheChatSayWhenNotDelivered_data();
    void questsThroughTheChatSayWhenNotDelivered();
    void linkTooltipClaimsEncryptionOnlyWhenPaired();
    void pairingPassphraseSaysWhatItIsFor();

private:
    // A notice that is already fading out counts as none, so an empty string means that no current
    // message is shown, and a leftover one cannot satisfy a comparison.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_window.get());
        return shown && !shown->isDismissing() ? shown->text() : QString();
    }
    void showWindow();

    std::unique_ptr<LiveRelayScreen> _live;
    // This and _services are borrowed from _live and are valid until cleanup releases it; init
    // sets both again.
    TestRelay* _relay = nullptr;
    AppServices* _services = nullptr;
    PartnerContact _sam;
    std::unique_ptr<QWidget> _window;
};

// Runs before each data row as well as each test, so a refusal status or delay set on the relay in
// one row is gone in the next.
void TestDeliveryNotices::init() {
    _live = std::make_unique<LiveRelayScreen>();
    _relay = &_live->relay;
    QVERIFY(_live->start(ConnectionRole::director));
    _services = _live->services;
    // The contact is prepared here but not added: each test decides whether Sam is known, and the
    // tooltip test needs to start with nobody paired.
    _sam = PartnerContact{.id = QStringLiteral("sam"),
                          .displayName = QStringLiteral("Sam"),
                          .pairingCode = QStringLiteral("SAMS-2345"),
                          .pairingSecret = QStringLiteral("sam-secret"),
                          .customRelayHost = _relay->host()};
}

// The window goes first, because its widgets were built on services that _live owns.
void TestDeliveryNotices::cleanup() {
    _window.reset();
    _live.reset();
}

void TestDeliveryNotices::showWindow() {
    _window = std::make_unique<QWidget>();
    ScreenFixture::showAt(_window.get(), 900, 800);
}

// Two ways to dispatch times two relay answers give four rows, so both forms are held to the same
// wording.
void TestDeliveryNotices::dispatchWaitsForTheRelay_data() {
    QTest::addColumn<bool>("fromTheLibrary");
    QTest::addColumn<bool>("refusing");
    QTest::newRow("library, relay answers") << true << false;
    QTest::newRow("library, relay refuses") << true << true;
    QTest::newRow("custom form, relay answers") << false << false;
    QTest::newRow("custom form, relay refuses") << false << true;
}

void TestDeliveryNotices::dispatchWaitsForTheRelay() {
    QFETCH(bool, fromTheLibrary);
    QFETCH(bool, refusing);
    _services->partners()->addContact(_sam);
    _services->partners()->setActivePartner(_sam.id);
    showWindow();
    // The relay is slow to answer (and refuses, in two of the rows).
    _relay->setPublishAnswerDelayMs(900);
    // The delay holds the answer back long enough for the checks made right after the click to run
    // while the outcome is still open. With an instant answer, the check for an empty notice could
    // fail or prove nothing.
    _relay->setResponseDelayMs(refusing ? 900 : 0);
    if (refusing)
        _relay->setPublishStatus(503);

    // Held by QPointer because closing may delete the dialog; the pointer then turns null and the
    // later visibility check does not touch a dead object.
    QPointer<OrderDispatchDialog> dialog = OrderDispatchDialog::show(_window.get(), _services);
    QVERIFY(dialog);
    QString title;
    if (fromTheLibrary) {
        // The library may still be filling when the dialog appears, so wait for a first row before
        // asking for its title and button.
        QTRY_VERIFY(dialog->library()->list()->model()->rowCount() > 0);
        title = dialog->library()->list()->model()->index(0, 0).data(Qt::DisplayRole).toString();
        // The card's button is painted by the delegate and is no widget of its own, so its
        // rectangle is asked for and the click is sent to the list's viewport at its centre.
        const QRect dispatchNow = dialog->library()->delegate()->buttonRect(0, LibraryCardDelegate::Button::dispatch);
        QTest::mouseClick(dialog->library()->list()->viewport(), Qt::LeftButton, {}, dispatchNow.center());
    } else {
        title = QStringLiteral("Evening check-in");
        CLICK(dialog, "dispatchTabCustom");
        QTest::keyClicks(dialog->findChild<QLineEdit*>("customTitle"), title);
        CLICK(dialog, "customDispatch");
    }
    // Closed at once; no word of success before the relay answered.
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QVERIFY(notice().isEmpty());
    // The directive is listed as in progress before the relay has answered, refused or not. That
    // is what lets the failure notice point the user there to send it again.
    QCOMPARE(_services->sync()->orderLink()->remoteActiveOrders().size(), 1);
    // Taken from the dispatched order itself, so the expected notice quotes the title that was
    // sent and not the one read off the form or list.
    title = _services->sync()->orderLink()->remoteActiveOrders().first().order.title;
    const QString expected =
        refusing ? QStringLiteral(
                       "\"%1\" was not delivered to Sam: the relay did not take it. Send it again from the "
                       "directives in progress.")
                       .arg(title)
                 : QStringLiteral("Dispatched \"%1\" to Sam!").arg(title);
    QTRY_COMPARE_WITH_TIMEOUT(notice(), expected, 8000);
}

void TestDeliveryNotices::questsThroughTheChatSayWhenNotDelivered_data() {
    QTest::addColumn<bool>("aPack");
    QTest::addColumn<bool>("refusing");
    QTest::newRow("quest, relay answers") << false << false;
    QTest::newRow("quest, relay refuses") << false << true;
    QTest::newRow("quest pack, relay answers") << true << false;
    QTest::newRow("quest pack, relay refuses") << true << true;
}

void TestDeliveryNotices::questsThroughTheChatSayWhenNotDelivered() {
    QFETCH(bool, aPack);
    QFETCH(bool, refusing);
    _services->partners()->addContact(_sam);
    _services->partners()->setActivePartner(_sam.id);
    QuestService* quests = _services->quests();
    QVERIFY(!quests->presetQuests().isEmpty());
    const Quest quest = quests->presetQuests().first();
    const QuestPack pack{.title = QStringLiteral("Gauntlet"), .createdAt = recordTime(), .quests = {quest}};
    // The pack is sent by its id, so it has to be saved first; the preset quest is already known
    // to the service.
    if (aPack)
        QCoro::waitFor(quests->saveQuestPack(pack));
    showWindow();
    if (refusing)
        _relay->setPublishStatus(503);

    PackSendDialog* dialog = aPack ? QuestTransfer::sendQuestPack(_window.get(), _services, pack.id)
                                   : QuestTransfer::sendQuest(_window.get(), _services, quest.id);
    QVERIFY(dialog);
    CLICK_AS(QPushButton, dialog, "packSendConfirm");
    const QString title = aPack ? pack.title : quest.title;
    // A refusal reads the same for both kinds, while success differs: a quest gives 'Sent quest
    // "..." to Sam!' and a pack gives 'Sent "..." to Sam!'.
    const QString expected = refusing
                                 ? QStringLiteral("\"%1\" was saved in the chat but not delivered to Sam.").arg(title)
                             : aPack ? QStringLiteral("Sent \"%1\" to Sam!").arg(title)
                                     : QStringLiteral("Sent quest \"%1\" to Sam!").arg(title);
    QTRY_COMPARE_WITH_TIMEOUT(notice(), expected, 8000);
}

void TestDeliveryNotices::linkTooltipClaimsEncryptionOnlyWhenPaired() {
    // The flag says whether a partner is paired. Without one, "(E2EE)" is dropped and "(SSE/E2EE)"
    // shrinks to "(SSE)" before the remark is added, while a status that claims no encryption
    // passes through unchanged.
    QCOMPARE(HomeTitleBar::linkTooltip(QStringLiteral("Connected via Global Cloud Link (E2EE)"), false),
             QStringLiteral("Connected via Global Cloud Link (no partner paired yet)"));
    QCOMPARE(HomeTitleBar::linkTooltip(QStringLiteral("Connected via Global Cloud Link (SSE/E2EE)"), false),
             QStringLiteral("Connected via Global Cloud Link (SSE) (no partner paired yet)"));
    QCOMPARE(HomeTitleBar::linkTooltip(QStringLiteral("Relay disconnected (Reconnecting...)"), false),
             QStringLiteral("Relay disconnected (Reconnecting...)"));

    // A fresh profile, linked to the relay, with nobody paired.
    auto* home = new HomeScreen(_services);
    _window.reset(home);
    ScreenFixture::showAt(home, 1000, 700);
    QApplication::processEvents();
    auto* button = home->findChild<QAbstractButton*>(QStringLiteral("linkButton"));
    // Shows that the raw status does claim encryption, so its absence from the tooltip comes from
    // the missing partner and not from a missing connection.
    QCOMPARE(_services->sync()->statusMessage(), QStringLiteral("Connected via Global Cloud Link (E2EE)"));
    QVERIFY(!button->toolTip().contains(QStringLiteral("E2EE")));
    // A request sent is no pair yet.
    PartnerContact asked = _sam;
    asked.isAccepted = false;
    _services->partners()->addContact(asked);
    QVERIFY(!button->toolTip().contains(QStringLiteral("E2EE")));
    // Accepted, it is.
    _services->partners()->updateContact(asked.copyWith({.isAccepted = true}));
    // Compared at once, without running the event loop, so the button has to refresh its tooltip
    // while the contact is being updated.
    QCOMPARE(button->toolTip(), QStringLiteral("Connected via Global Cloud Link (E2EE)"));
}

void TestDeliveryNotices::pairingPassphraseSaysWhatItIsFor() {
    auto* stack = new PageStack;
    _window.reset(stack);
    auto* view = new PairingView(_services);
    stack->setRootPage(view);
    ScreenFixture::showAt(stack, 560, 900);
    auto* purpose = view->findChild<QLabel*>(QStringLiteral("pairingSecretPurpose"));
    QVERIFY(purpose && purpose->isVisible());
    QCOMPARE(purpose->text(), PairingView::passphrasePurpose());
    QVERIFY(purpose->text().contains(QStringLiteral("own key")));
    // The field carries the same text as its accessible description, so a screen reader gives the
    // explanation that others read from the label.
    QCOMPARE(view->findChild<QLineEdit*>(QStringLiteral("pairingSecretField"))->accessibleDescription(),
             PairingView::passphrasePurpose());
}

QTEST_MAIN(TestDeliveryNotices)
#include "tst_delivery_notices.moc"
