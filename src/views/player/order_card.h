#pragma once

#include "models/active_order.h"
#include "widgets/card.h"

#include <QColor>

#include <functional>

class Chip;
class Clock;
class CountdownRing;
class IconLabel;
class OrderEngine;
class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class TintedBox;
class ToneLine;

// One running order on the Player's dashboard: what the directive is, how it
// is timed, what it pays and costs, the action timer with Start, Pause and
// Restart, the deadline ring and the buttons that finish the order. The card
// is built once per order and follows it through setOrder(), which changes
// only what changed, so focus and hover survive the engine's every-second tick.
// objectNames inside the card: "orderCategoryChip", "orderTierChip", "orderDurationChip",
// "orderAssignerBadge", "orderTitle", "orderDescription", "orderReadAll", "orderGear", "countdownRing",
// "actionTimerPanel", "actionTimerDigits", "actionTimerCaption", "actionTimerStart",
// "actionTimerPause", "actionTimerRestart", "orderReward", "orderPenalty", "orderDismiss",
// "orderForfeit", "orderMainButton".
class OrderCard : public Card {
    Q_OBJECT
public:
    OrderCard(OrderEngine* engine, Clock* clock, const ActiveOrder& order, QWidget* parent = nullptr);

    void setOrder(const ActiveOrder& order);
    const ActiveOrder& order() const { return _order; }
    QString activeOrderId() const { return _order.id; }

    // What the card's buttons run; the dashboard sets them.
    std::function<void()> onComplete;
    std::function<void()> onSubmitProof;
    std::function<void()> onForfeit;
    std::function<void()> onDismiss;

    // The action timer's clock: MM:SS under an hour, else HH:MM:SS.
    static QString _formatSeconds(qint64 seconds);
    // The timing chip's text.
    static QString _formatDuration(const OrderItem& order);
    static QColor _getTierColor(qint64 tier);
    // The action-timer panel belongs to the directive (shown while the order is active).
    static bool timerApplies(const OrderItem& order);
    // The deadline ring belongs to the directive (shown while the order is active).
    static bool deadlineApplies(const OrderItem& order);
    // "Submit Proof" rather than "Complete Task".
    static bool needsProof(const ActiveOrder& order);
    static QString mainButtonText(const ActiveOrder& order);

    // The card shows at most this much of a directive's texts ("Read all" shows the rest).
    static constexpr qsizetype kDescriptionPreviewChars = 400;
    static constexpr qsizetype kTitlePreviewChars = 120;

    CountdownRing* ring() const { return _ring; }
    QPushButton* mainButton() const { return _main; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _buildStatic();
    void _ensureTimerPanel();
    // The assigner at the right of the chips while all share a line, under them when not.
    void _fitChipRow();
    void _applyDirective();
    void _applyAssigner();
    void _applyState();
    void _applyIcons();
    void _applyMainIcon();
    void _showWholeDescription();
    void _applyThemeSheets();

    OrderEngine* _engine;
    Clock* _clock;
    ActiveOrder _order;
    bool _firstApply = true;

    Chip* _category = nullptr;
    Chip* _tier = nullptr;
    Chip* _duration = nullptr;
    Chip* _assigner = nullptr;
    QBoxLayout* _chipRow = nullptr;
    QLabel* _title = nullptr;
    QLabel* _description = nullptr;
    QPushButton* _readAll = nullptr;
    ToneLine* _gear = nullptr;
    CountdownRing* _ring = nullptr;
    QWidget* _tokenLine = nullptr;
    TintedBox* _timerPanel = nullptr;
    IconLabel* _timerIcon = nullptr;
    ToneLine* _timerDigits = nullptr;
    ToneLine* _timerCaption = nullptr;
    QPushButton* _start = nullptr;
    QPushButton* _pause = nullptr;
    QToolButton* _restart = nullptr;
    ToneLine* _reward = nullptr;
    ToneLine* _penalty = nullptr;
    QToolButton* _dismiss = nullptr;
    QPushButton* _forfeit = nullptr;
    QPushButton* _main = nullptr;
};
