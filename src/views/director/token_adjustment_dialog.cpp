/*
 * Turns a sign, a quantity and a reason into a signed token change and applies it on this device
 * or through the order link. Everything runs through apply(): it reads the fields, checks again
 * that the recipient can be reached, then either adjusts the local balance and closes, or starts
 * _sendAndReport, which closes the dialog only after delivery. The enabled state of the Apply
 * button doubles as the mark that no send is under way.
 */
#include "views/director/token_adjustment_dialog.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_chip.h"
#include "views/director/accent_label.h"
#include "views/director/delivery_notices.h"
#include "widgets/floating_notice.h"
#include "widgets/form_kit.h"
#include "widgets/overlay_dialog_host.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

TokenAdjustmentDialog::TokenAdjustmentDialog(AppServices* services, QWidget* parent)
    : OverlayDialog(QStringLiteral("Adjust Player Tokens"), parent),
      _services(services),
      _player(services->partners()->activePartner()) {
    setObjectName(QStringLiteral("tokenAdjustmentDialog"));
    setTitleIcon(QStringLiteral("token"), DirectorPalette::colour(Accent::amber));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The Player it was opened for; a change of the active partner meanwhile does not move it.
    auto* recipient = new AccentLabel(recipientLine(_player), Accent::primary, content);
    recipient->setObjectName(QStringLiteral("tokenRecipient"));
    recipient->setWordWrap(true);
    layout->addWidget(recipient);

    auto* signs = new QHBoxLayout;
    _reward = new AccentChip(QStringLiteral("+ Reward"), Accent::success, {}, content);
    _reward->setObjectName(QStringLiteral("tokenReward"));
    _penalty = new AccentChip(QStringLiteral("- Penalty"), Accent::danger, {}, content);
    _penalty->setObjectName(QStringLiteral("tokenPenalty"));
    auto* group = new QButtonGroup(content);
    // With one chip checked at the start, the exclusive group keeps exactly one checked, so
    // isPenalty() needs to look at the penalty chip alone.
    group->setExclusive(true);
    for (AccentChip* chip : {_reward, _penalty}) {
        chip->setCheckable(true);
        chip->setFocusPolicy(Qt::StrongFocus);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAccessibleName(chip->text());
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(chip);
        signs->addWidget(chip, 1);
    }
    _reward->setChecked(true);
    layout->addLayout(signs);
    layout->addSpacing(6);

    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Token Quantity"), content));
    _quantity = new QLineEdit(content);
    _quantity->setObjectName(QStringLiteral("tokenQuantity"));
    _quantity->setAccessibleName(QStringLiteral("Token Quantity"));
    _quantity->setPlaceholderText(QStringLiteral("e.g. 50"));
    // Only a hint for on-screen keyboards; other text can still be typed, and delta() is what
    // rejects it.
    _quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(_quantity);
    layout->addWidget(FormKit::fieldLabel(QStringLiteral("Audit Reason / Justification"), content));
    _reason = new QLineEdit(content);
    _reason->setObjectName(QStringLiteral("tokenReason"));
    _reason->setAccessibleName(QStringLiteral("Audit Reason / Justification"));
    _reason->setPlaceholderText(QStringLiteral("e.g. Completed room cleanse drill"));
    layout->addWidget(_reason);
    setContent(content);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("tokenCancel"));
    _applyButton = addActionButton(QStringLiteral("Apply Token Delta"));
    _applyButton->setObjectName(QStringLiteral("tokenApply"));
    setDefaultButton(_applyButton);
    connect(_applyButton, &QPushButton::clicked, this, [this] { apply(); });
}

