#pragma once

#include "models/duration_type.h"
#include "models/verification_type.h"

#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// What the two directive forms (the custom directive tab and the pack
// studio's directive editor) offer alike: the timing and verification
// choices in the order they are listed, and their field builders.
namespace DirectiveFormFields {

extern const QList<QPair<QString, DurationType>> kTimings;
extern const QList<QPair<QString, VerificationType>> kVerifications;

// A wrapped plain-text label above a field.
QLabel* fieldLabel(const QString& text, QWidget* parent);
QLineEdit* lineField(const QString& objectName, const QString& hint, const QString& name, QWidget* parent);
// A line field for whole numbers (the keyboard offers digits where it can).
QLineEdit* numberField(const QString& objectName, const QString& hint, const QString& name, QWidget* parent);

}  // namespace DirectiveFormFields
