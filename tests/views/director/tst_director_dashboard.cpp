// The Director dashboard on real services: the link card and the active
// submissive, the actions, the reviews, the directives in progress, the
// privilege requests, the token dialog and the queue clean-ups.

#include "director_test_support.h"
#include "link/order_link.h"
#include "support/checked_widgets.h"
#include "support/demo_profile.h"
#include "support/link_stack.h"
#include "support/record_time.h"
#include "support/scoped_theme.h"
#include "support/test_relay.h"
#include "views/director/delivery_notices.h"
#include "views/director/directive_progress_card.h"
#include "views/director/directives_in_progress_section.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/director_link_card.h"
#include "views/director/library_browser.h"
#include "views/director/library_card_delegate.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/privilege_request_card.h"
#include "views/director/privilege_requests_section.h"
#include "views/director/proof_photo_dialog.h"
#include "views/director/proof_review_card.h"
#include "views/director/proof_review_panel.h"
#include "views/director/reject_proof_dialog.h"
#include "views/director/token_adjustment_dialog.h"
#include "widgets/base64_image_view.h"
#include "widgets/chip.h"
#include "widgets/zoomable_image_viewer.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace directortest;

// Drives the dashboard view over started services: a test changes the engine, the contacts or the
// link, then reads texts, cards, notices and balances back from widgets found by object name.
// init() builds a new fixture, page stack and view for each test, and cleanup() takes them down in
// the reverse order. This device's own proofs come from selfReview(), while a Player's state comes
// in through report() and receive(). Checks written with QCOMPARE need the view to be up to date
// as soon as the call returns; those that wait for a relay, a layout or a closing panel use the
// QTRY forms.
class TestDirectorDashboard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row, so a row gets its
    // own services and view.
    void init();
    // Runs after a failed test as well, since a failing check only returns from the test function.
    void cleanup();

    void selfModeWithNothingElse();
    void aContactShowsRemoteControlsAndTheReportedBalance();
    void selectorChoosesTheActivePartner();
    void refreshAsksForStateAndDisconnectEndsTheLink();
    void dispatchFromTheLibraryToThisDevice();
    void verdictsOnThisDevicesReview_data();
    void verdictsOnThisDevicesReview();
    void aProofDecidedMeanwhileIsLeftAlone();
    void rejectOutcomesReadAsNotesNotChoices();
    void reviewCardsAreKeptAndPhotosDecodedOnce();
    void timerVerdictOfAnEarlySubmission();
    void tokenQuantityValidation_data();
    void tokenQuantityValidation();
    void tokenAdjustmentMovesThisBalanceOnlyForThisDevice();
    void ownRequestsAreAnsweredHereReportedOnesOverTheLink();
    void aRequestThatDoesNotReadIsLeftOutAlone_data();
    void aRequestThatDoesNotReadIsLeftOutAlone();
    void directiveButtonsAndStates();
    void theLinkButtonsLeaveTheBalanceRoom_data();
    void theLinkButtonsLeaveTheBalanceRoom();
    void headingButtonsEndWhereTheCardsEnd_data();
    void headingButtonsEndWhereTheCardsEnd();
    void aLongListOfDirectivesHasCardsOnlyNearTheView();
    void queueMenuConfirmations();
    void pagesAndNotices();

private:
    // Panels and notices are looked up from the page stack, which is the shown window here, and
    // not from the view inside it.
    QWidget* window() const { return _stack.get(); }
    // Leaves the engine with one submitted directive of this device, ready for a verdict. It takes
    // the first active order as its own, so call it on an engine that holds no other. The reward
    // of 25 and the penalty of 15 are fixed inside, and the verdict rows count on them.
    ActiveOrder selfReview(const QString& title, const std::optional<QString>& photo = std::nullopt,
                           DurationType timing = DurationType::instant, qint64 actionSeconds = 0);

    // Declared in the order they are made: should cleanup() not run, the members would still be
    // destroyed the other way round, the stack before the fixture and the fixture before the
    // effects.
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<ScreenFixture> _fixture;
    // Borrowed from the fixture, so it dangles once cleanup() has dropped that, until init() sets
    // it again.
    AppServices* _services = nullptr;
    std::unique_ptr<PageStack> _stack;
    // Not deleted here: it is the root page of the stack, and no test may use it after the stack
    // is gone.
    DirectorDashboardView* _view = nullptr;
};

void TestDirectorDashboard::init() {
    // Must exist before the fixture starts the services, and outlive them, which is why cleanup()
    // drops it last.
    _effects = std::make_unique<LinkEffects>();
    _fixture = std::make_unique<ScreenFixture>();
    _services = _fixture->start();
    _stack = std::make_unique<PageStack>();
    _view = new DirectorDashboardView(_services);
    _stack->setRootPage(_view);
    // The window has to be shown: isVisible() is false for a child of a hidden window, so the
    // visibility checks would fail or pass for the wrong reason.
    ScreenFixture::showAt(_stack.get(), 900, 1400);
}

void TestDirectorDashboard::cleanup() {
    // The view goes first because it was given the services, which end with the fixture.
    _stack.reset();
    _fixture.reset();
    _effects.reset();
}

ActiveOrder TestDirectorDashboard::selfReview(const QString& title, const std::optional<QString>& photo,
                                              DurationType timing, qint64 actionSeconds) {
    // Asks for a photo proof even when no photo is passed on; the submission still becomes a
    // review, only without a picture.
    const OrderItem item{.title = title,
                         .durationType = timing,
                         .actionDurationSeconds = actionSeconds,
                         .verificationType = VerificationType::photoProof,
                         .rewardTokens = 25,
                         .penaltyTokens = 15};
    // The self contact makes the link hand the directive to this device's own engine, where the
    // next line finds it.
    _services->sync()->orderLink()->dispatchOrderToPlayer(item, PartnerContact::self(recordTime()));
    const ActiveOrder assigned = _services->engine()->activeOrders().first();
    _services->engine()->submitOrCompleteOrder(assigned.id, QStringLiteral("Done as asked."), photo);
    // Read again after the submission: the copy taken above still has the status from before it.
    return _services->engine()->activeOrders().first();
}

