// A Director with two Players over the loopback relay, driven through the
// real dashboard: each Player's report, proofs, figures and requests stay
// that Player's; the same directive sent to both is reviewed, cleared and
// recalled for one without touching the other; privilege requests are
// answered across the devices.

#include "app/app_services.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "models/reward_item.h"
#include "platform/sqlite_preferences_store.h"
#include "support/director_app.h"
#include "support/link_stack.h"
#include "widgets/labelled_combo_box.h"
#include "support/test_relay.h"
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
#include "views/director/rewards/pending_redemption_card.h"
#include "views/director/rewards/redemptions_tab.h"
#include "views/director/rewards/reward_manager_view.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

std::optional<ActiveRedemption> redemptionWithId(const OrderEngine& engine, const QString& id) {
    for (const ActiveRedemption& redemption : engine.redemptions())
        if (redemption.id == id)
            return redemption;
    return std::nullopt;
}

const RewardItem kMovieNight{.title = QStringLiteral("Movie night"),
                             .description = QStringLiteral("Pick the film."),
                             .cost = 30,
                             .requiresDirectorApproval = true};

}  // namespace

using linktest::orderWithId;
using linktest::shortenReports;

class TestDirectorTwoPlayers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void eachPlayersReportShowsOnlyWhileItIsActive();
    void sameDirectiveToBothIsReviewedClearedAndRecalledApart();
    void grantAndDeclineReachThePlayersBalanceAndHistory();
    void staleDoubledAndForeignAnswersChangeNothing();

private:
    bool pairWith(LinkStack& player);
    void choosePlayer(const LinkStack& player);
    QString dispatchFirstLibraryDirective();
    QString submitProof(LinkStack& player, const QString& id);
    QString redeem(LinkStack& player, const QString& note);
    QString reviewsHeader() const { return _view->reviewPanel()->findChild<QLabel*>("reviewsHeader")->text(); }
    QString balanceLine() const { return _view->linkCard()->findChild<QLabel*>("linkBalanceLine")->text(); }
    QStringList shownRequestIds() const;
    void sendRawAnswer(SyncService& from, const PartnerContact& to, SyncMessageType type, const QString& redemptionId);

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<PreferencesStore> _store;
    std::unique_ptr<AppServices> _director;
    std::unique_ptr<LinkStack> _sam;
    std::unique_ptr<LinkStack> _kit;
    std::unique_ptr<PageStack> _window;
    DirectorDashboardView* _view = nullptr;
};

void TestDirectorTwoPlayers::initTestCase() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();

    _store = SqlitePreferencesStore::openInMemory();
    _director = directorapp::start(_store.get(), *_relay, QStringLiteral("Mistress"));
    QVERIFY(_director);

    _sam = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_sam->start());
    _sam->sync->setNickname(QStringLiteral("Sam"));
    shortenReports(*_sam->sync);
    _kit = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_kit->start());
    _kit->sync->setNickname(QStringLiteral("Kit"));
    shortenReports(*_kit->sync);
    QVERIFY(pairWith(*_sam));
    QVERIFY(pairWith(*_kit));
    QCoro::waitFor(_director->sync()->resubscribeAllTopics());
    QCoro::waitFor(_sam->sync->resubscribeAllTopics());
    QCoro::waitFor(_kit->sync->resubscribeAllTopics());
    _sam->engine->adjustTokens(100, QStringLiteral("start"));
    _kit->engine->adjustTokens(5, QStringLiteral("start"));

    _window = std::make_unique<PageStack>();
    _view = new DirectorDashboardView(_director.get());
    _window->setRootPage(_view);
    _window->resize(1000, 1400);
    _window->show();
    QApplication::processEvents();
    choosePlayer(*_sam);
}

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

// The active-submissive selector, worked by the keyboard as a user would.
void TestDirectorTwoPlayers::choosePlayer(const LinkStack& player) {
    QComboBox* selector = _view->linkCard()->selector();
    const int index = selector->findText(player.sync->nickname());
    QVERIFY(index >= 0);
    selector->setFocus();
    for (int step = 0; step < 10 && selector->currentIndex() < index; ++step)
        QTest::keyClick(selector, Qt::Key_Down);
    for (int step = 0; step < 10 && selector->currentIndex() > index; ++step)
        QTest::keyClick(selector, Qt::Key_Up);
    // The arrows only show the Players; Enter makes the one shown active.
    QTest::keyClick(selector, Qt::Key_Return);
    QCOMPARE(_director->partners()->activePartner().pairingCode, player.code());
    QApplication::processEvents();
}

