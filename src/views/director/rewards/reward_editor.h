#pragma once

#include "models/reward_item.h"
#include "views/director/rewards/reward_editor_values.h"

#include <QWidget>

#include <functional>
#include <optional>

class DraggableDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Switch;

// The reward editor's content: title, description, cost, category and the two
// switches, and the button that hands the finished reward back.
// objectNames: "rewardEditorTitle", "rewardEditorDescription", "rewardEditorCost",
// "rewardEditorCategory", "rewardEditorApproval", "rewardEditorApprovalHint",
// "rewardEditorEnabled", "rewardEditorEnabledHint", "rewardEditorSubmit".
class RewardEditor : public QWidget {
    Q_OBJECT
public:
    explicit RewardEditor(const std::optional<RewardItem>& reward, QWidget* parent = nullptr);

    // Opens the editor in a movable dialog over the context's window; `onSubmit`
    // receives the reward when the button makes one, and the dialog closes.
    static DraggableDialog* open(QWidget* context, const std::optional<RewardItem>& reward,
                                 std::function<void(const RewardItem&)> onSubmit);

    static QString dialogTitle(bool isNew);
    static constexpr int dialogWidth = 600;

    RewardEditorValues values() const;
    bool hasUnsavedChanges() const;
    // Emits submitted() with the reward; false (nothing happens) while the title is blank.
    bool submit();

signals:
    void submitted(const RewardItem& reward);

private:
    void _updateHints();

    std::optional<RewardItem> _reward;
    QLineEdit* _title;
    QPlainTextEdit* _description;
    QLineEdit* _cost;
    QLineEdit* _category;
    Switch* _approval;
    QLabel* _approvalHint;
    Switch* _enabled;
    QLabel* _enabledHint;
    QPushButton* _submit;
};