void TestDirectorDashboard::selfModeWithNothingElse() {
    auto* title = _view->findChild<QLabel*>("linkStatusTitle");
    QCOMPARE(title->text(), QStringLiteral("Self-Directive Control (This Device)"));
    // The balance comes from the engine rather than a fixed number, so the test does not depend on
    // what a fresh profile starts with.
    QCOMPARE(_view->findChild<QLabel*>("linkBalanceLine")->text(),
             QStringLiteral("Your Balance: %1 Tokens • 0 Day Streak").arg(_services->engine()->stats().tokens));
    // The link's controls exist from the start and are only hidden, so they can be looked up
    // before there is a contact.
    for (const char* name : {"linkRefresh", "linkDisconnect", "linkQueueMenu", "activeSubmissiveChat"})
        QVERIFY2(!_view->findChild<QWidget*>(name)->isVisible(), name);
    auto* selector = _view->findChild<QComboBox*>("activeSubmissiveSelector");
    QCOMPARE(selector->count(), 1);
    QCOMPARE(selector->currentText(), QStringLiteral("Myself (This Device)"));
    // The requests section disappears when it is empty, while the directives and the reviews keep
    // their headers with a count of 0.
    QVERIFY(!_view->requestsSection()->isVisible());
    QCOMPARE(_view->findChild<QLabel*>("progressHeader")->text(), QStringLiteral("ACTIVE DIRECTIVES IN PROGRESS (0)"));
    QVERIFY(_view->findChild<QWidget*>("progressEmpty")->isVisible());
    QVERIFY(!_view->findChild<QWidget*>("progressResyncAll")->isVisible());
    QCOMPARE(_view->findChild<QLabel*>("reviewsHeader")->text(), QStringLiteral("PENDING PROOF REVIEWS (0)"));
    QVERIFY(!_view->findChild<QWidget*>("reviewsClearAll")->isVisible());
    // With no contact the actions stay enabled, as this device is itself a recipient.
    for (const char* name :
         {"dashboardDispatch", "dashboardSchedule", "dashboardAdjustTokens", "dashboardPrivilegeShop"})
        QVERIFY2(_view->findChild<QPushButton*>(name)->isEnabled(), name);
}

void TestDirectorDashboard::aContactShowsRemoteControlsAndTheReportedBalance() {
    // Gives this device tokens of its own. Without them both balances could be 0, and showing the
    // wrong one would go unnoticed.
    _services->engine()->adjustTokens(80, QStringLiteral("own"));
    // Adding the contact is enough to make it the active one here: nothing else selects Sam before
    // the card is read.
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    QCOMPARE(_view->findChild<QLabel*>("linkStatusTitle")->text(), QStringLiteral("Standby / Offline (Sam)"));
    // The Player has reported nothing: its balance is 0, this device's 80 is not its.
    QCOMPARE(_view->findChild<QLabel*>("linkBalanceLine")->text(),
             QStringLiteral("Submissive Balance: 0 Tokens • 0 Day Streak"));
    for (const char* name : {"linkRefresh", "linkDisconnect", "linkQueueMenu", "activeSubmissiveChat"})
        QVERIFY2(_view->findChild<QWidget*>(name)->isVisible(), name);
    QCOMPARE(_view->findChild<QComboBox*>("activeSubmissiveSelector")->currentText(), QStringLiteral("Sam"));

    report(_services, sam, 135, 0);
    // The report alone brings the card up to date, without a call to refresh().
    QCOMPARE(_view->findChild<QLabel*>("linkBalanceLine")->text(),
             QStringLiteral("Submissive Balance: 135 Tokens • 0 Day Streak"));
}

void TestDirectorDashboard::selectorChoosesTheActivePartner() {
    addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    addContact(_services, QStringLiteral("kit"), QStringLiteral("KITS-0002"), QStringLiteral("Kit"));
    const PartnerContact blocked =
        addContact(_services, QStringLiteral("jo"), QStringLiteral("JOJO-0003"), QStringLiteral("Jo"));
    _services->partners()->setBlocked(blocked.id, true);
    auto* selector = _view->findChild<QComboBox*>("activeSubmissiveSelector");
    QCOMPARE(selector->count(), 3);  // Myself, Sam, Kit; a blocked contact is never offered

    const int kit = selector->findText(QStringLiteral("Kit"));
    selector->setCurrentIndex(kit);
    // A combo box emits activated() only when the user picks an entry, not on setCurrentIndex(),
    // so the signal is sent by hand after the index is set. Without it the active partner would
    // stay as it was.
    emit selector->activated(kit);
    QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("kit"));
    QTRY_COMPARE(_view->findChild<QLabel*>("linkStatusTitle")->text(), QStringLiteral("Standby / Offline (Kit)"));

    // Entry 0 is Myself, which the partners know by the fixed id "__self__".
    selector->setCurrentIndex(0);
    emit selector->activated(0);
    QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("__self__"));
    QCOMPARE(_view->findChild<QLabel*>("linkStatusTitle")->text(),
             QStringLiteral("Self-Directive Control (This Device)"));
    QVERIFY(!_view->findChild<QWidget*>("activeSubmissiveChat")->isVisible());

    // A blocked contact cannot be made active, and blocking the active one
    // clears the choice: the selector never shows a blocked recipient.
    _services->partners()->setActivePartner(blocked.id);
    QCOMPARE(selector->currentText(), QStringLiteral("Myself (This Device)"));
    _services->partners()->setActivePartner(QStringLiteral("kit"));
    _services->partners()->setBlocked(QStringLiteral("kit"), true);
    // With Kit blocked the choice falls to Sam, the one contact still open, and not to Myself. The
    // selector goes from three entries to two, Myself and Sam.
    QCOMPARE(_services->partners()->activePartnerId(), QStringLiteral("sam"));
    QCOMPARE(selector->count(), 2);
    QCOMPARE(selector->currentText(), QStringLiteral("Sam"));
}

void TestDirectorDashboard::refreshAsksForStateAndDisconnectEndsTheLink() {
    addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    CLICK_AS(QToolButton, _view, "linkRefresh");
    QCOMPARE(noticeText(window()), QStringLiteral("Requested state update from submissive device..."));
    QCOMPARE(FloatingNotice::current(window())->durationMs(), 2000);
    // The role is set first so that the disconnect has something to end; if it were none already,
    // the wait for it below would pass at once.
    _services->sync()->setAppRole(ConnectionRole::director);
    CLICK_AS(QToolButton, _view, "linkDisconnect");
    // Waited for, as the link need not have ended by the time the click returns.
    QTRY_COMPARE(_services->sync()->role(), ConnectionRole::none);
    QCOMPARE(_services->sync()->status(), ConnectionStatus::disconnected);
}

