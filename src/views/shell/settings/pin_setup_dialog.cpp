/*
 * Asks for a PIN in an overlay dialog, checks the entry and hands it to the security service.
 * open() builds the form and returns the dialog without waiting for an answer. The Save handler
 * runs the entry through acceptedPin(); a refused entry shows the problem label, an accepted one
 * closes the dialog and starts savePin(). That coroutine outlives the dialog, so it holds weak
 * pointers and tells the outcome in a notice on the window.
 */
#include "views/shell/settings/pin_setup_dialog.h"

#include "core/security/security_service.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

// The dialog is gone by the time the PIN is stored: the notice goes to the
// window the dialog was opened on, if it is still there.
QCoro::Task<void> savePin(QPointer<QWidget> context, QPointer<SecurityService> security, QString pin) {
    if (!security)
        co_return;
    // Read before setPin() is called, so that the old hash is still there to compare with once the
    // change has run.
    const std::optional<QString> before = security->pinHash();
    auto saving = security->setPin(pin);
    // The window and the service can both go away while this is suspended, so both pointers are
    // checked again below. The PIN is a by-value parameter and lives in the coroutine's frame
    // until the end.
    const SecurityService::PinChange outcome = co_await saving;
    // A later change replaced this one: its own notice tells what happened.
    if (!context || !security || outcome == SecurityService::PinChange::superseded)
        co_return;
    QString notice;
    // For an empty PIN, success means the lock now reads as off. For a new PIN an enabled lock
    // proves nothing, because an earlier PIN would keep it on after a failed save; the hash must
    // also differ from the one read before.
    if (pin.isEmpty())
        notice = !security->isPinEnabled() ? QStringLiteral("PIN lock disabled")
                                           : QStringLiteral("Could not turn the PIN lock off; it is still on");
    else
        notice = security->isPinEnabled() && security->pinHash() && security->pinHash() != before
                     ? QStringLiteral("PIN lock enabled successfully")
                     : QStringLiteral("Could not save the PIN; the lock is unchanged");
    FloatingNotice::show(context, notice);
}

}  // namespace

std::optional<QString> PinSetupDialog::acceptedPin(const QString& entry) {
    const QString pin = entry.trimmed();
    if (pin.isEmpty())
        return pin;
    // The length is that of the trimmed entry: " 1234 " counts as 4 and passes, "123" and
    // "123456789" are refused.
    if (pin.size() < 4 || pin.size() > 8)
        return std::nullopt;
    // Compared with the ASCII bounds because QChar::isDigit() would also take digits of other
    // scripts.
    for (const QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return pin;
}

// The context must not be null, since its window is read below. The security service may be null
// or vanish later; savePin() then ends without a notice.
OverlayDialog* PinSetupDialog::open(QWidget* context, SecurityService* security) {
    OverlayDialog* dialog = OverlayDialog::open(
        context, QStringLiteral("Configure Security PIN"),
        QStringLiteral("Enter a 4-8 digit numeric PIN. Leaving this blank disables PIN protection."));
    dialog->setObjectName(QStringLiteral("pinSetupDialog"));
    dialog->setTitleIcon(QStringLiteral("lock"), dialog->palette().color(QPalette::Highlight));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Security PIN"), content);
    label->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(label);
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("pinSetupField"));
    field->setPlaceholderText(QStringLiteral("e.g. 1234"));
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field->setAccessibleName(QStringLiteral("Security PIN"));
    label->setBuddy(field);
    layout->addWidget(field);
    auto* problem = new QLabel(content);
    problem->setObjectName(QStringLiteral("pinSetupProblem"));
    problem->setProperty("role", QStringLiteral("danger"));
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);
    dialog->setContent(content);

    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("pinSetupCancel"));
    QPushButton* save = dialog->addActionButton(QStringLiteral("Save PIN"));
    save->setObjectName(QStringLiteral("pinSetupSave"));
    dialog->setDefaultButton(save);

    QPointer<QWidget> window = context->window();
    QPointer<SecurityService> guard(security);
    // The dialog is the connection's context object, so the handler can't run after the dialog is
    // destroyed and its plain pointers stay usable.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, field, problem, window, guard] {
        const std::optional<QString> pin = acceptedPin(field->text());
        if (!pin) {
            problem->setText(QStringLiteral("Use 4 to 8 digits (0-9), or leave it blank to turn the lock off."));
            problem->show();
            return;
        }
        dialog->done(*pin);
        // A QCoro task starts at once and runs on when its Task object is dropped, so the result
        // need not be kept.
        savePin(window, guard, *pin);
    });
    return dialog;
}
