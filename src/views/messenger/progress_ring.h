#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning ring in the primary colour, shown while something runs.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 22, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _diameter;
    int _angle = 0;
    QTimer _timer;
};