void TestDirectorDashboard::dispatchFromTheLibraryToThisDevice() {
    CLICK_AS(QPushButton, _view, "dashboardDispatch");
    // The cast gives null for any other panel, so the check below also tells that the right dialog
    // came up.
    auto* dialog = qobject_cast<OrderDispatchDialog*>(topPanel(window()));
    QVERIFY(dialog);
    QCOMPARE(dialog->recipientLine(), QStringLiteral("Dispatching directive directly to yourself (This Device)"));
    QListView* list = dialog->library()->list();
    QVERIFY(list->model()->rowCount() > 0);
    // The first result and row 0 of the list are the same card; the click below relies on that.
    const OrderItem first = dialog->library()->results().first().order;
    // The cards are drawn by the delegate and hold no button widgets, so the test asks for the
    // rectangle of the drawn button and clicks its centre in the list's viewport.
    const QRect dispatchNow = dialog->library()->delegate()->buttonRect(0, LibraryCardDelegate::Button::dispatch);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, dispatchNow.center());
    // The dialog closes by itself after a dispatch; the notice is read once it has gone.
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(noticeText(window()), QStringLiteral("Dispatched \"%1\" to yourself!").arg(first.title));
    QCOMPARE(_services->engine()->activeOrders().size(), 1);
    QCOMPARE(_services->engine()->activeOrders().first().order.id, first.id);  // the library directive itself

    QCOMPARE(_view->inProgressSection()->cards().size(), 1);
    DirectiveProgressCard* card = _view->inProgressSection()->cards().first();
    // Confirmed at once, since a directive to this device crosses no link. One sent to a contact
    // starts out as pending.
    QCOMPARE(card->state(), DeliveryState::confirmed);
    QCOMPARE(card->findChild<Chip*>("progressState")->text(), QStringLiteral("Active on Submissive's Device"));
    QVERIFY(card->findChild<QPushButton*>("progressRecall")->isVisible());
}

void TestDirectorDashboard::verdictsOnThisDevicesReview_data() {
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<OrderStatus>("status");
    // What the verdict adds to the balance: 25 is the reward and 15 the penalty set in
    // selfReview(), and a return moves nothing.
    QTest::addColumn<qint64>("tokenDelta");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("notice");
    // The empty note and notice mean that the approve row has nothing to compare, not that the
    // texts must be empty.
    QTest::newRow("approve") << "approve"
                             << "" << OrderStatus::completed << qint64(25) << ""
                             << "";
    // An empty reason is replaced by a standard note that says the directive came back.
    QTest::newRow("return, empty reason")
        << "return"
        << "" << OrderStatus::active << qint64(0) << "Proof rejected • Returned to try again"
        << "Returned \"Hold\" to active queue.";
    // A reason of blanks counts as none, so the standard note for a penalty is kept instead of
    // three spaces.
    QTest::newRow("penalize, blank reason")
        << "penalize"
        << "   " << OrderStatus::failed << qint64(-15) << "Proof rejected by Director"
        << "Rejected and penalized \"Hold\".";
    // The blanks around a reason are cut off before it is stored: "  Blurry  " becomes "Blurry".
    QTest::newRow("penalize with a reason") << "penalize"
                                            << "  Blurry  " << OrderStatus::failed << qint64(-15) << "Blurry"
                                            << "Rejected and penalized \"Hold\".";
}

void TestDirectorDashboard::verdictsOnThisDevicesReview() {
    QFETCH(QString, verdict);
    QFETCH(QString, reason);
    QFETCH(OrderStatus, status);
    QFETCH(qint64, tokenDelta);
    QFETCH(QString, note);
    QFETCH(QString, notice);
    // Taken before the review is made, so the sum also fails if the submission itself moved any
    // tokens.
    const qint64 tokens = _services->engine()->stats().tokens + tokenDelta;
    const ActiveOrder review = selfReview(QStringLiteral("Hold"));
    QCOMPARE(_view->findChild<QLabel*>("reviewsHeader")->text(), QStringLiteral("PENDING PROOF REVIEWS (1)"));
    // Cards are found by the id of the order, which stays the same from dispatch to verdict.
    ProofReviewCard* card = _view->reviewPanel()->card(review.id);
    QVERIFY(card);
    QCOMPARE(card->findChild<QLabel*>("reviewNote")->text(), QStringLiteral("Done as asked."));
    QVERIFY(!card->findChild<QWidget*>("reviewTimerVerdict")->isVisible());  // an instant directive
    if (verdict == QLatin1String("approve")) {
        CLICK_AS(QPushButton, card, "reviewApprove");
    } else {
        CLICK_AS(QPushButton, card, "reviewReject");
        auto* dialog = qobject_cast<RejectProofDialog*>(topPanel(window()));
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Reject Proof: Hold"));
        // Typed key by key, as a user would; the empty reason types nothing and leaves the field
        // as it opened.
        QTest::keyClicks(dialog->reasonField(), reason);
        CLICK_AS(QPushButton, dialog, verdict == QLatin1String("return") ? "rejectReturn" : "rejectPenalize");
        // The verdict is read only after the dialog has closed, which may take a few turns of the
        // event loop.
        QTRY_VERIFY(!topPanel(window()));
        QCOMPARE(noticeText(window()), notice);
    }
    // A decided order stays in the engine's list with its new status, which is why it can still be
    // read here.
    const ActiveOrder after = _services->engine()->activeOrders().first();
    QCOMPARE(after.status, status);
    QCOMPARE(_services->engine()->stats().tokens, tokens);
    if (!note.isEmpty())
        QCOMPARE(after.directorNote.value_or(QString()), note);
    QCOMPARE(_view->findChild<QLabel*>("reviewsHeader")->text(), QStringLiteral("PENDING PROOF REVIEWS (0)"));
    // The link's own list of reviews has to be empty too, or the header's count and the link would
    // disagree.
    QCOMPARE(_services->sync()->orderLink()->remoteReviewOrders().size(), 0);
}

void TestDirectorDashboard::aProofDecidedMeanwhileIsLeftAlone() {
    const ActiveOrder review = selfReview(QStringLiteral("Hold"));
    CLICK_AS(QPushButton, _view->reviewPanel()->card(review.id), "reviewReject");
    auto* dialog = qobject_cast<RejectProofDialog*>(topPanel(window()));
    QVERIFY(dialog);
    _services->engine()->approveProof(review.id);  // decided elsewhere while the dialog is open
    // Read after the approval, so the reward is already in it and a later change could only come
    // from the penalty button.
    const qint64 tokens = _services->engine()->stats().tokens;
    CLICK_AS(QPushButton, dialog, "rejectPenalize");
    QTRY_VERIFY(!topPanel(window()));
    // The first decision stands: the late penalty changes neither the status nor the tokens nor
    // the count of failures.
    QCOMPARE(_services->engine()->activeOrders().first().status, OrderStatus::completed);
    QCOMPARE(_services->engine()->stats().tokens, tokens);
    QCOMPARE(_services->engine()->stats().totalFailed, qint64(0));
}

