#pragma once

#include "core/utils/json.h"
#include "models/order_pack.h"
#include "models/quest.h"
#include "models/quest_pack.h"
#include "models/reward_pack.h"
#include "views/packs/pack_file_kind.h"

#include <QString>

#include <optional>

// The fields of a chat message that carries a pack (always the plain text).
struct PackChatPayload {
    QString packType;
    QString packTitle;
    qint64 packItemCount = 0;
    QString packData;
    // "Shared Order Pack: \"<title>\" (<n> directives)"
    QString chatText;
};

// How an import text reads before any record is made of it.
enum class PackImportTextKind {
    object,           // a JSON object: read the record from `object`
    ignored,          // JSON, but not an object (list, string, number, …): nothing happens
    needsPassphrase,  // not JSON at all: taken to be an encrypted envelope
};

struct PackImportText {
    PackImportTextKind kind = PackImportTextKind::needsPassphrase;
    Json object;    // set for `object`
    QString error;  // why the text is not JSON, for `needsPassphrase`
};

// The pack text: what a pack file holds, the clipboard form of an export and the
// data of a pack message. Pure functions, safe on any thread.
class PackFiles {
public:
    PackFiles() = delete;

    // Lower-cased and trimmed; every UTF-16 code unit outside a–z, 0–9 and "_"
    // becomes one "_". An empty title gives an empty stem.
    static QString sanitizeFileName(const QString& title);
    // The stem followed by the kind's extension.
    static QString fileName(const QString& title, PackFileKind kind);

    // Compact JSON, keys in the record's order, non-ASCII characters as themselves.
    static QString plainText(const Json& record);
    static QString plainText(const OrderPack& pack) { return plainText(pack.toJson()); }
    static QString plainText(const RewardPack& pack) { return plainText(pack.toJson()); }
    static QString plainText(const Quest& quest) { return plainText(quest.toJson()); }
    static QString plainText(const QuestPack& pack) { return plainText(pack.toJson()); }

    // The plain text, or its encryption envelope under the trimmed password when that is not blank.
    static QString exportText(const QString& plain, const QString& password);

    // A leading byte-order mark is dropped (editors add one); white space around
    // a JSON document is allowed.
    static PackImportText readImportText(const QString& text);

    // The envelope opened under the passphrase as given, then trimmed (so a file
    // opens with the password exactly as typed at export). White space around the
    // text is dropped. The result must be a JSON object; none otherwise, with the reason in `error`.
    static std::optional<Json> decrypt(const QString& text, const QString& passphrase, QString* error = nullptr);

    // A record read from outside bounded as every import bounds it (sizes,
    // unique ids, figures and durations: see importedrecords).
    static OrderItem bounded(OrderItem item);
    static OrderPack bounded(OrderPack pack);
    static RewardItem bounded(RewardItem item);
    static RewardPack bounded(RewardPack pack);
    static QuestStep bounded(QuestStep step);
    static Quest bounded(Quest quest);
    static QuestPack bounded(QuestPack pack);

    // The chat fields and text of each record (plain JSON text).
    static PackChatPayload chatPayload(const OrderPack& pack);
    static PackChatPayload chatPayload(const RewardPack& pack);
    static PackChatPayload chatPayload(const Quest& quest);
    static PackChatPayload chatPayload(const QuestPack& pack);

    // Whether a ".questpack" object holds a quest pack (a top-level "quests" list) rather than one quest.
    static bool isQuestPackObject(const Json& object);
};
