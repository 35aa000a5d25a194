/*
 * Builds the widgets for one submitted order once, then refills them in place whenever the order
 * changes. The constructor creates the rows from the top down and ends with _apply(), which writes
 * _order into the widgets and hides the optional rows that have nothing to show. setOrder() drops
 * an equal order, stores a different one and runs _apply() again, so the rows keep matching
 * _order. The static functions work from an order alone, without a card. Clicks leave through the
 * two callbacks.
 */
#include "views/player/review_card.h"

#include "views/player/player_colours.h"
#include "views/player/tone_line.h"
#include "widgets/base64_image_view.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ReviewCard::ReviewCard(const ActiveOrder& order, QWidget* parent) : Card(parent), _order(order) {
    setObjectName(QStringLiteral("reviewCard"));
    QVBoxLayout* column = body();
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    _hourglass = new IconLabel(QStringLiteral("schedule"), &PlayerColours::amber, 20, this);
    _hourglass->setFixedSize(20, 20);
    header->addWidget(_hourglass, 0, Qt::AlignVCenter);
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("reviewTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setProperty("role", QStringLiteral("heading"));
    header->addWidget(_title, 1);
    _chip = new Chip(QStringLiteral("Under Review"), this);
    _chip->setObjectName(QStringLiteral("reviewChip"));
    // The chip only shows a state, so it takes no keyboard focus and keeps the arrow cursor
    // instead of inviting a click.
    _chip->setFocusPolicy(Qt::NoFocus);
    _chip->setCursor(Qt::ArrowCursor);
    _chip->setAccent(PlayerColours::amber());
    header->addWidget(_chip, 0, Qt::AlignVCenter);
    column->addLayout(header);

    _timerBox = new TintedBox(Accent::success, TintStyle::panel(), this);
    auto* timerLayout = new QHBoxLayout(_timerBox);
    timerLayout->setContentsMargins(10, 8, 10, 8);
    _timerLine = new ToneLine(QString(), Accent::success, QString(), _timerBox);
    _timerLine->setObjectName(QStringLiteral("reviewTimerLine"));
    _timerLine->setWordWrap(true);
    _timerLine->setTextStyle(QStringLiteral("font-size: 13px;"));
    timerLayout->addWidget(_timerLine);
    column->addWidget(_timerBox);

    _assigned = new ToneLine(QString(), Accent::violet, QStringLiteral("lock"), this);
    _assigned->setObjectName(QStringLiteral("reviewAssignedLine"));
    _assigned->setWordWrap(true);
    _assigned->setTextStyle(QStringLiteral("font-size: 13px; font-weight: bold;"));
    column->addWidget(_assigned);

    _noteBox = new TintedBox(Accent::neutral, TintStyle::panel(), this);
    auto* noteLayout = new QHBoxLayout(_noteBox);
    noteLayout->setContentsMargins(12, 10, 12, 10);
    _note = new WrappingLabel(_noteBox);
    _note->setObjectName(QStringLiteral("reviewNote"));
    _note->setTextFormat(Qt::PlainText);
    _note->setWordWrap(true);
    _note->setStyleSheet(QStringLiteral("font-style: italic;"));
    noteLayout->addWidget(_note);
    column->addWidget(_noteBox);

    _photo = new Base64ImageView(this);
    _photo->setObjectName(QStringLiteral("reviewPhoto"));
    _photo->setFixedHeight(120);
    _photo->setCropToFill(true);
    _photo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(_photo);

    // At the right; one under the other when both do not fit.
    auto* buttonArea = new QWidget(this);
    auto* buttons = new FlowLayout(buttonArea, 8, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setLinesAlignedRight(true);
    _dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    _dismiss->setObjectName(QStringLiteral("reviewDismiss"));
    _dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    _dismiss->setProperty("variant", QStringLiteral("text"));
    _dismiss->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::textSecondary));
    _resubmit = new QPushButton(QStringLiteral("Resubmit Proof"), this);
    _resubmit->setObjectName(QStringLiteral("reviewResubmit"));
    _resubmit->setAccessibleName(QStringLiteral("Resubmit Proof"));
    _resubmit->setProperty("variant", QStringLiteral("outlined"));
    _resubmit->setIcon(Icons::icon(QStringLiteral("upload"), ThemeRole::primary));
    buttons->addWidget(_dismiss);
    buttons->addWidget(_resubmit);
    column->addWidget(buttonArea);
    // The callback is looked up at click time, so it may be assigned or replaced after
    // construction. The test is needed because calling an empty std::function throws
    // std::bad_function_call.
    connect(_dismiss, &QPushButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    connect(_resubmit, &QPushButton::clicked, this, [this] {
        if (onResubmit)
            onResubmit();
    });
    // Runs after all rows exist, because _apply() uses their pointers without null checks.
    _apply();
    _applyIcons();
}