// The reject dialog tells what each of its buttons does; the two texts are
// marked by a bar at their left edge, not framed like cards to click.
void TestDirectorDashboard::rejectOutcomesReadAsNotesNotChoices() {
    const ActiveOrder review = selfReview(QStringLiteral("Hold"));
    CLICK_AS(QPushButton, _view->reviewPanel()->card(review.id), "reviewReject");
    auto* dialog = qobject_cast<RejectProofDialog*>(topPanel(window()));
    QVERIFY(dialog);
    for (const char* name : {"rejectReturnBox", "rejectPenalizeBox"}) {
        QWidget* box = dialog->findChild<QWidget*>(name);
        QVERIFY2(box && box->isVisible(), name);
        // A box that took the focus would be a stop for the Tab key and feel like a control.
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        // The picture is measured in its own pixels, which can be more than the widget's size on a
        // scaled screen, so the points below come from the image and not from the box.
        const QImage image = box->grab().toImage();
        const int middle = image.width() / 2;
        // Compares a pixel on the upper edge with one four rows below it: a frame line would give
        // the edge another colour.
        QCOMPARE(image.pixelColor(middle, 0), image.pixelColor(middle, 4));  // no frame along the top
        // The two points mirror each other, column 1 and, for a box 300 wide, column 298. A full
        // frame or no bar would give both the same colour, so only a one-sided mark passes.
        QVERIFY2(image.pixelColor(1, image.height() / 2) != image.pixelColor(image.width() - 2, image.height() / 2),
                 name);  // a bar at the left edge only
    }
}

void TestDirectorDashboard::reviewCardsAreKeptAndPhotosDecodedOnce() {
    // The cache belongs to the class and not to a card, so pictures from earlier tests have to go
    // before decodes are counted.
    Base64ImageView::clearCache();
    const ActiveOrder review = selfReview(QStringLiteral("Photo task"), DemoProfileWriter::demoPhotoBase64(1));
    ProofReviewCard* card = _view->reviewPanel()->card(review.id);
    QVERIFY(card->photo()->isVisible());
    QCOMPARE(card->photo()->height(), 180);
    // Painting is forced here, so that a decode put off until the first paint is counted as well.
    _view->grab();
    // With the grab before the loop the view is painted six times. A decode per paint would bring
    // the count to 6 instead of 1.
    for (int i = 0; i < 5; ++i) {
        _services->engine()->tick();  // the engine announces; the dashboard updates
        _view->refresh();
        _view->grab();
    }
    // The pointers are compared: the refresh has to keep the same widget, not make an equal one.
    QCOMPARE(_view->reviewPanel()->card(review.id), card);
    QCOMPARE(Base64ImageView::cacheDecodeCount(), 1);

    // Raised directly on the photo, so the test needs neither a mouse event nor the picture's
    // position.
    card->photo()->clicked();
    auto* photo = qobject_cast<ProofPhotoDialog*>(topPanel(window()));
    QVERIFY(photo);
    QCOMPARE(photo->findChild<QLabel*>("proofPhotoTitle")->text().isEmpty(), false);
    QVERIFY(!photo->viewer()->image().isNull());
}

void TestDirectorDashboard::timerVerdictOfAnEarlySubmission() {
    // The timer is 300 seconds, shown as 5m, and the order is submitted straight after the
    // dispatch. Nothing has run off yet, so all 5m of 5m are left.
    const ActiveOrder review = selfReview(QStringLiteral("Plank"), std::nullopt, DurationType::actionTimer, 300);
    ProofReviewCard* card = _view->reviewPanel()->card(review.id);
    QVERIFY(card->findChild<QWidget*>("reviewTimerVerdict")->isVisible());
    QVERIFY(card->findChild<QWidget*>("reviewTimerCaption")->isVisible());
    QCOMPARE(card->findChild<QLabel*>("reviewTimerText")->text(),
             QStringLiteral("Submitted early with 5m left uncompleted (out of 5m)."));
    // Only a copy is changed and given to the card; the engine knows nothing of it. The verdict
    // thus has to come from the order the card was handed.
    ActiveOrder finished = review;
    finished.isActionTimerFinished = true;
    card->setOrder(finished);
    QCOMPARE(card->findChild<QLabel*>("reviewTimerText")->text(), QStringLiteral("Action timer completed (5m)"));
    QVERIFY(!card->findChild<QWidget*>("reviewTimerCaption")->isVisible());
}

void TestDirectorDashboard::tokenQuantityValidation_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("applies");
    // The refused rows end in the same way: the dialog stays open and the balance does not move.
    QTest::newRow("zero") << "0" << false;
    // A deduction is chosen with the penalty chip, so a minus typed into the quantity is refused
    // rather than read as one.
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("empty") << "" << false;
    // The blanks are dropped before the number is read, so this counts as 12.
    QTest::newRow("blanks around") << " 12 " << true;
}

void TestDirectorDashboard::tokenQuantityValidation() {
    QFETCH(QString, quantity);
    QFETCH(bool, applies);
    const qint64 before = _services->engine()->stats().tokens;
    CLICK_AS(QPushButton, _view, "dashboardAdjustTokens");
    auto* dialog = qobject_cast<TokenAdjustmentDialog*>(topPanel(window()));
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("tokenQuantity"), quantity);
    CLICK_AS(QPushButton, dialog, "tokenApply");
    // An accepted quantity closes the dialog and a refused one leaves it on top, so the two sides
    // have to be opposites. Only the pointer is compared, which is fine for a closed dialog.
    QCOMPARE(topPanel(window()) == dialog, !applies);
    QCOMPARE(_services->engine()->stats().tokens, before + (applies ? 12 : 0));
    // The reason was left empty, so the notice shows the standard one for a bonus.
    if (applies)
        QCOMPARE(noticeText(window()), QStringLiteral("Tokens adjusted by +12 (\"Director bonus\")"));
}

