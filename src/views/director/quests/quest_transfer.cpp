/*
 * Carries quests and packs out through export and send dialogs, and turns import text back into a
 * record. The outgoing functions look the record up by id, build the dialog's texts and hand over
 * its content as a snapshot. An import goes in steps: readImport yields either a record or an
 * error, the title functions describe that result for the user, and install saves it. No state is
 * kept between calls, so the caller carries the read result from one step to the next.
 */
#include "views/director/quests/quest_transfer.h"

#include "app/app_services.h"
#include "domain/quest_service.h"
#include "models/imported_records.h"
#include "views/packs/pack_export_dialog.h"
#include "views/packs/pack_files.h"
#include "views/packs/pack_send_dialog.h"

#include <exception>

// Searches the list from the start and returns a copy, so the result stays valid and unchanged
// when the library changes later. If two quests shared an id, the first would win.
std::optional<Quest> QuestTransfer::findQuest(AppServices* services, const QString& questId) {
    for (const Quest& quest : services->quests()->allQuests())
        if (quest.id == questId)
            return quest;
    return std::nullopt;
}

// Same search over the packs, also returning a copy.
std::optional<QuestPack> QuestTransfer::findPack(AppServices* services, const QString& packId) {
    for (const QuestPack& pack : services->quests()->questPacks())
        if (pack.id == packId)
            return pack;
    return std::nullopt;
}

PackExportDialog* QuestTransfer::exportQuest(QWidget* context, AppServices* services, const QString& questId) {
    const std::optional<Quest> quest = findQuest(services, questId);
    if (!quest)
        return nullptr;
    PackExportTexts texts;
    texts.title = QStringLiteral("Export \"%1\"").arg(quest->title);
    texts.text =
        QStringLiteral("Export as a standalone .questpack file. You can optionally protect it with a password:");
    texts.saveDialogTitle = QStringLiteral("Save Quest File");
    texts.copiedNotice = QStringLiteral("Quest copied to clipboard!");
    texts.savedNoticePrefix = QStringLiteral("Saved quest file: ");
    // The title is passed on separately from the content. The content is turned into text now, so
    // edits made while the dialog is open are not part of the export.
    return PackExportDialog::open(context, PackFileKind::quest, quest->title, PackFiles::plainText(*quest), texts);
}

PackExportDialog* QuestTransfer::exportQuestPack(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<QuestPack> pack = findPack(services, packId);
    if (!pack)
        return nullptr;
    PackExportTexts texts;
    texts.title = QStringLiteral("Export Quest Pack \"%1\"").arg(pack->title);
    // The count is the number of quests in the pack, not of their steps.
    texts.text = QStringLiteral("Export %1 chained quests as a .questpack file:").arg(pack->quests.size());
    texts.saveDialogTitle = QStringLiteral("Save Quest Pack File");
    texts.copiedNotice = QStringLiteral("Quest pack copied to clipboard!");
    texts.savedNoticePrefix = QStringLiteral("Saved quest pack: ");
    return PackExportDialog::open(context, PackFileKind::questPack, pack->title, PackFiles::plainText(*pack), texts);
}

PackSendDialog* QuestTransfer::sendQuest(QWidget* context, AppServices* services, const QString& questId) {
    const std::optional<Quest> quest = findQuest(services, questId);
    if (!quest)
        return nullptr;
    // The same texts as every pack sent through the chat, the notice of a
    // send the relay did not take among them.
    const PackSendTexts texts = PackSendTexts::forKind(PackFileKind::quest, quest->title, quest->steps.size());
    // The chat carries the plain text of the quest as it stood when the dialog opened.
    const PackChatPayload payload = PackFiles::chatPayload(*quest);
    // The payload is captured by value because the function can be called after this one has
    // returned, when the local variables are gone. Each call gives out a copy of the same content.
    return PackSendDialog::open(context, services, texts, [payload] { return std::optional(payload); });
}

PackSendDialog* QuestTransfer::sendQuestPack(QWidget* context, AppServices* services, const QString& packId) {
    const std::optional<QuestPack> pack = findPack(services, packId);
    if (!pack)
        return nullptr;
    // A single quest passes its number of steps as the count. A pack passes its number of quests
    // and adds the total of steps as a further argument.
    const PackSendTexts texts =
        PackSendTexts::forKind(PackFileKind::questPack, pack->title, pack->quests.size(), pack->totalStepsCount());
    const PackChatPayload payload = PackFiles::chatPayload(*pack);
    return PackSendDialog::open(context, services, texts, [payload] { return std::optional(payload); });
}

