/*
 * Feeds raw bytes to the program's readers and judges the outcome: a decoder returns nothing when
 * all is well, or a text describing the finding. fuzzOne looks a decoder up by name in kDecoders,
 * runs it once and aborts on a finding. The record decoders share readsBack, which writes a
 * record, reads it and writes it again, then compares the two texts. An exception on the first
 * read is a refusal; one on reading back is a finding. The macro at the end defines the libFuzzer
 * entry point, so a program can use it just once.
 */
#pragma once

// Every decoder of text from outside, as the fuzz targets and the corpus
// replay test drive it: the bytes go in as they would arrive, an expected
// refusal (an exception of the readers) is fine, and anything else is a
// finding: a crash, or a record that once read does not read back after it
// was stored.

#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "fuzz/fuzz_link_inputs.h"
#include "link/relay_event_reader.h"
#include "models/active_order.h"
#include "models/active_quest.h"
#include "models/active_redemption.h"
#include "models/chat_message.h"
#include "models/imported_records.h"
#include "models/order_pack.h"
#include "models/partner_contact.h"
#include "models/quest.h"
#include "models/quest_pack.h"
#include "models/reward_pack.h"
#include "models/scheduled_order_rule.h"
#include "models/sync_message.h"
#include "models/user_stats.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace fuzzdecoders {

// The passphrase the envelope decoder opens with; corpus envelopes are sealed with it.
inline const QString kPassphrase = QStringLiteral("fuzz-passphrase");
// A fixed "now", so that a run depends on the input alone.
inline QDateTime fixedNow() { return recordTime(); }

// A record is stored as its JSON text and read from it again at the next start.
template <typename Record, typename Read>
std::optional<std::string> readsBack(const Record& record, Read read) {
    // Written outside the try: a record that cannot be written is no refusal, so its exception
    // goes on to the caller.
    const QString stored = dumpJson(record.toJson());
    try {
        const Record again = read(parseJson(stored));
        // Compares two written texts and not the input, so a reader may normalise what it first
        // gets, such as by filling in a left-out field. From the first stored text on, nothing may
        // change.
        if (dumpJson(again.toJson()) != stored)
            return "a stored record reads back differently: " + stored.left(200).toStdString();
    } catch (const std::exception& error) {
        return std::string("a stored record does not read back (") + error.what() +
               "): " + stored.left(200).toStdString();
    }
    return std::nullopt;
}

template <typename Record, typename Read>
std::optional<std::string> record(const QString& text, Read read) {
    // Optional, so that Record needs no default constructor. Refusing the outside text is allowed,
    // but the same reader must then accept what the record itself wrote.
    std::optional<Record> value;
    try {
        value = read(parseJson(text));
    } catch (const std::exception&) {
        return std::nullopt;  // refused, as it should be
    }
    return readsBack(*value, read);
}

template <typename Record, typename Read>
std::optional<std::string> storedList(const QString& text, Read read) {
    // No try here: an exception that leaves the list parser is not taken as a refusal. The entries
    // it kept are checked one by one, and the first that fails is reported.
    const StoredList<Record> list = storedlist::parse<Record>(text, read);
    for (const Record& entry : list.entries)
        if (std::optional<std::string> finding = readsBack(entry, read))
            return finding;
    return std::nullopt;
}

inline std::optional<std::string> syncMessage(const QString& text) {
    return record<SyncMessage>(text, [](const Json& json) { return SyncMessage::fromJson(json, fixedNow()); });
}

// What the relay streams: a subscription event, a poll body split into lines.
inline std::optional<std::string> relayEvent(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    // The results are dropped, since for this decoder only a crash or an escaping exception
    // counts.
    RelayEventReader::readEvent(text);
    RelayEventReader::serverSentEventText(text);
    if (const std::optional<QStringList> lines = RelayEventReader::splitBody(bytes))
        for (const QString& line : *lines)
            RelayEventReader::readEvent(line);
    RelayEventReader reader;
    QStringList lines;
    // Cuts the stream without regard to its content, so a line or a multi-byte character can span
    // two feeds: 7 bytes go in as 3 and 4.
    const qsizetype half = bytes.size() / 2;
    reader.feed(bytes.left(half), lines);
    reader.feed(bytes.mid(half), lines);
    reader.finish(lines);
    return std::nullopt;
}