void TestDirectorDashboard::tokenAdjustmentMovesThisBalanceOnlyForThisDevice() {
    const qint64 start = _services->engine()->stats().tokens;
    addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    // Opened through the view's method, past the button that the quantity test clicks.
    _view->openTokenDialog();
    auto* dialog = qobject_cast<TokenAdjustmentDialog*>(topPanel(window()));
    CLICK_AS(Chip, dialog, "tokenPenalty");
    QVERIFY(dialog->isPenalty());
    CLICK_AS(Chip, dialog, "tokenPenalty");  // deselecting does nothing
    QVERIFY(dialog->isPenalty());
    QTest::keyClicks(dialog->findChild<QLineEdit*>("tokenQuantity"), QStringLiteral("30"));
    CLICK_AS(QPushButton, dialog, "tokenApply");
    // No relay takes it here: the dialog stays with its values and says so.
    QTRY_COMPARE(noticeText(window()), TokenAdjustmentDialog::notDeliveredNotice(QStringLiteral("Sam")));
    QCOMPARE(topPanel(window()), dialog);
    // The quantity typed is 30; the minus comes from the chip.
    QCOMPARE(dialog->delta(), std::optional<qint64>(-30));
    // The button has to be usable again after the failed delivery, or the Director could not try
    // once more.
    QVERIFY(dialog->findChild<QPushButton*>("tokenApply")->isEnabled());
    QCOMPARE(_services->engine()->stats().tokens, start);  // the Player's balance, not this one
    CLICK_AS(QPushButton, dialog, "tokenCancel");
    QTRY_VERIFY(!topPanel(window()));

    // From here on the dialog is for this device, so the same steps do change the engine's
    // balance.
    _services->partners()->setActivePartner(QStringLiteral("__self__"));
    _view->openTokenDialog();
    dialog = qobject_cast<TokenAdjustmentDialog*>(topPanel(window()));
    CLICK_AS(Chip, dialog, "tokenPenalty");
    // Takes 30 more than there is: from 50 tokens, 80 would be taken, and the balance stops at 0
    // instead of going to -30.
    QTest::keyClicks(dialog->findChild<QLineEdit*>("tokenQuantity"), QString::number(start + 30));
    QTest::keyClicks(dialog->findChild<QLineEdit*>("tokenReason"), QStringLiteral("Late"));
    // Called directly for its result, which tells that the adjustment was taken.
    QVERIFY(dialog->apply());
    QCOMPARE(_services->engine()->stats().tokens, qint64(0));  // never below 0
    // The newest entry comes first in the history.
    QCOMPARE(_services->engine()->stats().history.first().reason, QStringLiteral("Late"));
    QCOMPARE(_view->findChild<QLabel*>("linkBalanceLine")->text(),
             QStringLiteral("Your Balance: 0 Tokens • 0 Day Streak"));
}

void TestDirectorDashboard::ownRequestsAreAnsweredHereReportedOnesOverTheLink() {
    // Enough for the three redemptions of 60 below, one of which is refunded: 150 - 120 + 60 - 60
    // leaves 30 on top of what the profile had.
    _services->engine()->adjustTokens(150, QStringLiteral("start"));
    const qint64 start = _services->engine()->stats().tokens;
    const RewardItem reward{.title = QStringLiteral("Movie night"),
                            .description = QStringLiteral("Pick the film."),
                            .cost = 60,
                            .requiresDirectorApproval = true};
    // The one with a note is made first, so it is the older and comes second in the list.
    QVERIFY(_services->engine()->redeemReward(reward, QStringLiteral("Friday?")));
    QVERIFY(_services->engine()->redeemReward(reward));
    QVERIFY(_view->requestsSection()->isVisible());
    QCOMPARE(_view->findChild<QLabel*>("requestsHeader")->text(), QStringLiteral("PENDING PRIVILEGE REQUESTS (2)"));
    QList<PrivilegeRequestCard*> cards = _view->requestsSection()->cards();
    QCOMPARE(cards.size(), 2);
    // Asked relative to the card, so the answer does not depend on whether the card's parents are
    // shown.
    QVERIFY(!cards[0]->findChild<QWidget*>("requestNote")->isVisibleTo(cards[0]));  // newest first: no note
    QCOMPARE(cards[1]->findChild<QLabel*>("requestNote")->text(), QStringLiteral("Player Note: \"Friday?\""));
    // The flat Decline sits level with the filled Grant.
    QVERIFY(qAbs(cards[0]->findChild<QPushButton*>("requestDecline")->geometry().center().y() -
                 cards[0]->findChild<QPushButton*>("requestGrant")->geometry().center().y()) <= 1);
    const QString declined = cards[1]->request().id;
    CLICK_AS(QPushButton, cards[1], "requestDecline");
    // The newest request stands first, so the last one is the older one just declined.
    QCOMPARE(_services->engine()->redemptions().last().status, RedemptionStatus::rejected);
    QCOMPARE(_services->engine()->stats().tokens, start - 60);  // one of two refunded
    // The cards are fetched again, as the declined request has left the list and the first card is
    // now the one still open.
    CLICK_AS(QPushButton, _view->requestsSection()->cards().first(), "requestGrant");
    QVERIFY(!_view->requestsSection()->isVisible());
    Q_UNUSED(declined);

    // The Player's reported requests replace the own ones; they are answered on the Player's device.
    QVERIFY(_services->engine()->redeemReward(reward));
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    const ActiveRedemption reported{.reward = RewardItem{.title = QStringLiteral("Late bedtime"), .cost = 40},
                                    .requestedAt = recordTime(),
                                    .status = RedemptionStatus::pending};
    report(_services, sam, 10, 1, {}, {}, {reported});
    cards = _view->requestsSection()->cards();
    QCOMPARE(cards.size(), 1);
    // Told apart by id: there is one request of this device and one of Sam's, so the count of 1
    // alone would not show whose it is.
    QCOMPARE(cards[0]->request().id, reported.id);
    QVERIFY(cards[0]->findChild<QPushButton*>("requestGrant")->isEnabled());
    QVERIFY(cards[0]->findChild<QPushButton*>("requestDecline")->isEnabled());
    _view->requestsSection()->grant(reported.id);
    // Had the answer gone to this device's engine, its own request would no longer be pending.
    QCOMPARE(_services->engine()->pendingRedemptions().size(), 1);  // the own one is untouched

    // This device's own request is Myself's: never listed, nor answered, on a Player's dashboard.
    report(_services, sam, 10, 1);
    // A report without requests empties the list, and this device's pending one does not fill the
    // gap.
    QVERIFY(!_view->requestsSection()->isVisible());
    QVERIFY(_view->requestsSection()->cards().isEmpty());
    _services->partners()->setActivePartner(QStringLiteral("__self__"));
    // The own request was only hidden; making Myself active again brings it back, ready to be
    // answered.
    QCOMPARE(_view->requestsSection()->cards().size(), 1);
    QVERIFY(_view->requestsSection()->cards().first()->findChild<QPushButton*>("requestGrant")->isEnabled());
}

