/*
 * Builds labels, line fields and icon buttons with the settings the forms share; each belongs to
 * the parent passed in, and placing it is left to the caller.
 */
#include "widgets/form_kit.h"

#include "widgets/wrapping_label.h"

#include <QFont>
#include <QLineEdit>
#include <QToolButton>

namespace FormKit {

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    // The size is in pixels, so it does not scale with the font's point size.
    font.setPixelSize(13);
    label->setFont(font);
    return label;
}

QLineEdit* lineField(const LineFieldSpec& spec, QWidget* parent) {
    auto* field = new QLineEdit(spec.text, parent);
    field->setObjectName(spec.objectName);
    field->setAccessibleName(spec.accessibleName);
    field->setPlaceholderText(spec.placeholder);
    return field;
}

QToolButton* iconButton(const IconButtonSpec& spec, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(spec.objectName);
    button->setAccessibleName(spec.accessibleName);
    if (spec.toolTip)
        button->setToolTip(spec.accessibleName);
    button->setAutoRaise(spec.autoRaise);
    button->setIconSize(QSize(spec.iconSize, spec.iconSize));
    // A default QSize is -1 by -1 and so invalid, which leaves the button free to size itself; 0
    // by 0 is valid and would be applied.
    if (spec.fixedSize.isValid())
        button->setFixedSize(spec.fixedSize);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace FormKit