// Either sign is enough: with the flag false, 0 seconds left counts as completed and 45 does not;
// with the flag true, 45 left counts too. The duration type is not looked at, so the answer only
// means something for an order with an action timer.
bool ReviewCard::timerCompleted(const ActiveOrder& order) {
    return order.isActionTimerFinished || order.actionSecondsRemaining <= 0;
}

QString ReviewCard::timerLineText(const ActiveOrder& order) {
    const DurationType type = order.order.durationType;
    // A pure deadline has no action timer to report on; the empty string makes _apply() hide the
    // timer box.
    if (type != DurationType::actionTimer && type != DurationType::actionWithDeadline)
        return {};
    if (timerCompleted(order))
        return QStringLiteral("Action timer completed (%1)")
            .arg(OrderItem::formatSecondsHuman(order.order.actionDurationSeconds));
    // Reached only with more than zero seconds left, so the early wording does not show a zero or
    // negative time. An order of 600 seconds sent with 90 left formats the 90 here, while a
    // finished one formats the full 600 above.
    return QStringLiteral("Submitted early with %1 remaining on timer")
        .arg(OrderItem::formatSecondsHuman(order.actionSecondsRemaining));
}

QString ReviewCard::assignedByText(const ActiveOrder& order) {
    const QString name = order.assignedByPartnerName.value_or(QString());
    QString text = QStringLiteral("Assigned by: ") + (name.isEmpty() ? QStringLiteral("Director") : name);
    const QString code = order.assignedByPartnerCode.value_or(QString());
    // The code is one word: its dashes are non-breaking, so a narrow card
    // wraps before the code rather than inside it.
    if (!code.isEmpty())
        text += QStringLiteral(" (") + QString(code).replace(QLatin1Char('-'), QChar(0x2011)) + QLatin1Char(')');
    return text;
}

void ReviewCard::setOrder(const ActiveOrder& order) {
    if (order == _order)
        return;
    // Has to be read before _order is overwritten, since the old state is gone afterwards.
    const bool completedBefore = timerCompleted(_order);
    _order = order;
    _apply();
    if (completedBefore != timerCompleted(_order))
        _applyIcons();
}

void ReviewCard::_apply() {
    if (_title->text() != _order.order.title)
        _title->setText(_order.order.title);
    const QString timer = timerLineText(_order);
    _timerBox->setVisible(!timer.isEmpty());
    _timerLine->setText(timer);
    const bool completed = timerCompleted(_order);
    // Box, line and icon follow the same value, so they cannot disagree. An order without an
    // action timer gets a tone here too, but its box is hidden.
    _timerBox->setAccent(completed ? Accent::success : Accent::redOrange);
    _timerLine->setTone(completed ? Accent::success : Accent::redOrange);
    _timerLine->setIconName(completed ? QString() : QStringLiteral("warning"));

    _assigned->setVisible(_order.assignedByDirector);
    _assigned->setText(assignedByText(_order));

    const QString note = _order.submissionProof.value_or(QString());
    // Visibility is decided from the raw note, because the quoted text is not empty even when the
    // note is.
    _noteBox->setVisible(!note.isEmpty());
    const QString quoted = QStringLiteral("Note: \"") + note + QLatin1Char('"');
    if (_note->text() != quoted)
        _note->setText(quoted);

    // Visibility follows the presence of the optional, not its content. An order without a photo
    // hides the view but leaves its old data in place; the comparison below avoids handing over
    // the same image twice.
    _photo->setVisible(_order.proofImageBase64.has_value());
    if (_order.proofImageBase64 && _photo->base64() != *_order.proofImageBase64)
        _photo->setBase64(*_order.proofImageBase64);
}

void ReviewCard::_applyIcons() {
    const AppThemeConfig& theme = ThemeColors::current();
    // The colour goes into the style sheet as a fixed value, so it has to be written again on each
    // palette change.
    _dismiss->setStyleSheet(QStringLiteral("color: %1;").arg(PlayerColours::css(theme.textSecondary)));
}

void ReviewCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyIcons();
}
