#pragma once

#include <QAbstractButton>

class QHBoxLayout;

// A row the whole of which is one button: its content is laid out in
// content() and passes clicks through. With setCard(true) it draws as a card
// (surface, border, rounded) whose outline turns primary while highlighted.
class SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsRow(QWidget* parent = nullptr);

    QHBoxLayout* content() const { return _content; }
    // Adds a widget that must not take the row's clicks (labels, icons).
    void addPassive(QWidget* widget, int stretch = 0);
    void setCard(bool card);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* _content = nullptr;
    bool _card = false;
    bool _highlighted = false;
    bool _hovered = false;
};
