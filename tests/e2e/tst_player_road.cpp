// The Player's main road end to end: a Director's installation dispatches a
// directive over the loopback relay; the Player's real dashboard shows its
// card; the Player submits proof with a photo by clicking through the proof
// dialog; the Director's installation holds it for review.

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/state_broadcast_pacer.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/checked_widgets.h"
#include "support/link_stack.h"
#include "support/test_relay.h"
#include "views/player/order_card.h"
#include "views/player/player_dashboard_view.h"
#include "views/player/proof_submission_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

// Carries one directive from a Director to a Player and its proof back again. The Director is a
// bare LinkStack driven by calls, while the Player is a full AppServices with a real dashboard in
// a window, driven by clicks. init() prepares only the relay and the effects; the test builds the
// rest in the order relay settings, services, pairing, window. The members are pointers so that
// cleanup() can take them down in the opposite order of their dependence.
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
    // Holds the photo the picker hands out, and is deleted from disk together with the test
    // object.
    QTemporaryDir _dir;
};

void TestPlayerRoad::init() {
    _relay = std::make_unique<TestRelay>();
    QVERIFY(_relay->start());
    _effects = std::make_unique<LinkEffects>();
}

void TestPlayerRoad::cleanup() {
    // The picker is static and would outlive this test, so it is emptied here. After it the window
    // goes before the services its dashboard uses, the services before their store, and the relay
    // last.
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
    // Both variables are set before the services are created, so they are in place when those
    // start.
    qputenv("QUENVIX_FALLBACK_RELAY", LinkStack::kClosedHost.toUtf8());
    _playerStore = SqlitePreferencesStore::openInMemory();
    _player = std::make_unique<AppServices>(_playerStore.get());
    QCoro::waitFor(_player->start());
    SyncService* playerSync = _player->sync();
    LinkStack::shortenTimers(*playerSync);
    // In milliseconds. At 100 and 150, state reports have ample room within the waits of 5 and 8
    // seconds below.
    playerSync->orderLink()->stateBroadcastPacer()->throttleMs = 100;
    playerSync->orderLink()->stateBroadcastPacer()->engineChangeDelayMs = 150;
    playerSync->setNickname(QStringLiteral("Pet"));
    playerSync->setAppRole(ConnectionRole::player);
    QTRY_COMPARE_WITH_TIMEOUT(playerSync->status(), ConnectionStatus::connected, 5000);

    // Pairing: the Director asks, the Player accepts.
    const QString playerCode = playerSync->pairingCode();
    QVERIFY(
        QCoro::waitFor(_director->sync->pairing()->sendPairingRequest(playerCode, QString(), PartnerRole::submissive)));
    // The request comes in over the relay, and first() below needs a list that is not empty.
    QTRY_VERIFY_WITH_TIMEOUT(!_player->partners()->pendingRequests().isEmpty(), 5000);
    QVERIFY(
        QCoro::waitFor(playerSync->pairing()->acceptPairingRequest(_player->partners()->pendingRequests().first())));
    QTRY_VERIFY_WITH_TIMEOUT(_director->contactWithCode(playerCode).has_value(), 5000);
    // Both sides finish renewing their subscriptions before anything is dispatched to the new
    // partner.
    QCoro::waitFor(_director->sync->resubscribeAllTopics());
    QCoro::waitFor(playerSync->resubscribeAllTopics());

    _window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(_window.get());
    // The window owns the dashboard, so resetting the window in cleanup() deletes it as well.
    auto* dashboard = new PlayerDashboardView(_player.get(), _window.get());
    layout->addWidget(dashboard);
    _window->resize(900, 1000);
    _window->show();

    // No id is set here. The test takes it from the card that appears and finds the same order by
    // it on the Director's side.
    const OrderItem directive{.title = QStringLiteral("Outfit Check"),
                              .description = QStringLiteral("Photo before leaving."),
                              .verificationType = VerificationType::photoProof,
                              .rewardTokens = 20};
    QVERIFY(_director->sync->orderLink()->dispatchOrderToPlayer(directive, *_director->contactWithCode(playerCode)));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->orderCards().size(), 1, 5000);
    OrderCard* card = dashboard->orderCards().first();
    const QString id = card->activeOrderId();
    QCOMPARE(card->order().order.title, QStringLiteral("Outfit Check"));
    QCOMPARE(card->mainButton()->text(), QStringLiteral("Submit Proof"));

    // A large camera photo with heavy grain (what compresses worst), picked
    // through the (stand-in) file dialog.
    QImage photo(3200, 2400, QImage::Format_RGB32);
    // A fixed seed gives the same grain on each run, so the sizes checked below do not vary by
    // chance.
    QRandomGenerator grain(5);
    for (int y = 0; y < photo.height(); ++y) {
        // Format_RGB32 keeps each pixel as one 32-bit QRgb, which is what makes this cast valid.
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // bounded(128) gives 0 to 127, so n runs from -64 to 63. One value shifts all three
            // channels of a pixel.
            const int n = int(grain.bounded(128)) - 64;
            // The grain can push a channel out of range, hence the clamping. Red at x = 1600 is 40
            // + 95 = 135 before grain and stays within 71 to 198; at x = 0 it could fall to -24,
            // at the right edge (229) rise to 292.
            line[x] = qRgb(qBound(0, 40 + x * 190 / photo.width() + n, 255), qBound(0, 90 + n, 255),
                           qBound(0, 60 + y * 180 / photo.height() + n, 255));
        }
    }
    const QString path = _dir.filePath(QStringLiteral("outfit.jpg"));
    QVERIFY(photo.save(path, "JPEG", 92));
    // Guards the premise: the file alone is over the limit checked at the end, so it could not
    // travel unreduced.
    QVERIFY(QFileInfo(path).size() > 2'000'000);
    ProofSubmissionDialog::imagePicker = [path](QWidget*, std::function<void(const QString&)> picked) { picked(path); };

    QTest::mouseClick(card->mainButton(), Qt::LeftButton);
    ProofSubmissionDialog* proof = nullptr;
    // The dialog is found among the window's overlay panels by its type.
    for (OverlayPanel* panel : OverlayDialogHost::of(_window.get())->panels())
        if (auto* found = qobject_cast<ProofSubmissionDialog*>(panel))
            proof = found;
    QVERIFY(proof);
    QVERIFY(proof->locked());
    CLICK_AS(QPushButton, proof, "proofAttachButton");
    // Attaching goes on after the click, so both are awaited: a photo is there and the work on it
    // is over.
    QTRY_VERIFY_WITH_TIMEOUT(proof->photo().has_value() && !proof->isAttaching(), 5000);
    QTest::keyClicks(proof->findChild<QPlainTextEdit*>("proofNote"), QStringLiteral("Ready to go"));
    // Copied before submitting, to compare with what reaches the Director without relying on the
    // dialog any longer.
    const QString sentPhoto = *proof->photo();
    // Large enough to judge, small enough to travel.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(sentPhoto.toLatin1()), "JPEG").size(), QSize(1600, 1200));
    // This counts base64 characters, four for every three bytes: 1,048,576 of them hold at most
    // 786,432 bytes of JPEG.
    QVERIFY(sentPhoto.size() <= 1024 * 1024);
    CLICK_AS(QPushButton, proof, "proofSubmitButton");

    // On the Player's own dashboard the order moves from the open cards to the review cards, so it
    // must not show in both.
    QTRY_COMPARE(dashboard->reviewCards().size(), 1);
    QVERIFY(dashboard->orderCards().isEmpty());
    // A state report may list the review before the proof message brings its photo.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const ActiveOrder& entry : _director->sync->orderLink()->remoteReviewOrders())
                if (entry.id == id && entry.proofImageBase64)
                    return true;
            return false;
        }(),
        8000);
    ActiveOrder review;
    // The wait above has just seen this entry, and no events run in between, so it is still in the
    // list.
    for (const ActiveOrder& entry : _director->sync->orderLink()->remoteReviewOrders())
        if (entry.id == id)
            review = entry;
    QCOMPARE(review.status, OrderStatus::underReview);
    QCOMPARE(review.submissionProof, std::optional<QString>(QStringLiteral("Ready to go")));
    // The whole text is compared, so the photo arrives exactly as it was attached, not compressed
    // a second time.
    QCOMPARE(review.proofImageBase64, std::optional<QString>(sentPhoto));
    // Every publication, the proof and each state report that carries the
    // review, stays within the public relay's 2 MB.
    qsizetype largest = 0;
    // Covers both directions and everything since the relay started, pairing included.
    for (const TestRelay::Published& published : _relay->published())
        largest = std::max(largest, published.body.size());
    // The lower bound shows that a body big enough to contain the photo was among those measured;
    // without it, small messages alone would pass. The size is printed on failure.
    QVERIFY2(largest > sentPhoto.size() && largest < 2'000'000, qPrintable(QString::number(largest)));
}

QTEST_MAIN(TestPlayerRoad)
#include "tst_player_road.moc"
