/*
 * Shows one dispatched order and its delivery state, and turns button clicks into signals that
 * carry the order's id. The constructor builds the widgets mostly without content and then calls
 * setOrder(), which is also the way to update an existing card. Texts and visibility that depend
 * on the order are refreshed on each call, while the look of the badge and buttons is touched only
 * when the delivery state changes. The card sends and deletes nothing itself; that is up to the
 * receiver of its signals.
 */
#include "views/director/directive_progress_card.h"

#include "views/director/accent_button.h"
#include "views/director/accent_chip.h"
#include "widgets/adaptive_row.h"
#include "widgets/flow_layout.h"
#include "widgets/wrapping_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Skips the write when nothing changed, so repeated updates with the same order do not disturb the
// label or its layout.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

}  // namespace

// These words match the entries of kVerifications in the form fields but are kept separately, so a
// renamed choice has to be changed in both places. A value outside the enum gives an empty text.
QString DirectiveProgressCard::verificationLabel(VerificationType type) {
    switch (type) {
    case VerificationType::honorCheck:
        return QStringLiteral("Honor");
    case VerificationType::noteProof:
        return QStringLiteral("Note");
    case VerificationType::photoProof:
        return QStringLiteral("Photo Proof");
    case VerificationType::timerOnly:
        return QStringLiteral("Timer Only");
    }
    return {};
}

