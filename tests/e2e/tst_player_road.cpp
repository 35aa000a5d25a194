// The Player's main road end to end: a Director's installation dispatches a
// directive over the loopback relay; the Player's real dashboard shows its
// card; the Player submits proof with a photo by clicking through the proof
// dialog; the Director's installation holds it for review.

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/link_stack.h"
#include "support/test_relay.h"
#include "views/player/order_card.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/proof_submission_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <memory>

class TestPlayerRoad : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dispatchCardProofWithPhotoAndReview();

private:
    std::unique_ptr<TestRelay> _relay;
    std::unique_ptr<LinkEffects> _effects;
    std::unique_ptr<LinkStack> _director;
    std::unique_ptr<PreferencesStore> _playerStore;
    std::unique_ptr<AppServices> _player;
    std::unique_ptr<QWidget> _window;
    QTemporaryDir _dir;
};

void TestPlayerRoad::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
}

void TestPlayerRoad::cleanup() {
    ProofSubmissionDialog::imagePicker = {};
    _window.reset();
    _player.reset();
    _playerStore.reset();
    _director.reset();
    _effects.reset();
    _relay.reset();
}

void TestPlayerRoad::dispatchCardProofWithPhotoAndReview() {
    _director = std::make_unique<LinkStack>(_relay->host(), ConnectionRole::director);
    QVERIFY(_director->start());
    _director->sync->setNickname(QStringLiteral("Mistress"));

    // The Player is the whole application's services, as the window uses them.
    qputenv("QUENVIX_DEFAULT_RELAY", _relay->host().toUtf8());
    qputenv("QUENVIX_FALLBACK_RELAY", LinkStack::kClosedHost.toUtf8());
    _playerStore = SqlitePreferencesStore::openInMemory();
    _player = std::make_unique<AppServices>(_playerStore.get());
    QCoro::waitFor(_player->start());
    SyncService* playerSync = _player->sync();
    LinkStack::shortenTimers(*playerSync);
    playerSync->stateBroadcastPacer()->throttleMs = 100;
    playerSync->stateBroadcastPacer()->engineChangeDelayMs = 150;
    playerSync->setNickname(QStringLiteral("Pet"));
    playerSync->setAppRole(ConnectionRole::player);
    QTRY_COMPARE_WITH_TIMEOUT(playerSync->status(), ConnectionStatus::connected, 5000);

    // Pairing: the Director asks, the Player accepts.
    const QString playerCode = playerSync->pairingCode();
    QVERIFY(QCoro::waitFor(_director->sync->sendPairingRequest(playerCode, QString(), PartnerRole::submissive)));
    QTRY_VERIFY_WITH_TIMEOUT(!_player->partners()->pendingRequests().isEmpty(), 5000);
    QVERIFY(QCoro::waitFor(playerSync->acceptPairingRequest(_player->partners()->pendingRequests().first())));
    QTRY_VERIFY_WITH_TIMEOUT(_director->contactWithCode(playerCode).has_value(), 5000);
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(playerSync->resubscribeAllTopics());

    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    auto* dashboard = new PlayerDashboardView(_player.get(), _window.get());
    layout->addWidget(dashboard);
    _window->resize(900, 1000);
    _window->show();

    const OrderItem directive{.title = QStringLiteral("Outfit Check"),
                              .description = QStringLiteral("Photo before leaving."),
                              .verificationType = VerificationType::photoProof,
                              .rewardTokens = 20};
    QVERIFY(_director->sync->dispatchOrderToPlayer(directive, *_director->contactWithCode(playerCode)));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->orderCards().size(), 1, 5000);
    OrderCard* card = dashboard->orderCards().first();
    const QString id = card->activeOrderId();
    QCOMPARE(card->order().order.title, QStringLiteral("Outfit Check"));
    QCOMPARE(card->mainButton()->text(), QStringLiteral("Submit Proof"));

    // A camera-sized photo, picked through the (stand-in) file dialog.
    QImage photo(2400, 1800, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    QPainter(&photo).fillRect(600, 400, 900, 700, QColor(230, 180, 60));
    const QString path = _dir.filePath(QStringLiteral("outfit.jpg"));
    QVERIFY(photo.save(path, "JPEG", 90));
    ProofSubmissionDialog::imagePicker = [path](QWidget*, std::function<void(const QString&)> picked) { picked(path); };

    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    ProofSubmissionDialog* proof = nullptr;
    for (OverlayPanel* panel : OverlayDialogHost::of(_window.get())->panels())
        if (auto* found = qobject_cast<ProofSubmissionDialog*>(panel))
            proof = found;
    QVERIFY(proof);
    QVERIFY(proof->locked());
    QTest::mouseClick(proof->findChild<QPushButton*>("proofAttachButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(proof->photo().has_value() && !proof->isAttaching(), 5000);
    QTest::keyClicks(proof->findChild<QPlainTextEdit*>("proofNote"), QStringLiteral("Ready to go"));
    const QString sentPhoto = *proof->photo();
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(sentPhoto.toLatin1()), "JPEG").size(), QSize(800, 600));
    QTest::mouseClick(proof->findChild<QPushButton*>("proofSubmitButton"), Qt::LeftButton);

    QTRY_COMPARE(dashboard->reviewCards().size(), 1);
    QVERIFY(dashboard->orderCards().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const ActiveOrder& entry : _director->sync->remoteReviewOrders())
                if (entry.id == id)
                    return true;
            return false;
        }(),
        8000);
    ActiveOrder review;
    for (const ActiveOrder& entry : _director->sync->remoteReviewOrders())
        if (entry.id == id)
            review = entry;
    QCOMPARE(review.status, OrderStatus::underReview);
    QCOMPARE(review.submissionProof, std::optional<QString>(QStringLiteral("Ready to go")));
    QCOMPARE(review.proofImageBase64, std::optional<QString>(sentPhoto));
}

QTEST_MAIN(TestPlayerRoad)
#include "tst_player_road.moc"
