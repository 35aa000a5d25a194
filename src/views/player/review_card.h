#pragma once

#include "models/active_order.h"
#include "widgets/card.h"

#include <functional>

class Base64ImageView;
class Chip;
class IconLabel;
class QLabel;
class QPushButton;
class TintedBox;
class ToneLine;

// An order waiting for a Director's verdict on the Player's dashboard: its
// title, how its action timer ended, who assigned it, the note and the photo
// sent, with Dismiss and Resubmit Proof. Follows its order through setOrder().
// objectNames: "reviewTitle", "reviewChip", "reviewTimerLine", "reviewAssignedLine",
// "reviewNote", "reviewPhoto", "reviewDismiss", "reviewResubmit".
class ReviewCard : public Card {
    Q_OBJECT
public:
    explicit ReviewCard(const ActiveOrder& order, QWidget* parent = nullptr);

    void setOrder(const ActiveOrder& order);
    const ActiveOrder& order() const { return _order; }

    std::function<void()> onDismiss;
    std::function<void()> onResubmit;

    // The tinted line about the action timer, or empty when the directive has none.
    static QString timerLineText(const ActiveOrder& order);
    static bool timerCompleted(const ActiveOrder& order);
    // "Assigned by: <name> (<code>)", the code part only when there is one.
    static QString assignedByText(const ActiveOrder& order);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _apply();
    void _applyIcons();

    ActiveOrder _order;
    IconLabel* _hourglass = nullptr;
    QLabel* _title = nullptr;
    Chip* _chip = nullptr;
    TintedBox* _timerBox = nullptr;
    ToneLine* _timerLine = nullptr;
    ToneLine* _assigned = nullptr;
    TintedBox* _noteBox = nullptr;
    QLabel* _note = nullptr;
    Base64ImageView* _photo = nullptr;
    QPushButton* _dismiss = nullptr;
    QPushButton* _resubmit = nullptr;
};
