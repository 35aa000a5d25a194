// The Director's real screens against a Player's installation over the
// loopback relay: dispatch from the library by clicking, the Player's
// acknowledgement turning the badge to confirmed, recall and clear, and a
// proof approved from its review card paying the Player.

#include "app/app_services.h"
#include "core/security/encryption_helper.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "models/sync_message.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/demo_profile.h"
#include "support/director_app.h"
#include "support/link_stack.h"
#include "support/nothing_happens.h"
#include "support/record_time.h"
#include "support/test_relay.h"
#include "views/director/directive_progress_card.h"
#include "views/director/directives_in_progress_section.h"
#include "views/director/director_dashboard_view.h"
#include "views/director/library_browser.h"
#include "views/director/library_card_delegate.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/proof_review_card.h"
#include "views/director/proof_review_panel.h"
#include "widgets/base64_image_view.h"
#include "widgets/chip.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/page_stack.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using linktest::orderWithId;
using linktest::shortenReports;

// Clicks through the Director's dashboard and watches the effect on two Player installations, Pet
// as the target and Other as a bystander. Relay, services and window are built once in
// initTestCase and shared, so the tests depend on their order: the second recalls the directive
// that the first dispatched. Each dispatch travels over the relay to the Player's engine, and the
// Player's messages come back to change the cards on the Director's view. Steps that cross the
// relay are therefore waited for, while purely local ones are checked at once.
class TestDirectorControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void dispatchByClickingIsConfirmedOnlyOnItsTarget();
    void recallWithdrawsAndClearSendsNothing();
    void approvingAProofPaysThePlayer();

private:
    bool pairWith(LinkStack& player);
    QString dispatchLibraryDirective(int row);
    DirectiveProgressCard* cardFor(const QString& id) const;
    int directorPublicationsSince(qsizetype index) const;

    // Declared so that destruction in reverse order takes the window first and the relay last, the
    // same order cleanupTestCase uses.
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    // The Director's services are started with a bare pointer to this store, so it has to outlive
    // them.
    std::unique_ptr<PreferencesStore> _store;
    std::unique_ptr<AppServices> _director;
    std::unique_ptr<LinkStack> _player;
    std::unique_ptr<LinkStack> _bystander;
    std::unique_ptr<PageStack> _window;
    DirectorDashboardView* _view = nullptr;
};

// The order matters: the relay must run before anyone starts, both Players must be paired before a
// contact can be made active, and the view is built last, on services that already know their
// partners.
void TestDirectorControl::initTestCase() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();

    // The Director is a whole application's services, pointed at the relay.
    _store = SqlitePreferencesStore::openInMemory();
    _director = directorapp::start(_store.get(), *_relay, QStringLiteral("Mistress"));
    QVERIFY(_director);

    _player = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_player->start());
    _player->sync->setNickname(QStringLiteral("Pet"));
    shortenReports(*_player->sync);
    _bystander = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::player);
    QVERIFY(_bystander->start());
    _bystander->sync->setNickname(QStringLiteral("Other"));
    shortenReports(*_bystander->sync);
    QVERIFY(pairWith(*_player));
    QVERIFY(pairWith(*_bystander));
    const std::optional<PartnerContact> pet = _director->partners()->findContactByCode(_player->code());
    // Pet becomes the active partner, so the directives dispatched below are addressed to Pet
    // although Other is paired as well.
    _director->partners()->setActivePartner(pet->id);
    // Each wait lasts until that side's task has finished, so no test begins with a subscription
    // still being renewed.
    QCoro::waitFor(_director->sync()->resubscribeAllTopics());
    QCoro::waitFor(_player->sync->resubscribeAllTopics());
    QCoro::waitFor(_bystander->sync->resubscribeAllTopics());

    _window = std::make_unique<PageStack>();
    _view = new DirectorDashboardView(_director.get());
    _window->setRootPage(_view);
    _window->resize(1000, 1200);
    _window->show();
    QApplication::processEvents();
}

void TestDirectorControl::cleanupTestCase() {
    _window.reset();
    _bystander.reset();
    _player.reset();
    _director.reset();
    _store.reset();
    _effects.reset();
    _relay.reset();
}

bool TestDirectorControl::pairWith(LinkStack& player) { return directorapp::pair(*_director, player); }

// Dispatches the library card at the given row and returns the new directive's id, or an empty
// string if the button, the dialog or the order is not there. The id is the first in the
// Director's list, so it belongs to this dispatch as long as earlier directives were recalled or
// cleared or new ones are put in front.
QString TestDirectorControl::dispatchLibraryDirective(int row) {
    if (!checkedwidgets::click<QPushButton>(_view, "dashboardDispatch"))
        return {};
    auto* dialog = qobject_cast<OrderDispatchDialog*>(OverlayDialogHost::of(_view)->topPanel());
    if (!dialog)
        return {};
    const QRect button = dialog->library()->delegate()->buttonRect(row, LibraryCardDelegate::Button::dispatch);
    QTest::mouseClick(dialog->library()->list()->viewport(), Qt::LeftButton, {}, button.center());
    const QList<ActiveOrder> mirror = _director->sync()->orderLink()->remoteActiveOrders();
    return mirror.isEmpty() ? QString() : mirror.first().id;
}

