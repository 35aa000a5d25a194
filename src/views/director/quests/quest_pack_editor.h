#pragma once

#include "models/quest.h"
#include "models/quest_pack.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppServices;
class DraggableDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// Crafts a quest pack from the quests of the library (a snapshot read when
// it opens) or changes one. Saving an edited pack keeps what the editor does
// not show: its creation time, tags and enabled flag.
// objectNames: "packTitleField", "packDescriptionField", "packAuthorField", "packVersionField",
// "packQuestsHeading", "packQuestList", "packCancel", "packSave".
class QuestPackEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 550;
    static constexpr int kListMaxHeight = 220;
    static inline const QString kDefaultAuthor = QStringLiteral("Director");
    static inline const QString kDefaultVersion = QStringLiteral("1.0.0");

    QuestPackEditor(AppServices* services, const std::optional<QuestPack>& pack = std::nullopt,
                    QWidget* parent = nullptr);
    static DraggableDialog* open(QWidget* context, AppServices* services,
                                 const std::optional<QuestPack>& pack = std::nullopt);
    static QString dialogTitle(const std::optional<QuestPack>& pack);

    const QList<Quest>& questList() const { return _quests; }
    QSet<QString> chosenIds() const { return _chosen; }
    QListWidget* list() const { return _list; }
    void setChosen(const QString& questId, bool chosen);
    // The row's "Edit Quest": the quest editor over this dialog.
    DraggableDialog* editQuest(const QString& questId);

    // The pack "Save Quest Pack" would store; none while the title is blank.
    std::optional<QuestPack> build() const;
    // Stores, closes and says so. False when the title is blank (nothing happens)
    // or no quest is chosen (a notice asks for one).
    bool save();
    // Whether a field or the chosen quests differ from what the editor opened with.
    bool hasUnsavedChanges() const;

    std::function<void()> onClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refreshHeading();
    // Gives each quest line the height its wrapped texts need at the list's width.
    void _fitRows();
    QStringList _fieldTexts() const;

    AppServices* _services;
    std::optional<QuestPack> _edited;
    QList<Quest> _quests;
    QSet<QString> _chosen;
    QStringList _openedTexts;
    QSet<QString> _openedChosen;

    QLineEdit* _title;
    QPlainTextEdit* _description;
    QLineEdit* _author;
    QLineEdit* _version;
    QLabel* _heading;
    QListWidget* _list;
    int _rowsWidth = -1;
};
