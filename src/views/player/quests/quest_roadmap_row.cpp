/*
 * Shows one roadmap step in a look that depends on where the step stands relative to the run.
 * stateOf() derives the state from the two indexes, and update() stores it with the step's number,
 * fills in the texts and sets the tint of the box. _restyle() then colours the circle, title and
 * reward from the stored state and number alone, so a palette change can repeat it without having
 * the step at hand.
 */
#include "views/player/quests/quest_roadmap_row.h"

#include "views/player/player_colours.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/repolish.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a state added
// later. The last state leaves by break to reach the final return, which gives the function a
// result on every path.
QString stateName(QuestRoadmapRow::State state) {
    switch (state) {
    case QuestRoadmapRow::State::done:
        return QStringLiteral("done");
    case QuestRoadmapRow::State::current:
        return QStringLiteral("current");
    case QuestRoadmapRow::State::locked:
        return QStringLiteral("locked");
    case QuestRoadmapRow::State::ahead:
        break;
    }
    return QStringLiteral("ahead");
}

}  // namespace

// The box starts neutral and without tint, and the labels start empty; the row has content only
// after the first update().
QuestRoadmapRow::QuestRoadmapRow(QWidget* parent) : TintedBox(Accent::neutral, TintStyle::panel(0.0), parent) {
    setObjectName(QStringLiteral("questRoadmapRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    // A number, or the check of a done step in the colour on the accent.
    _circle = new IconLabel(
        QString(), [] { return ThemeColors::current().onPrimary(); }, 18, this);
    _circle->setObjectName(QStringLiteral("roadmapCircle"));
    // The radius of 15px in _restyle() is half of this size and makes the box a circle, so the two
    // must change together.
    _circle->setFixedSize(30, 30);
    _circle->setAlignment(Qt::AlignCenter);
    row->addWidget(_circle, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new WrappingLabel(this);
    _title->setObjectName(QStringLiteral("roadmapTitle"));
    _title->setTextFormat(Qt::PlainText);
    texts->addWidget(_title);
    // The whole description (or the locked line), wrapped under the title.
    _detail = new WrappingLabel(this);
    _detail->setObjectName(QStringLiteral("roadmapDetail"));
    _detail->setTextFormat(Qt::PlainText);
    _detail->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(_detail);
    row->addLayout(texts, 1);
    _reward = new QLabel(this);
    _reward->setObjectName(QStringLiteral("roadmapReward"));
    row->addWidget(_reward, 0, Qt::AlignVCenter);
}

// The position decides first, and the hidden flag counts only for steps beyond the current one.
// With currentIndex 2, steps 0 and 1 are done and step 2 is current even if it was hidden before;
// step 3 is locked when hidden until unlocked, else ahead.
QuestRoadmapRow::State QuestRoadmapRow::stateOf(const QuestStep& step, qsizetype index, qsizetype currentIndex) {
    if (index < currentIndex)
        return State::done;
    if (index == currentIndex)
        return State::current;
    return step.isHiddenUntilUnlocked ? State::locked : State::ahead;
}

void QuestRoadmapRow::update(const QuestStep& step, qsizetype index, qsizetype currentIndex) {
    _state = stateOf(step, index, currentIndex);
    // The index counts from 0 and the shown number from 1. Both _state and _number must be set
    // before _restyle() below, which reads them.
    _number = index + 1;
    setProperty("state", stateName(_state));
    const bool locked = _state == State::locked;
    const QString title = locked ? QStringLiteral("??? Locked Mystery Step") : step.title;
    if (_title->text() != title)
        _title->setText(title);
    const QString detail = locked ? QStringLiteral("Reveals upon reaching this step") : step.description;
    if (_detail->text() != detail)
        _detail->setText(detail);
    // The reward is shown for a locked step too; only its title and description are withheld.
    _reward->setText(QStringLiteral("+%1 tk").arg(step.rewardTokens));
    // Locked and ahead share the neutral accent and the zero tint, so they differ in their texts
    // and in the title's colour.
    setAccent(_state == State::done ? Accent::success : _state == State::current ? Accent::primary : Accent::neutral);
    setStyle(TintStyle::panel(_state == State::done || _state == State::current ? 0.12 : 0.0));
    _restyle();
}

void QuestRoadmapRow::changeEvent(QEvent* event) {
    TintedBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _restyle();
}

void QuestRoadmapRow::_restyle() {
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor success = theme.success;
    const QColor accent = _state == State::done ? success : _state == State::current ? theme.primary : theme.border;
    const QColor onAccent = _state == State::done || _state == State::current ? theme.onPrimary() : theme.textSecondary;
    setStyleSheetIfChanged(
        _circle, QStringLiteral("QLabel { background: %1; color: %2; border-radius: 15px; font-weight: bold; }")
                     .arg(PlayerColours::css(accent), PlayerColours::css(onAccent)));
    // Each branch clears what the other one sets, because the row is reused: a current step that
    // becomes done must lose its number, and a row that goes back to an open step must lose its
    // check.
    if (_state == State::done) {
        _circle->setText(QString());
        _circle->setIconName(QStringLiteral("check"));
    } else {
        _circle->setIconName(QString());
        _circle->setText(QString::number(_number));
    }
    // Only a locked title is dimmed; a step that is merely ahead keeps the normal text colour.
    const bool dimTitle = _state == State::locked;
    setStyleSheetIfChanged(_title,
                           QStringLiteral("QLabel { color: %1; %2 }")
                               .arg(PlayerColours::css(dimTitle ? theme.textSecondary : theme.textPrimary),
                                    _state == State::current ? QStringLiteral("font-weight: bold;") : QString()));
    const QColor reward = theme.readable(_state == State::done ? success : theme.textSecondary);
    setStyleSheetIfChanged(
        _reward,
        QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: 12px; }").arg(PlayerColours::css(reward)));
}
