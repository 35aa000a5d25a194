#pragma once

#include "views/director/custom_directive_values.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Switch;

// The dispatch dialog's "Custom Directive" tab: a form that builds a new
// directive. Number fields take whole numbers and fall back when the text is none.
// objectNames: "customTitle", "customDescription", "customEquipment", "customTiming",
// "customActionRow", "customActionAmount", "customActionUnit", "customDeadlineRow",
// "customDeadlineAmount", "customDeadlineUnit", "customVerification", "customReward",
// "customPenalty", "customRandomDraw", "customRandomDrawText", "customDispatch".
class CustomDirectiveForm : public QWidget {
    Q_OBJECT
public:
    explicit CustomDirectiveForm(QWidget* parent = nullptr);

    // Shows the values of the directive (the defaults without one) in one go.
    void fill(const std::optional<OrderItem>& order);
    // What the form holds now, the texts included.
    CustomDirectiveValues values() const;

    QWidget* actionRow() const { return _actionRow; }
    QWidget* deadlineRow() const { return _deadlineRow; }

    // Builds the directive and asks for its dispatch; nothing while the title is blank.
    void dispatch();

signals:
    void dispatchRequested(const OrderItem& order);

private:
    void _showValues();
    void _updateRows();
    void _updateRandomDraw();

    CustomDirectiveValues _values;
    QLineEdit* _title;
    QPlainTextEdit* _description;
    QLineEdit* _equipment;
    QComboBox* _timing;
    QWidget* _actionRow;
    QLineEdit* _actionAmount;
    QComboBox* _actionUnit;
    QWidget* _deadlineRow;
    QLineEdit* _deadlineAmount;
    QComboBox* _deadlineUnit;
    QComboBox* _verification;
    QLineEdit* _reward;
    QLineEdit* _penalty;
    Switch* _randomDraw;
    QLabel* _randomDrawText;
    QLabel* _dice;
    QPushButton* _dispatch;
};
