/*
 * Pictures the lock screen, the calculator decoy and the settings page in turn, each at both
 * window sizes. One SecurityService is shared throughout, so the order matters: the lock part
 * needs a PIN, the calculator part needs it removed, and each panic that is triggered is also
 * exited. Screens are reached through the root's shown widget or the home's current tab and cast
 * to the expected type, and the steps that need that type are skipped when the cast fails.
 */
#include "app/app_services.h"
#include "core/security/security_service.h"
#include "support/screenshot_shots.h"
#include "views/shell/home_screen.h"
#include "views/shell/lock_screen.h"
#include "views/shell/panic_decoy_view.h"
#include "views/shell/quenvix_root.h"
#include "views/shell/settings/pairing_identity_section.h"
#include "views/shell/settings/settings_view.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_dialog_host.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <QCoro/QCoroTask>

namespace {

// Sends real mouse clicks in the order given; a name with no matching key is passed over.
void tapKeys(QWidget* screen, const QStringList& names) {
    for (const QString& name : names)
        if (auto* key = screen->findChild<QAbstractButton*>(name))
            QTest::mouseClick(key, Qt::LeftButton);
}

// Ends one panel only, the uppermost. Any widget inside the window will do, as the host is looked
// up from it.
void closeTopDialog(QWidget* anyWidget) {
    if (OverlayDialogHost* host = OverlayDialogHost::existing(anyWidget))
        if (OverlayPanel* panel = host->topPanel())
            panel->done();
}

}  // namespace