// A received text: opened under the passphrase, then read as an envelope.
inline std::optional<std::string> envelope(const QByteArray& bytes) {
    // Text that does not open ends here as refused, so the message reader sees only decrypted
    // text.
    QString opened;
    try {
        opened = EncryptionHelper::decryptString(QString::fromUtf8(bytes), kPassphrase);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return syncMessage(opened);
}

// What an import installs: whole, within its limits, every id its own, no
// figure below its floor.
template <typename Record>
std::optional<std::string> uniqueIds(const QList<Record>& records, const char* what) {
    QSet<QString> seen;
    for (const Record& record : records) {
        if (record.id.isEmpty() || seen.contains(record.id))
            return std::string("an imported ") + what + " id is empty or repeated";
        seen.insert(record.id);
    }
    return std::nullopt;
}

inline std::optional<std::string> importedQuest(const Quest& quest) {
    // The limit itself is allowed: exactly kMaxSteps steps pass, one more is a finding.
    if (quest.id.isEmpty() || quest.steps.size() > importedrecords::kMaxSteps || quest.bonusTokensOnComplete < 0)
        return "an imported quest passes its bounds";
    // The shortest duration binds actionTimer steps alone; for another type durationMinutes is not
    // looked at.
    for (const QuestStep& step : quest.steps)
        if (step.rewardTokens < 0 || (step.durationType == DurationType::actionTimer &&
                                      step.durationMinutes < importedrecords::kShortestMinutes))
            return "an imported step passes its bounds";
    // Ids must be unique within one quest. Two quests may both have a step "s1", as each call
    // starts with an empty set.
    return uniqueIds(quest.steps, "step");
}

template <typename Record, typename Import, typename Check>
std::optional<std::string> imported(const QString& text, Import import, Check check) {
    // Unlike in record, the result is not written and read again; the check judges the values that
    // the import let through.
    std::optional<Record> value;
    try {
        value = import(parseJson(text));
    } catch (const std::exception&) {
        return std::nullopt;  // refused (its kind, its size) or unreadable
    }
    return check(*value);
}

inline std::optional<std::string> packImports(const QString& text) {
    // One text is offered to all four importers in turn. A kind that refuses it yields no finding,
    // so the next gets its chance, and the first finding ends the search.
    if (auto f = imported<OrderPack>(
            text, importedrecords::orderPack, [](const OrderPack& pack) -> std::optional<std::string> {
                if (pack.id.isEmpty() || pack.orders.size() > importedrecords::kMaxDirectives)
                    return "an imported order pack passes its bounds";
                // Tiers 1 to 5 pass, 0 and 6 do not. The two shortest durations bind an order only
                // if its type is actionWithDeadline.
                for (const OrderItem& item : pack.orders)
                    if (item.tier < 1 || item.tier > 5 || item.rewardTokens < 0 || item.penaltyTokens < 0 ||
                        (item.durationType == DurationType::actionWithDeadline &&
                         (item.actionDurationSeconds < importedrecords::kShortestActionSeconds ||
                          item.durationMinutes < importedrecords::kShortestMinutes)))
                        return "an imported directive passes its bounds";
                return uniqueIds(pack.orders, "directive");
            }))
        return f;
    if (auto f = imported<RewardPack>(text, importedrecords::rewardPack,
                                      [](const RewardPack& pack) -> std::optional<std::string> {
                                          if (pack.id.isEmpty() || pack.rewards.size() > importedrecords::kMaxRewards)
                                              return "an imported reward pack passes its bounds";
                                          for (const RewardItem& item : pack.rewards)
                                              if (item.cost < 0)
                                                  return "an imported reward costs less than nothing";
                                          return uniqueIds(pack.rewards, "reward");
                                      }))
        return f;
    if (auto f = imported<QuestPack>(
            text, [](const Json& object) { return importedrecords::questPack(object, fixedNow()); },
            [](const QuestPack& pack) -> std::optional<std::string> {
                if (pack.id.isEmpty() || pack.quests.size() > importedrecords::kMaxQuests)
                    return "an imported quest pack passes its bounds";
                // Each quest's own bounds and step ids come first, then the ids of the quests
                // among themselves.
                for (const Quest& quest : pack.quests)
                    if (auto f = importedQuest(quest))
                        return f;
                return uniqueIds(pack.quests, "quest");
            }))
        return f;
    return imported<Quest>(
        text, [](const Json& object) { return importedrecords::quest(object, fixedNow()); }, importedQuest);
}

inline std::optional<std::string> packFile(const QString& text) {
    // The importers come first, held to their bounds; then the same text goes to the plain
    // fromJson readers, which are held to the round trip instead.
    if (auto finding = packImports(text))
        return finding;
    if (auto finding = record<OrderPack>(text, [](const Json& json) { return OrderPack::fromJson(json); }))
        return finding;
    if (auto finding = record<RewardPack>(text, [](const Json& json) { return RewardPack::fromJson(json); }))
        return finding;
    if (auto finding = record<QuestPack>(text, [](const Json& json) { return QuestPack::fromJson(json, fixedNow()); }))
        return finding;
    return record<Quest>(text, [](const Json& json) { return Quest::fromJson(json, fixedNow()); });
}

inline std::optional<std::string> storedLists(const QString& text) {
    const QDateTime now = fixedNow();
    if (auto f = storedList<ActiveOrder>(text, [](const Json& json) { return ActiveOrder::fromJson(json); }))
        return f;
    if (auto f = storedList<ActiveRedemption>(text, [](const Json& json) { return ActiveRedemption::fromJson(json); }))
        return f;
    if (auto f = storedList<ChatMessage>(text, [now](const Json& json) { return ChatMessage::fromJson(json, now); }))
        return f;
    if (auto f =
            storedList<PartnerContact>(text, [now](const Json& json) { return PartnerContact::fromJson(json, now); }))
        return f;
    if (auto f = storedList<ScheduledOrderRule>(
            text, [now](const Json& json) { return ScheduledOrderRule::fromJson(json, now); }))
        return f;
    if (auto f =
            storedList<ActiveQuest>(text, [](const Json& json) { return ActiveQuest::fromJson(json, fixedNow()); }))
        return f;
    // The stats are one record and not a list, so this last attempt goes through record, where an
    // exception on reading is a refusal.
    return record<UserStats>(text, [](const Json& json) { return UserStats::fromJson(json); });
}

// decode is a plain function pointer, so a lambda in the table below cannot capture. An empty
// result means there is nothing to report.
struct Decoder {
    const char* name;  // also the corpus folder
    std::optional<std::string> (*decode)(const QByteArray& bytes);
};

// A name here must equal the macro's argument, which becomes a string: QUENVIX_FUZZ_TARGET(dates)
// looks up "dates". The text decoders get their bytes through fromUtf8, which replaces invalid
// sequences instead of failing.
inline const Decoder kDecoders[] = {
    {"relay_event", &relayEvent},
    {"envelope", &envelope},
    {"sync_message", [](const QByteArray& bytes) { return syncMessage(QString::fromUtf8(bytes)); }},
    {"pack_file", [](const QByteArray& bytes) { return packFile(QString::fromUtf8(bytes)); }},
    {"stored_lists", [](const QByteArray& bytes) { return storedLists(QString::fromUtf8(bytes)); }},
    {"incoming_service", &fuzzlink::incomingService},
    {"import_with_password", &fuzzlink::importWithPassword},
    {"stored_start", &fuzzlink::startFromStoredValues},
    {"dates", &fuzzlink::dateReadAndWritten},
    {"relay_chunks", &fuzzlink::relayChunks},
};

// Compares as std::string, since == on two char pointers would compare addresses. An unknown name
// gives nullptr.
inline const Decoder* find(const char* name) {
    for (const Decoder& decoder : kDecoders)
        if (std::string(decoder.name) == name)
            return &decoder;
    return nullptr;
}

// The libFuzzer entry point's body: a finding stops the run.
inline int fuzzOne(const char* name, const std::uint8_t* data, std::size_t size) {
    // The name must be one from kDecoders, because the entry found is used directly.
    const Decoder* decoder = find(name);
    // QByteArray copies the input, so the decoders do not work on libFuzzer's own buffer.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<std::string> finding = decoder->decode(bytes)) {
        // Printed before the abort, so that the log says what was wrong; libFuzzer takes the abort
        // as a crash and saves the input.
        std::fprintf(stderr, "%s: %s\n", name, finding->c_str());
        std::abort();
    }
    // To libFuzzer, 0 means the input was run normally and may join the corpus; a refused input
    // counts as normal too.
    return 0;
}

}  // namespace fuzzdecoders

// One fuzz target per decoder: `QUENVIX_FUZZ_TARGET(envelope)` in its own file.
#define QUENVIX_FUZZ_TARGET(decoder)                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return fuzzdecoders::fuzzOne(#decoder, data, size);                             \
    }
