#pragma once

#include "models/duration_type.h"
#include "models/verification_type.h"
#include "widgets/form_kit.h"

#include <QList>
#include <QPair>
#include <QString>

#include <tuple>

class Card;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class Switch;

// What the two directive forms (the custom directive tab and the pack
// studio's directive editor) offer alike: the timing and verification
// choices in the order they are listed, and their field builders.
namespace DirectiveFormFields {

extern const QList<QPair<QString, DurationType>> kTimings;
extern const QList<QPair<QString, VerificationType>> kVerifications;

// A line field for whole numbers (the keyboard offers digits where it can).
QLineEdit* numberField(const FormKit::LineFieldSpec& spec, QWidget* parent);
// A list with an accessible name, empty.
QComboBox* selector(const QString& objectName, const QString& name, QWidget* parent);
// The lists of timing models, of verifications and of time units.
QComboBox* timingSelector(const QString& objectName, QWidget* parent);
QComboBox* verificationSelector(const QString& objectName, QWidget* parent);
QComboBox* unitSelector(const QString& objectName, const QString& name, QWidget* parent);
// A label over an amount field and its unit list, three fifths to two fifths.
QWidget* amountRow(const QString& label, const QString& objectName, QLineEdit* amount, QComboBox* unit,
                   QWidget* parent);

// The two amount rows of the timed models, in this order: the action amount,
// its unit and its row ("Action Routine Duration"), then the deadline amount,
// its unit and its row ("Completion Deadline Window"). objectNames:
// <prefix>ActionAmount, <prefix>ActionUnit, <prefix>ActionRow and the same with Deadline.
std::tuple<QLineEdit*, QComboBox*, QWidget*, QLineEdit*, QComboBox*, QWidget*> amountRows(const QString& prefix,
                                                                                          QWidget* parent);

// The "Include in Random Draws" card: a die, the title, a caption saying what
// the switch means, and the switch. objectNames: <prefix>RandomDrawCard,
// <prefix>RandomDrawText, <prefix>RandomDraw.
struct RandomDrawCard {
    Card* card = nullptr;
    QLabel* dice = nullptr;
    QLabel* caption = nullptr;
    Switch* toggle = nullptr;
};
RandomDrawCard randomDrawCard(const QString& prefix, QWidget* parent);
// The caption and the die for the switch's state; `offIcon` is the die's icon while off.
void showRandomDraw(const RandomDrawCard& parts, bool on, const QString& offIcon);

}  // namespace DirectiveFormFields