QString TestDirectorTwoPlayers::dispatchFirstLibraryDirective() {
    QTest::mouseClick(_view->findChild<QPushButton*>("dashboardDispatch"), Qt::LeftButton);
    auto* dialog = qobject_cast<OrderDispatchDialog*>(OverlayDialogHost::of(_view)->topPanel());
    if (!dialog)
        return {};
    const QRect button = dialog->library()->delegate()->buttonRect(0, LibraryCardDelegate::Button::dispatch);
    QTest::mouseClick(dialog->library()->list()->viewport(), Qt::LeftButton, {}, button.center());
    const QList<ActiveOrder> mirror = _director->sync()->remoteActiveOrders();
    return mirror.isEmpty() ? QString() : mirror.first().id;
}

QString TestDirectorTwoPlayers::submitProof(LinkStack& player, const QString& id) {
    if (!QTest::qWaitFor([&] { return orderWithId(*player.engine, id).has_value(); }, 5000))
        return {};
    player.engine->submitOrCompleteOrder(id, QStringLiteral("Done as told"), std::nullopt);
    player.sync->sendProofForReview(*orderWithId(*player.engine, id));
    return id;
}

QString TestDirectorTwoPlayers::redeem(LinkStack& player, const QString& note) {
    if (!player.engine->redeemReward(kMovieNight, note))
        return {};
    return player.engine->redemptions().first().id;
}

QStringList TestDirectorTwoPlayers::shownRequestIds() const {
    QStringList ids;
    if (!_view->requestsSection()->isVisible())
        return ids;
    for (const PrivilegeRequestCard* card : _view->requestsSection()->cards())
        ids.append(card->request().id);
    return ids;
}

// An answer published directly, as a device that does not check first would.
void TestDirectorTwoPlayers::sendRawAnswer(SyncService& from, const PartnerContact& to, SyncMessageType type,
                                           const QString& redemptionId) {
    const SyncMessage message{.id = newUuid(),
                              .type = type,
                              .senderId = from.deviceId(),
                              .timestamp = QDateTime::currentDateTime(),
                              .payload = Json{{"redemptionId", redemptionId.toStdString()}}};
    QVERIFY(QCoro::waitFor(from.sendDirectToTopic(to.pairingCode, to.pairingSecret, message, from.relayHost())));
}

void TestDirectorTwoPlayers::eachPlayersReportShowsOnlyWhileItIsActive() {
    const QString samId = dispatchFirstLibraryDirective();
    QVERIFY(!samId.isEmpty());
    QVERIFY(submitProof(*_sam, samId) == samId);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(samId) != nullptr, 5000);
    QCOMPARE(reviewsHeader(), QStringLiteral("PENDING PROOF REVIEWS (1)"));
    const QString request = redeem(*_sam, QStringLiteral("Friday?"));
    QTRY_COMPARE_WITH_TIMEOUT(shownRequestIds(), QStringList{request}, 5000);
    const qint64 samTokens = _sam->engine->stats().tokens;
    QTRY_COMPARE_WITH_TIMEOUT(balanceLine(), QStringLiteral("Submissive Balance: %1 Tokens • 0 Day Streak").arg(samTokens),
                              5000);

    // Kit's ordinary report changes nothing of Sam's.
    QCoro::waitFor(_kit->sync->_doBroadcastNow());
    QTRY_VERIFY_WITH_TIMEOUT(_director->sync()->mirrorOf(_director->partners()->findContactByCode(_kit->code())->id)
                                     .remoteTokens == _kit->engine->stats().tokens,
                             5000);
    QApplication::processEvents();
    QCOMPARE(reviewsHeader(), QStringLiteral("PENDING PROOF REVIEWS (1)"));
    QCOMPARE(balanceLine(), QStringLiteral("Submissive Balance: %1 Tokens • 0 Day Streak").arg(samTokens));
    QCOMPARE(shownRequestIds(), QStringList{request});

    // With Kit active, Kit's figures and none of Sam's.
    choosePlayer(*_kit);
    QCOMPARE(reviewsHeader(), QStringLiteral("PENDING PROOF REVIEWS (0)"));
    QCOMPARE(balanceLine(),
             QStringLiteral("Submissive Balance: %1 Tokens • 0 Day Streak").arg(_kit->engine->stats().tokens));
    QVERIFY(shownRequestIds().isEmpty());
    QVERIFY(!_view->inProgressSection()->card(samId));

    choosePlayer(*_sam);
    QVERIFY(_view->reviewPanel()->card(samId));
    QCOMPARE(shownRequestIds(), QStringList{request});
    // Sam's review is still Sam's to approve.
    QTest::mouseClick(_view->reviewPanel()->card(samId)->findChild<QPushButton*>("reviewApprove"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_sam->engine, samId)->status, OrderStatus::completed, 5000);
}

