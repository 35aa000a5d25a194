// A Director with two Players over the loopback relay, driven through the
// real dashboard: each Player's report, proofs, figures and requests stay
// that Player's; the same directive sent to both is reviewed, cleared and
// recalled for one without touching the other, nor this device's own;
// privilege requests are answered across the devices, once each; notices
// wait for the relay's answer; a dialog acts on the Player it was opened on;
// the Players' figures and decided requests outlive a restart.

#include "app/app_services.h"
#include "core/security/encryption_helper.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "models/reward_item.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/director_app.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/order_link_access.h"
#include "support/record_time.h"
#include "support/sync_service_access.h"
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
#include "views/director/proof_review_card.h"
#include "views/director/proof_review_panel.h"
#include "views/director/quests/quest_dispatch_dialog.h"
#include "views/director/reject_proof_dialog.h"
#include "views/director/rewards/pending_redemption_card.h"
#include "views/director/rewards/recent_redemptions_model.h"
#include "views/director/rewards/redemptions_tab.h"
#include "views/director/rewards/reward_manager_view.h"
#include "views/director/token_adjustment_dialog.h"
#include "widgets/floating_notice.h"
#include "widgets/labelled_combo_box.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// Returns a copy as it stood at the call, so a polling check has to call this again on each try to
// see a status change. An id the engine does not hold gives an empty optional; the tests
// dereference the result straight away, so they pass ids they have just obtained from redeem().
std::optional<ActiveRedemption> redemptionWithId(const OrderEngine& engine, const QString& id) {
    for (const ActiveRedemption& redemption : engine.redemptions())
        if (redemption.id == id)
            return redemption;
    return std::nullopt;
}

// Director approval is required so that a redemption stays pending until someone decides it, which
// the request tests depend on. The cost is what a refusal gives back: a Player left with 40 tokens
// after redeeming stands at 70 once declined.
const RewardItem kMovieNight{.title = QStringLiteral("Movie night"),
                             .description = QStringLiteral("Pick the film."),
                             .cost = 30,
                             .requiresDirectorApproval = true};

// A card's delivery state, none while the section has no card for the order:
// a wait for the state reads it before the card is there.
std::optional<DeliveryState> deliveryStateOf(const DirectivesInProgressSection* section, const QString& activeOrderId) {
    // An empty optional is unequal to every delivery state, so a QTRY comparison keeps polling
    // until the card exists and has the expected state, instead of going through a null card.
    const DirectiveProgressCard* card = section->card(activeOrderId);
    return card ? std::optional<DeliveryState>(card->state()) : std::nullopt;
}

}  // namespace

using linktest::orderWithId;
using linktest::shortenReports;

// One relay, one Director and the same two Players serve the whole run, and Qt Test calls the
// slots in the order they are declared. State therefore carries over: balances, decided requests
// and directives left running are still there for later cases. The last case needs the grant and
// the decline made by an earlier one and leaves both Players stopped, so it has to stay last.
class TestDirectorTwoPlayers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void eachPlayersReportShowsOnlyWhileItIsActive();
    void sameDirectiveToBothIsReviewedClearedAndRecalledApart();
    void grantAndDeclineReachThePlayersBalanceAndHistory();
    void noticesSayWhetherTheRelayTookIt_data();
    void noticesSayWhetherTheRelayTookIt();
    void aRequestGetsOneAnswer();
    void thisDevicesOwnStayWithMyself();
    void aRejectDialogActsOnThePlayerItShows();
    void staleDoubledAndForeignAnswersChangeNothing();
    void verdictsAndRecallSayWhenNotDelivered_data();
    void verdictsAndRecallSayWhenNotDelivered();
    void dialogsKeepTheirPlayer_data();
    void dialogsKeepTheirPlayer();
    void anAnswerOutlivesARestart();
    void figuresAndHistoryOutliveARestart();

private:
    bool pairWith(LinkStack& player);
    // Ends the Director's services and builds them anew on its store, with a fresh dashboard.
    void restartDirector();
    // Each Player's tokens, in the order given.
    QList<qint64> tokensOf(const QList<LinkStack*>& players) const;
    void choosePlayer(const LinkStack& player);
    void chooseEntry(const QString& text);
    void showDashboard();
    // A notice that is already being dismissed counts as none. After dismiss(), a wait for an
    // empty text thus ends as soon as the dismissal has begun, and the next text read belongs to a
    // later notice.
    QString notice() const {
        FloatingNotice* shown = FloatingNotice::current(_window.get());
        return shown && !shown->isDismissing() ? shown->text() : QString();
    }
    // Null when no dialog is open over the dashboard, which the tests use to check that a dialog
    // has closed. The caller casts the result to the dialog type it expects, and the cast gives
    // null for another kind.
    QWidget* topPanel() const { return OverlayDialogHost::of(_view)->topPanel(); }
    // The redemption answers this Director published to the Player's topic since `since`.
    qsizetype answersPublishedTo(const LinkStack& player, qsizetype since) const;
    QStringList historyIds(RewardManagerView* shop) const;
    QString dispatchFirstLibraryDirective();
    QString submitProof(LinkStack& player, const QString& id);
    // A Player's entry in the selector as it reads.
    QString entryOf(const QString& name) const;
    QString redeem(LinkStack& player, const QString& note);
    QString reviewsHeader() const { return _view->reviewPanel()->findChild<QLabel*>("reviewsHeader")->text(); }
    QString balanceLine() const { return _view->linkCard()->findChild<QLabel*>("linkBalanceLine")->text(); }
    QStringList shownRequestIds() const;
    // The id of the message sent, or none when the relay did not take it.
    QString sendRawAnswer(SyncService& from, const PartnerContact& to, SyncMessageType type,
                          const QString& redemptionId);

    // The members are declared in the order they are built: what comes later uses what comes
    // before. The stacks connect to the relay, the Director works on the store through a raw
    // pointer, and the window's pages hold a raw pointer to the Director.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<PreferencesStore> _store;
    std::unique_ptr<AppServices> _director;
    std::unique_ptr<LinkStack> _sam;
    std::unique_ptr<LinkStack> _kit;
    std::unique_ptr<PageStack> _window;
    // Points at the root page of _window and does not own it. It is valid only as long as that
    // window, so whoever resets the window has to clear or replace this pointer as well.
    DirectorDashboardView* _view = nullptr;
};

// Builds the shared fixture in dependency order: the relay first, then the Director on its store,
// then the two Players, then the pairings, and the dashboard last, when both contacts exist for
// its selector to list.
void TestDirectorTwoPlayers::initTestCase() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();

    // The database lives in memory, so its contents last as long as this object. A restart of the
    // Director keeps it, and that is how the restart tests tell stored figures from figures heard
    // again.
    _store = SqlitePreferencesStore::openInMemory();
    _director = directorapp::start(_store.get(), *_relay, QStringLiteral("Mistress"));
    QVERIFY(_director);

    _sam = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_sam->start());
    _sam->sync->setNickname(QStringLiteral("Sam"));
    shortenReports(*_sam->sync);
    // The tests send one library directive several times over, each a dispatch of its own.
    _sam->sync->orderLink()->repeatDispatchSeconds = 0;
    _kit = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_kit->start());
    _kit->sync->setNickname(QStringLiteral("Kit"));
    shortenReports(*_kit->sync);
    _kit->sync->orderLink()->repeatDispatchSeconds = 0;
    // Pairing comes before the subscriptions are renewed. Each device then listens with its new
    // contacts known, and each wait finishes before the first message of a test goes out.
    QVERIFY(pairWith(*_sam));
    QVERIFY(pairWith(*_kit));
    QCoro::waitFor(_director->sync()->resubscribeAllTopics());
    QCoro::waitFor(_sam->sync->resubscribeAllTopics());
    QCoro::waitFor(_kit->sync->resubscribeAllTopics());
    // The opening balances differ so that a balance line showing the wrong Player's figure cannot
    // pass by chance. Sam's 100 also covers three redemptions at 30, while Kit's 5 covers none.
    _sam->engine->adjustTokens(100, QStringLiteral("start"));
    _kit->engine->adjustTokens(5, QStringLiteral("start"));

    showDashboard();
    choosePlayer(*_sam);
}

// The window is really shown, not just built, because shownRequestIds() asks isVisible(), which is
// false for a widget while one of its ancestors is not shown. The events are processed before
// returning so that callers find a dashboard that has been laid out.
void TestDirectorTwoPlayers::showDashboard() {
    _window = std::make_unique<PageStack>();
    _view = new DirectorDashboardView(_director.get());
    _window->setRootPage(_view);
    _window->resize(1000, 1400);
    _window->show();
    QApplication::processEvents();
}

