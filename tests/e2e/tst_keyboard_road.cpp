// The main road by the keyboard alone, both installations in one process
// over the loopback relay, each in its whole window: the Director Tabs to
// "Dispatch Order", into the library and onto a card's "Dispatch Now"; the
// Player Tabs to "Submit Proof", opens the proof dialog with Space (the focus
// goes into it), Tabs to the note, types it and submits; the Director Tabs to "Approve &
// Reward" and presses it, and the focus stays in the dashboard (never on the
// role badge, where one more Space would switch the role).

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/director_app.h"
#include "support/link_stack.h"
#include "support/test_relay.h"
#include "views/director/library_browser.h"
#include "views/director/library_card_delegate.h"
#include "views/director/order_dispatch_dialog.h"
#include "views/director/proof_review_card.h"
#include "views/player/order_card.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/proof_submission_dialog.h"
#include "views/shell/app_role.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/app_style.h"
#include "widgets/overlay_dialog_host.h"

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Presses Tab in `window` until `reached` holds for the focused widget, at most
// a long round's worth of stops; the focused widget then, or null.
QWidget* tabUntil(QWidget* window, const std::function<bool(QWidget*)>& reached, int stops = 400) {
    for (int step = 0; step < stops; ++step) {
        QWidget* focus = window->focusWidget();
        if (focus && reached(focus))
            return focus;
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return nullptr;
}

QWidget* tabTo(QWidget* window, const QString& objectName) {
    return tabUntil(window, [&](QWidget* w) { return w->objectName() == objectName; });
}

bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

}  // namespace

class TestKeyboardRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dispatchProofAndReviewByKeysAlone();

private:
    std::unique_ptr<Quenvix> openRoot(AppServices* services, AppRole role);

    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<PreferencesStore> _directorStore;
    std::unique_ptr<AppServices> _director;
    std::unique_ptr<PreferencesStore> _playerStore;
    std::unique_ptr<AppServices> _player;
    std::unique_ptr<Quenvix> _directorWindow;
    std::unique_ptr<Quenvix> _playerWindow;
};

void TestKeyboardRoad::initTestCase() { QApplication::setStyle(new AppStyle); }

void TestKeyboardRoad::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
}

void TestKeyboardRoad::cleanup() {
    _directorWindow.reset();
    _playerWindow.reset();
    if (_player)
        _player->stop();
    if (_director)
        _director->stop();
    _player.reset();
    _director.reset();
    _playerStore.reset();
    _directorStore.reset();
    _effects.reset();
    _relay.reset();
}

std::unique_ptr<Quenvix> TestKeyboardRoad::openRoot(AppServices* services, AppRole role) {
    services->store()->setString(QString::fromLatin1(HomeScreen::roleKey), appRoleName(role));
    auto root = std::make_unique<Quenvix>(services);
    root->resize(900, 1000);
    root->show();
    return root;
}

