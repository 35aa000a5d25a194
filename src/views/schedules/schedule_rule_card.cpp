/*
 * Builds one rule card's widgets once and afterwards only rewrites their contents. The constructor
 * lays out the title row, the target line and the chips, then calls update(), the same path a
 * later refresh takes. User input goes the other way: the switch and the bin emit signals carrying
 * the stored rule id, and the rule itself is not changed here. The _updating flag tells a switch
 * moved by update() from one moved by the user.
 */
#include "views/schedules/schedule_rule_card.h"

#include "views/director/accent_chip.h"
#include "views/director/accent_label.h"
#include "views/schedules/schedule_texts.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

// The id is taken here and update() does not replace it, so a card must be refreshed only with the
// rule it was made for.
ScheduleRuleCard::ScheduleRuleCard(const ScheduledOrderRule& rule, const QDateTime& now, QWidget* parent)
    : Card(parent), _ruleId(rule.id) {
    setObjectName(QStringLiteral("scheduleRuleCard"));
    setProperty("ruleId", rule.id);
    body()->setSpacing(6);
    body()->setContentsMargins(14, 12, 10, 12);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("ruleTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    _title->setMinimumWidth(0);
    // With the width hint ignored, a long title wraps in the space left over instead of pushing
    // the switch and bin outward.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(_title, 1);
    _switch = new Switch(this);
    _switch->setObjectName(QStringLiteral("ruleSwitch"));
    _switch->setAccessibleName(QStringLiteral("Rule enabled"));
    // toggled() also fires when update() sets the switch; without the check a refresh would go
    // back out as a user's request.
    connect(_switch, &Switch::toggled, this, [this](bool on) {
        if (!_updating)
            emit toggleRequested(_ruleId, on);
    });
    top->addWidget(_switch, 0, Qt::AlignVCenter);
    _delete = new QToolButton(this);
    _delete->setObjectName(QStringLiteral("ruleDelete"));
    _delete->setToolTip(QStringLiteral("Delete Schedule"));
    _delete->setAccessibleName(QStringLiteral("Delete Schedule"));
    _delete->setIconSize(QSize(20, 20));
    _delete->setIcon(Icons::icon(QStringLiteral("delete"), ThemeRole::danger));
    connect(_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(_ruleId); });
    top->addWidget(_delete, 0, Qt::AlignVCenter);
    body()->addLayout(top);

    _target = new AccentLabel({}, Accent::primary, this);
    _target->setObjectName(QStringLiteral("ruleTarget"));
    _target->setWordWrap(true);
    _target->setTextFormat(Qt::PlainText);
    _target->setExtraStyle(QStringLiteral("font-size: 13px"));
    body()->addWidget(_target);

    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 2, 0, 0);
    _frequency = new AccentChip({}, Accent::grey, QStringLiteral("refresh"), chips);
    _frequency->setObjectName(QStringLiteral("ruleFrequencyChip"));
    _timing = new AccentChip({}, Accent::grey, QStringLiteral("schedule"), chips);
    _timing->setObjectName(QStringLiteral("ruleTimingChip"));
    // "Random between … and …" is wider than a card in a narrow window.
    _timing->setWrapsText(true);
    _status = new AccentChip({}, Accent::grey, {}, chips);
    _status->setObjectName(QStringLiteral("ruleStatusChip"));
    flow->addWidget(_frequency);
    flow->addWidget(_timing);
    flow->addWidget(_status);
    body()->addWidget(chips);

    update(rule, now);
}

void ScheduleRuleCard::update(const ScheduledOrderRule& rule, const QDateTime& now) {
    if (_title->text() != rule.title)
        _title->setText(rule.title);
    if (_switch->isChecked() != rule.isEnabled) {
        // Not a signal blocker: the switch slides its knob on its own toggled().
        _updating = true;
        _switch->setChecked(rule.isEnabled);
        _updating = false;
    }
    const QString target = rule.formattedTarget();
    if (_target->text() != target)
        _target->setText(target);
    _frequency->setChipText(ScheduleTexts::frequencyLabel(rule.frequency));
    _timing->setChipText(rule.formattedTiming());
    // The text depends on the time as well as the rule: after midnight an unchanged rule goes from
    // "Tomorrow at" to "Today at".
    const ScheduleTexts::RuleStatus status = ScheduleTexts::ruleStatus(rule, now);
    _status->setChipText(status.text);
    if (_status->chipAccent() != status.accent)
        _status->setChipAccent(status.accent);
    // Purple comes only from an enabled random-window rule, because ruleStatus() tests isEnabled
    // first; a paused one is grey and gets the pause icon.
    _status->setIconName(status.accent == Accent::purple ? QStringLiteral("casino")
                         : rule.isEnabled                ? QStringLiteral("alarm")
                                                         : QStringLiteral("pause"));
}
