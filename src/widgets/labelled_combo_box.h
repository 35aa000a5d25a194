#pragma once

#include <QComboBox>

class QLabel;

// A drop-down that its label names. To assistive technology it is named by
// its accessible name (or the label that is its buddy), not by the entry it
// shows, which is its value and its text; and it can be given the focus, as a
// field can.
class LabelledComboBox : public QComboBox {
    Q_OBJECT
public:
    // `label`, when given, becomes the drop-down's buddy and gives its name.
    explicit LabelledComboBox(QLabel* label = nullptr, QWidget* parent = nullptr);

    // For a drop-down whose choice changes what the program does at once: the
    // arrows, typed letters and the wheel on the closed drop-down only show the
    // entries (a screen reader reads each), and the entry shown is chosen by
    // Enter, or by the open list closed on it. An entry shown but not chosen
    // goes back when the focus leaves. choiceConfirmed() says which was chosen.
    void setConfirmsChoice(bool confirms) { _confirmsChoice = confirms; }
    bool confirmsChoice() const { return _confirmsChoice; }
    // Shows `index` as the chosen entry: at once, or, while the user looks
    // through the entries, once the focus leaves without a choice.
    void showChosen(int index);

signals:
    // The user chose `index`: from the list, or (when the choice is confirmed)
    // by Enter on the entry shown. Without setConfirmsChoice, as activated().
    void choiceConfirmed(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _activated(int index);
    // Runs a key or wheel step on the closed drop-down; what it shows stays unchosen.
    template <typename Step>
    void _browse(Step step);

    bool _confirmsChoice = false;
    bool _browsing = false;
    // The entry chosen before the one shown, while the one shown is not chosen; else -1.
    int _chosenBeforeBrowsing = -1;
};