// Publications since `index` that open under a secret the two know and say
// the Director sent them.
int TestDirectorControl::directorPublicationsSince(qsizetype index) const {
    // Both sides' own secrets and those of the Director's contacts are tried, since a publication
    // does not tell which one it was encrypted with.
    QStringList secrets{_director->sync()->pairingSecret(), _player->sync->pairingSecret()};
    for (const PartnerContact& contact : _director->partners()->contacts())
        secrets << contact.pairingSecret;
    int count = 0;
    const QList<TestRelay::Published> published = _relay->published();
    for (qsizetype at = index; at < published.size(); ++at) {
        for (const QString& secret : secrets) {
            try {
                const QString plain = EncryptionHelper::decryptString(published.at(at).message, secret);
                const SyncMessage message =
                    SyncMessage::fromJson(nlohmann::ordered_json::parse(plain.toStdString()), recordTime());
                // The Player's reports open under the same secrets, so opening a message is not
                // enough and the sender decides. For one Director dispatch and two Player reports
                // the count is 1.
                if (message.senderId == _director->sync()->deviceId())
                    ++count;
                // Once a secret has opened the message the others are skipped, so no publication
                // is counted twice. A wrong secret or unreadable content throws instead and leads
                // on to the next secret; a publication that none of them opens is not counted.
                break;
            } catch (const std::exception&) {
            }
        }
    }
    return count;
}

DirectiveProgressCard* TestDirectorControl::cardFor(const QString& id) const {
    return _view->inProgressSection()->card(id);
}

void TestDirectorControl::dispatchByClickingIsConfirmedOnlyOnItsTarget() {
    const QString id = dispatchLibraryDirective(0);
    QVERIFY(!id.isEmpty());
    QVERIFY(cardFor(id));
    // Checked right after the click, before the event loop has had a chance to bring the Player's
    // answer, which is why this one is not a waiting comparison.
    QCOMPARE(cardFor(id)->state(), DeliveryState::pending);
    // Wait for the Player's engine first and the badge second: if the test fails, this tells a
    // lost directive from a lost confirmation.
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_player->engine, id).has_value(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(cardFor(id)->state(), DeliveryState::confirmed, 5000);
    QCOMPARE(cardFor(id)->findChild<Chip*>("progressState")->text(), QStringLiteral("Active on Submissive's Device"));
    // Addressed to Pet: the other Player never assigns it.
    waitToShowNothingHappens(400);
    QVERIFY(_bystander->engine->activeOrders().isEmpty());
}

void TestDirectorControl::recallWithdrawsAndClearSendsNothing() {
    // This is the directive left over from the test before; run alone, this test would find the
    // list empty.
    const QString first = _director->sync()->orderLink()->remoteActiveOrders().first().id;
    CLICK_AS(QPushButton, cardFor(first), "progressRecall");
    QTRY_VERIFY_WITH_TIMEOUT(!cardFor(first), 5000);  // once the relay took the recall
    QTRY_VERIFY_WITH_TIMEOUT(!orderWithId(*_player->engine, first).has_value(), 5000);

    const QString second = dispatchLibraryDirective(1);
    QTRY_COMPARE_WITH_TIMEOUT(cardFor(second)->state(), DeliveryState::confirmed, 5000);
    // A control for the zero expected below: if the helper could not recognise the Director's
    // messages, that zero would mean nothing.
    QVERIFY2(directorPublicationsSince(0) > 0, "the Director's earlier dispatches are recognised");
    // The position is taken before the click, so whatever Clear might publish falls inside the
    // range that is counted.
    const qsizetype before = _relay->published().size();
    CLICK_AS(QPushButton, cardFor(second), "progressClear");
    // Clear is local and takes the card away at once, unlike a recall, which has to wait for the
    // relay.
    QVERIFY(!cardFor(second));
    waitToShowNothingHappens(600);
    // The Player may go on reporting; nothing new may come from the Director.
    QVERIFY2(directorPublicationsSince(before) == 0, "Clear published a message from the Director");
    QVERIFY(orderWithId(*_player->engine, second).has_value());  // still the Player's
}

void TestDirectorControl::approvingAProofPaysThePlayer() {
    const QString id = dispatchLibraryDirective(2);
    QTRY_VERIFY_WITH_TIMEOUT(orderWithId(*_player->engine, id).has_value(), 5000);
    const qint64 reward = orderWithId(*_player->engine, id)->order.rewardTokens;
    // Read before the proof is submitted, so the final balance shows one payment: with 100 tokens
    // and a reward of 15, it must end at 115, neither 100 nor 130.
    const qint64 before = _player->engine->stats().tokens;
    _player->engine->submitOrCompleteOrder(id, QStringLiteral("Done as told"), DemoProfileWriter::demoPhotoBase64(2));
    // The order is looked up again after the submission, so the one sent for review reflects what
    // the submission changed.
    _player->sync->orderLink()->sendProofForReview(*orderWithId(*_player->engine, id));

    // A state report may list the review before the proof message brings its photo.
    QTRY_VERIFY_WITH_TIMEOUT(_view->reviewPanel()->card(id) && _view->reviewPanel()->card(id)->photo()->isVisible(),
                             5000);
    ProofReviewCard* card = _view->reviewPanel()->card(id);
    const qint64 ownTokens = _director->engine()->stats().tokens;
    CLICK_AS(QPushButton, card, "reviewApprove");
    // The approval has to travel to the Player, so its status is waited for; the balance is
    // compared after that, when the payment is due.
    QTRY_COMPARE_WITH_TIMEOUT(orderWithId(*_player->engine, id)->status, OrderStatus::completed, 5000);
    QCOMPARE(_player->engine->stats().tokens, before + reward);
    QCOMPARE(_director->engine()->stats().tokens, ownTokens);  // the Director's own balance is untouched
    // The card leaves the review panel once the proof is settled, and it may do so later than the
    // payment, so this is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!_view->reviewPanel()->card(id), 5000);
}

QTEST_MAIN(TestDirectorControl)
#include "tst_director_control.moc"
