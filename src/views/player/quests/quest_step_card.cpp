/*
 * Shows the current step of the running quest with its equipment, its timer panel and the button
 * that completes it. The card keeps no countdown and decides nothing about the run: update()
 * receives the seconds to show and the action the timer button offers, and clicks go out as
 * signals. Widgets are built once in the constructor and refilled by update(), except the
 * equipment chips, which are replaced when the list changes. Colours from the theme are applied in
 * _restyle(), at construction and after a palette change.
 */
#include "views/player/quests/quest_step_card.h"

#include "core/utils/text_formats.h"
#include "models/order_item.h"
#include "views/player/player_colours.h"
#include "views/player/quests/quest_step_timing.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/spaced_icon.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns the base type, but the label built is a wrapping one, so long titles, narratives and
// descriptions can run over several lines.
QLabel* plain(const QString& name, QWidget* parent, const QString& role = {}) {
    auto* label = new WrappingLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

void setIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

}  // namespace

QuestStepCard::QuestStepCard(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("questStepCard"));
    body()->setContentsMargins(18, 16, 18, 16);
    body()->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    _number = new QLabel(this);
    _number->setObjectName(QStringLiteral("stepNumber"));
    // Half of this size is the 17px radius in _restyle() that makes the number's box a circle;
    // change both together.
    _number->setFixedSize(34, 34);
    _number->setAlignment(Qt::AlignCenter);
    top->addWidget(_number, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    _title = plain(QStringLiteral("stepTitle"), this, QStringLiteral("heading"));
    names->addWidget(_title);
    _narrative = plain(QStringLiteral("stepNarrative"), this, QStringLiteral("secondary"));
    // font() gives a copy, so the italic has no effect until the font is set back on the label.
    QFont italic = _narrative->font();
    italic.setItalic(true);
    _narrative->setFont(italic);
    names->addWidget(_narrative);
    top->addLayout(names, 1);
    _reward = new Chip({}, this);
    _reward->setObjectName(QStringLiteral("stepReward"));
    _reward->setFocusPolicy(Qt::NoFocus);
    _reward->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(_reward, 0, Qt::AlignTop);
    body()->addLayout(top);

    _description = plain(QStringLiteral("stepDescription"), this);
    body()->addWidget(_description);

    _equipment = new QWidget(this);
    _equipment->setObjectName(QStringLiteral("stepEquipment"));
    _equipmentFlow = new FlowLayout(_equipment, 6, 6);
    _equipmentFlow->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(_equipment);

    auto* panel = new TintedBox(Accent::primary, TintStyle::panel(), this);
    panel->setObjectName(QStringLiteral("stepTimerPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(16, 14, 16, 14);
    panelLayout->setSpacing(10);
    auto* clock = new QHBoxLayout;
    clock->setSpacing(10);
    clock->addStretch(1);
    _timerIcon = new IconLabel(QStringLiteral("timer"), ThemeRole::primary, 28, panel);
    _timerIcon->setFixedSize(28, 28);
    clock->addWidget(_timerIcon);
    _timerText = new QLabel(panel);
    _timerText->setObjectName(QStringLiteral("stepTimerText"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(30);
    mono.setBold(true);
    _timerText->setFont(mono);
    clock->addWidget(_timerText);
    clock->addStretch(1);
    panelLayout->addLayout(clock);
    _timerButton = new QPushButton(panel);
    _timerButton->setObjectName(QStringLiteral("stepTimerButton"));
    _timerButton->setProperty("variant", QStringLiteral("outlined"));
    _applyTimerButtonIcon();
    // Sends the action stored by the latest update(), read at the time of the click, so what the
    // receiver gets matches the text on the button.
    connect(_timerButton, &QPushButton::clicked, this, [this] { emit timerButtonClicked(_action); });
    panelLayout->addWidget(_timerButton, 0, Qt::AlignHCenter);
    _timerPanel = panel;
    body()->addWidget(_timerPanel);

    // The step's number and reward are in its text: in a narrow card it takes a second line.
    _complete = new ElidingButton(this);
    _complete->setObjectName(QStringLiteral("stepComplete"));
    _complete->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _complete->setWrapsText(true);
    Icons::setSpacedIcon(_complete, QStringLiteral("check_circle"), ThemeRole::onPrimary);
    connect(_complete, &QPushButton::clicked, this, &QuestStepCard::completeClicked);
    body()->addWidget(_complete);
    _restyle();
}

// Can be called repeatedly for the same step: when only the seconds differ, the timer text is the
// one thing rewritten, and the equipment chips stay as they are. The number is shown as given, so
// the caller passes it counted from 1.
void QuestStepCard::update(const QuestStep& step, qsizetype number, qint64 shownSeconds, TimerAction action) {
    setIfChanged(_number, QString::number(number));
    setIfChanged(_title, step.title);
    // A missing narrative and an empty one are treated alike: the label is hidden and emptied,
    // since wrapping an empty text would leave a bare pair of quotes.
    const QString narrative = step.narrativeText.value_or(QString());
    _narrative->setVisible(!narrative.isEmpty());
    setIfChanged(_narrative, narrative.isEmpty() ? QString() : QStringLiteral("\"%1\"").arg(narrative));
    const QString reward = QStringLiteral("+") + TextFormats::tokens(step.rewardTokens);
    if (_reward->text() != reward)
        _reward->setText(reward);
    setIfChanged(_description, step.description);
    _description->setVisible(!step.description.isEmpty());

    // The list last shown is remembered so that chips are rebuilt only when it differs. The
    // comparison covers order and repeated names as well, and a name listed twice gets two chips.
    if (_equipmentShown != step.requiredEquipment) {
        _equipmentShown = step.requiredEquipment;
        // Taking an item out of the layout does not delete its widget, which belongs to
        // _equipment. Both are therefore deleted here; otherwise the old chips would stay on as
        // children beside the new ones. The loop ends when the layout has no item left to give.
        while (QLayoutItem* item = _equipmentFlow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& name : step.requiredEquipment) {
            auto* chip = new Chip(name, _equipment);
            chip->setObjectName(QStringLiteral("stepEquipmentChip"));
            chip->setIconName(QStringLiteral("shield"));
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            // _restyle() reaches just the chips that exist when it runs, so a new chip needs its
            // accent here.
            chip->setAccent(PlayerColours::tone(Accent::cyan));
            _equipmentFlow->addWidget(chip);
        }
    }
    _equipment->setVisible(!step.requiredEquipment.isEmpty());

    // The panel is only hidden for a step without a timer; its text, action and button are still
    // kept up to date below.
    _timerPanel->setVisible(QuestStepTiming::hasTimerPanel(step.durationType));
    setIfChanged(_timerText, OrderItem::formatSecondsHuman(shownSeconds));
    // Must be stored before the button is touched, because _applyTimerButtonIcon() reads it.
    _action = action;
    const QString buttonText = action == TimerAction::pause    ? QStringLiteral("Pause Timer")
                               : action == TimerAction::resume ? QStringLiteral("Resume Timer")
                                                               : QStringLiteral("Start Step Timer");
    // The three actions have three different texts, so an unchanged text means an unchanged action
    // and the icon can stay. Accessible name and icon change along with the text.
    if (_timerButton->text() != buttonText) {
        _timerButton->setText(buttonText);
        _timerButton->setAccessibleName(buttonText);
        _applyTimerButtonIcon();
    }
    // Both values go into a single arg() call, so nothing inside an inserted text can be taken for
    // a placeholder. Step 3 gives "Complete Step 3 (+", then the formatted tokens and the closing
    // bracket.
    const QString complete =
        QStringLiteral("Complete Step %1 (+%2)").arg(QString::number(number), TextFormats::tokens(step.rewardTokens));
    if (_complete->fullText() != complete) {
        _complete->setFullText(complete);
        _complete->setAccessibleName(complete);
    }
}

QString QuestStepCard::timerText() const { return _timerText->text(); }

void QuestStepCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _restyle();
}

// Start and resume share the play icon; only pause differs.
void QuestStepCard::_applyTimerButtonIcon() {
    const QString icon = _action == TimerAction::pause ? QStringLiteral("pause") : QStringLiteral("play");
    _timerButton->setIcon(Icons::icon(icon, ThemeRole::primary));
}

// The style sheets hold the colours as fixed values and must be written anew for another theme.
// Nothing here reads the step, so it can run before the first update(), when there are no
// equipment chips yet and the loop does nothing.
void QuestStepCard::_restyle() {
    const AppThemeConfig& theme = ThemeColors::current();
    _number->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 17px; "
                                          "font-weight: bold; font-size: 15px; }")
                               .arg(PlayerColours::css(theme.primary), PlayerColours::css(theme.onPrimary())));
    _reward->setAccent(theme.success);
    _timerText->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(PlayerColours::css(theme.textPrimary)));
    // The search starts at _equipment, so the reward chip, a child of the card itself, keeps its
    // success accent.
    for (Chip* chip : _equipment->findChildren<Chip*>())
        chip->setAccent(PlayerColours::tone(Accent::cyan));
}
