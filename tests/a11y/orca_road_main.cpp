// quenvix-orca-road: the Player's whole window on a fresh profile, and a
// Director's installation in the same process, both on a loopback relay, for
// a client that drives the Player by X key events while Orca reads it
// (tests/a11y/orca_road.py). The Director acts when the client asks; the
// Player only ever gets X key events. Run under an X server with a window
// manager and the accessibility bus up; the client speaks to it over stdin
// and stdout:
//   in:  "FILES"     where the client finds the files to pick
//   out: "FILES <folder>"
//   in:  "PAIR"      the Director asks the Player to pair
//   out: "ASKED"
//   in:  "DISPATCH"  the Director sends the road's order to the Player
//   out: "DISPATCHED <title>"
//   in:  "APPROVE"   once a proof reached the Director, it approves it
//   out: "APPROVED"
//   in:  "CHATTED"   waits for a chat photo from the Player at the Director
//   out: "CHATTED <text>"
// Anything that goes wrong is said as "FAIL <what>". The window shows until
// stdin closes.

#include "a11y_program.h"
#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/chat_service.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/local_time_zone.h"
#include "platform/sqlite_preferences_store.h"
#include "support/director_app.h"
#include "support/line_commands.h"
#include "support/link_stack.h"
#include "support/test_relay.h"
#include "views/messenger/messenger_test_helpers.h"
#include "views/shell/app_role.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/accessible_roles.h"
#include "widgets/app_style.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

const QString kDirectorName = QStringLiteral("Mistress");
const QString kPlayerName = QStringLiteral("Pet");

// The order the road follows: an action timer to start, and proof with a photo.
OrderItem roadOrder() {
    return OrderItem{.title = QStringLiteral("Outfit Check"),
                     .description = QStringLiteral("Photo before leaving."),
                     .durationType = DurationType::actionTimer,
                     .actionDurationSeconds = 600,
                     .verificationType = VerificationType::photoProof,
                     .rewardTokens = 20};
}

class Road {
public:
    Road(AppServices* director, AppServices* player, QString files)
        : _director(director),
          _player(player),
          _files(std::move(files)),
          _lines([this](const QByteArray& command) { _run(command); }, [] { QCoreApplication::quit(); }) {}

private:
    void _say(const QString& line) { _lines.say(line); }

    void _run(const QByteArray& command) {
        if (command == "FILES")
            _say(QStringLiteral("FILES ") + _files);
        else if (command == "PAIR")
            _pair();
        else if (command == "DISPATCH")
            _dispatch();
        else if (command == "APPROVE")
            _approve();
        else if (command == "CHATTED")
            _chatted();
        else
            _say(QStringLiteral("FAIL unknown command ") + QString::fromUtf8(command));
    }

    void _pair() {
        const QString playerCode = _player->sync()->pairingCode();
        const bool sent = QCoro::waitFor(
            _director->sync()->pairing()->sendPairingRequest(playerCode, QString(), PartnerRole::submissive));
        _say(sent ? QStringLiteral("ASKED") : QStringLiteral("FAIL the pairing request was not sent"));
    }

    void _dispatch() {
        const QString playerCode = _player->sync()->pairingCode();
        const std::optional<PartnerContact> contact = _director->partners()->findContactByCode(playerCode);
        if (!contact) {
            _say(QStringLiteral("FAIL the Director holds no contact for the Player"));
            return;
        }
        _director->partners()->setActivePartner(contact->id);
        const OrderItem order = roadOrder();
        if (!_director->sync()->orderLink()->dispatchOrderToPlayer(order, *contact)) {
            _say(QStringLiteral("FAIL the order was not dispatched"));
            return;
        }
        const bool arrived = QTest::qWaitFor([this] { return !_player->engine()->activeOrders().isEmpty(); }, 20000);
        _say(arrived ? QStringLiteral("DISPATCHED ") + order.title
                     : QStringLiteral("FAIL the order never reached the Player"));
    }

    void _approve() {
        const auto waiting = [this]() -> std::optional<QString> {
            for (const ActiveOrder& review : _director->sync()->orderLink()->remoteReviewOrders())
                if (review.submissionProof)
                    return review.id;
            return std::nullopt;
        };
        if (!QTest::qWaitFor([&] { return waiting().has_value(); }, 20000)) {
            _say(QStringLiteral("FAIL no proof reached the Director"));
            return;
        }
        const bool approved = QCoro::waitFor(_director->sync()->orderLink()->approvePlayerProof(*waiting()));
        _say(approved ? QStringLiteral("APPROVED") : QStringLiteral("FAIL the approval was not sent"));
    }

    void _chatted() {
        const std::optional<PartnerContact> contact =
            _director->partners()->findContactByCode(_player->sync()->pairingCode());
        const auto photo = [&]() -> std::optional<ChatMessage> {
            for (const ChatMessage& message : _director->chat()->getMessages(contact->id))
                if (message.imageBase64)
                    return message;
            return std::nullopt;
        };
        if (!contact || !QTest::qWaitFor([&] { return photo().has_value(); }, 20000)) {
            _say(QStringLiteral("FAIL no chat photo reached the Director"));
            return;
        }
        _say(QStringLiteral("CHATTED ") + photo()->text);
    }

    AppServices* _director;
    AppServices* _player;
    QString _files;
    LineCommands _lines;
};

std::unique_ptr<AppServices> startPlayer(PreferencesStore* store) {
    auto player = std::make_unique<AppServices>(store);
    QCoro::waitFor(player->start());
    SyncService* sync = player->sync();
    LinkStack::shortenTimers(*sync);
    linktest::shortenReports(*sync);
    sync->setNickname(kPlayerName);
    sync->setAppRole(ConnectionRole::player);
    if (!QTest::qWaitFor([&] { return sync->status() == ConnectionStatus::connected; }, 10000))
        return nullptr;
    store->setString(QString::fromLatin1(HomeScreen::roleKey), appRoleName(AppRole::player));
    return player;
}

}  // namespace

int main(int argc, char* argv[]) {
    pinLocalTimeZoneLookup();
    QApplication app(argc, argv);
    a11yprogram::prepare(/*drivesFileDialogs=*/true);

    QTemporaryDir files;
    if (!a11yprogram::writePictures(files, /*withRefusedOne=*/false))
        return 1;

    TestRelay relay;
    if (!relay.start()) {
        QTextStream(stderr) << "the test relay did not start\n";
        return 1;
    }
    // Toasts and sounds are recorded, not played: the road is what the window says.
    LinkEffects effects;
    std::unique_ptr<PreferencesStore> directorStore = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> director = directorapp::start(directorStore.get(), relay, kDirectorName);
    std::unique_ptr<PreferencesStore> playerStore = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> player = director ? startPlayer(playerStore.get()) : nullptr;
    if (!player) {
        QTextStream(stderr) << "the two installations did not connect to the relay\n";
        return 1;
    }
    linktest::shortenReports(*director->sync());

    int status = 0;
    {
        Quenvix root(player.get());
        root.setWindowTitle(QStringLiteral("Quenvix"));
        root.resize(900, 900);
        root.show();
        Road road(director.get(), player.get(), files.path());
        status = QApplication::exec();
    }
    player->stop();
    director->stop();
    return status;
}
