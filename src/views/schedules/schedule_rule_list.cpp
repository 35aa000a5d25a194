/*
 * Shows one role's schedule rules as cards in a scroller, or a message box when there are none.
 * refresh() reads the rules from the service, hands them to the card list and picks which of the
 * two is visible; it runs at construction and after the service's changed() signal. A card's
 * switch and bin call the service directly, and the view catches up through that signal. An event
 * filter keeps the scroller's height fitted to the cards.
 */
#include "views/schedules/schedule_rule_list.h"

#include "domain/schedule_service.h"
#include "platform/clock.h"
#include "views/schedules/schedule_rule_card.h"
#include "widgets/card_list_impl.h"
#include "widgets/icon_label.h"
#include "widgets/icons.h"
#include "widgets/theme_colors.h"
#include "widgets/tinted_box.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Keeps the scroller as tall as its cards, up to the list's maximum, as the
// width (and so the cards' wrapping) changes.
class FitHeight : public QObject {
public:
    // Both widgets are watched: the viewport reports a new width, the inner widget a layout
    // request when its cards change. The scroller owns this object.
    FitHeight(QScrollArea* scroller, QWidget* inner) : QObject(scroller), _scroller(scroller), _inner(inner) {
        scroller->viewport()->installEventFilter(this);
        inner->installEventFilter(this);
    }
    void fit() {
        const int width = _scroller->viewport()->width();
        // Wrapped text makes the height depend on the width. Contents 500 pixels high give a
        // scroller of 340, contents of 120 give 120.
        int height = _inner->hasHeightForWidth() ? _inner->heightForWidth(width) : -1;
        if (height < 0)
            height = _inner->sizeHint().height();
        const int wanted = std::min(ScheduleRuleList::kMaximumHeight, height);
        // Setting the height resizes the viewport, which leads back here; the comparison ends that
        // round once the height is right.
        if (_scroller->height() != wanted)
            _scroller->setFixedHeight(wanted);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            fit();
        return false;
    }

private:
    QScrollArea* _scroller;
    QWidget* _inner;
};

}  // namespace

ScheduleRuleList::ScheduleRuleList(ScheduleService* schedule, Clock* clock, bool director, QWidget* parent)
    : QWidget(parent), _schedule(schedule), _clock(clock), _director(director), _cards(nullptr, {}, {}) {
    setObjectName(QStringLiteral("scheduleRuleList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* empty = new TintedBox(Accent::neutral, TintStyle::box(), this);
    empty->setObjectName(QStringLiteral("scheduleRulesEmpty"));
    empty->body()->setContentsMargins(16, 28, 16, 28);
    empty->body()->setSpacing(8);
    auto* icon = new IconLabel(QStringLiteral("schedule"), ThemeRole::textSecondary, 40, empty);
    icon->setObjectName(QStringLiteral("scheduleRulesEmptyIcon"));
    empty->body()->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("No scheduled protocols active."), empty);
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("role", QStringLiteral("secondary"));
    empty->body()->addWidget(text);
    _empty = empty;
    layout->addWidget(_empty);

    _scroller = new QScrollArea(this);
    _scroller->setObjectName(QStringLiteral("scheduleRulesScroller"));
    _scroller->setWidgetResizable(true);
    _scroller->setFrameShape(QFrame::NoFrame);
    _scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inner = new QWidget;
    _cardLayout = new QVBoxLayout(_inner);
    _cardLayout->setContentsMargins(0, 0, 0, 0);
    _cardLayout->setSpacing(8);
    // _inner was made without a parent; the scroller takes ownership here.
    _scroller->setWidget(_inner);
    layout->addWidget(_scroller);
    // The tab is as tall as the create form: a short list starts under the tabs.
    layout->addStretch(1);
    auto* fitter = new FitHeight(_scroller, _inner);

    // Assigned only now because it needs _cardLayout, and before refresh(), which uses it. Both
    // callbacks read the clock when called, so a card's status is worked out for that moment.
    _cards = CardList<ScheduleRuleCard, ScheduledOrderRule>(
        _cardLayout, [this](const ScheduledOrderRule& rule) { return _makeCard(rule); },
        [this](ScheduleRuleCard* card, const ScheduledOrderRule& rule) { card->update(rule, _clock->now()); });

    connect(schedule, &ScheduleService::changed, this, &ScheduleRuleList::refresh);
    refresh();
    // Runs after refresh() so that the first cards are there to be measured.
    fitter->fit();
}

QList<ScheduledOrderRule> ScheduleRuleList::rules() const {
    return _director ? _schedule->directorRules() : _schedule->playerRules();
}

void ScheduleRuleList::refresh() {
    const QList<ScheduledOrderRule> list = rules();
    _cards.update(list, [](const ScheduledOrderRule& rule) { return rule.id; });
    _empty->setVisible(list.isEmpty());
    _scroller->setVisible(!list.isEmpty());
}

// Neither handler changes the card itself; that is left to refresh() after changed().
ScheduleRuleCard* ScheduleRuleList::_makeCard(const ScheduledOrderRule& rule) {
    auto* card = new ScheduleRuleCard(rule, _clock->now(), _inner);
    // Re-read by id: the card may show a rule that changed meanwhile.
    connect(card, &ScheduleRuleCard::toggleRequested, this,
            [this](const QString& id, bool enabled) { _schedule->toggleRule(id, enabled); });
    connect(card, &ScheduleRuleCard::deleteRequested, this, [this](const QString& id) { _schedule->deleteRule(id); });
    return card;
}
