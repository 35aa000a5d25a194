/*
 * Turns records into pack text, file names and chat payloads, and outside text back into a JSON
 * object. On the way out a record is dumped to plain text, which exportText may encrypt, while
 * chat payloads keep it plain. On the way in readImportText sorts the text first, and decrypt is
 * for text that it could not parse. No state is kept between calls.
 */
#include "views/packs/pack_files.h"

#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "models/imported_records.h"

#include <algorithm>

QString PackFiles::sanitizeFileName(const QString& title) {
    // Trimming comes before the replacement, so outer blanks vanish while inner ones become
    // underscores: " My Pack 1! " gives "my_pack_1_". A character stored as a surrogate pair gives
    // two underscores.
    QString stem = title.toLower().trimmed();
    for (QChar& c : stem) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!keep)
            c = QLatin1Char('_');
    }
    return stem;
}

QString PackFiles::fileName(const QString& title, PackFileKind kind) {
    return sanitizeFileName(title) + PackFileKinds::info(kind).extension;
}

QString PackFiles::plainText(const Json& record) { return dumpJson(record); }

QString PackFiles::exportText(const QString& plain, const QString& password) {
    // A password of blanks counts as none, so "   " exports the plain text.
    const QString key = password.trimmed();
    return key.isEmpty() ? plain : EncryptionHelper::encryptString(plain, key);
}

PackImportText PackFiles::readImportText(const QString& text) {
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    // The parse error is what marks a text as encrypted, so JSON cut off halfway also ends as
    // needsPassphrase.
    try {
        Json json = parseJson(view.toString());
        if (json.is_object())
            return {PackImportTextKind::object, std::move(json), {}};
        return {PackImportTextKind::ignored, {}, {}};
    } catch (const std::exception& error) {
        return {PackImportTextKind::needsPassphrase, {}, QString::fromUtf8(error.what())};
    }
}

std::optional<Json> PackFiles::decrypt(const QString& text, const QString& passphrase, QString* error) {
    // " key " is tried as typed and then as "key"; a passphrase without outer blanks gets one
    // attempt.
    QStringList candidates{passphrase};
    if (passphrase.trimmed() != passphrase)
        candidates.append(passphrase.trimmed());
    QString reason = QStringLiteral("no passphrase");
    // An editor or a mail client adds a line break at the end; the Base64 text never holds white space.
    const QString envelope = text.trimmed();
    for (const QString& key : candidates) {
        try {
            const QString plain = EncryptionHelper::decryptString(envelope, key);
            Json json = parseJson(plain);
            if (json.is_object())
                return json;
            reason = QStringLiteral("the decrypted text is not a JSON object");
        } catch (const std::exception& failure) {
            // A later attempt overwrites the reason, so the caller learns why the last key failed.
            // On success `error` is left untouched.
            reason = QString::fromUtf8(failure.what());
        }
    }
    if (error)
        *error = reason;
    return std::nullopt;
}

// Each overload takes its record by value and moves it on, so a caller that passes a named record
// keeps it unchanged and must use the result.
OrderItem PackFiles::bounded(OrderItem item) { return importedrecords::bounded(std::move(item)); }
OrderPack PackFiles::bounded(OrderPack pack) { return importedrecords::bounded(std::move(pack)); }
RewardItem PackFiles::bounded(RewardItem item) { return importedrecords::bounded(std::move(item)); }
RewardPack PackFiles::bounded(RewardPack pack) { return importedrecords::bounded(std::move(pack)); }
QuestStep PackFiles::bounded(QuestStep step) { return importedrecords::bounded(std::move(step)); }
Quest PackFiles::bounded(Quest quest) { return importedrecords::bounded(std::move(quest)); }
QuestPack PackFiles::bounded(QuestPack pack) { return importedrecords::bounded(std::move(pack)); }

namespace {
QString sharedText(const QString& kindName, const QString& title, qint64 count, const QString& noun) {
    // A single arg() call fills all four places at once, so a title that itself holds "%3" is not
    // filled in.
    return QStringLiteral("Shared %1: \"%2\" (%3 %4)").arg(kindName, title, QString::number(count), noun);
}

PackChatPayload payload(PackFileKind kind, const QString& title, qint64 count, const Json& record) {
    const PackFileKindInfo& info = PackFileKinds::info(kind);
    return PackChatPayload{.packType = info.packType,
                           .packTitle = title,
                           .packItemCount = count,
                           .packData = PackFiles::plainText(record),
                           .chatText = sharedText(info.displayName, title, count, info.itemNoun)};
}
}  // namespace

PackChatPayload PackFiles::chatPayload(const OrderPack& pack) {
    return payload(PackFileKind::orderPack, pack.title, pack.orders.size(), pack.toJson());
}

PackChatPayload PackFiles::chatPayload(const RewardPack& pack) {
    return payload(PackFileKind::rewardPack, pack.title, pack.rewards.size(), pack.toJson());
}

PackChatPayload PackFiles::chatPayload(const Quest& quest) {
    return payload(PackFileKind::quest, quest.title, quest.steps.size(), quest.toJson());
}

PackChatPayload PackFiles::chatPayload(const QuestPack& pack) {
    return payload(PackFileKind::questPack, pack.title, pack.quests.size(), pack.toJson());
}

bool PackFiles::isQuestPackObject(const Json& object) {
    if (!object.is_object())
        return false;
    // The value must be a list: {"quests": []} is a quest pack, {"quests": 5} is not.
    const auto it = object.find("quests");
    return it != object.end() && it->is_array();
}