// Qt Test calls this after each test function and each data row, also when a check has failed. It
// sets the relay back to taking messages without delay and pops pages that an early return left on
// the stack, so one failure does not spill into the next case. Depth 1 is the dashboard itself,
// which stays.
void TestDirectorTwoPlayers::cleanup() {
    _relay->setPublishStatus(0);
    _relay->setPublishAnswerDelayMs(0);
    while (_window && _window->depth() > 1)
        _window->pop();
}

// Tears down from user to used: the window goes before the Director its pages point at, the
// Director before its store, and the relay last, after the devices connected to it.
void TestDirectorTwoPlayers::cleanupTestCase() {
    _window.reset();
    _kit.reset();
    _sam.reset();
    _director.reset();
    _store.reset();
    _effects.reset();
    _relay.reset();
}

bool TestDirectorTwoPlayers::pairWith(LinkStack& player) { return directorapp::pair(*_director, player); }

// The window goes first because its pages hold a raw pointer to the services. The old services are
// gone before the new ones start, so the two never work on the store at the same time. Pointers to
// earlier widgets, services or mirrors are dangling after this call, and callers have to fetch
// them again.
void TestDirectorTwoPlayers::restartDirector() {
    _window.reset();
    _view = nullptr;
    _director.reset();
    _director = directorapp::start(_store.get(), *_relay, QStringLiteral("Mistress"));
    QVERIFY(_director);
    showDashboard();
}

// A snapshot by value, unaffected by later changes in the engines. Positions match the argument:
// for {owner, other}, at(0) is the owner's balance and at(1) the other's.
QList<qint64> TestDirectorTwoPlayers::tokensOf(const QList<LinkStack*>& players) const {
    QList<qint64> tokens;
    for (const LinkStack* player : players)
        tokens.append(player->engine->stats().tokens);
    return tokens;
}

// The active-submissive selector, worked by the keyboard as a user would.
void TestDirectorTwoPlayers::choosePlayer(const LinkStack& player) {
    chooseEntry(player.sync->nickname());
    // Checks the partner service and not just the text in the box, since the arrows alone change
    // what the selector shows without making it active. The pairing code identifies the Player
    // independently of the nickname.
    QCOMPARE(_director->partners()->activePartner().pairingCode, player.code());
}

// Matches by prefix because the entry can read "Sam • 1 proof waiting" as well as plain "Sam". The
// full text is returned so that a test can compare the suffix; no match gives an empty string.
QString TestDirectorTwoPlayers::entryOf(const QString& name) const {
    const QComboBox* selector = _view->linkCard()->selector();
    const int index = selector->findText(name, Qt::MatchStartsWith);
    return index >= 0 ? selector->itemText(index) : QString();
}

void TestDirectorTwoPlayers::chooseEntry(const QString& text) {
    QComboBox* selector = _view->linkCard()->selector();
    // An entry may tell the proofs its Player has waiting after the name.
    const int index = selector->findText(text, Qt::MatchStartsWith);
    // findText returns -1 when no entry begins with the text. Stopping here keeps the key steps
    // below from walking towards an index that does not exist.
    QVERIFY(index >= 0);
    selector->setFocus();
    // At most one of the two loops moves the selector: from entry 0 to entry 2 it is two presses
    // of Down and none of Up. The limit of ten steps makes a selector that does not react fail the
    // check below instead of looping forever; a selector with more than eleven entries would need
    // a higher limit.
    for (int step = 0; step < 10 && selector->currentIndex() < index; ++step)
        QTest::keyClick(selector, Qt::Key_Down);
    for (int step = 0; step < 10 && selector->currentIndex() > index; ++step)
        QTest::keyClick(selector, Qt::Key_Up);
    QVERIFY(selector->currentText().startsWith(text));
    // The arrows only show the entries; Enter makes the one shown active.
    QTest::keyClick(selector, Qt::Key_Return);
    // Lets work queued by the activation run, so that the caller reads the dashboard after it has
    // turned to the new entry.
    QApplication::processEvents();
}

// Counts from what the relay actually received, not from what the Director believes it sent. The
// argument since is a size of the published list taken earlier: with 40 then and 45 now, entries
// 40 to 44 are looked at, and an unchanged list gives 0.
qsizetype TestDirectorTwoPlayers::answersPublishedTo(const LinkStack& player, qsizetype since) const {
    // The Player has to be paired with the Director, as the contact is dereferenced unchecked. Its
    // secret opens the messages exchanged between these two devices.
    const QString secret = _director->partners()->findContactByCode(player.code())->pairingSecret;
    qsizetype count = 0;
    const QList<TestRelay::Published> published = _relay->published();
    for (qsizetype at = since; at < published.size(); ++at) {
        if (published.at(at).topic != player.ownTopic())
            continue;
        // The try block covers a single message, so one that cannot be decrypted or parsed is
        // skipped and the count goes on with the next.
        try {
            const QString plain = EncryptionHelper::decryptString(published.at(at).message, secret);
            const SyncMessage message =
                SyncMessage::fromJson(nlohmann::ordered_json::parse(plain.toStdString()), recordTime());
            // The Player's topic also carries directives, token adjustments and other devices'
            // messages. Checking both the sender and the two answer types keeps those out of the
            // count.
            if (message.senderId == _director->sync()->deviceId() &&
                (message.type == SyncMessageType::approveRedemption ||
                 message.type == SyncMessageType::rejectRedemption))
                ++count;
        } catch (const std::exception&) {
            // The Player's own reports, under another key.
        }
    }
    return count;
}

// Gives the ids in row order, top row first, so a comparison of lists also checks how the history
// is sorted.
QStringList TestDirectorTwoPlayers::historyIds(RewardManagerView* shop) const {
    QStringList ids;
    const RecentRedemptionsModel* model = shop->redemptions()->historyModel();
    // A hidden list counts as empty whatever its model holds, since the user sees nothing of it.
    // isHidden() asks about the list's own flag and not its ancestors, so the answer is right even
    // for a shop page that has just been pushed and not yet painted.
    if (shop->redemptions()->historyView()->isHidden())
        return ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->index(row, 0).data(RecentRedemptionsModel::idRole).toString());
    return ids;
}

// Sends to whichever entry is active in the selector, so the caller chooses first. An empty id
// means that the button, the dialog or the resulting entry was not there.
QString TestDirectorTwoPlayers::dispatchFirstLibraryDirective() {
    if (!checkedwidgets::click<QPushButton>(_view, "dashboardDispatch"))
        return {};
    auto* dialog = qobject_cast<OrderDispatchDialog*>(OverlayDialogHost::of(_view)->topPanel());
    if (!dialog)
        return {};
    // The card's button is a rectangle known to the delegate, not a child widget that could be
    // looked up by name. The click therefore goes to the list's viewport at the centre of that
    // rectangle for row 0.
    const QRect button = dialog->library()->delegate()->buttonRect(0, LibraryCardDelegate::Button::dispatch);
    QTest::mouseClick(dialog->library()->list()->viewport(), Qt::LeftButton, {}, button.center());
    // The first entry is taken to be the directive just sent, so this relies on new entries being
    // put at the front and on the entry being there when the click returns, before the relay has
    // answered.
    const QList<ActiveOrder> mirror = _director->sync()->orderLink()->remoteActiveOrders();
    return mirror.isEmpty() ? QString() : mirror.first().id;
}

// Plays the Player's side of a review: wait for the directive, hand in the proof, send it to the
// Director. It returns the same id on success and an empty one when the directive has not arrived
// within five seconds, so callers compare the result with the id they passed.
QString TestDirectorTwoPlayers::submitProof(LinkStack& player, const QString& id) {
    if (!QTest::qWaitFor([&] { return orderWithId(*player.engine, id).has_value(); }, 5000))
        return {};
    player.engine->submitOrCompleteOrder(id, QStringLiteral("Done as told"), std::nullopt);
    // The order is looked up again because submitting changed it in the engine; a copy taken
    // before would be sent without the proof.
    player.sync->orderLink()->sendProofForReview(*orderWithId(*player.engine, id));
    return id;
}

// An empty id means that the engine refused the redemption. Otherwise the first entry is taken as
// the new one, which relies on the engine keeping the newest redemption at the front.
QString TestDirectorTwoPlayers::redeem(LinkStack& player, const QString& note) {
    if (!player.engine->redeemReward(kMovieNight, note))
        return {};
    return player.engine->redemptions().first().id;
}

// Tells what the user can see, not what the section holds: cards in a section that is not visible
// give an empty list. A page or window that hides the dashboard has the same effect, so call this
// with the dashboard in front when ids are expected.
QStringList TestDirectorTwoPlayers::shownRequestIds() const {
    QStringList ids;
    if (!_view->requestsSection()->isVisible())
        return ids;
    for (const PrivilegeRequestCard* card : _view->requestsSection()->cards())
        ids.append(card->request().id);
    return ids;
}

