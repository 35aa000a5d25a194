/*
 * Shows one order as a card: its chips, texts, tokens, countdown ring, action timer and the
 * buttons that finish or drop it. The card works from its own copy, _order, and each _apply method
 * draws one part of it. setOrder compares, stores the new copy, redraws the directive and the
 * assigner when they differ, and redraws the state each time. _buildStatic must run before the
 * _apply methods because it makes the widgets they write to; only the timer panel is made later,
 * from _applyState. The timer buttons call the engine by order id, while dismiss, forfeit and the
 * main button run callbacks set from outside.
 */
#include "views/player/order_card.h"

#include "core/utils/text_formats.h"
#include "domain/order_engine.h"
#include "platform/clock.h"
#include "views/player/countdown_ring.h"
#include "views/player/player_colours.h"
#include "views/player/tone_line.h"
#include "widgets/adaptive_row.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_fallback.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum class TimerState { finished, running, idle };

// The finished flag is tested first, so an order with both flags set counts as finished.
TimerState timerState(const ActiveOrder& order) {
    if (order.isActionTimerFinished)
        return TimerState::finished;
    if (order.isActionTimerRunning)
        return TimerState::running;
    return TimerState::idle;
}

// These chips only show text, so they take no focus and keep the plain arrow instead of looking
// like something to click.
Chip* infoChip(const QString& objectName, QWidget* parent) {
    auto* chip = new Chip(QString(), parent);
    chip->setObjectName(objectName);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setCursor(Qt::ArrowCursor);
    return chip;
}

// Leaves the label alone when the text is the same, so applying a directive again does not disturb
// a title or description that stayed as it was.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

}  // namespace

// A null clock falls back to the system one. _order is set in the initializer list because
// _buildStatic already reads it to choose the main button's icon.
OrderCard::OrderCard(OrderEngine* engine, Clock* clock, const ActiveOrder& order, QWidget* parent)
    : Card(parent), _engine(engine), _clock(clock ? clock : Clock::system()), _order(order) {
    setObjectName(QStringLiteral("orderCard"));
    _buildStatic();
    _applyDirective();
    _applyAssigner();
    _applyState();
    // Cleared only after _applyState has run once: until then the ring and Forfeit get an explicit
    // show or hide even where nothing seems to change.
    _firstApply = false;
}

// Hours appear only when there are some: 125 gives "02:05" and 3725 gives "01:02:05". A negative
// number counts as 0, and hours are not capped, so 100 hours take three digits.
QString OrderCard::_formatSeconds(qint64 seconds) {
    seconds = qMax<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours == 0)
        return two(minutes) + QLatin1Char(':') + two(rest);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(rest);
}

