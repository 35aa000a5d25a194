#pragma once

#include <QColor>
#include <QWidget>

class AppServices;
class Card;
class ElidedLabel;
class ExpandedListView;
class QLabel;
class QScrollArea;
class ScoreRing;
class StatsHistoryModel;

// The Player's "Stats" tab: the discipline score with its verdict, four
// figures (streak, compliance, balance, tasks) and the activity log, all read
// from the engine's statistics. It only shows; it changes nothing. Each of the
// engine's announcements updates the existing widgets, and the log is a list
// view, so a long history costs only what is on screen.
class StatsView : public QWidget {
    Q_OBJECT
public:
    explicit StatsView(AppServices* services, QWidget* parent = nullptr);

    static QString verdictFor(int score);
    // "66.7%"; "100.0%" before any task was decided.
    static QString complianceText(qint64 completed, qint64 failed);
    // "1 Day", "5 Days".
    static QString daysText(qint64 days);

    QScrollArea* scrollArea() const { return _scroll; }
    ExpandedListView* historyView() const { return _historyView; }
    StatsHistoryModel* historyModel() const { return _historyModel; }

private:
    // A card with the icon and the label (small faded capitals) on one line,
    // the value large under it and the caption small at the foot. Its value
    // and caption labels are named "<objectName>Value" and "<objectName>Caption".
    static Card* _buildMetricCard(QWidget* context, const QString& icon, const QColor& colour, const QString& caption,
                                  const QString& label, const QString& value, const QString& objectName);
    void _refresh();

    AppServices* _services;
    QScrollArea* _scroll = nullptr;
    ScoreRing* _ring = nullptr;
    QLabel* _verdict = nullptr;
    Card* _streakCard = nullptr;
    Card* _complianceCard = nullptr;
    Card* _tokensCard = nullptr;
    Card* _totalCard = nullptr;
    QLabel* _eventCount = nullptr;
    Card* _emptyLog = nullptr;
    QLabel* _emptyIcon = nullptr;
    ExpandedListView* _historyView = nullptr;
    StatsHistoryModel* _historyModel = nullptr;
};
