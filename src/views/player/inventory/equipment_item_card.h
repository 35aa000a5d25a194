#pragma once

#include "widgets/card.h"

class QLabel;
class Switch;

// One line of the equipment checklist: the name (full strength when owned,
// half when not), how many directives require it, and the switch that says
// whether it is at hand. The switch reports the user's turns only.
// objectNames: "equipmentName", "equipmentSubtitle", "equipmentSwitch".
class EquipmentItemCard : public Card {
    Q_OBJECT
public:
    explicit EquipmentItemCard(QWidget* parent = nullptr);

    // requiredBy = the number of directives that require the item.
    void setItem(const QString& name, bool owned, int requiredBy);
    QString name() const { return _nameText; }
    bool isOwned() const { return _owned; }
    QString subtitle() const;
    Switch* switchButton() const { return _switch; }

    static QString subtitleFor(int requiredBy);

signals:
    void ownedToggled(const QString& name, bool owned);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _applyStrength();

    QString _nameText;
    bool _owned = false;
    QLabel* _name = nullptr;
    QLabel* _subtitle = nullptr;
    Switch* _switch = nullptr;
};