// Ends in one of three ways: a record with no error, an error for text that could not be read, or
// an error with refused set for content that was read but turned down. Failures of the record
// conversion are caught here and returned as text.
QuestTransfer::Read QuestTransfer::readImport(const QString& text, const QString& password, const QDateTime& now) {
    Read read;
    const QString trimmed = text.trimmed();
    Json object;
    // Trimming serves this test alone, and decrypt gets the password as typed. A password of three
    // spaces counts as none and leads to the plain branch.
    if (!password.trimmed().isEmpty()) {
        QString error;
        std::optional<Json> opened = PackFiles::decrypt(trimmed, password, &error);
        if (!opened) {
            // The fallback ensures that a failure never comes back with an empty message.
            read.error = error.isEmpty() ? QStringLiteral("Decryption failed") : error;
            return read;
        }
        object = std::move(*opened);
    } else {
        // Without a password, only text that already parses to an object goes on. The other two
        // kinds return here with a message.
        const PackImportText plain = PackFiles::readImportText(trimmed);
        switch (plain.kind) {
        case PackImportTextKind::object:
            object = plain.object;
            break;
        case PackImportTextKind::ignored:
            read.error = QStringLiteral("The text is not a JSON object");
            return read;
        case PackImportTextKind::needsPassphrase:
            read.error = plain.error.isEmpty() ? QStringLiteral("The text is not JSON") : plain.error;
            return read;
        }
    }
    // Covers the decrypted branch as well: text that opens correctly but holds a list such as [1,
    // 2] stops here, before the conversions that expect an object.
    if (!object.is_object()) {
        read.error = QStringLiteral("The text is not a JSON object");
        return read;
    }
    try {
        // The pack test has to come first, because whatever is not a pack is read as a single
        // quest.
        if (PackFiles::isQuestPackObject(object))
            read.record = importedrecords::questPack(object, now);
        else
            read.record = importedrecords::quest(object, now);
    } catch (const ImportRefused& refusal) {
        // Resetting the record keeps ok() false whenever there is an error. The refusal has its
        // own handler ahead of the general one, since only here is the flag set that marks the
        // message as complete in itself.
        read.record = std::monostate{};
        read.error = QString::fromUtf8(refusal.what());
        read.refused = true;
    } catch (const std::exception& error) {
        read.record = std::monostate{};
        read.error = QString::fromUtf8(error.what());
    }
    return read;
}

// For a pack "Winter" whose first quest is "Morning" this gives "Morning", and "Winter" if the
// pack is empty. A failed read gives an empty string.
QString QuestTransfer::importedTitle(const Read& read) {
    if (const Quest* quest = std::get_if<Quest>(&read.record))
        return quest->title;
    if (const QuestPack* pack = std::get_if<QuestPack>(&read.record))
        return pack->quests.isEmpty() ? pack->title : pack->quests.constFirst().title;
    return {};
}

// Matches by id and compares titles. If the installed quest with that id is called "A" and the
// import "B", the result is "A". No result can mean a new id, an equal title or a failed read, so
// it does not prove that nothing will be overwritten.
std::optional<QString> QuestTransfer::replacedTitle(AppServices* services, const Read& read) {
    if (const Quest* quest = std::get_if<Quest>(&read.record)) {
        const std::optional<Quest> installed = findQuest(services, quest->id);
        if (installed && installed->title != quest->title)
            return installed->title;
    } else if (const QuestPack* pack = std::get_if<QuestPack>(&read.record)) {
        const std::optional<QuestPack> installed = findPack(services, pack->id);
        if (installed && installed->title != pack->title)
            return installed->title;
    }
    return std::nullopt;
}

// A failed read holds neither type, so nothing is saved. The function returns without waiting for
// the save, so the record may not be stored yet when the caller continues.
void QuestTransfer::install(AppServices* services, const Read& read) {
    if (const Quest* quest = std::get_if<Quest>(&read.record)) {
        auto task = services->quests()->saveCustomQuest(*quest);
        Q_UNUSED(task);
    } else if (const QuestPack* pack = std::get_if<QuestPack>(&read.record)) {
        auto task = services->quests()->saveQuestPack(*pack);
        Q_UNUSED(task);
    }
}
