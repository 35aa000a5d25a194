#pragma once

#include "widgets/overlay_dialog.h"

class OrderEngine;
class QLineEdit;
class QPushButton;

// "Add Equipment / Gear Item": one name field that takes the focus at once.
// "Add Item" adds the trimmed name as an owned item (a blank name adds
// nothing) and closes; "Cancel", a press outside and Esc close.
// objectNames: "addEquipmentName" (the field), "addEquipmentConfirm", "addEquipmentCancel".
class AddEquipmentDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit AddEquipmentDialog(OrderEngine* engine, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return _name; }
    QPushButton* confirmButton() const { return _add; }

private:
    void _addItem();

    OrderEngine* _engine;
    QLineEdit* _name = nullptr;
    QPushButton* _add = nullptr;
};