// An answer published directly, as a device that does not check first would.
QString TestDirectorTwoPlayers::sendRawAnswer(SyncService& from, const PartnerContact& to, SyncMessageType type,
                                              const QString& redemptionId) {
    // Each call makes a new message id, so a repeated answer reaches the Player as a separate
    // message. Its effect then depends on the state of the redemption and not on the message
    // having been seen before.
    const SyncMessage message{.id = newUuid(),
                              .type = type,
                              .senderId = from.deviceId(),
                              .timestamp = QDateTime::currentDateTime(),
                              .payload = Json{{"redemptionId", redemptionId.toStdString()}}};
    // Waits for the relay's answer, so a returned id belongs to a message the relay took. The id
    // is what the caller later looks for among the messages the Player has processed.
    if (!QCoro::waitFor(from.sendDirectToTopic(to.pairingCode, to.pairingSecret, message, from.relayHost())))
        return {};
    return message.id;
}

void TestDirectorTwoPlayers::eachPlayersReportShowsOnlyWhileItIsActive() {
    const QString samId = dispatchFirstLibraryDirective();
    QVERIFY(!samId.isEmpty());
    QVERIFY(submitProof(*_sam, samId) == samId);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(samId) != nullptr, 5000);
    QCOMPARE(reviewsHeader(), QStringLiteral("PENDING PROOF REVIEWS (1)"));
    const QString request = redeem(*_sam, QStringLiteral("Friday?"));
    QTRY_COMPARE_WITH_TIMEOUT(shownRequestIds(), QStringList{request}, 5000);
    // Read after the redemption and the proof, so that the expected line has the balance Sam
    // reports now rather than the opening 100.
    const qint64 samTokens = _sam->engine->stats().tokens;
    QTRY_COMPARE_WITH_TIMEOUT(balanceLine(),
                              QStringLiteral("Submissive Balance: %1 Tokens • 0 Day Streak").arg(samTokens), 5000);

    // Kit's ordinary report changes nothing of Sam's.
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*_kit->sync));
    // Nothing about Sam's figures is worth checking until Kit's report is in. The wait ends when
    // the Director's mirror of Kit has Kit's own balance; without it, the comparisons below could
    // pass before the report had any chance to disturb them.
    QTRY_VERIFY_WITH_TIMEOUT(_director->sync()
                                     ->orderLink()
                                     ->mirrorOf(_director->partners()->findContactByCode(_kit->code())->id)
                                     .remoteTokens == _kit->engine->stats().tokens,
                             5000);
    // Runs pending updates of the dashboard, so that a change wrongly caused by Kit's report would
    // already be on screen when the header, balance and requests are compared.
    QApplication::processEvents();
    QCOMPARE(reviewsHeader(), QStringLiteral("PENDING PROOF REVIEWS (1)"));
    QCOMPARE(balanceLine(), QStringLiteral("Submissive Balance: %1 Tokens • 0 Day Streak").arg(samTokens));
    QCOMPARE(shownRequestIds(), QStringList{request});

    // With Kit active, Kit's figures and none of Sam's.
    choosePlayer(*_kit);
    // Checked at once, without a wait: turning to another Player shows what the Director already
    // holds for that Player and does not depend on a new report.
    QCOMPARE(reviewsHeader(), QStringLiteral("PENDING PROOF REVIEWS (0)"));
    QCOMPARE(balanceLine(),
             QStringLiteral("Submissive Balance: %1 Tokens • 0 Day Streak").arg(_kit->engine->stats().tokens));
    QVERIFY(shownRequestIds().isEmpty());
    QVERIFY(!_view->inProgressSection()->card(samId));

    choosePlayer(*_sam);
    QVERIFY(_view->reviewPanel()->card(samId));
    QCOMPARE(shownRequestIds(), QStringList{request});
    // Sam's review is still Sam's to approve.
    CLICK_AS(QPushButton, _view->reviewPanel()->card(samId), "reviewApprove");
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_sam->engine, samId)->status, OrderStatus::completed, 5000);
}

// Keeps one copy of the same directive with each Player and moves through proof, approval, Clear
// and Recall, switching the selector between the steps. After each step on one copy, the other is
// checked, because titles are equal and only the ids tell the two apart.
void TestDirectorTwoPlayers::sameDirectiveToBothIsReviewedClearedAndRecalledApart() {
    choosePlayer(*_sam);
    const QString samId = dispatchFirstLibraryDirective();
    choosePlayer(*_kit);
    const QString kitId = dispatchFirstLibraryDirective();
    // The ids must differ although the directive is the same. Were they equal, a lookup by id
    // could find the other Player's copy and the checks below would prove nothing.
    QVERIFY(!samId.isEmpty() && !kitId.isEmpty() && samId != kitId);
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_kit->engine, kitId).has_value(), 5000);
    // Kit's copy is confirmed before Sam's proof arrives, so a confirmation lost through Sam's
    // message would show as a changed state further down.
    QTRY_COMPARE_WITH_TIMEOUT(deliveryStateOf(_view->inProgressSection(), kitId),
                              std::optional(DeliveryState::confirmed), 5000);

    // Sam's proof leaves Kit's running copy in place; while Kit is active, Sam's entry counts it.
    QVERIFY(submitProof(*_sam, samId) == samId);
    QTRY_COMPARE_WITH_TIMEOUT(entryOf(_sam->sync->nickname()), _sam->sync->nickname() + " • 1 proof waiting", 5000);
    QCOMPARE(entryOf(_kit->sync->nickname()), _kit->sync->nickname());
    choosePlayer(*_sam);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(samId) != nullptr, 5000);
    choosePlayer(*_kit);
    QTRY_VERIFY_WITH_TIMEOUT(_view->inProgressSection()->card(kitId) != nullptr, 5000);
    QCOMPARE(_view->inProgressSection()->card(kitId)->state(), DeliveryState::confirmed);

    // Kit's proof does not overwrite Sam's review: both are approvable.
    QVERIFY(submitProof(*_kit, kitId) == kitId);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(kitId) != nullptr, 5000);
    choosePlayer(*_sam);
    // With Sam active the roles are reversed: Kit's entry has the count and Sam's reads as the
    // bare name, though Sam's proof is still waiting. The active Player's proofs are in the review
    // panel instead.
    QCOMPARE(entryOf(_kit->sync->nickname()), _kit->sync->nickname() + " • 1 proof waiting");
    QCOMPARE(entryOf(_sam->sync->nickname()), _sam->sync->nickname());
    QVERIFY(_view->reviewPanel()->card(samId));
    CLICK_AS(QPushButton, _view->reviewPanel()->card(samId), "reviewApprove");
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_sam->engine, samId)->status, OrderStatus::completed, 5000);
    choosePlayer(*_kit);
    QVERIFY(_view->reviewPanel()->card(kitId));
    CLICK_AS(QPushButton, _view->reviewPanel()->card(kitId), "reviewApprove");
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_kit->engine, kitId)->status, OrderStatus::completed, 5000);

    // Clear on Sam's card leaves Kit's entry and Kit's confirmation.
    choosePlayer(*_sam);
    // A second round of the same directive to the same two Players, possible because the fixture
    // sets repeatDispatchSeconds to 0. The ids from the first round are completed by now and play
    // no part here.
    const QString samAgain = dispatchFirstLibraryDirective();
    choosePlayer(*_kit);
    const QString kitAgain = dispatchFirstLibraryDirective();
    // Both copies have to reach the confirmed state before Clear is pressed. Only then does a
    // confirmed card of Kit's afterwards show that clearing Sam's left it alone.
    QTRY_COMPARE_WITH_TIMEOUT(deliveryStateOf(_view->inProgressSection(), kitAgain),
                              std::optional(DeliveryState::confirmed), 5000);
    choosePlayer(*_sam);
    QTRY_COMPARE_WITH_TIMEOUT(deliveryStateOf(_view->inProgressSection(), samAgain),
                              std::optional(DeliveryState::confirmed), 5000);
    CLICK_AS(QPushButton, _view->inProgressSection()->card(samAgain), "progressClear");
    // No wait is needed, as Clear takes the card off the Director's own list at once. Recall below
    // is different: its card goes after the relay has taken the message.
    QVERIFY(!_view->inProgressSection()->card(samAgain));
    choosePlayer(*_kit);
    QVERIFY(_view->inProgressSection()->card(kitAgain));
    QCOMPARE(_view->inProgressSection()->card(kitAgain)->state(), DeliveryState::confirmed);

    // Recall on Kit's card withdraws Kit's copy only.
    CLICK_AS(QPushButton, _view->inProgressSection()->card(kitAgain), "progressRecall");
    QTRY_VERIFY_WITH_TIMEOUT(!_view->inProgressSection()->card(kitAgain), 5000);  // once the relay took it
    QTRY_VERIFY_WITH_TIMEOUT(!orderWithId(*_kit->engine, kitAgain).has_value(), 5000);
    // Something that does not happen cannot be waited for, so a stray recall is given 300 ms to
    // reach Sam before the check.
    waitToShowNothingHappens(300);
    // Sam still holds the directive after both steps: Clear removed a card from the dashboard
    // without withdrawing anything, and the recall went to Kit.
    QVERIFY(orderWithId(*_sam->engine, samAgain).has_value());
}