DirectiveProgressCard::DirectiveProgressCard(const ActiveOrder& order, DeliveryState state, QWidget* parent)
    : Card(parent), _order(order) {
    setObjectName(QStringLiteral("progressCard"));
    auto* chipRow = new QWidget(this);
    auto* chips = new FlowLayout(chipRow, 6, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    // The chips start without text and are filled by setOrder(), so first display and later
    // updates take the same path. Their accents, in contrast, are fixed here; only the state badge
    // gets a new one later.
    _category = new AccentChip({}, Accent::primary, {}, chipRow);
    _category->setObjectName(QStringLiteral("progressCategory"));
    _tier = new AccentChip({}, Accent::amber, {}, chipRow);
    _tier->setObjectName(QStringLiteral("progressTier"));
    _assignee = new AccentChip({}, Accent::grey, QStringLiteral("person"), chipRow);
    _assignee->setObjectName(QStringLiteral("progressAssignee"));
    _tokens = new AccentChip({}, Accent::success, {}, chipRow);
    _tokens->setObjectName(QStringLiteral("progressTokens"));
    chips->addWidget(_category);
    chips->addWidget(_tier);
    chips->addWidget(_assignee);
    chips->addWidget(_tokens);
    body()->addWidget(chipRow);

    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("progressTitle"));
    // Title and description come from the order, so they are shown literally. With the default
    // format, text that looks like markup would be rendered as such.
    _title->setTextFormat(Qt::PlainText);
    _title->setProperty("role", QStringLiteral("heading"));
    _title->setWordWrap(true);
    body()->addWidget(_title);
    _description = new WrappingLabel(this);
    _description->setObjectName(QStringLiteral("progressDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setProperty("role", QStringLiteral("secondary"));
    _description->setWordWrap(true);
    body()->addWidget(_description);

    auto* badges = new QWidget(this);
    auto* badgeFlow = new FlowLayout(badges, 6, 6);
    badgeFlow->setContentsMargins(0, 4, 0, 4);
    _timing = new AccentChip({}, Accent::primary, QStringLiteral("timer"), badges);
    _timing->setObjectName(QStringLiteral("progressTiming"));
    _verification = new AccentChip({}, Accent::amber, QStringLiteral("shield"), badges);
    _verification->setObjectName(QStringLiteral("progressVerification"));
    _equipment = new AccentChip({}, Accent::orange, QStringLiteral("lock"), badges);
    _equipment->setObjectName(QStringLiteral("progressEquipment"));
    badgeFlow->addWidget(_timing);
    badgeFlow->addWidget(_verification);
    badgeFlow->addWidget(_equipment);
    body()->addWidget(badges);

    // The delivery state at the left, the buttons at the right; when the card
    // is too narrow for both, the buttons wrap below it, still at the right.
    auto* foot = new AdaptiveRow(this, 8);
    _stateBadge = new AccentChip({}, Accent::amber, {}, foot);
    _stateBadge->setObjectName(QStringLiteral("progressState"));
    foot->addWidget(_stateBadge, 0, Qt::AlignLeft);
    auto* actions = new QWidget(foot);
    auto* buttons = new FlowLayout(actions, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setLinesAlignedRight(true);
    _resend = new AccentButton(QStringLiteral("Re-send"), Accent::amber, true, actions);
    _resend->setObjectName(QStringLiteral("progressResend"));
    _clear = new AccentButton(QStringLiteral("Clear"), Accent::primary, false, actions);
    _clear->setObjectName(QStringLiteral("progressClear"));
    _recall = new AccentButton(QStringLiteral("Recall"), Accent::danger, true, actions);
    _recall->setObjectName(QStringLiteral("progressRecall"));
    buttons->addWidget(_resend);
    buttons->addWidget(_clear);
    buttons->addWidget(_recall);
    // The stretch gives the spare width to the button area, and its right-aligned lines then place
    // the buttons at the card's right edge.
    foot->addWidget(actions, 1);
    body()->addWidget(foot);
    // The lambdas read the id at the moment of the click, so after setOrder() they report the
    // order now shown and not the one the card was built with.
    connect(_resend, &QPushButton::clicked, this, [this] { emit resendRequested(_order.id); });
    connect(_clear, &QPushButton::clicked, this, [this] { emit clearRequested(_order.id); });
    connect(_recall, &QPushButton::clicked, this, [this] { emit recallRequested(_order.id); });

    // Sets _state to something other than the incoming state, so that setOrder() sees a change and
    // applies the styling once. Confirmed starts as pending; pending and failed both start as
    // confirmed. If they were equal, the badge would keep its plain amber look without an icon,
    // and a failed order would still show Recall.
    _state = state == DeliveryState::confirmed ? DeliveryState::pending : DeliveryState::confirmed;  // first styling
    setOrder(order, state);
}

// Can be called at any time with a newer version of the order or a different state. The card keeps
// its own copy, which the button signals use for the id.
void DirectiveProgressCard::setOrder(const ActiveOrder& order, DeliveryState state) {
    _order = order;
    const OrderItem& item = order.order;
    _category->setChipText(item.category.toUpper());
    _tier->setChipText(QStringLiteral("Tier %1").arg(item.tier));
    const QString assignee = order.assignedByPartnerName.value_or(QString());
    // A missing and an empty name both hide the chip, so no person icon is left standing without a
    // name.
    _assignee->setVisible(!assignee.isEmpty());
    _assignee->setChipText(assignee);
    // A reward of 20 and a penalty of 30 read "+20 / -30". The signs are part of the text, so the
    // numbers are expected to be non-negative.
    _tokens->setChipText(QStringLiteral("+%1 / -%2").arg(item.rewardTokens).arg(item.penaltyTokens));
    setTextIfChanged(_title, item.title);
    setTextIfChanged(_description, item.description);
    _description->setVisible(!item.description.isEmpty());
    _timing->setChipText(item.formattedTiming());
    _verification->setChipText(verificationLabel(item.verificationType));
    // Hidden for an empty list; the bare "Requires: " that the next line would then set is never
    // seen.
    _equipment->setVisible(!item.requiredEquipment.isEmpty());
    _equipment->setChipText(QStringLiteral("Requires: ") + item.requiredEquipment.join(QStringLiteral(", ")));

    // Stays outside the state check because the text is worked out from the order as well as the
    // state, so it may change while the state stays the same.
    _stateBadge->setChipText(DirectorDashboardSnapshot::deliveryBadgeText(order, state));
    // Colours, icons and button visibility depend on the state alone, so they are left untouched
    // while it is unchanged. Anything that depends on the order must stay above this check, or it
    // would go stale.
    if (state != _state) {
        _state = state;
        switch (state) {
        case DeliveryState::failed:
            _stateBadge->setChipAccent(Accent::danger);
            _stateBadge->setIconName(QStringLiteral("error"));
            break;
        case DeliveryState::confirmed:
            _stateBadge->setChipAccent(Accent::success);
            _stateBadge->setIconName(QStringLiteral("check_circle"));
            break;
        case DeliveryState::pending:
            _stateBadge->setChipAccent(Accent::amber);
            _stateBadge->setIconName(QStringLiteral("cloud_sync"));
            break;
        }
        // Re-send stays available in every state and only changes accent: primary once delivery is
        // confirmed, amber while it is pending or failed.
        _resend->setAccent(state == DeliveryState::confirmed ? Accent::primary : Accent::amber);
        // Only a failed delivery hides Recall. When the state moves from failed to pending, this
        // same line brings the button back, while Clear is shown throughout.
        _recall->setVisible(state != DeliveryState::failed);
    }
}