void TestDirectorDashboard::aLongListOfDirectivesHasCardsOnlyNearTheView() {
    // A relay that takes the recall below.
    TestRelay relay;
    QVERIFY(relay.start());
    // The second name is the closed host, which leaves the test relay as the one that can take the
    // messages.
    _services->sync()->setRelayHostNames(relay.host(), LinkStack::kClosedHost);
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    for (int i = 0; i < 40; ++i)
        _services->sync()->orderLink()->dispatchOrderToPlayer(OrderItem{.title = QStringLiteral("Directive %1").arg(i)},
                                                              sam);
    // A dashboard made over all of them, as when its tab is opened.
    PageStack stack;
    // Made beside the view from init(), which saw the directives come in one by one; this one
    // meets all 40 at once.
    auto* fresh = new DirectorDashboardView(_services);
    stack.setRootPage(fresh);
    ScreenFixture::showAt(&stack, 900, 800);
    DirectivesInProgressSection* section = fresh->inProgressSection();
    const QStringList ids = section->entryIds();
    // The ids cover the whole list, with or without a card, so they give each directive's row.
    // This copy keeps the old order for the checks after the recall.
    QCOMPARE(ids.size(), 40);
    const auto titleOf = [](const DirectiveProgressCard* card) {
        return card->findChild<QLabel*>("progressTitle")->text();
    };
    // In the list's order, newest first; only what is in and near the view has a card.
    QVERIFY(!section->cards().isEmpty());
    // A loose upper limit: it does not fix how many cards fit, only that 40 directives do not get
    // 40 cards.
    QVERIFY(section->cards().size() < 15);
    QCOMPARE(titleOf(section->cards().first()), QStringLiteral("Directive 39"));

    // Scrolled to the oldest: the cards that scrolled away serve the rows that came in.
    section->scrollToEntry(ids.last());
    // There is no card for a row far from the view, so a null here would mean that the scroll did
    // not reach the entry.
    DirectiveProgressCard* oldest = section->card(ids.last());
    QVERIFY(oldest);
    QCOMPARE(titleOf(oldest), QStringLiteral("Directive 0"));
    QVERIFY(oldest->isVisible());
    QVERIFY(section->cards().size() < 15);
    // Starts below row 0, so the first card passes whichever row it stands for.
    qsizetype lastRow = -1;
    for (DirectiveProgressCard* card : section->cards()) {
        // Row and title have to agree: row 39 is "Directive 0" and row 30 is "Directive 9". A
        // reused card that kept its former title would fail here.
        const qsizetype row = ids.indexOf(card->order().id);
        QVERIFY(row > lastRow);
        QCOMPARE(titleOf(card), QStringLiteral("Directive %1").arg(39 - row));
        lastRow = row;
    }

    // Tab goes from one card's buttons on to the next card's, in the list's order.
    DirectiveProgressCard* previous = section->card(ids.at(ids.size() - 2));
    QVERIFY(previous);
    // Recall is the last stop in a card, so one Tab has to leave it. Reused cards can have been
    // made in another order than they stand in, which would show in the next focus.
    previous->findChild<QPushButton*>("progressRecall")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), oldest->findChild<QPushButton*>("progressResend"));

    // The accessible press does what a click does, on a recycled card too.
    QAccessibleInterface* recall =
        QAccessible::queryAccessibleInterface(oldest->findChild<QPushButton*>("progressRecall"));
    QVERIFY(recall && recall->actionInterface());
    QCOMPARE(recall->text(QAccessible::Name), QStringLiteral("Recall"));
    recall->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The notice comes only once the relay has taken the recall, hence the wait.
    QTRY_COMPARE(noticeText(&stack), QStringLiteral("Recalled \"Directive 0\" and cleared from queue."));
    QCOMPARE(section->entryIds().size(), 39);
    // The list of ids dates from before the recall, so its last one is still the recalled
    // directive.
    QVERIFY(!section->card(ids.last()));
}

void TestDirectorDashboard::aRequestThatDoesNotReadIsLeftOutAlone_data() {
    QTest::addColumn<QString>("requestedAt");
    // The key is sent with an empty text, which is not the same as leaving it out.
    QTest::newRow("empty") << QString();
    QTest::newRow("no date") << QStringLiteral("next Friday");
}

void TestDirectorDashboard::aRequestThatDoesNotReadIsLeftOutAlone() {
    QFETCH(QString, requestedAt);
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    const ActiveRedemption first{.reward = RewardItem{.title = QStringLiteral("Late bedtime"), .cost = 40},
                                 .requestedAt = recordTime(),
                                 .status = RedemptionStatus::pending};
    const ActiveRedemption last{.reward = RewardItem{.title = QStringLiteral("Movie night"), .cost = 30},
                                .requestedAt = recordTime(),
                                .status = RedemptionStatus::pending};
    // Built from a complete request and spoilt in one field, so nothing but the time can be the
    // reason for leaving it out.
    Json unreadable = ActiveRedemption{.reward = RewardItem{.title = QStringLiteral("Odd one"), .cost = 5},
                                       .requestedAt = recordTime(),
                                       .status = RedemptionStatus::pending}
                          .toJson();
    unreadable["requestedAt"] = requestedAt.toStdString();
    // Written out as a raw message so that the bad text arrives just as it was put in. The odd
    // request stands between two good ones: a reader that stopped at the first failure would lose
    // the last one.
    Json payload{{"tokens", 10},
                 {"streak", 1},
                 {"activeOrders", Json::array()},
                 {"underReviewOrders", Json::array()},
                 {"pendingRedemptions", Json::array({first.toJson(), unreadable, last.toJson()})}};
    receive(_services, sam, SyncMessageType::sendState, payload);
    // The two that read show; the one that does not is left out alone.
    QStringList shown;
    for (const PrivilegeRequestCard* card : _view->requestsSection()->cards())
        shown.append(card->request().id);
    // The whole list is compared, so the two also have to keep the order they were sent in.
    QCOMPARE(shown, (QStringList{first.id, last.id}));
    // The header counts the cards shown, 2, and not the 3 requests received.
    QCOMPARE(_view->findChild<QLabel*>("requestsHeader")->text(), QStringLiteral("PENDING PRIVILEGE REQUESTS (2)"));
}