void TestDirectorTwoPlayers::sameDirectiveToBothIsReviewedClearedAndRecalledApart() {
    choosePlayer(*_sam);
    const QString samId = dispatchFirstLibraryDirective();
    choosePlayer(*_kit);
    const QString kitId = dispatchFirstLibraryDirective();
    QVERIFY(!samId.isEmpty() && !kitId.isEmpty() && samId != kitId);
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_kit->engine, kitId).has_value(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_view->inProgressSection()->card(kitId)->state(), DeliveryState::confirmed, 5000);

    // Sam's proof leaves Kit's running copy in place.
    QVERIFY(submitProof(*_sam, samId) == samId);
    choosePlayer(*_sam);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(samId) != nullptr, 5000);
    choosePlayer(*_kit);
    QTRY_VERIFY_WITH_TIMEOUT(_view->inProgressSection()->card(kitId) != nullptr, 5000);
    QCOMPARE(_view->inProgressSection()->card(kitId)->state(), DeliveryState::confirmed);

    // Kit's proof does not overwrite Sam's review: both are approvable.
    QVERIFY(submitProof(*_kit, kitId) == kitId);
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(kitId) != nullptr, 5000);
    choosePlayer(*_sam);
    QVERIFY(_view->reviewPanel()->card(samId));
    QTest::mouseClick(_view->reviewPanel()->card(samId)->findChild<QPushButton*>("reviewApprove"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_sam->engine, samId)->status, OrderStatus::completed, 5000);
    choosePlayer(*_kit);
    QVERIFY(_view->reviewPanel()->card(kitId));
    QTest::mouseClick(_view->reviewPanel()->card(kitId)->findChild<QPushButton*>("reviewApprove"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_kit->engine, kitId)->status, OrderStatus::completed, 5000);

    // Clear on Sam's card leaves Kit's entry and Kit's confirmation.
    choosePlayer(*_sam);
    const QString samAgain = dispatchFirstLibraryDirective();
    choosePlayer(*_kit);
    const QString kitAgain = dispatchFirstLibraryDirective();
    QTRY_COMPARE_WITH_TIMEOUT(_view->inProgressSection()->card(kitAgain)->state(), DeliveryState::confirmed, 5000);
    choosePlayer(*_sam);
    QTRY_COMPARE_WITH_TIMEOUT(_view->inProgressSection()->card(samAgain)->state(), DeliveryState::confirmed, 5000);
    QTest::mouseClick(_view->inProgressSection()->card(samAgain)->findChild<QPushButton*>("progressClear"),
                      Qt::LeftButton);
    QVERIFY(!_view->inProgressSection()->card(samAgain));
    choosePlayer(*_kit);
    QVERIFY(_view->inProgressSection()->card(kitAgain));
    QCOMPARE(_view->inProgressSection()->card(kitAgain)->state(), DeliveryState::confirmed);

    // Recall on Kit's card withdraws Kit's copy only.
    QTest::mouseClick(_view->inProgressSection()->card(kitAgain)->findChild<QPushButton*>("progressRecall"),
                      Qt::LeftButton);
    QVERIFY(!_view->inProgressSection()->card(kitAgain));
    QTRY_VERIFY_WITH_TIMEOUT(!orderWithId(*_kit->engine, kitAgain).has_value(), 5000);
    QTest::qWait(300);
    QVERIFY(orderWithId(*_sam->engine, samAgain).has_value());
}

