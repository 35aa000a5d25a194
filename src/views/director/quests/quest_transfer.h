#pragma once

#include "core/utils/json.h"
#include "models/quest.h"
#include "models/quest_pack.h"

#include <QString>

#include <optional>
#include <variant>

class AppServices;
class PackExportDialog;
class PackSendDialog;
class QWidget;

// The studio's ways of moving quests and quest packs out of this installation
// (export dialogs and sending through the chat, on the shared pack-file
// module) and the rule by which an import text becomes a quest or a pack.
class QuestTransfer {
public:
    QuestTransfer() = delete;

    // Each re-reads the record by id; nullptr when it is gone (or, for the
    // send dialogs, when no contact can receive it).
    static PackExportDialog* exportQuest(QWidget* context, AppServices* services, const QString& questId);
    static PackExportDialog* exportQuestPack(QWidget* context, AppServices* services, const QString& packId);
    static PackSendDialog* sendQuest(QWidget* context, AppServices* services, const QString& questId);
    static PackSendDialog* sendQuestPack(QWidget* context, AppServices* services, const QString& packId);

    static std::optional<Quest> findQuest(AppServices* services, const QString& questId);
    static std::optional<QuestPack> findPack(AppServices* services, const QString& packId);

    // What an import text holds once read: a quest or a quest pack, its
    // figures bounded as the editors bound them; or why it could not be read.
    struct Read {
        std::variant<std::monostate, Quest, QuestPack> record;
        QString error;
        // The file was read and refused (its kind or its size): `error` is the whole notice.
        bool refused = false;
        bool ok() const { return record.index() != 0; }
    };
    // The password decides: with one that is not blank the text must open
    // under it (as typed, then trimmed); without one it must be plain JSON.
    // A top-level "quests" list makes a quest pack, any other object one quest.
    // A record without its date takes `now`.
    static Read readImport(const QString& text, const QString& password, const QDateTime& now);
    // The title the success notice names: the quest's, a pack's first quest's,
    // or the pack's own when it holds none.
    static QString importedTitle(const Read& read);
    // The title of the installed record the import would replace, when that differs.
    static std::optional<QString> replacedTitle(AppServices* services, const Read& read);
    // Saves it (a pack also adds its quests to the library).
    static void install(AppServices* services, const Read& read);

    static inline const QString kImportFailedPrefix = QStringLiteral("Import failed: Check password or JSON format (");
};
