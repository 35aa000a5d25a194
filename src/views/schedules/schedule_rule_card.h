#pragma once

#include "models/scheduled_order_rule.h"
#include "widgets/card.h"

#include <QDateTime>

class AccentChip;
class AccentLabel;
class QLabel;
class QToolButton;
class Switch;

// One schedule rule in the "Active Rules" list: its title, the on/off switch,
// the bin, the target line and the frequency, timing and status chips.
// It shows a rule and says what was asked; the list acts on the service.
// objectNames: "scheduleRuleCard" (property "ruleId"), "ruleTitle", "ruleSwitch",
// "ruleDelete", "ruleTarget", "ruleFrequencyChip", "ruleTimingChip", "ruleStatusChip".
class ScheduleRuleCard : public Card {
    Q_OBJECT
public:
    explicit ScheduleRuleCard(const ScheduledOrderRule& rule, const QDateTime& now, QWidget* parent = nullptr);

    // Refreshes every text and the switch in place.
    void update(const ScheduledOrderRule& rule, const QDateTime& now);

    QString ruleId() const { return _ruleId; }
    Switch* enabledSwitch() const { return _switch; }
    QToolButton* deleteButton() const { return _delete; }
    AccentChip* statusChip() const { return _status; }
    AccentChip* frequencyChip() const { return _frequency; }
    AccentChip* timingChip() const { return _timing; }

signals:
    void toggleRequested(const QString& ruleId, bool enabled);
    void deleteRequested(const QString& ruleId);

private:
    QString _ruleId;
    bool _updating = false;
    QLabel* _title;
    Switch* _switch;
    QToolButton* _delete;
    AccentLabel* _target;
    AccentChip* _frequency;
    AccentChip* _timing;
    AccentChip* _status;
};