void TestDirectorTwoPlayers::grantAndDeclineReachThePlayersBalanceAndHistory() {
    choosePlayer(*_sam);
    // Requests left over from earlier cases are settled on Sam's own device first. The next
    // comparison expects a list of exactly one id, which an older pending request would spoil.
    for (const ActiveRedemption& old : _sam->engine->pendingRedemptions())
        _sam->engine->approveRedemption(old.id);
    const QString granted = redeem(*_sam, QStringLiteral("Saturday"));
    QTRY_COMPARE_WITH_TIMEOUT(shownRequestIds(), QStringList{granted}, 5000);
    PrivilegeRequestCard* card = _view->requestsSection()->cards().first();
    // With two Players, the card says whose request it is.
    QVERIFY(card->findChild<QLabel*>("requestPlayer")->isVisibleTo(card));
    QCOMPARE(card->findChild<QLabel*>("requestPlayer")->text(), QStringLiteral("From Sam"));
    QVERIFY(card->findChild<QPushButton*>("requestGrant")->isEnabled());
    CLICK_AS(QPushButton, card, "requestGrant");
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, granted)->status, RedemptionStatus::approved, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(shownRequestIds().isEmpty(), 5000);

    // Declined from the Privilege Shop, with a reason: the Player is refunded.
    const QString declined = redeem(*_sam, QString());
    // Taken after redeeming, so this balance already reflects the request and the refund is the
    // one change expected on top of it.
    const qint64 afterRedeeming = _sam->engine->stats().tokens;
    auto* shop = new RewardManagerView(_director.get());
    _window->push(shop);
    QTRY_VERIFY_WITH_TIMEOUT(shop->redemptions()->card(declined) != nullptr, 5000);
    QCOMPARE(shop->redemptions()->findChild<QLabel*>("pendingHeader")->text(), QStringLiteral("PENDING APPROVALS (1)"));
    CLICK_AS(QPushButton, shop->redemptions()->card(declined), "pendingDecline");
    // Asked of the shop page, because the decline dialog opens over that page; topPanel() asks for
    // the dashboard's host.
    QWidget* dialog = OverlayDialogHost::of(shop)->topPanel();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QWidget*>("declineReason"), QStringLiteral("Not this week"));
    CLICK_AS(QPushButton, dialog, "declineConfirm");
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, declined)->status, RedemptionStatus::rejected, 5000);
    QCOMPARE(redemptionWithId(*_sam->engine, declined)->directorNote,
             std::optional<QString>(QStringLiteral("Not this week")));
    // The whole cost comes back, neither more nor less. The newest entry of the token history then
    // has to be this refund, under the reward's title.
    QCOMPARE(_sam->engine->stats().tokens, afterRedeeming + kMovieNight.cost);
    QCOMPARE(_sam->engine->stats().history.first().reason, QStringLiteral("Refund for declined: ") + kMovieNight.title);
    QTRY_VERIFY_WITH_TIMEOUT(!shop->redemptions()->card(declined), 5000);
    // The history lists Sam's decided requests, newest request first; not Kit's.
    QTRY_COMPARE_WITH_TIMEOUT(historyIds(shop).mid(0, 2), (QStringList{declined, granted}), 5000);
    // The ids above fixed the order, so row 0 is the declined request and row 1 the granted one.
    // Comparing the status per row catches a history that lists the right requests with the wrong
    // decisions.
    QCOMPARE(shop->redemptions()->historyModel()->index(0, 0).data(RecentRedemptionsModel::statusRole).toInt(),
             int(RedemptionStatus::rejected));
    QCOMPARE(shop->redemptions()->historyModel()->index(1, 0).data(RecentRedemptionsModel::statusRole).toInt(),
             int(RedemptionStatus::approved));
    choosePlayer(*_kit);
    // The shop stays open while the Player changes, so its history has to follow the selector and
    // drop both of Sam's requests.
    QVERIFY(!historyIds(shop).contains(granted));
    QVERIFY(!historyIds(shop).contains(declined));
    choosePlayer(*_sam);
    _window->pop();
}

void TestDirectorTwoPlayers::noticesSayWhetherTheRelayTookIt_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("refusing");
    // Three actions with two relay behaviours make six rows. The refusing row of an action runs
    // before the accepting one.
    for (const char* action : {"token adjustment", "quest dispatch", "re-send"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, relay refuses").arg(QLatin1String(action))))
            << QString::fromLatin1(action) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, relay answers").arg(QLatin1String(action))))
            << QString::fromLatin1(action) << false;
    }
}

void TestDirectorTwoPlayers::noticesSayWhetherTheRelayTookIt() {
    QFETCH(QString, action);
    QFETCH(bool, refusing);
    choosePlayer(*_sam);
    // A re-send needs a directive that is already delivered, so it is dispatched while the relay
    // still answers promptly. Its own notice is awaited too; arriving late, it could be mistaken
    // for the notice of the re-send.
    QString reSent;
    if (action == QLatin1String("re-send")) {
        reSent = dispatchFirstLibraryDirective();
        QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_sam->engine, reSent).has_value(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(notice().startsWith(QStringLiteral("Dispatched")), 5000);
    }
    // The relay is slow to answer; in half the rows it refuses.
    if (FloatingNotice* shown = FloatingNotice::current(_window.get()))
        shown->dismiss();
    QTRY_VERIFY(notice().isEmpty());
    // The delay of 600 ms keeps the relay's answer away long enough for the check right after the
    // press, which expects no notice yet. With an immediate answer that check could not tell a
    // notice that waited from one that did not.
    _relay->setPublishAnswerDelayMs(600);
    if (refusing)
        _relay->setPublishStatus(503);

    // The balance before the action: a refused adjustment has to leave it as it is, and the
    // accepted one has to raise it by exactly 25.
    const qint64 samTokens = _sam->engine->stats().tokens;
    QString delivered;
    QString notDelivered;
    if (action == QLatin1String("token adjustment")) {
        CLICK_AS(QPushButton, _view, "dashboardAdjustTokens");
        auto* dialog = qobject_cast<TokenAdjustmentDialog*>(topPanel());
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("tokenQuantity"), QStringLiteral("25"));
        CLICK_AS(QPushButton, dialog, "tokenApply");
        QVERIFY(notice().isEmpty());  // no word before the relay answered
        if (refusing) {
            QTRY_COMPARE_WITH_TIMEOUT(notice(), TokenAdjustmentDialog::notDeliveredNotice(QStringLiteral("Sam")), 5000);
            // The dialog keeps its values: once the relay takes messages again, the same press sends it.
            QCOMPARE(topPanel(), dialog);
            QCOMPARE(dialog->findChild<QLineEdit*>("tokenQuantity")->text(), QStringLiteral("25"));
            QCOMPARE(_sam->engine->stats().tokens, samTokens);
            // Only the status is set back; the delay stays. The second press goes through the same
            // slow answer, and the refusing row then ends in the same checks as the accepting one.
            _relay->setPublishStatus(0);
            CLICK_AS(QPushButton, dialog, "tokenApply");
        }
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Tokens adjusted by +25 (\"Director bonus\") for Sam"),
                                  5000);
        // The dialog closes once the adjustment is delivered, whereas after a refusal it was still
        // open with its quantity.
        QVERIFY(!topPanel());
        QTRY_COMPARE_WITH_TIMEOUT(_sam->engine->stats().tokens, samTokens + 25, 5000);
        return;
    }
    if (action == QLatin1String("quest dispatch")) {
        Quest quest = _director->quests()->presetQuests().first();
        // A new id for each row, since both rows send the same preset. It lets the check on Sam's
        // side tell this quest from one that an earlier row or the store left active.
        quest.id = newUuid();
        QuestDispatchDialog* dialog = QuestDispatchDialog::open(_view, _director.get(), quest);
        QVERIFY(dialog);
        // The dialog has to start on the active Player without being told whom to send to.
        QCOMPARE(dialog->chosenRecipient().pairingCode, _sam->code());
        CLICK_AS(QPushButton, dialog, "questDispatchConfirm");
        QVERIFY(notice().isEmpty());
        delivered = QStringLiteral("Dispatched quest \"%1\" to Sam!").arg(quest.title);
        notDelivered =
            QStringLiteral("Quest \"%1\" was not delivered to Sam: the relay did not take it.").arg(quest.title);
        QTRY_COMPARE_WITH_TIMEOUT(notice(), refusing ? notDelivered : delivered, 5000);
        // Delivery is waited for, but a refusal is checked directly. Sam may have another quest
        // running, so the refused case asks that the active quest is not this one rather than that
        // there is none.
        if (!refusing)
            QTRY_VERIFY_WITH_TIMEOUT(_sam->quests->activeQuest() && _sam->quests->activeQuest()->quest.id == quest.id,
                                     5000);
        else
            QVERIFY(!_sam->quests->activeQuest() || _sam->quests->activeQuest()->quest.id != quest.id);
        return;
    }
    // The directive dispatched at the top of this function is the first entry of the active
    // Player's list, so its title is the one the notice has to quote.
    const QString title = _director->sync()->orderLink()->remoteActiveOrders().first().order.title;
    CLICK_AS(QPushButton, _view->inProgressSection()->card(reSent), "progressResend");
    QVERIFY(notice().isEmpty());
    delivered = QStringLiteral("Re-sent \"%1\" to Submissive.").arg(title);
    notDelivered = QStringLiteral("\"%1\" was not delivered to Sam: the relay did not take it.").arg(title);
    QTRY_COMPARE_WITH_TIMEOUT(notice(), refusing ? notDelivered : delivered, 5000);
}

