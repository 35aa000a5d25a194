/*
 * Asks for the name of one item, adds it to the engine and closes with that name as the result.
 * The base dialog supplies the frame and the buttons; the confirm button runs _addItem(), which
 * has to close the dialog itself through done().
 */
#include "views/player/inventory/add_equipment_dialog.h"

#include "domain/order_engine.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddEquipmentDialog::AddEquipmentDialog(OrderEngine* engine, QWidget* parent)
    : OverlayDialog(tr("Add Equipment / Gear Item"), parent), _engine(engine) {
    setObjectName(QStringLiteral("addEquipmentDialog"));
    setText(tr("Enter the name of the equipment or item you have available:"));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(tr("Item Name"), content);
    label->setProperty("role", QStringLiteral("secondary"));
    layout->addWidget(label);
    _name = new QLineEdit(content);
    _name->setObjectName(QStringLiteral("addEquipmentName"));
    _name->setPlaceholderText(tr("e.g. Vibrator, Cage, Blindfold, Desk Timer"));
    _name->setAccessibleName(tr("Item Name"));
    label->setBuddy(_name);
    layout->addWidget(_name);
    setContent(content);

    // Cancel carries an empty QVariant, the same result a blank name gives.
    QPushButton* cancel = addButton(tr("Cancel"), QVariant(), QStringLiteral("text"));
    cancel->setObjectName(QStringLiteral("addEquipmentCancel"));
    _add = addActionButton(tr("Add Item"));
    _add->setObjectName(QStringLiteral("addEquipmentConfirm"));
    setDefaultButton(_add);
    connect(_add, &QPushButton::clicked, this, &AddEquipmentDialog::_addItem);
}

// Stores first and closes afterwards, so the engine has been told before the result goes out. "
// Cage " is added and returned as "Cage"; a name of spaces alone adds nothing and still closes.
void AddEquipmentDialog::_addItem() {
    const QString name = _name->text().trimmed();
    if (!name.isEmpty() && _engine)
        _engine->addCustomEquipment(name);
    done(name.isEmpty() ? QVariant() : QVariant(name));
}
