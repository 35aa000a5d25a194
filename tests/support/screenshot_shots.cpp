/*
 * Takes application windows through a list of states and turns each into a PNG, or into a call of
 * the inspector when one is set. A shot function prepares the services, has openHome() build a new
 * root, opens what it needs, lets it settle and calls save(), which passes the root to capture().
 * The groups run one after another on the same services, so what one leaves in them is what the
 * next one shows. The names, picture hashes and count live as long as the runner and span all
 * groups.
 */
#include "support/screenshot_shots.h"

#include "app/app_services.h"
#include "core/theme/theme_provider.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "platform/preferences_store.h"
#include "views/shell/home_screen.h"
#include "views/shell/quenvix_root.h"
#include "widgets/draggable_dialog.h"
#include "widgets/floating_notice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextStream>

#include <QCoro/QCoroTask>

// The services are used through a plain pointer and must outlive the runner, whose root is built
// on them. The folder is not created here: if it is missing, writing the images fails.
ScreenshotRunner::ScreenshotRunner(AppServices* services, QDir out) : _services(services), _out(std::move(out)) {}

// Defined here because the header only declares Quenvix, and the unique_ptr needs the full type to
// delete it.
ScreenshotRunner::~ScreenshotRunner() = default;

int ScreenshotRunner::runAll() {
    // Shown on their own below: a waiting pairing request would otherwise
    // open its dialog over every home screen.
    const QList<IncomingPairingRequest> waiting = _services->partners()->pendingRequests();
    // Walks a list of its own, so removing requests does not disturb the loop.
    for (const IncomingPairingRequest& request : waiting)
        _services->partners()->removeIncomingRequest(request.senderId);
    _shellShots();
    _securityShots();
    _playerShots();
    _playerPeripheryShots();
    _directorShots();
    _messengerShots();
    _orderPackShots();
    _packSharingShots();
    _rewardPackShots();
    _scheduleShots();
    _questShots();
    // Closes the last window here, while the services it was built on still exist.
    _root.reset();
    return _written;
}

// The old root goes first, then the role is stored, so it is in place before the new root is
// built. Pointers to widgets of the previous root are invalid after this call. The result is null
// when the root shows something other than a home screen.
HomeScreen* ScreenshotRunner::openHome(AppRole role, QSize size) {
    _root.reset();
    _services->store()->setString(QStringLiteral("app_active_role"), appRoleName(role));
    _root = std::make_unique<Quenvix>(_services);
    _root->resize(size);
    _root->show();
    settle();
    return qobject_cast<HomeScreen*>(_root->shownWidget());
}

// Handles events for at least `ms` milliseconds, and at least once even for 0, because the
// condition is tested after the pass. With an inspector the default 260 becomes 20, while a
// shorter wait stays as it is.
void ScreenshotRunner::settle(int ms) {
    // An inspection needs the layouts done, not the animations.
    if (_inspector)
        ms = std::min(ms, 20);
    QElapsedTimer timer;
    timer.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (timer.elapsed() < ms);
}

// Returns false without a root, so openHome() has to come first.
bool ScreenshotRunner::save(const QString& name) { return _root && capture(_root.get(), name); }

// The name is recorded before anything can fail, so names() also lists shots dropped as duplicates
// or not written.
bool ScreenshotRunner::capture(QWidget* window, const QString& name) {
    settle(60);
    _names.append(name);
    if (_inspector) {
        // A row that stacks when resized asks for another pass of the layouts; a busy
        // machine may not have run them all in the settling time, so they run here.
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The inspector path ends before the picture is taken, so no shot counts as a duplicate
        // here and each one is counted.
        _inspector(window, name);
        ++_written;
        return true;
    }
    const QImage image = window->grab().toImage();
    // A page that cannot scroll, or a size that changes nothing, repeats a picture already taken.
    const size_t key = qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes()));
    // The set covers all groups, so a picture is compared with every earlier one of the run,
    // whatever its name. The first name wins.
    if (_taken.contains(key))
        return false;
    _taken.insert(key);
    const QString path = _out.filePath(name + QStringLiteral(".png"));
    const bool saved = image.save(path, "PNG");
    if (saved)
        ++_written;
    else
        QTextStream(stderr) << "could not write " << path << "\n";
    return saved;
}