void TestDirectorTwoPlayers::aRequestGetsOneAnswer() {
    choosePlayer(*_sam);
    for (const ActiveRedemption& old : _sam->engine->pendingRedemptions())
        _sam->engine->approveRedemption(old.id);
    const QString request = redeem(*_sam, QStringLiteral("Twice?"));
    QTRY_COMPARE_WITH_TIMEOUT(shownRequestIds(), QStringList{request}, 5000);
    const qint64 tokens = _sam->engine->stats().tokens;
    // Keeps the grant unanswered for 900 ms, so that the further attempts below fall in the time
    // when it is still on its way.
    _relay->setPublishAnswerDelayMs(900);
    const qsizetype since = _relay->published().size();

    PrivilegeRequestCard* card = _view->requestsSection()->cards().first();
    CLICK_AS(QPushButton, card, "requestGrant");
    // While the answer is out, the request takes no other.
    QVERIFY(!card->findChild<QPushButton*>("requestGrant")->isEnabled());
    QVERIFY(!card->findChild<QPushButton*>("requestDecline")->isEnabled());
    // Goes past the disabled button and calls the section directly. The rule that a request under
    // way takes no other answer has to hold there too, and in the order link, where the next line
    // expects the second answer to be turned down.
    _view->requestsSection()->decline(request);
    QVERIFY(!QCoro::waitFor(_director->sync()->orderLink()->answerReportedRedemption(request, false)));
    QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Granted \"%1\"!").arg(kMovieNight.title), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, request)->status, RedemptionStatus::approved, 5000);
    QCOMPARE(_sam->engine->stats().tokens, tokens);  // nothing refunded
    // One answer at the relay shows that the attempts in between were stopped on the Director's
    // side and not merely ignored by Sam.
    QCOMPARE(answersPublishedTo(*_sam, since), 1);
    // Answered, it takes none later either.
    QVERIFY(!QCoro::waitFor(_director->sync()->orderLink()->answerReportedRedemption(request, false)));
    QCOMPARE(answersPublishedTo(*_sam, since), 1);
}

// With Myself chosen, directives and requests belong to the Director's own engine. The test keeps
// one of its own beside Sam's copies of the same directive and checks that actions on either side
// stay on that side.
void TestDirectorTwoPlayers::thisDevicesOwnStayWithMyself() {
    // The same library directive to this device itself and to Sam.
    chooseEntry(QStringLiteral("Myself (This Device)"));
    const QString own = dispatchFirstLibraryDirective();
    // No wait here: a directive to this device goes into its own engine without passing through
    // the relay.
    QVERIFY(orderWithId(*_director->engine(), own).has_value());
    choosePlayer(*_sam);
    const QString samsFirst = dispatchFirstLibraryDirective();
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_sam->engine, samsFirst).has_value(), 5000);
    // Equal titles show that both hold the same library directive. Without that, an action that
    // picked its target by title could go unnoticed in the checks below.
    QCOMPARE(orderWithId(*_sam->engine, samsFirst)->order.title, orderWithId(*_director->engine(), own)->order.title);

    // Clear and Recall on Sam's entries leave this device's own running.
    CLICK_AS(QPushButton, _view->inProgressSection()->card(samsFirst), "progressClear");
    QVERIFY(!_view->inProgressSection()->card(samsFirst));
    QVERIFY(orderWithId(*_director->engine(), own).has_value());
    QCOMPARE(orderWithId(*_director->engine(), own)->status, OrderStatus::active);
    // The first copy's card has been cleared, so a second dispatch provides a card on which Recall
    // can be pressed.
    const QString samsSecond = dispatchFirstLibraryDirective();
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_sam->engine, samsSecond).has_value(), 5000);
    CLICK_AS(QPushButton, _view->inProgressSection()->card(samsSecond), "progressRecall");
    QTRY_VERIFY_WITH_TIMEOUT(!orderWithId(*_sam->engine, samsSecond).has_value(), 5000);
    QVERIFY(orderWithId(*_director->engine(), own).has_value());
    QCOMPARE(orderWithId(*_director->engine(), own)->status, OrderStatus::active);

    // Myself's dashboard shows the own directive as the engine holds it.
    chooseEntry(QStringLiteral("Myself (This Device)"));
    QVERIFY(_view->inProgressSection()->card(own));
    QCOMPARE(_view->inProgressSection()->card(own)->state(), DeliveryState::confirmed);
    // The failure is made in the engine and not through the dashboard, so the card has to learn of
    // it from the engine's change. Clear is then pressed on a failed directive, not on a running
    // one.
    _director->engine()->failOrder(own, QStringLiteral("Gave up"));
    QTRY_COMPARE_WITH_TIMEOUT(deliveryStateOf(_view->inProgressSection(), own), std::optional(DeliveryState::failed),
                              5000);
    CLICK_AS(QPushButton, _view->inProgressSection()->card(own), "progressClear");
    QVERIFY(!_view->inProgressSection()->card(own));

    // This device's own request is Myself's, on the dashboard and in the shop alike.
    _director->engine()->adjustTokens(100, QStringLiteral("start"));
    QVERIFY(_director->engine()->redeemReward(kMovieNight, QString()));
    const QString ownRequest = _director->engine()->redemptions().first().id;
    auto* shop = new RewardManagerView(_director.get());
    _window->push(shop);
    // Reads the label anew on each call, because the same open shop has to change its count as the
    // selector moves from Myself to Kit.
    const auto shopCount = [shop] { return shop->redemptions()->findChild<QLabel*>("pendingHeader")->text(); };
    QCOMPARE(shopCount(), QStringLiteral("PENDING APPROVALS (1)"));
    choosePlayer(*_kit);
    // Kit has nothing pending, so a request shown while Kit is active could only be one wrongly
    // carried over from elsewhere.
    QVERIFY(_kit->engine->pendingRedemptions().isEmpty());
    QVERIFY(shownRequestIds().isEmpty());
    // isVisibleTo(_view) ignores whether the dashboard itself is on screen. With the shop pushed
    // on top, plain isVisible() could be false for that reason alone and would say nothing about
    // the section.
    QVERIFY(!_view->requestsSection()->isVisibleTo(_view));
    QCOMPARE(shopCount(), QStringLiteral("PENDING APPROVALS (0)"));
    chooseEntry(QStringLiteral("Myself (This Device)"));
    QCOMPARE(_view->requestsSection()->cards().size(), 1);
    QCOMPARE(_view->requestsSection()->cards().first()->request().id, ownRequest);
    _director->engine()->approveRedemption(ownRequest);
    // Decided, it is in Myself's history, and in no Player's.
    QTRY_VERIFY(historyIds(shop).contains(ownRequest));
    // Besides the missing own request, each id in a Player's history must be one that the
    // Director's mirror of that Player knows as decided. This ties the list to the right Player
    // even when its entries come from earlier cases.
    for (LinkStack* player : {_sam.get(), _kit.get()}) {
        choosePlayer(*player);
        QVERIFY(!historyIds(shop).contains(ownRequest));
        const DirectorMirror& mirror =
            _director->sync()->orderLink()->mirrorOf(_director->partners()->findContactByCode(player->code())->id);
        for (const QString& id : historyIds(shop))
            QVERIFY(mirror.hasDecided(id));
    }
    _window->pop();
}

