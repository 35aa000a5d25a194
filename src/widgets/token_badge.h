#pragma once

#include <QAbstractButton>

#include <functional>

// The pill with the Player's token balance and, when there is one, the
// streak. A click pushes the page its factory makes (the rewards shop) on the
// page stack the badge sits in; the badge itself changes nothing.
class TokenBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit TokenBadge(QWidget* parent = nullptr);

    void setValues(qint64 tokens, qint64 streak);
    qint64 tokens() const { return _tokens; }
    qint64 streak() const { return _streak; }
    bool showsStreak() const { return _streak > 0; }
    // Where the streak's figure is drawn; empty when no streak shows.
    QRect streakRect() const;
    // What the badge shows, in reading order ("120" or "120 · 3").
    QString displayText() const;

    void setPageFactory(std::function<QWidget*()> factory) { _pageFactory = std::move(factory); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _openPage();
    QFont _numberFont() const;

    qint64 _tokens = 0;
    qint64 _streak = 0;
    std::function<QWidget*()> _pageFactory;
};