TokenAdjustmentDialog* TokenAdjustmentDialog::open(QWidget* context, AppServices* services) {
    auto* dialog = new TokenAdjustmentDialog(services);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

bool TokenAdjustmentDialog::isPenalty() const { return _penalty->isChecked(); }

// The typed quantity carries no direction; the chip gives the sign. "50" becomes 50 with the
// reward chip and -50 with the penalty chip.
std::optional<qint64> TokenAdjustmentDialog::delta() const {
    bool ok = false;
    // Empty text, "12.5" and numbers too large for 64 bits all leave ok false. Zero and negative
    // input parse but are turned down by the next check, so a penalty cannot be typed as "-50".
    const qint64 amount = _quantity->text().trimmed().toLongLong(&ok, 10);
    if (!ok || amount <= 0)
        return std::nullopt;
    return isPenalty() ? -amount : amount;
}

// Blank or space-only text falls back to a default that follows the chip checked at the moment of
// the call.
QString TokenAdjustmentDialog::reason() const {
    const QString typed = _reason->text().trimmed();
    if (!typed.isEmpty())
        return typed;
    return isPenalty() ? kPenaltyReason : kBonusReason;
}

QString TokenAdjustmentDialog::recipientLine(const PartnerContact& player) {
    return player.isSelf() ? QStringLiteral("Adjusting your own balance (This Device)")
                           : QStringLiteral("Adjusting the balance of ") + player.displayName;
}

QString TokenAdjustmentDialog::adjustedNotice(qint64 delta, const QString& reason,
                                              const std::optional<QString>& player) {
    // QString::number already writes the minus, so only a positive change needs its sign added: 50
    // gives "+50", -20 gives "-20".
    const QString signedDelta = (delta > 0 ? QStringLiteral("+") : QString()) + QString::number(delta);
    // Both values go into one arg() call, so a "%1" typed in the reason stays as typed instead of
    // being replaced.
    const QString notice = QStringLiteral("Tokens adjusted by %1 (\"%2\")").arg(signedDelta, reason);
    return player ? notice + QStringLiteral(" for ") + *player : notice;
}

QString TokenAdjustmentDialog::notDeliveredNotice(const QString& player) {
    return QStringLiteral(
               "The token adjustment was not delivered to %1: the relay did not take it. Apply it again "
               "when the link is back.")
        .arg(player);
}

// True means the change was made here or its sending has begun, not that it was delivered; the
// later notice reports that.
bool TokenAdjustmentDialog::apply() {
    const std::optional<qint64> change = delta();
    // A disabled button means a send is still out. Checking it here also covers callers that use
    // apply() directly rather than the click.
    if (!change || !_applyButton->isEnabled())
        return false;
    const QString why = reason();
    // The stored contact dates from the opening of the dialog, so it is checked again now, and the
    // contact this returns is the one used from here on.
    const std::optional<PartnerContact> reachable = deliverynotice::stillReachable(_services, _player);
    if (!reachable) {
        // Nothing goes to whoever is active instead.
        FloatingNotice::show(window(), deliverynotice::unreachable(_player.displayName));
        return false;
    }
    const PartnerContact player = *reachable;
    // The Director's own balance is the Director's: only a directive to this
    // device itself moves it.
    if (player.isSelf()) {
        _services->engine()->adjustTokens(*change, why);
        // The window is looked up before done() closes the dialog, and the guarded pointer turns
        // null if the window is destroyed along the way.
        QPointer<QWidget> window(this->window());
        done(*change);
        if (window)
            FloatingNotice::show(window, adjustedNotice(*change, why));
        return true;
    }
    // The task runs at once up to its first wait, so the button is already disabled when apply()
    // returns true.
    _sendAndReport(*change, why, player);  // not waited for
    return true;
}

// The arguments are taken by value because the coroutine outlives the apply() call whose locals
// they come from.
QCoro::Task<void> TokenAdjustmentDialog::_sendAndReport(qint64 change, QString why, PartnerContact player) {
    // One adjustment at a time: a second press while the first is out would send it twice.
    _applyButton->setEnabled(false);
    // Dialog and window can both be destroyed while the send is awaited. After the co_await,
    // members may be touched only once self has been checked.
    QPointer<TokenAdjustmentDialog> self(this);
    QPointer<QWidget> window(this->window());
    auto sending = _services->sync()->orderLink()->adjustPlayerTokens(change, why, player);
    const bool delivered = co_await sending;
    // Enabled again after either outcome; without this a failed send could not be repeated.
    if (self)
        _applyButton->setEnabled(true);
    if (!delivered) {
        // The values stay in the dialog, so the same adjustment can be sent again.
        if (window)
            FloatingNotice::show(window, notDeliveredNotice(player.displayName));
        co_return;
    }
    // The dialog may have been closed during the wait while its object still exists; isOpen()
    // keeps done() from running on it again. Closing it does not call the send back, so the
    // success notice below appears either way.
    if (self && self->isOpen())
        done(change);
    if (window)
        FloatingNotice::show(window, adjustedNotice(change, why, player.displayName));
}