void TestDirectorTwoPlayers::aRejectDialogActsOnThePlayerItShows() {
    choosePlayer(*_kit);
    const QString kitId = dispatchFirstLibraryDirective();
    QVERIFY(submitProof(*_kit, kitId) == kitId);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(kitId) != nullptr, 5000);
    // The card is used before the active Player changes; afterwards the panel stands for Sam, and
    // the last check asks for it by id again.
    ProofReviewCard* card = _view->reviewPanel()->card(kitId);
    QVERIFY(card->findChild<QLabel*>("reviewPlayer")->isVisibleTo(card));
    QCOMPARE(card->findChild<QLabel*>("reviewPlayer")->text(), QStringLiteral("From Kit"));
    CLICK_AS(QPushButton, card, "reviewReject");
    auto* dialog = qobject_cast<RejectProofDialog*>(topPanel());
    QVERIFY(dialog);

    // Another Player becomes active while the dialog is open.
    const PartnerContact samOnDirector = *_director->partners()->findContactByCode(_sam->code());
    // The switch is made in the partner service while the dialog stays open, so the press below
    // runs with Sam active. It still has to return Kit's proof.
    _director->partners()->setActivePartner(samOnDirector.id);
    QCOMPARE(_director->partners()->activePartner().pairingCode, _sam->code());
    CLICK_AS(QPushButton, dialog, "rejectReturn");
    // Read from Kit's engine, since the id belongs to Kit's copy and Sam's engine has no order
    // under it.
    const QString title = orderWithId(*_kit->engine, kitId)->order.title;
    QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Returned \"%1\" to active queue.").arg(title), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_kit->engine, kitId)->status, OrderStatus::active, 5000);
    // The review panel shows the active Player's proofs. With Sam active Kit's card would be
    // absent anyway, so Kit is chosen again before checking that it is gone.
    choosePlayer(*_kit);
    QTRY_VERIFY_WITH_TIMEOUT(!_view->reviewPanel()->card(kitId), 5000);
}

void TestDirectorTwoPlayers::staleDoubledAndForeignAnswersChangeNothing() {
    // A copy of the contact, with the code and secret that sendRawAnswer() needs to write to Sam
    // directly.
    const PartnerContact samOnDirector = *_director->partners()->findContactByCode(_sam->code());
    // Once Sam has taken in every answer sent, nothing of the request has changed.
    QStringList sent;
    const auto unchanged = [&](const QString& id, RedemptionStatus status, qint64 tokens, qsizetype history) {
        // Guards the wait that follows: an empty list would satisfy all_of at once, and an empty
        // id stands for a message the relay did not take.
        QVERIFY(!sent.isEmpty() && !sent.contains(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(sent.begin(), sent.end(),
                        [&](const QString& message) { return _sam->sync->incoming()->isProcessed(message); }),
            5000);
        // Emptied so that the next group waits for its own messages; the guard above then also
        // catches a group that sent none.
        sent.clear();
        // The balance alone would miss a refund followed by an equal deduction, so the length of
        // the token history is compared as well.
        QCOMPARE(redemptionWithId(*_sam->engine, id)->status, status);
        QCOMPARE(_sam->engine->stats().tokens, tokens);
        QCOMPARE(_sam->engine->stats().history.size(), history);
    };

    // Decided on the Player's device before the answer came: a refusal refunds nothing.
    const QString decided = redeem(*_sam, QString());
    _sam->engine->approveRedemption(decided);
    // The baseline is taken after the approval on Sam's device, so whatever the late refusal
    // changed would show against it.
    qint64 tokens = _sam->engine->stats().tokens;
    qsizetype history = _sam->engine->stats().history.size();
    sent.append(sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::rejectRedemption, decided));
    unchanged(decided, RedemptionStatus::approved, tokens, history);

    // A second refusal of one already refused refunds once.
    const QString declined = redeem(*_sam, QString());
    sent.append(sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::rejectRedemption, declined));
    // The first refusal has to take effect before the new baseline is read. The balance then
    // contains the one rightful refund, and the two answers sent next may not add to it or turn
    // the refusal into an approval.
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, declined)->status, RedemptionStatus::rejected, 5000);
    tokens = _sam->engine->stats().tokens;
    history = _sam->engine->stats().history.size();
    sent.append(sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::rejectRedemption, declined));
    sent.append(sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::approveRedemption, declined));
    unchanged(declined, RedemptionStatus::rejected, tokens, history);

    // A contact that is not Sam's Director cannot answer Sam's requests.
    QVERIFY(pairStacks(*_sam, *_kit, PartnerRole::submissive));
    // Renews Sam's subscriptions now that Kit is a contact too, so that Kit's answers are received
    // and refused rather than simply never heard.
    QCoro::waitFor(_sam->sync->resubscribeAllTopics());
    const QString pending = redeem(*_sam, QString());
    tokens = _sam->engine->stats().tokens;
    history = _sam->engine->stats().history.size();
    // Kit uses the contact and secret of a real pairing with Sam, so the messages can be read.
    // unchanged() waits until Sam has processed them, which shows that the request stays pending
    // because of who sent the answers.
    const PartnerContact samOnKit = *_kit->contactFor(*_sam);
    sent.append(sendRawAnswer(*_kit->sync, samOnKit, SyncMessageType::rejectRedemption, pending));
    sent.append(sendRawAnswer(*_kit->sync, samOnKit, SyncMessageType::approveRedemption, pending));
    unchanged(pending, RedemptionStatus::pending, tokens, history);
}

void TestDirectorTwoPlayers::verdictsAndRecallSayWhenNotDelivered_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("approve") << QStringLiteral("approve");
    QTest::newRow("reject") << QStringLiteral("reject");
    QTest::newRow("recall") << QStringLiteral("recall");
}

// Each verdict is tried twice with the same press: first against a relay that refuses, then
// against one that accepts. In between, a fresh report from Sam has to leave the card where it
// was.
void TestDirectorTwoPlayers::verdictsAndRecallSayWhenNotDelivered() {
    QFETCH(QString, action);
    choosePlayer(*_sam);
    const QString id = dispatchFirstLibraryDirective();
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_sam->engine, id).has_value(), 5000);
    const QString title = orderWithId(*_sam->engine, id)->order.title;
    const bool recall = action == QLatin1String("recall");
    if (!recall) {
        QVERIFY(submitProof(*_sam, id) == id);
        QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(id) != nullptr, 5000);
    }
    // The notice of the dispatch has to appear before it can be dismissed. Skipping this wait
    // could let it turn up during the press and break the check for an empty notice.
    QTRY_VERIFY_WITH_TIMEOUT(notice().startsWith(QStringLiteral("Dispatched")), 5000);
    if (FloatingNotice* shown = FloatingNotice::current(_window.get()))
        shown->dismiss();
    QTRY_VERIFY(notice().isEmpty());
    // Under review for approve and reject, still running for recall. Comparing with this value
    // after the refusal covers the three rows without naming a status.
    const OrderStatus before = orderWithId(*_sam->engine, id)->status;

    // The relay refuses, slowly: nothing is claimed, and the card stays for another try.
    _relay->setPublishAnswerDelayMs(600);
    _relay->setPublishStatus(503);
    // Called twice, and for a rejection the calls differ. The first opens the dialog and types the
    // reason; the second finds it still open and just presses the button, so the reason delivered
    // is the one kept from the first try.
    const auto press = [&] {
        if (action == QLatin1String("approve")) {
            CLICK_AS(QPushButton, _view->reviewPanel()->card(id), "reviewApprove");
        } else if (recall) {
            CLICK_AS(QPushButton, _view->inProgressSection()->card(id), "progressRecall");
        } else {
            auto* dialog = qobject_cast<RejectProofDialog*>(topPanel());
            if (!dialog) {
                CLICK_AS(QPushButton, _view->reviewPanel()->card(id), "reviewReject");
                dialog = qobject_cast<RejectProofDialog*>(topPanel());
                QVERIFY(dialog);
                QTest::keyClicks(dialog->reasonField(), QStringLiteral("Blurry"));
            }
            CLICK_AS(QPushButton, dialog, "rejectReturn");
        }
    };
    press();
    QVERIFY(notice().isEmpty());
    const QString notDelivered = recall ? deliverynotice::recallNotDelivered(title, QStringLiteral("Sam"))
                                        : deliverynotice::verdictNotDelivered(title, QStringLiteral("Sam"));
    QTRY_COMPARE_WITH_TIMEOUT(notice(), notDelivered, 5000);
    if (recall) {
        QVERIFY(_view->inProgressSection()->card(id));
    } else {
        QVERIFY(_view->reviewPanel()->card(id));
        // The button has to be usable again after the refusal, otherwise the card would stay
        // without a way to retry.
        QCOMPARE(_view->reviewPanel()->card(id)->findChild<QPushButton*>("reviewApprove")->isEnabled(), true);
    }
    if (action == QLatin1String("reject")) {
        // The dialog stays with its reason.
        auto* dialog = qobject_cast<RejectProofDialog*>(topPanel());
        QVERIFY(dialog);
        QCOMPARE(dialog->reasonField()->toPlainText(), QStringLiteral("Blurry"));
    }
    // The relay takes messages again. Sam still holds it as it was, says its
    // next report, and the dashboard agrees.
    _relay->setPublishStatus(0);
    _relay->setPublishAnswerDelayMs(0);
    QCOMPARE(orderWithId(*_sam->engine, id)->status, before);
    // The extra token makes the next report recognisable: with 70 before, no report shows 71 until
    // this one. Once the Director has that balance, it has also taken in the directives reported
    // along with it.
    _sam->engine->adjustTokens(1, QStringLiteral("marker"));
    const qint64 marked = _sam->engine->stats().tokens;
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*_sam->sync));
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync()->orderLink()->remoteTokens(), marked, 5000);
    // The report has just told the Director once more what Sam holds, so a card that vanished now
    // would mean that the refused action had been counted as done.
    QVERIFY(recall ? _view->inProgressSection()->card(id) != nullptr : _view->reviewPanel()->card(id) != nullptr);

    // The same press goes through now.
    press();
    if (action == QLatin1String("approve")) {
        QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_sam->engine, id)->status, OrderStatus::completed, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!_view->reviewPanel()->card(id), 5000);
    } else if (recall) {
        // The notice comes after the relay's answer, and the card has to be gone by then. Sam's
        // copy goes later, when the message arrives, so that check waits.
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Recalled \"%1\" and cleared from queue.").arg(title), 5000);
        QVERIFY(!_view->inProgressSection()->card(id));
        QTRY_VERIFY_WITH_TIMEOUT(!orderWithId(*_sam->engine, id).has_value(), 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Returned \"%1\" to active queue.").arg(title), 5000);
        QVERIFY(!topPanel());
        QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_sam->engine, id)->status, OrderStatus::active, 5000);
        // Sam receives the reason typed before the refusal, which shows that the retry sent the
        // dialog's contents and not an empty note.
        QCOMPARE(orderWithId(*_sam->engine, id)->directorNote, std::optional<QString>(QStringLiteral("Blurry")));
    }
}

