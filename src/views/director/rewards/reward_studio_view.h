#pragma once

#include "models/reward_item.h"
#include "models/reward_pack.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppServices;
class Card;
class DraggableDialog;
class PageHeader;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RewardRow;

// The page on which the Director writes a reward pack: title, description,
// author and the ordered rewards, each written in the reward editor. Every
// change lives on a working copy until the save; leaving with changes asks.
// objectNames: "rewardStudio", "rewardStudioSave" (the check mark), "rewardStudioTitle",
// "rewardStudioDescription", "rewardStudioAuthor", "rewardStudioCount", "rewardStudioAdd",
// "rewardStudioEmpty"; the rows "rewardRow"; the leave question "rewardStudioLeave" with the
// buttons "rewardLeaveCancel", "rewardLeaveExit", "rewardLeaveSave".
class RewardStudioView : public QWidget {
    Q_OBJECT
public:
    // No pack: a new pack.
    RewardStudioView(AppServices* services, const std::optional<RewardPack>& pack, QWidget* parent = nullptr);
    ~RewardStudioView() override;

    // Pushes the studio onto the page stack the context lives in.
    static RewardStudioView* push(QWidget* context, AppServices* services, const std::optional<RewardPack>& pack);

    // Stores the pack; false (a notice, nothing stored) while the title is blank.
    bool savePack(bool popAfterSave = true);
    bool hasUnsavedChanges() const;
    // Whether the page may close now; with unsaved changes it asks and closes
    // itself once the answer lets it go.
    bool onWillPop();
    // Opens the reward editor: no index for a new reward.
    DraggableDialog* showAddEditRewardDialog(std::optional<int> index = std::nullopt);

    // Moves the reward from `from` to the drop position `to` (counted before the move).
    void moveReward(int from, int to);
    void removeReward(int index);

    const QList<RewardItem>& rewards() const { return _rewards; }
    QList<RewardRow*> rows() const { return _rows; }
    OverlayDialog* leaveQuestion() const { return _leaveQuestion; }
    QString pageTitle() const;

    static inline const QString kLeaveText = QStringLiteral(
        "You have unsaved changes in this reward pack. Would you like to save your changes before exiting?");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refreshRows();
    void _leave();
    int _dropPosition(int y) const;
    void _showDropIndicator(int position);

    AppServices* _services;
    std::optional<RewardPack> _pack;
    QList<RewardItem> _rewards;
    PageHeader* _header;
    QToolButton* _save;
    QLineEdit* _titleField;
    QPlainTextEdit* _descField;
    QLineEdit* _authorField;
    QLabel* _count;
    QPushButton* _add;
    Card* _empty;
    QWidget* _rowBox;
    QVBoxLayout* _rowLayout;
    QFrame* _dropIndicator;
    QList<RewardRow*> _rows;
    QPointer<OverlayDialog> _leaveQuestion;
    int _dragFrom = -1;
};
