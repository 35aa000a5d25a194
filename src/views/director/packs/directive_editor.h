#pragma once

#include "models/order_item.h"
#include "views/director/packs/directive_editor_values.h"

#include <QWidget>

#include <functional>
#include <optional>

class DraggableDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Switch;

// The form in which the Director writes a new directive for a pack or changes
// one; it runs inside a DraggableDialog and hands the confirmed directive back.
// objectNames: "directiveEditor", "directiveTitle", "directiveDescription",
// "directiveCategory", "directiveTier", "directiveTiming", "directiveActionRow",
// "directiveActionAmount", "directiveActionUnit", "directiveDeadlineRow",
// "directiveDeadlineAmount", "directiveDeadlineUnit", "directiveVerification",
// "directiveReward", "directivePenalty", "directiveEquipment",
// "directiveRandomDraw", "directiveRandomDrawText", "directiveConfirm".
class DirectiveEditor : public QWidget {
    Q_OBJECT
public:
    explicit DirectiveEditor(const std::optional<OrderItem>& order, QWidget* parent = nullptr);

    // Opens the editor in its dialog over the context's window; `onConfirm`
    // gets the directive once it is confirmed, and the dialog closes.
    static DraggableDialog* open(QWidget* context, const std::optional<OrderItem>& order,
                                 std::function<void(const OrderItem&)> onConfirm);
    static constexpr int kDialogWidth = 640;

    // The working values with the texts as they stand.
    DirectiveEditorValues values() const;
    bool isNew() const { return !_edited; }
    bool hasUnsavedChanges() const { return values().hasUnsavedChanges(_edited); }
    // Builds the directive and emits confirmed(); nothing while the title is blank.
    void confirm();

    QWidget* actionRow() const { return _actionRow; }
    QWidget* deadlineRow() const { return _deadlineRow; }

signals:
    void confirmed(const OrderItem& order);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _redraw();

    std::optional<OrderItem> _edited;
    DirectiveEditorValues _values;
    qint64 _drawnActionAmount = 0;
    qint64 _drawnDeadlineAmount = 0;
    QLineEdit* _title = nullptr;
    QPlainTextEdit* _description = nullptr;
    QLineEdit* _category = nullptr;
    QComboBox* _tier = nullptr;
    QComboBox* _timing = nullptr;
    QWidget* _actionRow = nullptr;
    QLineEdit* _actionAmount = nullptr;
    QComboBox* _actionUnit = nullptr;
    QWidget* _deadlineRow = nullptr;
    QLineEdit* _deadlineAmount = nullptr;
    QComboBox* _deadlineUnit = nullptr;
    QComboBox* _verification = nullptr;
    QLineEdit* _reward = nullptr;
    QLineEdit* _penalty = nullptr;
    QLineEdit* _equipment = nullptr;
    Switch* _randomDraw = nullptr;
    QLabel* _randomDrawText = nullptr;
    QLabel* _dice = nullptr;
    QPushButton* _confirm = nullptr;
};
