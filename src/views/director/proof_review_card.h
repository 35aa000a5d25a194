#pragma once

#include "models/active_order.h"
#include "widgets/card.h"

class AccentChip;
class AccentLabel;
class Base64ImageView;
class QLabel;
class SenderCaption;
class QPushButton;
class TintedBox;

// One proof waiting for the Director's verdict. The card is kept for as long
// as its order is listed and only refreshed, so its photo is decoded once.
// objectNames: "reviewTitle", "reviewPlayer", "reviewTokens", "reviewTimerVerdict", "reviewTimerText",
// "reviewNote", "reviewPhoto", "reviewDismiss", "reviewReject", "reviewApprove".
class ProofReviewCard : public Card {
    Q_OBJECT
public:
    explicit ProofReviewCard(const ActiveOrder& order, QWidget* parent = nullptr);
    void setOrder(const ActiveOrder& order);
    const ActiveOrder& order() const { return _order; }
    // Whose proof it is ("From <name>"); hidden when empty.
    void setPlayerName(const QString& name);

    Base64ImageView* photo() const { return _photo; }

    // The timer verdict's texts for a directive, or none when it has no action timer.
    static bool timerCompleted(const ActiveOrder& order);
    static QString timerVerdictText(const ActiveOrder& order);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void dismissRequested(const QString& activeOrderId);
    void rejectRequested(const QString& activeOrderId);
    void approveRequested(const QString& activeOrderId);
    void photoRequested(const QString& activeOrderId);

private:
    ActiveOrder _order;
    QLabel* _title;
    SenderCaption* _player;
    AccentChip* _tokens;
    TintedBox* _timerBox;
    AccentLabel* _timerCaption;
    QLabel* _timerIcon;
    QLabel* _timerText;
    TintedBox* _noteBox;
    QLabel* _note;
    QWidget* _photoFrame;
    Base64ImageView* _photo;
    QWidget* _photoHint;
    bool _timerShownComplete = false;
};
