#include "views/director/reject_proof_dialog.h"

#include "app/app_services.h"
#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "link/order_link.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_label.h"
#include "views/director/delivery_notices.h"
#include "views/director/director_dashboard_snapshot.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What one of the dialog's buttons does, told beside the other one's.
TintedBox* outcomeBox(Accent accent, const QString& heading, const QString& text, const QString& objectName,
                      QWidget* parent) {
    auto* box = new TintedBox(accent, TintStyle::callout(), parent);
    box->setObjectName(objectName);
    auto* head = new AccentLabel(heading, accent, box);
    head->setExtraStyle(QStringLiteral("font-weight: bold;"));
    head->setWordWrap(true);
    box->body()->addWidget(head);
    auto* body = new WrappingLabel(text, box);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("role", QStringLiteral("secondary"));
    box->body()->addWidget(body);
    return box;
}

}  // namespace

RejectProofDialog::RejectProofDialog(AppServices* services, const QString& activeOrderId, const QString& title,
                                     qint64 penaltyTokens, QWidget* parent)
    : OverlayDialog(QStringLiteral("Reject Proof: ") + title, parent),
      _services(services),
      _playerId(services->partners()->activePartner().id),
      _activeOrderId(activeOrderId) {
    setObjectName(QStringLiteral("rejectProofDialog"));
    setTitleIcon(QStringLiteral("reply"), DirectorPalette::colour(Accent::orange));
    setText(
        QStringLiteral("Select whether to return this directive back to the submissive's active queue to retry, "
                       "or penalize them and terminate the task:"));
    // Wide enough for its three buttons side by side on a wide window.
    setMaximumDialogWidth(640);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Whose proof it is, as the review card says it.
    const std::optional<ActiveOrder> review =
        DirectorDashboardSnapshot::findReviewOf(services, _playerId, activeOrderId);
    if (review && !deliverynotice::isOwnEntry(services, *review)) {
        auto* player =
            new AccentLabel(QStringLiteral("From ") + deliverynotice::playerOf(*review), Accent::primary, content);
        player->setObjectName(QStringLiteral("rejectPlayer"));
        layout->addWidget(player);
    }
    auto* label = new QLabel(QStringLiteral("Director Feedback / Reason (Optional)"), content);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    _reason = new QPlainTextEdit(content);
    _reason->setObjectName(QStringLiteral("rejectReason"));
    _reason->setAccessibleName(label->text());
    _reason->setPlaceholderText(QStringLiteral("e.g. Angle unclear, incomplete duration, or incorrect form"));
    _reason->setTabChangesFocus(true);
    _reason->setFixedHeight(_reason->fontMetrics().lineSpacing() * 2 + 36);
    layout->addWidget(_reason);
    layout->addWidget(
        outcomeBox(Accent::orange, QStringLiteral("Reject & Return to Queue"),
                   QStringLiteral("Puts directive back in submissive's Active Directives queue to attempt "
                                  "again. No token penalty deducted."),
                   QStringLiteral("rejectReturnBox"), content));
    layout->addWidget(outcomeBox(
        Accent::danger, QStringLiteral("Reject & Penalize (-") + TextFormats::tokens(penaltyTokens) + QLatin1Char(')'),
        QStringLiteral("Terminates directive immediately, records failed status, and deducts "
                       "penalty tokens."),
        QStringLiteral("rejectPenalizeBox"), content));
    setContent(content);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("rejectCancel"));
    QPushButton* back = _back = addActionButton(QStringLiteral("Reject & Return"), QStringLiteral("outlined"));
    back->setObjectName(QStringLiteral("rejectReturn"));
    const QColor orange = DirectorPalette::colour(Accent::orange);
    back->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(orange.name()));
    QPushButton* penalize = _penalize =
        addActionButton(QStringLiteral("Reject & Penalize (-%1)").arg(penaltyTokens), QStringLiteral("danger"));
    penalize->setObjectName(QStringLiteral("rejectPenalize"));
    penalize->setIcon(QIcon());
    connect(back, &QPushButton::clicked, this, [this] { _decide(true); });
    connect(penalize, &QPushButton::clicked, this, [this] { _decide(false); });
}

RejectProofDialog* RejectProofDialog::open(QWidget* context, AppServices* services, const QString& activeOrderId) {
    const std::optional<ActiveOrder> order = DirectorDashboardSnapshot::findReview(services, activeOrderId);
    if (!order)
        return nullptr;
    auto* dialog = new RejectProofDialog(services, activeOrderId, order->order.title, order->order.penaltyTokens);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

void RejectProofDialog::_decide(bool returnToQueue) {
    const std::optional<ActiveOrder> order =
        DirectorDashboardSnapshot::findReviewOf(_services, _playerId, _activeOrderId);
    if (!order) {
        // Decided elsewhere while the dialog was open: nothing is left to reject.
        done(QVariant());
        FloatingNotice::show(this, QStringLiteral("This proof was already decided."));
        return;
    }
    if (!_back->isEnabled())
        return;  // the verdict is still out
    QString reason = _reason->toPlainText().trimmed();
    if (reason.isEmpty())
        reason = returnToQueue ? kReturnReason : kPenaltyReason;
    _sendAndReport(*order, reason, returnToQueue);  // not waited for
}

QCoro::Task<void> RejectProofDialog::_sendAndReport(ActiveOrder order, QString reason, bool returnToQueue) {
    // One verdict at a time: a second press while the first is out would send it twice.
    _back->setEnabled(false);
    _penalize->setEnabled(false);
    QPointer<RejectProofDialog> self(this);
    QPointer<QWidget> window(this->window());
    AppServices* services = _services;
    const QString id = _activeOrderId;
    const QString title = order.order.title;
    const bool own = deliverynotice::isOwnEntry(services, order);
    auto rejecting = services->sync()->orderLink()->rejectPlayerProof(id, reason, returnToQueue);
    const bool delivered = co_await rejecting;
    if (self) {
        _back->setEnabled(true);
        _penalize->setEnabled(true);
    }
    if (!delivered && !own) {
        // The dialog keeps its reason, so the same verdict can be given again.
        if (window)
            FloatingNotice::show(window, deliverynotice::verdictNotDelivered(title, deliverynotice::playerOf(order)));
        co_return;
    }
    if (returnToQueue)
        services->engine()->returnProofToQueue(id, reason);
    else
        services->engine()->failOrder(id, reason);
    if (self && self->isOpen())
        done(returnToQueue ? QStringLiteral("return") : QStringLiteral("penalize"));
    if (window)
        FloatingNotice::show(window, returnToQueue ? QStringLiteral("Returned \"%1\" to active queue.").arg(title)
                                                   : QStringLiteral("Rejected and penalized \"%1\".").arg(title));
}