namespace {

// A filled-in form as content for the draggable dialog. It is returned without a parent.
QWidget* sampleEditorForm() {
    auto* form = new QWidget;
    auto* layout = new QFormLayout(form);
    auto* title = new QLineEdit(QStringLiteral("Evening kneel"));
    layout->addRow(QStringLiteral("Title"), title);
    auto* description =
        new QPlainTextEdit(QStringLiteral("Kneel by the door for ten minutes, hands behind your back."));
    // Tab moves on to the next field instead of typing a tab character into the text.
    description->setTabChangesFocus(true);
    description->setFixedHeight(90);
    layout->addRow(QStringLiteral("Description"), description);
    auto* reward = new QSpinBox;
    reward->setValue(25);
    layout->addRow(QStringLiteral("Reward tokens"), reward);
    return form;
}

}  // namespace

// The shell: both roles in the rail and the bar form, every theme, the
// draggable dialog and its guard, a notice, and the two incoming dialogs.
void ScreenshotRunner::_shellShots() {
    ThemeProvider* theme = _services->theme();
    // Kept so the shots after the theme loop, and the later groups, run in the theme that was set
    // at the start.
    const AppThemePreset original = theme->preset();

    openHome(AppRole::player, wide);
    save(QStringLiteral("shell-player-home-rail"));
    openHome(AppRole::player, narrow);
    save(QStringLiteral("shell-player-home-bar"));
    openHome(AppRole::director, wide);
    save(QStringLiteral("shell-director-home-rail"));
    openHome(AppRole::director, narrow);
    save(QStringLiteral("shell-director-home-bar"));

    for (const AppThemeConfig& config : AppThemes::all()) {
        // The change is waited for before the next root is built, so the shot cannot catch the
        // previous theme.
        auto choosing = theme->setPreset(config.preset);
        QCoro::waitFor(choosing);
        openHome(AppRole::player, wide);
        save(QStringLiteral("theme-") + appThemePresetName(config.preset));
        // The keyboard user's focus mark, which shows only once a key moved the focus.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : root();
        // Without a focused widget the key goes to the root, so there is a receiver in either
        // case.
        QTest::keyClick(focused, Qt::Key_Tab);
        settle();
        save(QStringLiteral("theme-") + appThemePresetName(config.preset) + QStringLiteral("-keyboard"));
    }
    auto restoring = theme->setPreset(original);
    QCoro::waitFor(restoring);

    HomeScreen* home = openHome(AppRole::director, wide);
    DraggableDialog* dialog =
        DraggableDialog::show(home, QStringLiteral("Edit Directive"), 560, sampleEditorForm(), [] { return true; });
    settle();
    save(QStringLiteral("dialog-draggable"));
    dialog->attemptClose();
    settle();
    save(QStringLiteral("dialog-unsaved-changes"));

    home = openHome(AppRole::player, wide);
    FloatingNotice::show(home, QStringLiteral("Ping packet sent to peer."));
    // No settle() comes first: capture() waits 60 ms itself, which keeps the time between showing
    // the notice and the picture short.
    save(QStringLiteral("notice"));

    home = openHome(AppRole::player, wide);
    home->selectTab(2);
    ActiveOrder order{
        .order =
            OrderItem{.title = QStringLiteral("Hold the posture"),
                      .description = QStringLiteral("Stand against the wall, heels together, until the timer ends."),
                      .tier = 3,
                      .actionDurationSeconds = 600,
                      .durationMinutes = 120,
                      .rewardTokens = 40},
        .status = OrderStatus::active,
        .assignedByDirector = true,
        .assignedByPartnerName = QStringLiteral("Mistress Vale")};
    settle(20);
    // Emits the service's own signal, so listeners react as to a received order without any
    // traffic on the link.
    emit _services->sync()->orderReceived(order);
    save(QStringLiteral("dialog-incoming-directive"));

    home = openHome(AppRole::director, wide);
    _services->partners()->addIncomingRequest(
        IncomingPairingRequest{.senderId = QStringLiteral("screenshot-request"),
                               .senderCode = QStringLiteral("KX7P-4M2Q"),
                               .senderName = QStringLiteral("Robin"),
                               .role = PartnerRole::submissive,
                               .sharedSecret = QStringLiteral("screenshot-only")});
    settle();
    save(QStringLiteral("dialog-pairing-request"));
    // The request is still pending, so the new root brings up its dialog again without further
    // steps.
    openHome(AppRole::director, narrow);
    save(QStringLiteral("dialog-pairing-request-narrow"));
    // Left in place, the request would open its dialog over the home screens of the groups that
    // follow.
    _services->partners()->removeIncomingRequest(QStringLiteral("screenshot-request"));
}
