#include "views/director/token_adjustment_dialog.h"

#include "app/app_services.h"
#include "domain/order_engine.h"
#include "link/partner_service.h"
#include "link/sync_service.h"
#include "views/director/accent_chip.h"
#include "widgets/floating_notice.h"
#include "widgets/overlay_dialog_host.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
}  // namespace

TokenAdjustmentDialog::TokenAdjustmentDialog(AppServices* services, QWidget* parent)
    : OverlayDialog(QStringLiteral("Adjust Player Tokens"), parent), _services(services) {
    setObjectName(QStringLiteral("tokenAdjustmentDialog"));
    setTitleIcon(QStringLiteral("token"), DirectorPalette::colour(DirectorPalette::Accent::amber));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* signs = new QHBoxLayout;
    _reward = new AccentChip(QStringLiteral("+ Reward"), DirectorPalette::Accent::success, {}, content);
    _reward->setObjectName(QStringLiteral("tokenReward"));
    _penalty = new AccentChip(QStringLiteral("- Penalty"), DirectorPalette::Accent::danger, {}, content);
    _penalty->setObjectName(QStringLiteral("tokenPenalty"));
    auto* group = new QButtonGroup(content);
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

    layout->addWidget(fieldLabel(QStringLiteral("Token Quantity"), content));
    _quantity = new QLineEdit(content);
    _quantity->setObjectName(QStringLiteral("tokenQuantity"));
    _quantity->setAccessibleName(QStringLiteral("Token Quantity"));
    _quantity->setPlaceholderText(QStringLiteral("e.g. 50"));
    _quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(_quantity);
    layout->addWidget(fieldLabel(QStringLiteral("Audit Reason / Justification"), content));
    _reason = new QLineEdit(content);
    _reason->setObjectName(QStringLiteral("tokenReason"));
    _reason->setAccessibleName(QStringLiteral("Audit Reason / Justification"));
    _reason->setPlaceholderText(QStringLiteral("e.g. Completed room cleanse drill"));
    layout->addWidget(_reason);
    setContent(content);

    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("tokenCancel"));
    QPushButton* applyButton = addActionButton(QStringLiteral("Apply Token Delta"));
    applyButton->setObjectName(QStringLiteral("tokenApply"));
    setDefaultButton(applyButton);
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
}

TokenAdjustmentDialog* TokenAdjustmentDialog::open(QWidget* context, AppServices* services) {
    auto* dialog = new TokenAdjustmentDialog(services);
    OverlayDialogHost::of(context)->open(dialog);
    return dialog;
}

bool TokenAdjustmentDialog::isPenalty() const { return _penalty->isChecked(); }

std::optional<qint64> TokenAdjustmentDialog::delta() const {
    bool ok = false;
    const qint64 amount = _quantity->text().trimmed().toLongLong(&ok, 10);
    if (!ok || amount <= 0)
        return std::nullopt;
    return isPenalty() ? -amount : amount;
}

QString TokenAdjustmentDialog::reason() const {
    const QString typed = _reason->text().trimmed();
    if (!typed.isEmpty())
        return typed;
    return isPenalty() ? kPenaltyReason : kBonusReason;
}

bool TokenAdjustmentDialog::apply() {
    const std::optional<qint64> change = delta();
    if (!change)
        return false;
    const QString why = reason();
    _services->sync()->adjustPlayerTokens(*change, why);
    // The Director's own balance is the Director's: only a directive to this
    // device itself moves it.
    if (_services->partners()->activePartner().isSelf())
        _services->engine()->adjustTokens(*change, why);
    QPointer<QWidget> window(this->window());
    done(*change);
    if (window) {
        const QString signedDelta = (*change > 0 ? QStringLiteral("+") : QString()) + QString::number(*change);
        FloatingNotice::show(window, QStringLiteral("Tokens adjusted by %1 (\"%2\")").arg(signedDelta, why));
    }
    return true;
}