// Text for the duration chip. A timer is measured in seconds and a deadline in minutes, and
// actionWithDeadline shows both.
QString OrderCard::_formatDuration(const OrderItem& order) {
    const QString seconds = OrderItem::formatSecondsHuman(order.actionDurationSeconds);
    const QString minutes = OrderItem::formatMinutesHuman(order.durationMinutes);
    switch (order.durationType) {
    case DurationType::instant:
        return QStringLiteral("Instant");
    case DurationType::actionTimer:
        return seconds + QStringLiteral(" Routine Timer");
    case DurationType::deadlineCountdown:
        return minutes + QStringLiteral(" Deadline");
    case DurationType::actionWithDeadline:
        return seconds + QStringLiteral(" Timer (") + minutes + QStringLiteral(" Deadline)");
    case DurationType::dailyWindow:
        return QStringLiteral("Today");
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when a new duration type is left out.
    return QStringLiteral("Instant");
}

QColor OrderCard::_getTierColor(qint64 tier) { return PlayerColours::tierColour(tier); }

// The type alone is not enough: an action timer of 0 seconds gets no panel. An actionWithDeadline
// order can pass both this test and deadlineApplies, and the card then shows the panel and the
// ring together.
bool OrderCard::timerApplies(const OrderItem& order) {
    return (order.durationType == DurationType::actionTimer ||
            order.durationType == DurationType::actionWithDeadline) &&
           order.actionDurationSeconds > 0;
}

bool OrderCard::deadlineApplies(const OrderItem& order) {
    return (order.durationType == DurationType::deadlineCountdown ||
            order.durationType == DurationType::actionWithDeadline) &&
           order.durationMinutes > 0;
}

// An order from the director needs proof whatever its verification type. The main button's text,
// its icon and the callback it runs all go by this one test, so they change together.
bool OrderCard::needsProof(const ActiveOrder& order) {
    return order.order.verificationType == VerificationType::noteProof ||
           order.order.verificationType == VerificationType::photoProof || order.assignedByDirector;
}

QString OrderCard::mainButtonText(const ActiveOrder& order) {
    return needsProof(order) ? QStringLiteral("Submit Proof") : QStringLiteral("Complete Task");
}

// Makes the widgets that each card has, whatever its order. Most texts stay empty here and are
// filled by the _apply methods, so a new order can be shown without building anything again.
void OrderCard::_buildStatic() {
    QVBoxLayout* column = body();
    column->setSpacing(12);

    // Chips: the directive's three at the left (wrapping in a narrow window), the assigner at the right.
    _chipRow = new QBoxLayout(QBoxLayout::LeftToRight);
    // A plain QBoxLayout rather than a QHBoxLayout, because _fitChipRow switches its direction
    // when the chips do not fit side by side.
    QBoxLayout* chipRow = _chipRow;
    chipRow->setSpacing(8);
    auto* chipArea = new QWidget(this);
    auto* flow = new FlowLayout(chipArea, 8, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    _category = infoChip(QStringLiteral("orderCategoryChip"), chipArea);
    _tier = infoChip(QStringLiteral("orderTierChip"), chipArea);
    _duration = infoChip(QStringLiteral("orderDurationChip"), chipArea);
    _duration->setIconName(QStringLiteral("schedule"));
    flow->addWidget(_category);
    flow->addWidget(_tier);
    flow->addWidget(_duration);
    chipRow->addWidget(chipArea, 1);
    _assigner = infoChip(QStringLiteral("orderAssignerBadge"), this);
    _assigner->setIconName(QStringLiteral("lock"));
    _assigner->setAccent(PlayerColours::purple());
    chipRow->addWidget(_assigner, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(chipRow);

    // Title, description and gear; the ring at the right.
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("orderTitle"));
    // Without this a label guesses the format, and a title that contains tags would be drawn as
    // rich text instead of as written. The description is set the same way.
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _description = new WrappingLabel(this);
    _description->setObjectName(QStringLiteral("orderDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setWordWrap(true);
    _description->setProperty("role", QStringLiteral("secondary"));
    _gear = new ToneLine(QString(), Accent::cyan, QStringLiteral("inventory"), this);
    _gear->setObjectName(QStringLiteral("orderGear"));
    _gear->setWordWrap(true);
    _gear->setTextStyle(QStringLiteral("font-size: 13px;"));
    // A long description shows its start; the whole text opens in a viewer.
    _readAll = new QPushButton(QStringLiteral("Read all"), this);
    _readAll->setObjectName(QStringLiteral("orderReadAll"));
    _readAll->setAccessibleName(QStringLiteral("Read the whole description"));
    _readAll->setProperty("variant", QStringLiteral("text"));
    _readAll->setCursor(Qt::PointingHandCursor);
    _readAll->hide();
    connect(_readAll, &QPushButton::clicked, this, [this] { _showWholeDescription(); });
    texts->addWidget(_title);
    texts->addWidget(_description);
    texts->addWidget(_readAll, 0, Qt::AlignLeft);
    texts->addSpacing(2);
    texts->addWidget(_gear);
    texts->addStretch(1);
    bodyRow->addLayout(texts, 1);
    _ring = new CountdownRing(this, 84.0);
    bodyRow->addWidget(_ring, 0, Qt::AlignTop);
    column->addLayout(bodyRow);

    // What it pays and costs.
    // Side by side, or one under the other in a narrow card.
    auto* tokenLine = new QWidget(this);
    // Kept as a member because _ensureTimerPanel looks up this line's place to insert the panel
    // above it.
    _tokenLine = tokenLine;
    auto* tokens = new FlowLayout(tokenLine, 18, 4);
    tokens->setContentsMargins(0, 0, 0, 0);
    _reward = new ToneLine(QString(), Accent::success, QStringLiteral("add"), this);
    _reward->setObjectName(QStringLiteral("orderReward"));
    _reward->setTextStyle(QStringLiteral("font-weight: bold; font-size: 13px;"));
    _penalty = new ToneLine(QString(), Accent::danger, QStringLiteral("cancel"), this);
    _penalty->setObjectName(QStringLiteral("orderPenalty"));
    _penalty->setTextStyle(QStringLiteral("font-size: 13px;"));
    tokens->addWidget(_reward);
    tokens->addWidget(_penalty);
    column->addWidget(tokenLine);

    auto* divider = new TintedBox(Accent::neutral, TintStyle::panel().withRadius(0), this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("orderDivider"));
    column->addWidget(divider);

    // The bin at the left; Forfeit and the main button at the right, the main
    // button on a line of its own when both do not fit beside the bin.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    _dismiss = new QToolButton(this);
    _dismiss->setObjectName(QStringLiteral("orderDismiss"));
    _dismiss->setToolTip(QStringLiteral("Dismiss / Clear Task"));
    _dismiss->setAccessibleName(QStringLiteral("Dismiss / Clear Task"));
    _dismiss->setIconSize(QSize(20, 20));
    _dismiss->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::textSecondary, 0.7));
    FocusFallback::markAsTrap(_dismiss);
    // Level with the buttons beside it (centred on both lines when they wrap).
    buttons->addWidget(_dismiss, 0, Qt::AlignVCenter);
    auto* finishArea = new QWidget(this);
    // No gap of the line's own beside Forfeit: a text button's padding already
    // keeps it apart, and the 8 px more let both share a line in the home
    // screen's column at 420 px.
    auto* finish = new FlowLayout(finishArea, 0, 8);
    finish->setContentsMargins(0, 0, 0, 0);
    finish->setLinesAlignedRight(true);
    _forfeit = new QPushButton(QStringLiteral("Forfeit"), finishArea);
    _forfeit->setObjectName(QStringLiteral("orderForfeit"));
    _forfeit->setAccessibleName(QStringLiteral("Forfeit"));
    _forfeit->setProperty("variant", QStringLiteral("text"));
    _forfeit->setIcon(Icons::icon(QStringLiteral("close"), ThemeRole::danger));
    finish->addWidget(_forfeit);
    _main = new QPushButton(finishArea);
    _main->setObjectName(QStringLiteral("orderMainButton"));
    // The button's text is still empty here; the first _applyState sets it, and sets the icon
    // again along with it.
    _applyMainIcon();
    finish->addWidget(_main);
    buttons->addWidget(finishArea, 1);
    column->addLayout(buttons);

    // This button and the two below look up their callback at the moment of the click, so it may
    // be set or replaced after the card is made, and one that is not set does nothing.
    connect(_dismiss, &QToolButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    connect(_forfeit, &QPushButton::clicked, this, [this] {
        if (onForfeit)
            onForfeit();
    });
    connect(_main, &QPushButton::clicked, this, [this] {
        // Chosen from the current _order at each click, so the action still matches the button's
        // text after setOrder has brought an order with other proof rules.
        const std::function<void()>& action = needsProof(_order) ? onSubmitProof : onComplete;
        if (action)
            action();
    });
    // Comes last because it writes to the duration chip and to Forfeit, which must both exist by
    // now.
    _applyThemeSheets();
}

// The action timer, made the first time the card shows an order that has
// one: most orders have none, and the panel is a third of a card's widgets,
// each styled and laid out as the card is made. Made late, it takes its place
// above the tokens and in the Tab order after what precedes it there.
void OrderCard::_ensureTimerPanel() {
    // The panel is made once and then kept: an order without a timer only hides it, and the next
    // one that has a timer uses it again.
    if (_timerPanel)
        return;
    QVBoxLayout* column = body();
    _timerPanel = new TintedBox(Accent::neutral, TintStyle::panel(), this);
    _timerPanel->setObjectName(QStringLiteral("actionTimerPanel"));
    // The clock at the left, its buttons at the right; in a narrow card the buttons go below it.
    auto* panelLayout = new QVBoxLayout(_timerPanel);
    panelLayout->setContentsMargins(14, 10, 12, 10);
    auto* panelRow = new AdaptiveRow(_timerPanel, 12);
    panelLayout->addWidget(panelRow);
    auto* clockSide = new QWidget(panelRow);
    auto* panel = new QHBoxLayout(clockSide);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    auto* buttonSide = new QWidget(panelRow);
    auto* timerButtons = new QHBoxLayout(buttonSide);
    timerButtons->setContentsMargins(0, 0, 0, 0);
    timerButtons->setSpacing(12);
    panelRow->addWidget(clockSide, 1);
    panelRow->addWidget(buttonSide, 0, Qt::AlignRight);
    _timerIcon = new IconLabel(QString(), ThemeRole::textSecondary, 28, _timerPanel);
    _timerIcon->setFixedSize(28, 28);
    panel->addWidget(_timerIcon, 0, Qt::AlignVCenter);
    auto* clock = new QVBoxLayout;
    clock->setSpacing(0);
    _timerDigits = new ToneLine(QString(), Accent::text, QString(), _timerPanel);
    _timerDigits->setObjectName(QStringLiteral("actionTimerDigits"));
    _timerDigits->setTextStyle(QStringLiteral("font-size: 28px; font-weight: bold; letter-spacing: 3px;"));
    _timerCaption = new ToneLine(QString(), Accent::grey, QString(), _timerPanel);
    _timerCaption->setObjectName(QStringLiteral("actionTimerCaption"));
    _timerCaption->setWordWrap(true);
    _timerCaption->setTextStyle(QStringLiteral("font-size: 12px;"));
    clock->addWidget(_timerDigits);
    clock->addWidget(_timerCaption);
    panel->addLayout(clock, 1);
    _start = new QPushButton(QStringLiteral("Start"), _timerPanel);
    _start->setObjectName(QStringLiteral("actionTimerStart"));
    _start->setAccessibleName(QStringLiteral("Start"));
    _pause = new QPushButton(QStringLiteral("Pause"), _timerPanel);
    _pause->setObjectName(QStringLiteral("actionTimerPause"));
    _pause->setAccessibleName(QStringLiteral("Pause"));
    _pause->setProperty("variant", QStringLiteral("outlined"));
    _start->setIcon(Icons::icon(QStringLiteral("play"), ThemeRole::onPrimary));
    _pause->setIcon(Icons::icon(QStringLiteral("pause"), ThemeRole::primary));
    _restart = new QToolButton(_timerPanel);
    _restart->setObjectName(QStringLiteral("actionTimerRestart"));
    _restart->setToolTip(QStringLiteral("Restart Action Timer"));
    _restart->setAccessibleName(QStringLiteral("Restart Action Timer"));
    _restart->setIconSize(QSize(22, 22));
    _restart->setIcon(Icons::icon(QStringLiteral("refresh"), ThemeRole::success));
    for (QWidget* button : {static_cast<QWidget*>(_start), static_cast<QWidget*>(_pause)})
        button->setCursor(Qt::PointingHandCursor);
    timerButtons->addWidget(_start, 0, Qt::AlignVCenter);
    timerButtons->addWidget(_pause, 0, Qt::AlignVCenter);
    timerButtons->addWidget(_restart, 0, Qt::AlignVCenter);
    // The timer buttons address the order by id: the object they were shown with may be gone.
    connect(_start, &QPushButton::clicked, this, [this] { _engine->startActionTimer(_order.id); });
    connect(_pause, &QPushButton::clicked, this, [this] { _engine->pauseActionTimer(_order.id); });
    connect(_restart, &QToolButton::clicked, this, [this] { _engine->resetActionTimer(_order.id); });

    // Inserting at the token line's own index moves that line and all below it down by one, which
    // puts the panel directly above the tokens.
    column->insertWidget(column->indexOf(_tokenLine), _timerPanel);
    // After "Read all", the last control above the panel (Qt orders only
    // widgets that take the focus).
    QWidget::setTabOrder(_readAll, _start);
    QWidget::setTabOrder(_start, _pause);
    QWidget::setTabOrder(_pause, _restart);
}

void OrderCard::setOrder(const ActiveOrder& order) {
    // Both comparisons must come before _order is overwritten, or the new order would be compared
    // with itself and nothing would seem to have changed.
    const bool directiveChanged = !(order.order == _order.order);
    const bool assignerChanged = order.assignedByDirector != _order.assignedByDirector ||
                                 order.assignedByPartnerName != _order.assignedByPartnerName;
    _order = order;
    if (directiveChanged)
        _applyDirective();
    if (assignerChanged)
        _applyAssigner();
    // The chips' widths follow their texts, and the assigner's chip may have appeared or gone, so
    // the row is measured again although the card kept its size. A change of state alone touches
    // no chip.
    if (directiveChanged || assignerChanged)
        _fitChipRow();
    // Runs even when directive and assigner are the same, since the time left, the timer and the
    // status change while the directive stays as it is.
    _applyState();
}

// Draws what depends on the directive alone. Nothing here reads the clock or the order's status;
// that is left to _applyState.
void OrderCard::_applyDirective() {
    const OrderItem& item = _order.order;
    _category->setText(item.category.toUpper());
    const QColor tier = _getTierColor(item.tier);
    _tier->setText(QStringLiteral("TIER %1").arg(item.tier));
    _tier->setAccent(tier);
    _duration->setText(_formatDuration(item));
    _duration->setAccent(ThemeColors::current().textSecondary);
    setTextIfChanged(_title, TextFormats::preview(item.title, kTitlePreviewChars));
    setTextIfChanged(_description, TextFormats::preview(item.description, kDescriptionPreviewChars));
    _description->setVisible(!item.description.isEmpty());
    // Shown when either text is longer than its preview, so a long title is enough even with an
    // empty description. A text of exactly the limit needs no button; one more character brings it
    // up.
    _readAll->setVisible(item.description.size() > kDescriptionPreviewChars || item.title.size() > kTitlePreviewChars);
    // With no gear the line holds just its prefix, and the next statement hides it.
    _gear->setText(QStringLiteral("Required Gear: ") + item.requiredEquipment.join(QStringLiteral(", ")));
    _gear->setVisible(!item.requiredEquipment.isEmpty());
    _reward->setText(QStringLiteral("+") + TextFormats::tokens(item.rewardTokens));
    _penalty->setText(QStringLiteral("-") + TextFormats::tokens(item.penaltyTokens) + QStringLiteral(" if failed"));
}

void OrderCard::_showWholeDescription() {
    const OrderItem& item = _order.order;
    OverlayDialog* dialog = OverlayDialog::open(this, TextFormats::preview(item.title, kTitlePreviewChars));
    dialog->setMaximumDialogWidth(640);
    // A plain-text view lays out only the part of the text in sight.
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("orderWholeDescription"));
    text->setReadOnly(true);
    text->setMinimumHeight(320);
    // The dialog's heading is only the preview of the title, so a title longer than that is
    // repeated in full above the description. A shorter one already stands whole in the heading
    // and is left out here.
    text->setPlainText(item.title.size() > kTitlePreviewChars ? item.title + QStringLiteral("\n\n") + item.description
                                                              : item.description);
    dialog->setContent(text);
    dialog->setDefaultButton(dialog->addButton(QStringLiteral("Close"), QVariant()));
}

// A missing partner name and an empty one both read "DIRECTOR". Whether the badge shows depends on
// assignedByDirector alone, so a name without that flag stays hidden.
void OrderCard::_applyAssigner() {
    const QString name = _order.assignedByPartnerName.value_or(QString());
    _assigner->setText(name.isEmpty() ? QStringLiteral("DIRECTOR") : name.toUpper());
    _assigner->setVisible(_order.assignedByDirector);
}

// Draws what changes while an order is shown: the ring, the timer panel, Forfeit and the main
// button. Widgets are shown or hidden mostly when their state differs, since this runs at each
// setOrder.
void OrderCard::_applyState() {
    const OrderItem& item = _order.order;
    const bool active = _order.status == OrderStatus::active;

    const bool showRing = active && deadlineApplies(item);
    if (showRing) {
        // One reading of the clock serves both values, so the seconds and the progress describe
        // the same moment.
        const QDateTime now = _clock->now();
        _ring->setValues(_order.remainingSeconds(now), _order.deadlineProgressPercentage(now));
    }
    // isHidden is asked rather than isVisible, which is also false while the card itself is not on
    // screen. A new child counts as hidden yet appears with its parent unless it was hidden
    // explicitly, so the first pass has to call setVisible even when the ring is to stay away.
    if (!_ring->isHidden() != showRing || _firstApply)
        _ring->setVisible(showRing);

    const bool showTimer = active && timerApplies(item);
    // Read before _ensureTimerPanel, which would otherwise make a new panel look like one that had
    // been there all along.
    const bool timerPanelMade = _timerPanel != nullptr;
    if (showTimer)
        _ensureTimerPanel();
    if (_timerPanel && (!_timerPanel->isHidden() != showTimer || !timerPanelMade))
        _timerPanel->setVisible(showTimer);
    // From here the panel's widgets exist, because the same condition has just made them. While
    // the timer does not apply, a hidden panel keeps its old contents, and they are renewed before
    // they matter again.
    if (showTimer) {
        const TimerState state = timerState(_order);
        _timerDigits->setText(_formatSeconds(_order.actionSecondsRemaining));
        _timerDigits->setTone(state == TimerState::finished ? Accent::success : Accent::text);
        switch (state) {
        case TimerState::finished:
            _timerCaption->setText(QStringLiteral("Action complete! Alarm sounded."));
            _timerCaption->setTone(Accent::success);
            _timerPanel->setAccent(Accent::success);
            break;
        case TimerState::running:
            _timerCaption->setText(QStringLiteral("Routine in progress..."));
            _timerCaption->setTone(Accent::grey);
            _timerPanel->setAccent(Accent::primary);
            break;
        case TimerState::idle:
            _timerCaption->setText(QStringLiteral("Get in position & start timer"));
            _timerCaption->setTone(Accent::grey);
            _timerPanel->setAccent(Accent::neutral);
            break;
        }
        // The buttons' visibility still tells which state was drawn last, so both values have to
        // be read before the calls below change it.
        const bool wasFinished = !_restart->isHidden();
        const bool wasRunning = !_pause->isHidden();
        // The timer's one button changes with its state; a focus on it moves to
        // the one that takes its place before it hides, or Qt would pass it on
        // along the card (to the bin).
        QWidget* const shown = state == TimerState::idle      ? static_cast<QWidget*>(_start)
                               : state == TimerState::running ? static_cast<QWidget*>(_pause)
                                                              : static_cast<QWidget*>(_restart);
        const bool timerFocused = _start->hasFocus() || _pause->hasFocus() || _restart->hasFocus();
        // Shown before it is given the focus, since a hidden widget cannot take it, and before the
        // other two are hidden, so there is a moment with two buttons but none without one.
        shown->setVisible(true);
        if (timerFocused && !shown->hasFocus())
            shown->setFocus(Qt::OtherFocusReason);
        _start->setVisible(state == TimerState::idle);
        _pause->setVisible(state == TimerState::running);
        _restart->setVisible(state == TimerState::finished);
        // A new panel has Restart and Pause hidden, just as in the idle state, so a first idle
        // order would look like no change: false against false twice. The last test gives the new
        // panel its icon all the same.
        if (wasFinished != (state == TimerState::finished) || wasRunning != (state == TimerState::running) ||
            !timerPanelMade)
            _applyIcons();
    }

    // Only an active order can be forfeited. The bin and the main button are not hidden here for
    // the other states.
    if (!_forfeit->isHidden() != active || _firstApply)
        _forfeit->setVisible(active);
    const QString mainText = mainButtonText(_order);
    // Text and icon both depend only on needsProof, so an unchanged text means the icon fits too.
    // The empty text of a new button differs from either wording, which makes the first pass set
    // both.
    if (_main->text() != mainText) {
        _main->setText(mainText);
        _main->setAccessibleName(mainText);
        _applyMainIcon();
    }
}

// Sets the icon in the timer panel and nothing else. It reads the state from _order, so it has to
// run after the new order is stored.
void OrderCard::_applyIcons() {
    if (!_timerIcon)
        return;
    const TimerState state = timerState(_order);
    const QString timerIcon = state == TimerState::finished  ? QStringLiteral("alarm")
                              : state == TimerState::running ? QStringLiteral("timer")
                                                             : QStringLiteral("play");
    const ThemeRole timerRole = state == TimerState::finished  ? ThemeRole::success
                                : state == TimerState::running ? ThemeRole::primary
                                                               : ThemeRole::textSecondary;
    _timerIcon->setIcon(timerIcon, timerRole);
}

void OrderCard::_applyMainIcon() {
    _main->setIcon(
        Icons::icon(needsProof(_order) ? QStringLiteral("edit") : QStringLiteral("check"), ThemeRole::onPrimary));
}

// The colours are written into the chip and the sheet as fixed values, so they would stay those of
// the old theme if this did not run again after a palette change.
void OrderCard::_applyThemeSheets() {
    _duration->setAccent(ThemeColors::current().textSecondary);
    _forfeit->setStyleSheet(QStringLiteral("color: %1;").arg(PlayerColours::css(PlayerColours::tone(Accent::danger))));
}

void OrderCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    _fitChipRow();
}

// Puts the assigner's chip below the others when the row is too narrow. It runs after a resize and
// after a change of the chips' texts, the two things its result depends on.
void OrderCard::_fitChipRow() {
    if (!_chipRow)
        return;
    int needed = 0;
    // The spacing is added for each visible chip, one more than there are gaps between them. Four
    // chips of 80, 60, 100 and 90 px with 8 px of spacing need 330 + 32 = 362 px.
    for (const Chip* chip : {_category, _tier, _duration, _assigner})
        if (!chip->isHidden())
            needed += chip->sizeHint().width() + _chipRow->spacing();
    // What the chips can use is the card's width inside its frame, less the body's own side
    // margins.
    const QMargins margins = body()->contentsMargins();
    const int available = contentsRect().width() - margins.left() - margins.right();
    // Without an assigner there is nothing to move below, and the other three wrap by themselves
    // in their flow layout. With the 362 px above, a width of 362 keeps one line and 361 stacks.
    const bool stacked = !_assigner->isHidden() && available < needed;
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Setting a direction makes the layout start over, so an unchanged one is left alone; a resize
    // then does not bring on another round of layout for nothing.
    if (_chipRow->direction() == direction)
        return;
    _chipRow->setDirection(direction);
    // The alignment turns with the direction: at the right end beside the other chips, at the left
    // edge below them.
    _chipRow->setAlignment(_assigner, Qt::AlignTop | (stacked ? Qt::AlignLeft : Qt::AlignRight));
}

void OrderCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    // The new sheet on Forfeit sends its change events to that button and not to this card, so it
    // does not lead back here.
    if (event->type() == QEvent::PaletteChange)
        _applyThemeSheets();
}
