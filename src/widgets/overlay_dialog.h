#pragma once

#include "widgets/overlay_panel.h"

#include <QList>
#include <QPointer>

class QLabel;
#include <QPushButton>
class QVBoxLayout;

// The ordinary dialog: an optional icon beside the title, an optional subtitle,
// plain text, optional content and buttons at the foot (right-aligned; stacked
// when they do not fit side by side). A press outside it is its Cancel: it
// closes without a result unless setClosesOnOutsideClick(false).
// objectNames: "overlayDialogTitle", "overlayDialogIcon", "overlayDialogSubtitle",
// "overlayDialogText", "overlayDialogButtons".
class OverlayDialog : public OverlayPanel {
    Q_OBJECT
public:
    explicit OverlayDialog(const QString& title, QWidget* parent = nullptr);
    // Builds a dialog and opens it on the context's window.
    static OverlayDialog* open(QWidget* context, const QString& title, const QString& text = {});

    void setTitle(const QString& title);
    QString title() const;
    void setTitleIcon(const QString& iconName, const QColor& colour);
    QString titleIconName() const { return _iconName; }
    void setSubtitle(const QString& text);
    void setText(const QString& text);  // plain text, word-wrapped
    QString text() const;
    // Shown below the text; the dialog takes ownership (a previous content is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    // A button that closes the dialog with `result`. `variant` is the style-sheet
    // variant ("text", "outlined", "danger", "tonal"; empty: the raised button).
    QPushButton* addButton(const QString& text, const QVariant& result, const QString& variant = {});
    // A button that does not close the dialog by itself.
    QPushButton* addActionButton(const QString& text, const QString& variant = {});
    QList<QPushButton*> buttons() const;
    // Enter/Return activate it (unless another of the dialog's buttons has the focus).
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const { return _defaultButton; }
    void setClosesOnOutsideClick(bool closes) { setClosesOnOutsidePress(closes); }
    // Default 440; in a narrower window the dialog is the window width − 32.
    void setMaximumDialogWidth(int width);
    int maximumDialogWidth() const { return _maximumWidth; }

    QRect placement(const QRect& windowRect) const override;
    // Content first, then the default button, then whatever Tab reaches first.
    QWidget* initialFocusWidget() override;

    static constexpr int windowMargin = 16;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPushButton* _makeButton(const QString& text, const QString& variant);
    void _updateIcon();

    QVBoxLayout* _layout = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QLabel* _text = nullptr;
    QVBoxLayout* _contentSlot = nullptr;
    QWidget* _buttonRow = nullptr;
    QPointer<QWidget> _content;
    QPointer<QPushButton> _defaultButton;
    QString _iconName;
    QColor _iconColour;
    int _maximumWidth = 440;
};
