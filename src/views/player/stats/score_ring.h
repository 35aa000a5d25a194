#pragma once

#include <QColor>
#include <QWidget>

// The discipline score as a ring 130 px across: a faint full ring, over it an
// arc of score ÷ 100 in the score's colour, and in the centre the score with
// "out of 100" under it.
class ScoreRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 130;
    static constexpr int strokeWidth = 10;
    static const QColor accentGreen;
    static const QColor amber;
    static const QColor accentRed;

    explicit ScoreRing(QWidget* parent = nullptr);

    // Clamped to 0..100.
    void setScore(int score);
    int score() const { return _score; }
    // The colour the arc is drawn in now.
    QColor colour() const { return colourFor(_score); }

    // Green from 70, amber from 40, red below.
    static QColor colourFor(int score);

    QSize sizeHint() const override { return {diameter, diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int _score = 0;
};
