#pragma once

#include <QColor>
#include <QWidget>

// A small pill with a count, laid over an icon. Hidden while the count is
// below 1; counts above 99 read "99+". Default colours: the theme's danger
// colour with white digits. Clicks pass through to what lies beneath.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    // What the badge shows ("" while hidden).
    QString text() const;

    void setColours(const QColor& background, const QColor& text);
    // Back to the theme's colours.
    void resetColours();
    QColor backgroundColour() const;
    QColor textColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont badgeFont() const;

    int m_count = 0;
    QColor m_background;
    QColor m_text;
};
