#pragma once

#include <QWidget>

// The round badge with a reward's cost at the head of a studio row, in amber.
class RewardCostBadge : public QWidget {
    Q_OBJECT
public:
    explicit RewardCostBadge(QWidget* parent = nullptr);
    void setCost(qint64 cost);
    QString text() const { return _text; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString _text;
};