void TestDirectorDashboard::directiveButtonsAndStates() {
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    for (const char* title : {"First", "Second", "Third"})
        _services->sync()->orderLink()->dispatchOrderToPlayer(
            OrderItem{.title = QString::fromLatin1(title), .requiredEquipment = {QStringLiteral("Rope")}}, sam);
    DirectivesInProgressSection* section = _view->inProgressSection();
    QCOMPARE(section->cards().size(), 3);
    DirectiveProgressCard* third = section->cards().first();
    QCOMPARE(third->findChild<QLabel*>("progressTitle")->text(), QStringLiteral("Third"));
    // Nothing has confirmed the dispatch, so it waits, unlike a directive to this device.
    QCOMPARE(third->state(), DeliveryState::pending);
    QCOMPARE(third->findChild<Chip*>("progressState")->text(), QStringLiteral("Dispatch Pending • Syncing"));
    QCOMPARE(third->findChild<Chip*>("progressAssignee")->text(), QStringLiteral("Sam"));
    QCOMPARE(third->findChild<Chip*>("progressEquipment")->text(), QStringLiteral("Requires: Rope"));
    // The button for failed directives shows only while there is one.
    QVERIFY(!section->findChild<QWidget*>("progressClearFailed")->isVisible());

    // No relay takes the re-send here: the notice says so once the relay failed.
    CLICK_AS(QPushButton, third, "progressResend");
    QTRY_COMPARE(noticeText(window()),
                 QStringLiteral("\"Third\" was not delivered to Sam: the relay did not take it."));

    // The Player forfeits the second: it fails, keeps Re-send and Clear, loses Recall.
    const ActiveOrder second = _services->sync()->orderLink()->remoteActiveOrders().at(1);
    // The message names the directive by its id; the status for the other two is not touched.
    Json failed = Json::object();
    failed["activeOrderId"] = second.id.toStdString();
    failed["status"] = "failed";
    failed["orderTitle"] = "Second";
    receive(_services, sam, SyncMessageType::orderStatusUpdate, failed);
    DirectiveProgressCard* failedCard = section->card(second.id);
    QCOMPARE(failedCard->state(), DeliveryState::failed);
    QCOMPARE(failedCard->findChild<Chip*>("progressState")->text(),
             QStringLiteral("FAILED: Failed / Forfeited by Player"));
    QVERIFY(!failedCard->findChild<QPushButton*>("progressRecall")->isVisible());
    QVERIFY(failedCard->findChild<QPushButton*>("progressResend")->isVisible());
    QVERIFY(section->findChild<QWidget*>("progressClearFailed")->isVisible());
    // Takes out just the failed one without asking first: three cards become two.
    CLICK_AS(QPushButton, section, "progressClearFailed");
    QCOMPARE(section->cards().size(), 2);

    // The first card is "Third" again. Clear works on this side alone, so it succeeds with no
    // relay.
    CLICK_AS(QPushButton, section->cards().first(), "progressClear");
    QCOMPARE(noticeText(window()), QStringLiteral("Cleared \"Third\" from queue."));
    // No relay takes the recall either: Sam still runs it, so it stays, and the notice says so.
    CLICK_AS(QPushButton, section->cards().first(), "progressRecall");
    QTRY_COMPARE(noticeText(window()), deliverynotice::recallNotDelivered(QStringLiteral("First"), sam.displayName));
    // Card and link entry both stay. Dropping them would hide a directive that still runs on the
    // Player's device.
    QCOMPARE(section->cards().size(), 1);
    QCOMPARE(_services->sync()->orderLink()->remoteActiveOrders().size(), 1);
    // After the failed recall, Clear is the way to take the entry off this list.
    CLICK_AS(QPushButton, section->cards().first(), "progressClear");
    QVERIFY(section->cards().isEmpty());
    QVERIFY(_services->sync()->orderLink()->remoteActiveOrders().isEmpty());
}

void TestDirectorDashboard::theLinkButtonsLeaveTheBalanceRoom_data() {
    QTest::addColumn<int>("width");
    // Tells whether the buttons stand level with the texts or below them.
    QTest::addColumn<bool>("beside");
    QTest::newRow("wide") << 900 << true;
    QTest::newRow("360 px") << 360 << false;
}

// The balance line keeps to two lines at most: in a narrow window the link's
// buttons go under the texts rather than squeeze them.
void TestDirectorDashboard::theLinkButtonsLeaveTheBalanceRoom() {
    QFETCH(int, width);
    QFETCH(bool, beside);
    // Line heights and widths depend on the style, so the theme is held for the length of the
    // test.
    const ScopedTheme theme(AppThemePreset::obsidianCyberpunk);
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    report(_services, sam, 20, 1);
    _stack->resize(width, 1400);
    auto* balance = _view->findChild<QLabel*>("linkBalanceLine");
    QCOMPARE(balance->text(), QStringLiteral("Submissive Balance: 20 Tokens • 1 Day Streak"));
    QTRY_VERIFY(balance->isVisible());
    // Lets the waiting layout work of the resize finish before heights are read.
    QApplication::processEvents();
    // The division rounds down, so a little padding does not count as a line: with a spacing of
    // 17, a height of 40 gives 2 and 51 gives 3.
    const int lines = balance->height() / balance->fontMetrics().lineSpacing();
    QVERIFY2(lines <= 2, qPrintable(QStringLiteral("%1 lines in %2 px").arg(lines).arg(balance->width())));
    const QWidget* refresh = _view->findChild<QWidget*>("linkRefresh");
    // Both positions are taken in the window's coordinates, as the two widgets need not share a
    // parent.
    const int refreshTop = refresh->mapTo(window(), QPoint()).y();
    const int balanceBottom = balance->mapTo(window(), QPoint(0, balance->height())).y();
    // The buttons are beside the texts when they start above the end of the balance line. If that
    // line ends at 90, a top of 60 is beside it and one of 100 is under it.
    QCOMPARE(refreshTop < balanceBottom, beside);
    for (const char* name : {"linkRefresh", "linkDisconnect", "linkQueueMenu"})
        QVERIFY2(_view->findChild<QWidget*>(name)->isVisible(), name);
}

void TestDirectorDashboard::headingButtonsEndWhereTheCardsEnd_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("360 px") << 360;
}

