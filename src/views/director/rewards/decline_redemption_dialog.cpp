#include "views/director/rewards/decline_redemption_dialog.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "views/director/rewards/redemption_lookup.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DeclineRedemptionDialog::DeclineRedemptionDialog(AppServices* services, const QString& redemptionId,
                                                 const QString& title, qint64 cost)
    : OverlayDialog(QStringLiteral("Decline \"%1\"?").arg(title)), _services(services), _redemptionId(redemptionId) {
    setObjectName(QStringLiteral("declineRedemptionDialog"));
    setText(QStringLiteral("The %1 will be fully refunded to the submissive.")
                .arg(TextFormats::count(cost, QStringLiteral("token"), QStringLiteral("tokens"))));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Reason for declining (Optional)"), content);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    _reason = new QPlainTextEdit(content);
    _reason->setObjectName(QStringLiteral("declineReason"));
    _reason->setAccessibleName(label->text());
    _reason->setPlaceholderText(QStringLiteral("e.g. Schedule conflict, try again tomorrow..."));
    _reason->setTabChangesFocus(true);
    _reason->setFixedHeight(_reason->fontMetrics().lineSpacing() * 2 + 36);
    layout->addWidget(_reason);
    setContent(content);

    addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"))
        ->setObjectName(QStringLiteral("declineCancel"));
    QPushButton* confirm = addActionButton(QStringLiteral("Decline & Refund"), QStringLiteral("danger"));
    confirm->setObjectName(QStringLiteral("declineConfirm"));
    connect(confirm, &QPushButton::clicked, this, &DeclineRedemptionDialog::decline);
}

DeclineRedemptionDialog* DeclineRedemptionDialog::open(QWidget* context, AppServices* services,
                                                       const QString& redemptionId) {
    std::optional<ActiveRedemption> redemption = RedemptionLookup::findPending(services, redemptionId);
    if (!redemption)
        redemption = RedemptionLookup::findReported(services, redemptionId);
    if (!redemption) {
        FloatingNotice::show(context, kAlreadyAnswered);
        return nullptr;
    }
    auto* dialog =
        new DeclineRedemptionDialog(services, redemptionId, redemption->reward.title, redemption->reward.cost);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

bool DeclineRedemptionDialog::decline() {
    QPointer<QWidget> window(this->window());
    if (!RedemptionLookup::findPending(_services, _redemptionId)) {
        // A linked Player's request: the answer goes to its device, which refunds.
        if (const std::optional<ActiveRedemption> reported = RedemptionLookup::findReported(_services, _redemptionId)) {
            const QString reason = _reason->toPlainText().trimmed();
            AppServices* services = _services;
            done(QStringLiteral("declined"));
            RedemptionLookup::answerReported(services, window, *reported, false,
                                             reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
            return true;
        }
        // Answered while the dialog was open: nothing is left to refund.
        done(QVariant());
        if (window)
            FloatingNotice::show(window, kAlreadyAnswered);
        return false;
    }
    QString reason = _reason->toPlainText().trimmed();
    if (reason.isEmpty())
        reason = OrderEngine::kDeclinedByDirectorReason;
    _services->engine()->rejectRedemption(_redemptionId, reason);
    const std::optional<ActiveRedemption> after = RedemptionLookup::find(_services, _redemptionId);
    const bool declined = after && after->status == RedemptionStatus::rejected;
    done(declined ? QStringLiteral("declined") : QVariant());
    if (window)
        FloatingNotice::show(window, declined ? kDeclinedNotice : QStringLiteral("Could not decline the request."));
    return declined;
}
