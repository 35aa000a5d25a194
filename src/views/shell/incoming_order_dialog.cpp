/*
 * Builds the pop-up that announces a newly dispatched order: its title, an optional description
 * and a row of chips for reward, action time and deadline. The constructor lays everything out
 * once from the ActiveOrder and keeps just its id, so later changes to the order do not reach an
 * open dialog. The helpers in the anonymous namespace word both the chips on screen and the result
 * of chipTexts(), which keeps the two alike. "View in Orders" is reported through
 * viewInOrdersRequested(); opening that view is left to whoever listens.
 */
#include "views/shell/incoming_order_dialog.h"

#include "core/utils/text_formats.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kAmber(0xFF, 0xB3, 0x00);
const QColor kCyan(0x00, 0xE5, 0xFF);
const QColor kRed(0xFF, 0x52, 0x52);

QString rewardText(const OrderItem& order) { return QStringLiteral("+") + TextFormats::tokens(order.rewardTokens); }
QString actionText(const OrderItem& order) {
    return QStringLiteral("Action: ") + OrderItem::formatSecondsHuman(order.actionDurationSeconds);
}
// The deadline is held in minutes, whereas the action time above is held in seconds, so each goes
// through its own formatter.
QString deadlineText(const OrderItem& order) {
    return QStringLiteral("Deadline: ") + OrderItem::formatMinutesHuman(order.durationMinutes);
}

// The chips only show figures, so NoFocus keeps them out of the Tab order.
Chip* chip(const QString& text, const QString& icon, const QColor& accent, QWidget* parent) {
    auto* item = new Chip(text, parent);
    item->setIconName(icon);
    item->setAccent(accent);
    item->setFocusPolicy(Qt::NoFocus);
    return item;
}

}  // namespace

QString IncomingOrderDialog::assignedByText(const ActiveOrder& order) {
    const QString name = order.assignedByPartnerName.value_or(QString());
    return QStringLiteral("Assigned by ") + (name.isEmpty() ? QStringLiteral("Director") : name);
}

// Must keep the same three tests, in the same order, as the chip row in the constructor. A reward
// of 50, no action time and a 30-minute deadline give two texts: the reward, then the deadline.
QStringList IncomingOrderDialog::chipTexts(const OrderItem& order) {
    QStringList texts;
    if (order.rewardTokens > 0)
        texts << rewardText(order);
    if (order.actionDurationSeconds > 0)
        texts << actionText(order);
    if (order.durationMinutes > 0)
        texts << deadlineText(order);
    return texts;
}

IncomingOrderDialog::IncomingOrderDialog(const ActiveOrder& order, QWidget* parent)
    : OverlayDialog(QStringLiteral("New Directive Dispatched!"), parent), _activeOrderId(order.id) {
    setObjectName(QStringLiteral("incomingOrderDialog"));
    setTitleIcon(QStringLiteral("bolt"), kAmber);
    setSubtitle(assignedByText(order));

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(order.order.title, content);
    title->setObjectName(QStringLiteral("incomingOrderTitle"));
    // Title and description come from the order's data, so both are set as plain text: Qt's
    // automatic format detection could otherwise render markup in them.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    layout->addWidget(title);
    if (!order.order.description.isEmpty()) {
        auto* description = new QLabel(order.order.description, content);
        description->setObjectName(QStringLiteral("incomingOrderDescription"));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setProperty("role", QStringLiteral("secondary"));
        layout->addWidget(description);
    }
    auto* chips = new QWidget(content);
    chips->setObjectName(QStringLiteral("incomingOrderChips"));
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 4, 0, 0);
    if (order.order.rewardTokens > 0)
        flow->addWidget(chip(rewardText(order.order), QStringLiteral("star"), kAmber, chips));
    if (order.order.actionDurationSeconds > 0)
        flow->addWidget(chip(actionText(order.order), QStringLiteral("timer"), kCyan, chips));
    if (order.order.durationMinutes > 0)
        flow->addWidget(chip(deadlineText(order.order), QStringLiteral("alarm"), kRed, chips));
    layout->addWidget(chips);
    setContent(content);

    QPushButton* dismiss = addButton(QStringLiteral("Dismiss"), QVariant(), QStringLiteral("text"));
    dismiss->setObjectName(QStringLiteral("incomingOrderDismiss"));
    QPushButton* view = addActionButton(QStringLiteral("View in Orders"));
    view->setObjectName(QStringLiteral("incomingOrderView"));
    setDefaultButton(view);
    // done() comes first, so a slot connected directly to the signal runs after the dialog has
    // been given its result.
    connect(view, &QPushButton::clicked, this, [this] {
        done(QStringLiteral("view"));
        emit viewInOrdersRequested();
    });
}