// A section's caption starts where its cards start; the text of the last
// button of its heading ends where they end, in the application's own style.
void TestDirectorDashboard::headingButtonsEndWhereTheCardsEnd() {
    QFETCH(int, width);
    const ScopedTheme theme(AppThemePreset::obsidianCyberpunk);
    _stack->resize(width, 1400);
    // Where the text ends as drawn: the last column of the button's picture that differs from its corner.
    const auto textRight = [this](QPushButton* button) {
        // The button's rectangle includes the space around its text, so its geometry cannot tell
        // where the text ends; the picture can.
        const QImage picture = button->grab().toImage();
        // A pixel just inside the corner serves as the background colour.
        const QRgb corner = picture.pixel(1, 1);
        const auto differs = [corner](QRgb pixel) {
            // The differences of the three channels are added up and have to exceed 120, so faint
            // smoothing at a letter's edge is ignored: 30 in each gives 90 and is skipped, 50 in
            // each gives 150 and counts.
            return std::abs(qRed(pixel) - qRed(corner)) + std::abs(qGreen(pixel) - qGreen(corner)) +
                       std::abs(qBlue(pixel) - qBlue(corner)) >
                   120;
        };
        // Each row is searched only to the right of the furthest column found so far, so this ends
        // as the rightmost one of all rows.
        int last = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = last + 1; x < picture.width(); ++x)
                if (differs(picture.pixel(x, y)))
                    last = x;
        // The picture can have more pixels than the button: at a ratio of 2, column 200 is
        // position 100.
        const qreal ratio = picture.devicePixelRatio();
        return button->mapTo(window(), QPoint(qRound(last / ratio), 0)).x();
    };
    const auto rightOf = [this](const QWidget* widget) {
        // The right edge of a QRect is its last column, not one past it, which matches the way the
        // end of the text is counted.
        return widget->mapTo(window(), widget->rect().topRight()).x();
    };
    // The heading's layout takes the flush button's new size a turn or two
    // after the cards came: waited for.
    const auto endsWithTheCard = [&](QPushButton* button, const QWidget* card) {
        // A failed check in here leaves only this function; the test itself goes on.
        QVERIFY(button && card);
        QTRY_VERIFY2(std::abs(textRight(button) - rightOf(card)) <= 2,
                     qPrintable(QStringLiteral("%1: text ends at %2, the card at %3")
                                    .arg(button->objectName())
                                    .arg(textRight(button))
                                    .arg(rightOf(card))));
    };

    // This device's own review.
    selfReview(QStringLiteral("Plank"));
    // Looked up twice because there may be no card yet; the first lookup guards the second.
    QTRY_VERIFY(_view->findChild<ProofReviewCard*>() && _view->findChild<ProofReviewCard*>()->isVisible());
    QApplication::processEvents();
    endsWithTheCard(_view->findChild<QPushButton*>("reviewsClearAll"), _view->findChild<ProofReviewCard*>());

    // A Player's directive in progress.
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    _services->sync()->orderLink()->dispatchOrderToPlayer(OrderItem{.title = QStringLiteral("Kneel")}, sam);
    DirectivesInProgressSection* section = _view->inProgressSection();
    // With Sam active the section shows the Player's directives, so the one card is the one just
    // sent.
    QTRY_COMPARE(section->cards().size(), 1);
    QTRY_VERIFY(section->findChild<QPushButton*>("progressClearAll")->isVisible());
    QApplication::processEvents();
    endsWithTheCard(section->findChild<QPushButton*>("progressClearAll"), section->cards().first());
}

void TestDirectorDashboard::queueMenuConfirmations() {
    const PartnerContact sam = addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    _services->sync()->orderLink()->dispatchOrderToPlayer(OrderItem{.title = QStringLiteral("Remote")}, sam);
    // A proof as a Player would report it: under review, and assigned under this device's own
    // pairing code.
    ActiveOrder proof{.order = OrderItem{.title = QStringLiteral("Proof")},
                      .status = OrderStatus::underReview,
                      .assignedByDirector = true,
                      .assignedByPartnerCode = _services->sync()->pairingCode()};
    report(_services, sam, 10, 1, {}, {proof});
    QCOMPARE(_view->reviewPanel()->cards().size(), 1);

    QMenu* menu = _view->linkCard()->queueMenu();
    // A separator has no text, so a dash stands for it and its place is compared too.
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    QCOMPARE(texts, (QStringList{"SUBMISSIVE QUEUE RESET", "Clear All Active Directives", "Clear All Pending Reviews",
                                 "—", "Purge Entire Directive Queue"}));
    // The first entry is a heading inside the menu and cannot be chosen.
    QVERIFY(!menu->actions().first()->isEnabled());

    // Found by object name and triggered without opening the menu, which would otherwise wait for
    // the user.
    menu->findChild<QAction*>("clear_reviews")->trigger();
    auto* confirm = topPanel(window());
    QVERIFY(confirm);
    CLICK_AS(QPushButton, confirm, "confirmCancel");
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(_view->reviewPanel()->cards().size(), 1);  // cancelled: nothing changed

    menu->findChild<QAction*>("purge_all")->trigger();
    // Each clean-up has its own name for the confirming button, so this also tells that the
    // question was about the purge.
    CLICK_AS(QPushButton, topPanel(window()), "confirmPurgeQueue");
    QTRY_VERIFY(!topPanel(window()));
    QCOMPARE(noticeText(window()), QStringLiteral("Entire directive and review queue purged."));
    // The purge empties both lists, the directive sent above and the proof Sam reported.
    QVERIFY(_services->sync()->orderLink()->remoteActiveOrders().isEmpty());
    QVERIFY(_services->sync()->orderLink()->remoteReviewOrders().isEmpty());

    // A new directive is needed because the purge left nothing, and the button under test needs
    // something to clear.
    _services->sync()->orderLink()->dispatchOrderToPlayer(OrderItem{.title = QStringLiteral("Again")}, sam);
    CLICK_AS(QPushButton, _view, "progressClearAll");
    // The section's own button asks for confirmation as well, like the entries of the menu.
    CLICK_AS(QPushButton, topPanel(window()), "confirmClearAllDirectives");
    QCOMPARE(noticeText(window()), QStringLiteral("All active directives cleared from queue."));
    QVERIFY(_services->sync()->orderLink()->remoteActiveOrders().isEmpty());
}

void TestDirectorDashboard::pagesAndNotices() {
    addContact(_services, QStringLiteral("sam"), QStringLiteral("SAMS-0001"));
    CLICK_AS(QPushButton, _view, "activeSubmissiveChat");
    // The root page counts as one, so an opened page makes two.
    QCOMPARE(_stack->depth(), 2);
    QCOMPARE(_stack->topPage()->objectName(), QStringLiteral("chatConversationPage"));
    // Each page is left before the next click, so that the buttons of the dashboard are on top
    // again.
    _stack->back();
    CLICK_AS(QPushButton, _view, "dashboardPrivilegeShop");
    QCOMPARE(_stack->topPage()->objectName(), QStringLiteral("privilegeShopPage"));
    _stack->back();
    CLICK_AS(QToolButton, _view, "linkStatusBadge");
    QCOMPARE(_stack->depth(), 2);
    _stack->back();
    // "Schedule Order" opens the schedule dialog for the Director.
    CLICK_AS(QPushButton, _view, "dashboardSchedule");
    QVERIFY(topPanel(window()));
    // The dialog is looked for inside the panel, since the top panel need not be the dialog
    // itself.
    QVERIFY(topPanel(window())->findChild<QWidget*>(QStringLiteral("scheduleOrderDialog")));
    // Opening the dialog must not leave a notice, as nothing has been scheduled yet.
    QVERIFY(noticeText(window()).isEmpty());
}

// Makes the application object that the widgets need and runs the slots. The include after it is
// required because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestDirectorDashboard)
#include "tst_director_dashboard.moc"
