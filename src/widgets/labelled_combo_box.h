#pragma once

#include <QComboBox>

class QLabel;

// A drop-down that its label names. To assistive technology it is named by
// its accessible name (or the label that is its buddy), not by the entry it
// shows, which is its value; and it can be given the focus, as a field can.
class LabelledComboBox : public QComboBox {
    Q_OBJECT
public:
    // `label`, when given, becomes the drop-down's buddy and gives its name.
    explicit LabelledComboBox(QLabel* label = nullptr, QWidget* parent = nullptr);
};