void TestKeyboardRoad::dispatchProofAndReviewByKeysAlone() {
    _directorStore = SqlitePreferencesStore::openInMemory();
    _director = directorapp::start(_directorStore.get(), *_relay, QStringLiteral("Mistress"));
    QVERIFY(_director);

    qputenv("QUENVIX_DEFAULT_RELAY", _relay->host().toUtf8());
    _playerStore = SqlitePreferencesStore::openInMemory();
    _player = std::make_unique<AppServices>(_playerStore.get());
    QCoro::waitFor(_player->start());
    SyncService* playerSync = _player->sync();
    LinkStack::shortenTimers(*playerSync);
    linktest::shortenReports(*playerSync);
    linktest::shortenReports(*_director->sync());
    playerSync->setNickname(QStringLiteral("Pet"));
    playerSync->setAppRole(ConnectionRole::player);
    QTRY_COMPARE_WITH_TIMEOUT(playerSync->status(), ConnectionStatus::connected, 5000);

    const QString playerCode = playerSync->pairingCode();
    QVERIFY(QCoro::waitFor(
        _director->sync()->pairing()->sendPairingRequest(playerCode, QString(), PartnerRole::submissive)));
    QTRY_VERIFY_WITH_TIMEOUT(!_player->partners()->pendingRequests().isEmpty(), 5000);
    QVERIFY(
        QCoro::waitFor(playerSync->pairing()->acceptPairingRequest(_player->partners()->pendingRequests().first())));
    QTRY_VERIFY_WITH_TIMEOUT(_director->partners()->findContactByCode(playerCode).has_value(), 5000);
    _director->partners()->setActivePartner(_director->partners()->findContactByCode(playerCode)->id);

    _directorWindow = openRoot(_director.get(), AppRole::director);
    _playerWindow = openRoot(_player.get(), AppRole::player);
    QWidget* director = _directorWindow.get();
    QWidget* player = _playerWindow.get();

    // The Director: "Dispatch Order" by Tab and Space; the dialog takes the focus.
    QVERIFY(activate(director));
    QWidget* dispatchOrder = tabTo(director, QStringLiteral("dashboardDispatch"));
    QVERIFY(dispatchOrder);
    QTest::keyClick(dispatchOrder, Qt::Key_Space);
    auto* dispatchDialog = qobject_cast<OrderDispatchDialog*>(OverlayDialogHost::of(director)->topPanel());
    QVERIFY(dispatchDialog);
    QTRY_VERIFY(dispatchDialog->isAncestorOf(director->focusWidget()));
    LibraryBrowser* library = dispatchDialog->library();
    QVERIFY(library->list()->model()->rowCount() > 0);
    // Into the library, onto the first card, then its buttons: Tab is the way there.
    QVERIFY(tabTo(director, QStringLiteral("libraryList")));
    const int row = library->list()->currentIndex().row();
    QVERIFY(row >= 0);
    const QString title = library->results().at(row).order.title;
    // Enter on the card itself sends nothing on its own.
    QTest::keyClick(library->list(), Qt::Key_Return);
    QVERIFY(_director->sync()->orderLink()->remoteActiveOrders().isEmpty());
    if (QWidget* menu = QApplication::activePopupWidget())
        QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTest::keyClick(library->list(), Qt::Key_Tab);
    QCOMPARE(library->delegate()->focusedButton(), std::optional(LibraryCardDelegate::Button::customize));
    QTest::keyClick(library->list(), Qt::Key_Tab);
    QCOMPARE(library->delegate()->focusedButton(), std::optional(LibraryCardDelegate::Button::dispatch));
    QVERIFY(library->list()->hasFocus());
    QTest::keyClick(library->list(), Qt::Key_Return);
    QTRY_VERIFY(!OverlayDialogHost::of(director)->topPanel());

    // The Player: "Submit Proof" by Tab, the dialog by Space, the note typed where the focus is.
    auto* dashboard = player->findChild<PlayerDashboardView*>();
    QVERIFY(dashboard);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->orderCards().size(), 1, 8000);
    OrderCard* card = dashboard->orderCards().first();
    QCOMPARE(card->order().order.title, title);
    const QString id = card->activeOrderId();
    QVERIFY(activate(player));
    QVERIFY(tabUntil(player, [&](QWidget* w) { return w == card->mainButton(); }));
    QTest::keyClick(card->mainButton(), Qt::Key_Space);
    auto* proof = qobject_cast<ProofSubmissionDialog*>(OverlayDialogHost::of(player)->topPanel());
    QVERIFY(proof);
    auto* note = proof->findChild<QPlainTextEdit*>(QStringLiteral("proofNote"));
    QVERIFY(note);
    // The note has the focus as the dialog opens: typing goes straight into it.
    QTRY_COMPARE(player->focusWidget(), note);
    QTest::keyClicks(player->focusWidget(), QStringLiteral("Done by keys"));
    QCOMPARE(note->toPlainText(), QStringLiteral("Done by keys"));
    QWidget* submit = tabTo(player, QStringLiteral("proofSubmitButton"));
    QVERIFY(submit);
    QTest::keyClick(submit, Qt::Key_Space);

    // The Director: "Approve & Reward" by Tab and Space; the focus stays near.
    QTRY_VERIFY_WITH_TIMEOUT(director->findChild<ProofReviewCard*>(), 8000);
    QVERIFY(activate(director));
    QPointer<QWidget> approve = tabTo(director, QStringLiteral("reviewApprove"));
    QVERIFY(approve);
    QTest::keyClick(approve, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::optional<ActiveOrder> order = linktest::orderWithId(*_player->engine(), id);
            return !order || order->status == OrderStatus::completed;
        }(),
        8000);
    QTRY_VERIFY(!approve);
    QWidget* focus = director->focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus->objectName() != QLatin1String("roleBadge"), "the focus went to the role badge");
    QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
    const auto* badge = director->findChild<QWidget*>(QStringLiteral("roleBadge"));
    QVERIFY(badge);
    QVERIFY(!badge->isAncestorOf(focus));
}

QTEST_MAIN(TestKeyboardRoad)
#include "tst_keyboard_road.moc"
