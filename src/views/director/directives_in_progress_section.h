#pragma once

#include "models/active_order.h"
#include "widgets/card_list.h"

#include <QWidget>

class AppServices;
class Card;
class DirectiveProgressCard;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct DirectorDashboardSnapshot;

// "ACTIVE DIRECTIVES IN PROGRESS": the active submissive's running
// directives with their delivery state, and the section's clean-ups.
// A long list gets its cards a screenful at a time, over turns of the loop.
// objectNames: "progressHeader", "progressResyncAll", "progressClearFailed",
// "progressClearAll", "progressEmpty"; the cards "progressCard".
class DirectivesInProgressSection : public QWidget {
    Q_OBJECT
public:
    DirectivesInProgressSection(AppServices* services, QWidget* parent = nullptr);
    ~DirectivesInProgressSection() override;
    void update(const DirectorDashboardSnapshot& snapshot);

    QList<DirectiveProgressCard*> cards() const { return _cards.cards(); }
    DirectiveProgressCard* card(const QString& activeOrderId) const { return _cards.card(activeOrderId); }

    void resend(const QString& activeOrderId);
    void clear(const QString& activeOrderId);
    void recall(const QString& activeOrderId);

private:
    struct Entry {
        ActiveOrder order;
        int state = 0;
    };
    DirectiveProgressCard* _makeCard(const Entry& entry);
    // Cards for the first `limit` entries; the rest follow on later turns.
    void _placeCards(qsizetype limit);
    static constexpr qsizetype kFirstCards = 12;
    static constexpr qsizetype kCardsPerTurn = 8;

    AppServices* _services;
    QLabel* _header;
    QPushButton* _resyncAll;
    QPushButton* _clearFailed;
    QPushButton* _clearAll;
    Card* _empty;
    QVBoxLayout* _list;
    CardList<DirectiveProgressCard, Entry> _cards;
    QList<Entry> _entries;
    qsizetype _shownEntries = 0;
    bool _moreCardsQueued = false;
};