void TestDirectorTwoPlayers::grantAndDeclineReachThePlayersBalanceAndHistory() {
    choosePlayer(*_sam);
    for (const ActiveRedemption& old : _sam->engine->pendingRedemptions())
        _sam->engine->approveRedemption(old.id);
    const QString granted = redeem(*_sam, QStringLiteral("Saturday"));
    QTRY_COMPARE_WITH_TIMEOUT(shownRequestIds(), QStringList{granted}, 5000);
    PrivilegeRequestCard* card = _view->requestsSection()->cards().first();
    QVERIFY(card->findChild<QPushButton*>("requestGrant")->isEnabled());
    QTest::mouseClick(card->findChild<QPushButton*>("requestGrant"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, granted)->status, RedemptionStatus::approved, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(shownRequestIds().isEmpty(), 5000);

    // Declined from the Privilege Shop, with a reason: the Player is refunded.
    const QString declined = redeem(*_sam, QString());
    const qint64 afterRedeeming = _sam->engine->stats().tokens;
    auto* shop = new RewardManagerView(_director.get());
    _window->push(shop);
    QTRY_VERIFY_WITH_TIMEOUT(shop->redemptions()->card(declined) != nullptr, 5000);
    QCOMPARE(shop->redemptions()->findChild<QLabel*>("pendingHeader")->text(),
             QStringLiteral("PENDING APPROVALS (1)"));
    QTest::mouseClick(shop->redemptions()->card(declined)->findChild<QPushButton*>("pendingDecline"), Qt::LeftButton);
    QWidget* dialog = OverlayDialogHost::of(shop)->topPanel();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QWidget*>("declineReason"), QStringLiteral("Not this week"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("declineConfirm"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, declined)->status, RedemptionStatus::rejected, 5000);
    QCOMPARE(redemptionWithId(*_sam->engine, declined)->directorNote, std::optional<QString>(QStringLiteral("Not this week")));
    QCOMPARE(_sam->engine->stats().tokens, afterRedeeming + kMovieNight.cost);
    QCOMPARE(_sam->engine->stats().history.first().reason,
             QStringLiteral("Refund for declined: ") + kMovieNight.title);
    QTRY_VERIFY_WITH_TIMEOUT(!shop->redemptions()->card(declined), 5000);
    _window->pop();
}

void TestDirectorTwoPlayers::staleDoubledAndForeignAnswersChangeNothing() {
    const PartnerContact samOnDirector = *_director->partners()->findContactByCode(_sam->code());
    const auto unchanged = [this](const QString& id, RedemptionStatus status, qint64 tokens, qsizetype history) {
        QTest::qWait(500);
        QCOMPARE(redemptionWithId(*_sam->engine, id)->status, status);
        QCOMPARE(_sam->engine->stats().tokens, tokens);
        QCOMPARE(_sam->engine->stats().history.size(), history);
    };

    // Decided on the Player's device before the answer came: a refusal refunds nothing.
    const QString decided = redeem(*_sam, QString());
    _sam->engine->approveRedemption(decided);
    qint64 tokens = _sam->engine->stats().tokens;
    qsizetype history = _sam->engine->stats().history.size();
    sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::rejectRedemption, decided);
    unchanged(decided, RedemptionStatus::approved, tokens, history);

    // A second refusal of one already refused refunds once.
    const QString declined = redeem(*_sam, QString());
    sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::rejectRedemption, declined);
    QTRY_COMPARE_WITH_TIMEOUT(redemptionWithId(*_sam->engine, declined)->status, RedemptionStatus::rejected, 5000);
    tokens = _sam->engine->stats().tokens;
    history = _sam->engine->stats().history.size();
    sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::rejectRedemption, declined);
    sendRawAnswer(*_director->sync(), samOnDirector, SyncMessageType::approveRedemption, declined);
    unchanged(declined, RedemptionStatus::rejected, tokens, history);

    // A contact that is not Sam's Director cannot answer Sam's requests.
    QVERIFY(pairStacks(*_sam, *_kit, PartnerRole::submissive));
    QCoro::waitFor(_sam->sync->resubscribeAllTopics());
    const QString pending = redeem(*_sam, QString());
    tokens = _sam->engine->stats().tokens;
    history = _sam->engine->stats().history.size();
    const PartnerContact samOnKit = *_kit->contactFor(*_sam);
    sendRawAnswer(*_kit->sync, samOnKit, SyncMessageType::rejectRedemption, pending);
    sendRawAnswer(*_kit->sync, samOnKit, SyncMessageType::approveRedemption, pending);
    unchanged(pending, RedemptionStatus::pending, tokens, history);
}

QTEST_MAIN(TestDirectorTwoPlayers)
#include "tst_director_two_players.moc"