void TestDirectorTwoPlayers::dialogsKeepTheirPlayer_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("change");
    // Three dialogs with three kinds of change give nine rows. Each row restores the contacts at
    // its end, because the next one starts from Sam and Kit both unblocked.
    for (const char* dialog : {"tokens", "order", "quest"})
        for (const char* change : {"selector", "block", "pairing"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(dialog), QLatin1String(change))))
                << QString::fromLatin1(dialog) << QString::fromLatin1(change);
}

void TestDirectorTwoPlayers::dialogsKeepTheirPlayer() {
    QFETCH(QString, dialog);
    QFETCH(QString, change);
    PartnerService* partners = _director->partners();
    // Copies, so the ids remain usable while contacts are blocked, added and deleted below.
    const PartnerContact samOnDirector = *partners->findContactByCode(_sam->code());
    const PartnerContact kitOnDirector = *partners->findContactByCode(_kit->code());
    // Opened for Sam; by a pairing, for Kit while Sam is blocked (the dashboard stands for Kit).
    LinkStack* owner = _sam.get();
    LinkStack* other = _kit.get();
    if (change == QLatin1String("pairing")) {
        // Blocking the active contact passes the active choice on to Kit. The dialog is then
        // opened for Kit, so the two pointers are swapped, and from here on owner means whoever
        // the dialog was opened for.
        partners->setBlocked(samOnDirector.id, true);
        QCOMPARE(partners->activePartner().id, kitOnDirector.id);
        std::swap(owner, other);
    } else {
        choosePlayer(*_sam);
    }
    const QString ownerName = owner->sync->nickname();
    const QList<qint64> tokens = tokensOf({owner, other});

    Quest quest = _director->quests()->presetQuests().first();
    quest.id = newUuid();
    // The title contains the kind of change, as in "Posture check block". Directives stay with the
    // Players between rows, and a fixed title would let one from an earlier row satisfy or spoil
    // the checks.
    const QString directive = QStringLiteral("Posture check ") + change;
    QWidget* panel = nullptr;
    if (dialog == QLatin1String("tokens")) {
        CLICK_AS(QPushButton, _view, "dashboardAdjustTokens");
        auto* tokensDialog = qobject_cast<TokenAdjustmentDialog*>(topPanel());
        QVERIFY(tokensDialog);
        QCOMPARE(tokensDialog->findChild<QLabel*>("tokenRecipient")->text(),
                 TokenAdjustmentDialog::recipientLine(*partners->findContactByCode(owner->code())));
        QTest::keyClicks(tokensDialog->findChild<QLineEdit*>("tokenQuantity"), QStringLiteral("3"));
        panel = tokensDialog;
    } else if (dialog == QLatin1String("order")) {
        CLICK_AS(QPushButton, _view, "dashboardDispatch");
        auto* orderDialog = qobject_cast<OrderDispatchDialog*>(topPanel());
        QVERIFY(orderDialog);
        CLICK(orderDialog, "dispatchTabCustom");
        QTest::keyClicks(orderDialog->findChild<QLineEdit*>("customTitle"), directive);
        panel = orderDialog;
    } else {
        auto* questDialog = QuestDispatchDialog::open(_view, _director.get(), quest);
        QVERIFY(questDialog);
        QCOMPARE(questDialog->recipientBox()->currentText(),
                 QStringLiteral("%1 (%2)").arg(ownerName, partners->findContactByCode(owner->code())->pairingCode));
        panel = questDialog;
    }

    // While it is open, the active Player changes.
    std::unique_ptr<LinkStack> lee;
    if (change == QLatin1String("selector")) {
        partners->setActivePartner(kitOnDirector.id);
    } else if (change == QLatin1String("block")) {
        partners->setBlocked(samOnDirector.id, true);
    } else {
        lee = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
        QVERIFY(lee->start());
        lee->sync->setNickname(QStringLiteral("Lee"));
        QVERIFY(pairWith(*lee));
        // A new contact takes the active choice only when there is none.
        QCOMPARE(partners->activePartner().id, kitOnDirector.id);
    }
    // For the selector and block rows this makes sure that the active Player really changed. If
    // Sam were still active, a dialog that followed the selector would pass unnoticed.
    QVERIFY(partners->activePartner().pairingCode != _sam->code() || change == QLatin1String("pairing"));
    // Read after the change, so it shows whether the open dialog still names the Player it was
    // opened for.
    const QString recipientLine =
        dialog == QLatin1String("order") ? qobject_cast<OrderDispatchDialog*>(panel)->recipientLine() : QString();
    if (dialog == QLatin1String("order"))
        QCOMPARE(recipientLine, QStringLiteral("Dispatching directive to ") + ownerName);

    if (dialog == QLatin1String("tokens"))
        CLICK_AS(QPushButton, panel, "tokenApply");
    else if (dialog == QLatin1String("order"))
        CLICK(panel, "customDispatch");
    else
        CLICK_AS(QPushButton, panel, "questDispatchConfirm");

    // Blocking is the one change that cuts off the owner itself. In the other rows the owner can
    // still be written to and has to receive what the dialog sends.
    const bool reachable = change != QLatin1String("block");
    if (!reachable) {
        // Sam is blocked now: nothing goes to Kit instead, and the notice says so.
        QTRY_COMPARE_WITH_TIMEOUT(notice(), deliverynotice::unreachable(ownerName), 5000);
        // Unblocked as soon as the notice has been checked, since choosePlayer() at the end needs
        // Sam back in the selector.
        partners->setBlocked(samOnDirector.id, false);
    } else if (dialog == QLatin1String("tokens")) {
        QTRY_COMPARE_WITH_TIMEOUT(
            notice(), TokenAdjustmentDialog::adjustedNotice(3, TokenAdjustmentDialog::kBonusReason, ownerName), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(owner->engine->stats().tokens, tokens.at(0) + 3, 5000);
    } else if (dialog == QLatin1String("order")) {
        QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Dispatched \"%1\" to %2!").arg(directive, ownerName), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(owner->engine->activeOrders().begin(), owner->engine->activeOrders().end(),
                                             [&](const ActiveOrder& order) { return order.order.title == directive; }),
                                 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(notice(),
                                  QStringLiteral("Dispatched quest \"%1\" to %2!").arg(quest.title, ownerName), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(owner->quests->activeQuest() && owner->quests->activeQuest()->quest.id == quest.id,
                                 5000);
    }
    // The other Player (and Lee) got nothing of it.
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*other->sync));
    // The other Player's balance is compared with the snapshot taken before the dialog opened, so
    // tokens sent to the wrong device would show.
    QCOMPARE(other->engine->stats().tokens, tokens.at(1));
    for (LinkStack* bystander : {other, lee.get()}) {
        if (!bystander)
            continue;
        QVERIFY(std::none_of(bystander->engine->activeOrders().begin(), bystander->engine->activeOrders().end(),
                             [&](const ActiveOrder& order) { return order.order.title == directive; }));
        QVERIFY(!bystander->quests->activeQuest() || bystander->quests->activeQuest()->quest.id != quest.id);
    }
    if (!reachable)
        QCOMPARE(owner->engine->stats().tokens, tokens.at(0));
    // Undoes the pairing row's set-up: Lee's contact is removed before the stack goes out of
    // scope, and Sam, blocked since the start of the row, becomes reachable again.
    if (lee) {
        partners->deleteContact(partners->findContactByCode(lee->code())->id);
        partners->setBlocked(samOnDirector.id, false);
    }
    // The dialogs left open (where nothing went out) are cancelled.
    while (OverlayPanel* open = OverlayDialogHost::of(_view)->topPanel()) {
        // Closing may take a while, so the loop waits until this panel is no longer on top before
        // looking again. Otherwise it would call done() repeatedly on the same one.
        open->done();
        QTRY_VERIFY(OverlayDialogHost::of(_view)->topPanel() != open);
    }
    choosePlayer(*_sam);
}