// Shots of the lock screen, the calculator decoy and the settings screen.
void ScreenshotRunner::_securityShots() {
    SecurityService* security = _services->security();

    // The lock: a PIN set, then the disguise left, which locks again.
    auto setting = security->setPin(QStringLiteral("2468"));
    // The PIN must be in place before the disguise is left below, or there would be nothing to
    // lock with.
    QCoro::waitFor(setting);
    for (const QSize size : {wide, narrow}) {
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        openHome(AppRole::player, size);
        security->triggerPanic();
        security->exitPanic();
        settle();
        save(QStringLiteral("security-lock-") + form);
        if (auto* lock = qobject_cast<PinLockScreen*>(root()->shownWidget())) {
            // Keeps the wrong-PIN state for a minute, far longer than the settling below, so that
            // it is still on screen when pictured.
            lock->resetDelayMs = 60000;
            tapKeys(lock, {QStringLiteral("lockKey2"), QStringLiteral("lockKey4")});
            settle(200);
            save(QStringLiteral("security-lock-typing-") + form);
            // Completes the 2 and 4 typed above to 2411, which has the full four digits but is not
            // the PIN 2468.
            tapKeys(lock, {QStringLiteral("lockKey1"), QStringLiteral("lockKey1")});
            // Work on the global thread pool is finished first; the settling after it then lets
            // the outcome reach the screen.
            QThreadPool::globalInstance()->waitForDone();
            settle(500);
            save(QStringLiteral("security-lock-wrong-") + form);
        }
    }
    // The wait after five wrong PINs.
    for (int i = 0; i < 5; ++i)
        security->verifyPinSync(QStringLiteral("0000"));
    // The checks above compare 0000 with 2468 and fail, and they run before the home opens, so the
    // lock is already in its waiting state when it appears.
    openHome(AppRole::player, narrow);
    security->triggerPanic();
    security->exitPanic();
    settle();
    save(QStringLiteral("security-lock-waiting-narrow"));
    // An empty string takes the PIN away again. Without this, leaving the calculator below would
    // lead to the lock, and so would the next round.
    auto removing = security->setPin(QString());
    QCoro::waitFor(removing);

    // The calculator.
    for (const QSize size : {wide, narrow}) {
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        openHome(AppRole::player, size);
        security->triggerPanic();
        settle();
        save(QStringLiteral("security-calculator-") + form);
        // The keys work out 125 ÷ 8, so the display to expect is 15.625, a result with decimals.
        if (auto* decoy = qobject_cast<PanicDecoyView*>(root()->shownWidget())) {
            for (const QString& key : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                                       QStringLiteral("÷"), QStringLiteral("8"), QStringLiteral("=")})
                decoy->pressKey(key);
            save(QStringLiteral("security-calculator-result-") + form);
            QTest::mouseClick(decoy->findChild<QAbstractButton*>(QStringLiteral("calculatorHelp")), Qt::LeftButton);
            settle();
            save(QStringLiteral("security-calculator-help-") + form);
            closeTopDialog(decoy);
        }
        // Outside the condition, so the disguise is left even when the decoy was not found; the
        // next size then starts from the normal home.
        security->exitPanic();
    }

    // The settings page, section by section, and its dialogs.
    for (const QSize size : {wide, narrow}) {
        const QString form = size == wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        HomeScreen* home = openHome(AppRole::player, size);
        // Goes on to the other size instead of ending the whole group.
        if (!home)
            continue;
        home->selectTab(6);
        settle();
        auto* view = qobject_cast<SettingsView*>(home->currentTabScreen());
        if (!view)
            continue;
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        QScrollBar* bar = scroll->verticalScrollBar();
        int part = 1;
        // Each step is one viewport less 80 pixels, so neighbouring pictures overlap. With a
        // viewport of 600 and a maximum of 900 the values are 0, 520 and 1040; the bar clamps the
        // last to 900, and the loop ends after three pictures. Because part is raised before the
        // test, there are nine pictures at most.
        for (int value = 0;; value += scroll->viewport()->height() - 80) {
            bar->setValue(value);
            settle(120);
            save(QStringLiteral("security-settings-%1-%2").arg(form).arg(part++));
            if (bar->value() >= bar->maximum() || part > 9)
                break;
        }
        // The dialogs below are pictured over the top of the page, not over wherever the scrolling
        // stopped.
        bar->setValue(0);
        settle(120);
        if (size == wide) {
            if (auto* reveal = view->findChild<QAbstractButton*>(QStringLiteral("revealPassphraseButton"))) {
                QTest::mouseClick(reveal, Qt::LeftButton);
                save(QStringLiteral("security-settings-passphrase-revealed-wide"));
                // The second click hides the passphrase again, so it is not readable behind the
                // dialogs that follow.
                QTest::mouseClick(reveal, Qt::LeftButton);
            }
        }
        PairingIdentitySection* identity = view->identitySection();
        identity->showEditNicknameDialog();
        settle();
        save(QStringLiteral("security-dialog-nickname-") + form);
        closeTopDialog(view);
        identity->showEditPasswordDialog();
        settle();
        save(QStringLiteral("security-dialog-password-") + form);
        closeTopDialog(view);
        identity->showRegenerateDialog();
        settle();
        save(QStringLiteral("security-dialog-regenerate-") + form);
        closeTopDialog(view);
        // Two pictures come from one dialog: the short entry as typed, then the form after Save
        // was pressed. The fields are searched from the host, because the dialog lies in the
        // overlay and not inside the settings view.
        if (auto* pinRow = view->findChild<QAbstractButton*>(QStringLiteral("pinLockRow"))) {
            pinRow->click();
            settle();
            if (OverlayDialogHost* host = OverlayDialogHost::existing(view))
                if (auto* field = host->findChild<QLineEdit*>(QStringLiteral("pinSetupField")))
                    field->setText(QStringLiteral("12"));
            save(QStringLiteral("security-dialog-pin-") + form);
            if (OverlayDialogHost* host = OverlayDialogHost::existing(view))
                if (auto* saveButton = host->findChild<QAbstractButton*>(QStringLiteral("pinSetupSave")))
                    saveButton->click();
            settle();
            save(QStringLiteral("security-dialog-pin-refused-") + form);
            closeTopDialog(view);
        }
    }
}
