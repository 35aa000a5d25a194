#pragma once

#include "models/scheduled_order_rule.h"
#include "widgets/card_list.h"

#include <QList>
#include <QWidget>

class Clock;
class QScrollArea;
class QVBoxLayout;
class ScheduleRuleCard;
class ScheduleService;

// The "Active Rules" tab of the schedule dialog: the role's rules as cards,
// each kept by rule id, or the empty box. A switch or bin acts on the service
// at once; the list follows the service's announcements.
// objectNames: "scheduleRuleList", "scheduleRulesEmpty", "scheduleRulesScroller".
class ScheduleRuleList : public QWidget {
    Q_OBJECT
public:
    // Director: the directorDispatch rules; Player: the playerSelfDraw rules.
    ScheduleRuleList(ScheduleService* schedule, Clock* clock, bool director, QWidget* parent = nullptr);

    // Reads the rules again and updates the cards in place.
    void refresh();

    QList<ScheduledOrderRule> rules() const;
    QList<ScheduleRuleCard*> cards() const { return _cards.cards(); }
    ScheduleRuleCard* card(const QString& ruleId) const { return _cards.card(ruleId); }

    static constexpr int kMaximumHeight = 340;

private:
    ScheduleRuleCard* _makeCard(const ScheduledOrderRule& rule);

    ScheduleService* _schedule;
    Clock* _clock;
    bool _director;
    QWidget* _empty;
    QScrollArea* _scroller;
    QWidget* _inner;
    QVBoxLayout* _cardLayout;
    CardList<ScheduleRuleCard, ScheduledOrderRule> _cards;
};
