#include "views/shell/quenvix_root.h"

#include "app/app_services.h"
#include "core/notifications/notification_service.h"
#include "core/security/security_service.h"
#include "core/sound/sound_service.h"
#include "core/theme/theme_provider.h"
#include "domain/schedule_service.h"
#include "link/sync_service.h"
#include "platform/preferences_store.h"
#include "views/shell/home_screen.h"
#include "views/shell/screens.h"
#include "views/shell/store_failure_banner.h"
#include "widgets/accessible_roles.h"
#include "widgets/first_paint.h"
#include "widgets/screen_cover.h"
#include "widgets/theme_colors.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

Quenvix::Quenvix(AppServices* services, QWidget* parent) : QWidget(parent), _services(services) {
    AccessibleRoles::install();
    setObjectName(QStringLiteral("quenvixRoot"));
    setWindowTitle(QStringLiteral("Quenvix"));
    // Drawing the icon loads the SVG icon engine and reads the drawing: the
    // desktop shows it a moment after the first frame just as well.
    firstpaint::afterWindowPainted(this, this, [this] { setWindowIcon(QIcon(QStringLiteral(":/app/quenvix.svg"))); });
    setMinimumSize(360, 480);
    // A failing store is told above the application's screens; the holder
    // hides it with them while the disguise or the lock shows, and the banner
    // itself still decides whether there is anything to tell.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bannerHolder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(_bannerHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(
        new StoreFailureBanner(services->store() ? services->store()->health() : nullptr, _bannerHolder));
    column->addWidget(_bannerHolder);
    auto* screens = new QWidget(this);
    column->addWidget(screens, 1);
    _stack = new QStackedLayout(screens);
    _stack->setContentsMargins(0, 0, 0, 0);
    _applyTheme(false);
    _rebuild();
    connect(services->security(), &SecurityService::changed, this, &Quenvix::_rebuild);
    connect(services->theme(), &ThemeProvider::changed, this, [this] { _applyTheme(true); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &Quenvix::_onApplicationStateChanged);
}

Quenvix::~Quenvix() { _setCoverShown(Screen::home); }

// The disguise makes no sound and raises no desktop toast; the lock lets a
// toast say only that something is new.
void Quenvix::_setCoverShown(Screen shown) {
    NotificationService::setDisguiseShown(shown == Screen::decoy);
    NotificationService::setLockShown(shown == Screen::lock);
    SoundService::setDisguiseShown(shown == Screen::decoy);
}

Quenvix::Screen Quenvix::chooseScreen(bool panicMode, bool pinEnabled, bool unlocked) {
    if (panicMode)
        return Screen::decoy;
    if (!pinEnabled || unlocked)
        return Screen::home;
    return Screen::lock;
}

// A changed choice discards the screen that was shown: the new one starts
// afresh (the home screen reads its saved role again).
void Quenvix::_rebuild() {
    const SecurityService* security = _services->security();
    const Screen choice = chooseScreen(security->isPanicMode(), security->isPinEnabled(), security->isUnlocked());
    if (_hasShown && choice == _shown && _current)
        return;
    QWidget* next = nullptr;
    switch (choice) {
    case Screen::decoy:
        next = Screens::panicDecoy(_services);
        break;
    case Screen::lock:
        next = Screens::lockScreen(_services);
        break;
    // Made inside the stack's widget: a screen made apart and moved in is
    // styled twice, every one of its widgets again for its new parent.
    case Screen::home:
        next = new HomeScreen(_services, _stack->parentWidget());
        break;
    }
    // Nothing of the application shows over the disguise or the lock screen,
    // nor in a desktop toast.
    ScreenCover::set(this, choice == Screen::home ? nullptr : next);
    _bannerHolder->setVisible(choice == Screen::home);
    _setCoverShown(choice);
    _stack->addWidget(next);
    _stack->setCurrentWidget(next);
    if (_current) {
        _stack->removeWidget(_current);
        _current->deleteLater();
    }
    _current = next;
    _shown = choice;
    _hasShown = true;
    next->setFocus();
}

// The new theme takes over at once everywhere; the old look fades out over
// it, so the change is smooth rather than a flash.
void Quenvix::_applyTheme(bool animated) {
    QLabel* fade = nullptr;
    if (animated && isVisible() && width() > 0 && height() > 0) {
        fade = new QLabel(this);
        fade->setPixmap(grab());
        fade->setGeometry(rect());
        fade->setAttribute(Qt::WA_TransparentForMouseEvents);
        fade->show();
        fade->raise();
    }
    ThemeColors::apply(_services->theme()->themeData());
    if (!fade)
        return;
    auto* effect = new QGraphicsOpacityEffect(fade);
    fade->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", fade);
    animation->setDuration(themeChangeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, fade, &QObject::deleteLater);
    animation->start();
}

// Whatever the root shows, coming back to the front catches up on the link
// and runs the rules that fell due meanwhile.
void Quenvix::_onApplicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
        return;
    // The window becoming active as it first shows is answered once it has
    // been painted: catching up and the due rules are not part of the first frame.
    if (!firstpaint::windowPainted(this)) {
        if (!std::exchange(_activationAfterPaint, true))
            firstpaint::afterWindowPainted(this, this, [this] {
                _activationAfterPaint = false;
                _onApplicationStateChanged(QGuiApplication::applicationState());
            });
        return;
    }
    if (_services->sync())
        _services->sync()->onAppResumed();
    if (_services->schedule())
        _services->schedule()->checkDueRules();
}