void TestDirectorTwoPlayers::anAnswerOutlivesARestart() {
    choosePlayer(*_sam);
    for (const ActiveRedemption& old : _sam->engine->pendingRedemptions())
        _sam->engine->approveRedemption(old.id);
    const QString request = redeem(*_sam, QStringLiteral("Before the restart?"));
    QTRY_COMPARE_WITH_TIMEOUT(shownRequestIds(), QStringList{request}, 5000);
    // What Sam reports while the request waits, and Sam's figures then.
    const std::optional<ActiveRedemption> asked = redemptionWithId(*_sam->engine, request);
    // Sam's balance while the request is still open. It goes into the late report below and is
    // compared again at the end, when a refund would show as 30 more.
    const qint64 tokens = _sam->engine->stats().tokens;
    // Copied while Sam's services are running, because the late report is written in Sam's name
    // after they have been stopped.
    const QString samDevice = _sam->sync->deviceId();
    const PartnerContact samOnDirector = *_director->partners()->findContactByCode(_sam->code());

    // Sam goes offline; the Director grants; the Director restarts.
    _sam->stop();
    CLICK_AS(QPushButton, _view->requestsSection()->cards().first(), "requestGrant");
    // This notice means the relay has taken the grant, not that Sam has heard it. The restart has
    // to wait for it, or the answer might never leave the Director.
    QTRY_COMPARE_WITH_TIMEOUT(notice(), QStringLiteral("Granted \"%1\"!").arg(kMovieNight.title), 5000);
    restartDirector();
    // Taken after the restart, so the grant already published lies before it. The count at the end
    // is therefore expected to be 0, and a second answer sent by the new services would make it 1.
    const qsizetype since = _relay->published().size();

    // A report of Sam's made before it heard the answer arrives now.
    Json payload{{"tokens", tokens},
                 {"streak", 0},
                 {"activeOrders", Json::array()},
                 {"underReviewOrders", Json::array()},
                 {"pendingRedemptions", Json::array({asked->toJson()})}};
    // Sam is stopped and cannot send, so the report is built by hand. It has a new id and the
    // current time, while its contents still list the request as pending.
    const SyncMessage report{.id = newUuid(),
                             .type = SyncMessageType::sendState,
                             .senderId = samDevice,
                             .timestamp = QDateTime::currentDateTime(),
                             .payload = payload};
    // Marks the report as read with the secret of Sam's contact and received through the relay, so
    // it is handled as a report from that contact.
    const MessageOrigin origin{MessageOrigin::Key::contactSecret, samOnDirector.id, QStringLiteral("relay")};
    QCoro::waitFor(SyncServiceTestAccess::handleSyncMessage(*_director->sync(), report, origin));
    QCOMPARE(_director->sync()->orderLink()->remoteTokens(), tokens);  // the report was taken in
    // No card, no buttons, no second answer.
    QVERIFY(shownRequestIds().isEmpty());
    // The restarted Director knows of its answer from the store alone, as Sam has not confirmed
    // it. That record is what keeps the late report from bringing the request back.
    QVERIFY(_director->sync()->orderLink()->hasAnsweredRedemption(request));
    QVERIFY(!QCoro::waitFor(_director->sync()->orderLink()->answerReportedRedemption(request, false)));
    auto* shop = new RewardManagerView(_director.get());
    _window->push(shop);
    QVERIFY(!shop->redemptions()->card(request));
    // value(0) gives an empty string for an empty history, so a lost entry fails the comparison
    // instead of reading out of range.
    QCOMPARE(historyIds(shop).value(0), request);
    QCOMPARE(shop->redemptions()->historyModel()->index(0, 0).data(RecentRedemptionsModel::statusRole).toInt(),
             int(RedemptionStatus::approved));
    _window->pop();
    QVERIFY(notice().isEmpty());

    // Sam comes back: granted, nothing refunded, one answer sent in all.
    QVERIFY(_sam->restart());
    // The settings made in initTestCase() are applied again to the sync service Sam has after the
    // restart.
    shortenReports(*_sam->sync);
    _sam->sync->orderLink()->repeatDispatchSeconds = 0;
    // The grant was published while Sam was offline, so it reaches Sam from the relay only now,
    // without the Director sending it again.
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, request)->status, RedemptionStatus::approved, 5000);
    QCOMPARE(_sam->engine->stats().tokens, tokens);
    QCOMPARE(answersPublishedTo(*_sam, since), 0);
}

// Compares what the dashboard and shop show before and after a restart. It uses the decided
// requests of earlier cases and leaves both Players stopped, so no case that needs them can
// follow.
void TestDirectorTwoPlayers::figuresAndHistoryOutliveARestart() {
    const PartnerContact samOnDirector = *_director->partners()->findContactByCode(_sam->code());
    const PartnerContact kitOnDirector = *_director->partners()->findContactByCode(_kit->code());
    // Figures of their own for each: Sam with a streak, Kit with a balance apart.
    _sam->engine->adjustTokens(7, QStringLiteral("more"));
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*_sam->sync));
    QCoro::waitFor(OrderLinkTestAccess::doBroadcastNow(*_kit->sync));
    const qint64 samTokens = _sam->engine->stats().tokens;
    const qint64 kitTokens = _kit->engine->stats().tokens;
    // Equal balances would hide a mix-up between the two Players after the restart.
    QVERIFY(samTokens != kitTokens);
    // Both reports have to be in the Director's mirrors before it is restarted, because figures it
    // has not received cannot be in its store.
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync()->orderLink()->mirrorOf(samOnDirector.id).remoteTokens, samTokens, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_director->sync()->orderLink()->mirrorOf(kitOnDirector.id).remoteTokens, kitTokens, 5000);
    choosePlayer(*_sam);
    const QString samLine = QStringLiteral("Submissive Balance: %1 Tokens • %2 Day Streak")
                                .arg(samTokens)
                                .arg(_sam->engine->stats().currentStreakDays);
    QCOMPARE(balanceLine(), samLine);
    const QString kitLine = QStringLiteral("Submissive Balance: %1 Tokens • %2 Day Streak")
                                .arg(kitTokens)
                                .arg(_kit->engine->stats().currentStreakDays);
    auto* shop = new RewardManagerView(_director.get());
    _window->push(shop);
    // Copied as a list of ids, as the page it was read from is popped and the services behind it
    // are replaced.
    const QStringList samHistory = historyIds(shop);
    QVERIFY(samHistory.size() >= 2);  // the grant and the decline above, at least
    _window->pop();

    // The Players go offline; the Director restarts and hears nothing from them.
    _sam->stop();
    // Both Players are stopped before the Director restarts, so no report can supply the figures
    // again and what appears afterwards comes from the store.
    _kit->stop();
    restartDirector();
    // The active choice is part of what has to survive: the balance line and the history compared
    // next are those of the active Player.
    QCOMPARE(_director->partners()->activePartner().id, samOnDirector.id);
    QCOMPARE(balanceLine(), samLine);
    shop = new RewardManagerView(_director.get());
    _window->push(shop);
    QCOMPARE(historyIds(shop), samHistory);
    _window->pop();
    // Chosen by the text of the entry, because choosePlayer() would ask Kit's sync service for the
    // nickname and Kit is stopped.
    chooseEntry(QStringLiteral("Kit"));
    QCOMPARE(balanceLine(), kitLine);
}

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDirectorTwoPlayers)
#include "tst_director_two_players.moc"
