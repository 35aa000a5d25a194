#pragma once

#include <QAbstractButton>
#include <QColor>

// A small rounded label, optionally with an icon, painted by itself.
// Plain chips show information in an accent colour (fill at ~15 %, outline at
// ~40 %, text and icon in the accent). Checkable chips are choices: checked is
// filled with the accent and contrasting text, unchecked a neutral outline.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text = {}, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }

    // An invalid colour means the theme's primary colour.
    void setAccent(const QColor& colour);
    QColor accent() const { return m_accent; }
    // The accent in force (the theme's primary colour when none is set).
    QColor effectiveAccent() const;

    // Checkable, or clicked on by someone: a choice. Otherwise the chip only
    // shows a fact; it takes no focus and reads as text, not as a button.
    bool isInteractive() const;

    // A chip that wraps its text onto further lines when narrower than its
    // one-line width (a long fact in a narrow card), rather than cutting it
    // with an ellipsis. Its height then follows its width.
    void setWrapsText(bool wraps);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont chipFont() const;
    // The room beside the padding and the icon that the text has in a chip `width` wide.
    int textRoom(int width) const;

    QString m_iconName;
    QColor m_accent;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    bool m_wraps = false;
};
