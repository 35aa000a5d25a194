/*
 * Shows one equipment item with its name, a line about its use and a switch for ownership.
 * setItem() fills the card from outside, while a user's click goes out through ownedToggled(), so
 * data runs one way in and another way out. The name's colour follows the owned state and is set
 * again when the palette changes.
 */
#include "views/player/inventory/equipment_item_card.h"

#include "core/utils/text_formats.h"
#include "widgets/switch.h"
#include "widgets/theme_colors.h"
#include "widgets/wrapping_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

EquipmentItemCard::EquipmentItemCard(QWidget* parent) : Card(parent) {
    setObjectName(QStringLiteral("equipmentCard"));
    body()->setContentsMargins(16, 12, 16, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new WrappingLabel(this);
    _name->setObjectName(QStringLiteral("equipmentName"));
    _name->setTextFormat(Qt::PlainText);
    _name->setWordWrap(true);
    QFont bold = _name->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    _name->setFont(bold);
    texts->addWidget(_name);
    _subtitle = new QLabel(this);
    _subtitle->setObjectName(QStringLiteral("equipmentSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setProperty("role", QStringLiteral("caption"));
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    _switch = new Switch(this);
    _switch->setObjectName(QStringLiteral("equipmentSwitch"));
    _switch->setCheckable(true);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    body()->addLayout(row);
    // The name is read at the time of the click, so a card given another item by setItem() reports
    // the new one. _owned is not touched here; it changes with the next setItem().
    connect(_switch, &Switch::clicked, this, [this](bool checked) { emit ownedToggled(_nameText, checked); });
}

// Zero or less means that no directive asks for the item, which is worded as a custom one.
QString EquipmentItemCard::subtitleFor(int requiredBy) {
    if (requiredBy <= 0)
        return tr("Custom equipment item");
    return tr("Required by ") + TextFormats::count(requiredBy, tr("directive"), tr("directives"));
}

void EquipmentItemCard::setItem(const QString& name, bool owned, int requiredBy) {
    _nameText = name;
    _name->setText(name);
    _subtitle->setText(subtitleFor(requiredBy));
    _switch->setAccessibleName(name);
    // Set from the engine: the switch reports only clicks, so this is not taken for a turn.
    if (_switch->isChecked() != owned)
        _switch->setChecked(owned);
    // _owned starts as false, so a first item that is not owned would look unchanged and keep the
    // default colour. The palette test catches that case, as the text colour is not set until
    // _applyStrength() has run once.
    if (_owned != owned || !_name->palette().isBrushSet(QPalette::Active, QPalette::WindowText)) {
        _owned = owned;
        _applyStrength();
    }
}

QString EquipmentItemCard::subtitle() const { return _subtitle->text(); }

void EquipmentItemCard::_applyStrength() {
    // Gear not owned reads quieter, yet still as text.
    const AppThemeConfig& theme = ThemeColors::current();
    const QColor colour = _owned ? theme.textPrimary : theme.readable(theme.textSecondary);
    // Starts from the label's own palette and replaces only the text colour, leaving its other
    // roles alone.
    QPalette palette = _name->palette();
    palette.setColor(QPalette::WindowText, colour);
    _name->setPalette(palette);
}

// The name's colour was fixed from the theme in force at the time, so it must be taken anew. The
// new palette goes to the label and not to the card, so this does not set itself off again.
void EquipmentItemCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyStrength();
}
