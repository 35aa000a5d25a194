#pragma once

// The decoders a second installation reaches past the records: the whole
// incoming service path, pack and quest imports with passwords, a start from
// stored values, the date reader and writer, and the relay reader fed in
// pieces. Each runs the real services on an in-memory store; nothing leaves
// this machine (the relay hosts are a closed local port, and every other host
// goes through a proxy there that refuses).

#include "app/app_services.h"
#include "core/notifications/notification_service.h"
#include "core/security/encryption_helper.h"
#include "core/sound/sound_service.h"
#include "core/utils/dates.h"
#include "core/utils/json_read.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/schedule_service.h"
#include "domain/storage_service.h"
#include "link/chat_service.h"
#include "link/partner_service.h"
#include "link/relay_event_reader.h"
#include "link/sync_service.h"
#include "platform/sqlite_preferences_store.h"
#include "support/closed_port.h"
#include "support/record_time.h"
#include "views/packs/pack_files.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace fuzzlink {

inline const QString kPassphrase = QStringLiteral("fuzz-passphrase");

// Qt's timers and sockets need an application; a fuzz target has none of its own.
inline void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    (void)app;
}

// Every connection goes to a loopback port that refuses it, whatever host an
// input names; toasts and sounds go nowhere.
inline void keepEverythingLocal() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString closed = closedLocalHost();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     quint16(closed.section(u':', 1).toUInt())));
    NotificationService::setBackend([](const QString&, const QString&) {});
    static SoundBackend silence;
    SoundService::setBackend(&silence);
}

// One installation's services (AppServices) in the start-up order, on an
// in-memory store that `prepare` may fill first; the link's relay hosts are
// the closed local port.
struct Installation {
    std::unique_ptr<SqlitePreferencesStore> store = SqlitePreferencesStore::openInMemory();
    std::unique_ptr<AppServices> services;

    // With `initLink` the link reads its identity, ids and mirrors as a start
    // does. A `filled` store is started from what it holds.
    explicit Installation(bool initLink, std::unique_ptr<SqlitePreferencesStore> filled = nullptr) {
        ensureApplication();
        keepEverythingLocal();
        if (filled)
            store = std::move(filled);
        start(initLink);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    void start(bool initLink) {
        AppServices::Options options;
        options.ownsProcessFacades = false;
        options.beforeStart = [](SyncService& link) { link.setRelayHostNames(closedLocalHost(), closedLocalHost()); };
        services = std::make_unique<AppServices>(store.get(), Clock::system(), std::move(options));
        services->build();
        services->engine()->init();
        services->partners()->init();
        services->chat()->init();
        SyncService* sync = services->sync();
        sync->attachServices(services->partners(), services->chat(), services->quests());
        if (initLink)
            QCoro::waitFor(sync->init());
        sync->setPairingSecret(kPassphrase);
    }

    // The services stop in the application's order (AppServices::stop).
    ~Installation() { services.reset(); }
};

// Raw relay text into the incoming path, as it arrives and sealed under the
// device's passphrase, so every message type is reached.
inline std::optional<std::string> incomingService(const QByteArray& bytes) {
    static Installation& device = *new Installation(false);  // lives to the end of the process
    const QString raw = QString::fromUtf8(bytes);
    QCoro::waitFor(device.services->sync()->incoming()->receive(raw));
    const QString sealed = EncryptionHelper::encryptString(raw, kPassphrase);
    QCoro::waitFor(device.services->sync()->incoming()->receive(sealed));
    return std::nullopt;
}

// The first line is the password, the rest the file's text.
inline std::optional<std::string> importWithPassword(const QByteArray& bytes) {
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString password = QString::fromUtf8(lineEnd < 0 ? QByteArray() : bytes.left(lineEnd));
    const QString text = QString::fromUtf8(lineEnd < 0 ? bytes : bytes.mid(lineEnd + 1));
    const PackImportText read = PackFiles::readImportText(text);
    std::optional<Json> object;
    if (read.kind == PackImportTextKind::object)
        object = read.object;
    else if (read.kind == PackImportTextKind::needsPassphrase)
        object = PackFiles::decrypt(text, password);
    if (object) {
        try {
            const QDateTime now = recordTime();
            if (PackFiles::isQuestPackObject(*object))
                PackFiles::bounded(QuestPack::fromJson(*object, now));
            else
                PackFiles::bounded(Quest::fromJson(*object, now));
        } catch (const std::exception&) {
        }
        try {
            PackFiles::bounded(OrderPack::fromJson(*object));
        } catch (const std::exception&) {
        }
        try {
            PackFiles::bounded(RewardPack::fromJson(*object));
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// The keys a start reads, each given the input: as text and as a list of texts.
inline std::optional<std::string> startFromStoredValues(const QByteArray& bytes) {
    ensureApplication();
    keepEverythingLocal();
    static const char* const kTextKeys[] = {"storage_order_packs",
                                            "storage_reward_packs",
                                            "storage_active_orders",
                                            "storage_user_stats",
                                            "storage_redemptions",
                                            "storage_rewards",
                                            "saved_custom_quests_v1",
                                            "saved_quest_packs_v1",
                                            "player_active_quest_v1",
                                            "player_completed_quests_v1",
                                            "saved_scheduled_rules_v1",
                                            "partner_contacts_list",
                                            "chat_conversations_store",
                                            "pairing_code",
                                            "pairing_secret",
                                            "pairing_device_id",
                                            "pairing_role",
                                            "pairing_custom_relay"};
    static const char* const kListKeys[] = {"storage_owned_equipment",          "processed_sync_message_ids",
                                            "director_remote_active_orders_v1", "director_remote_review_orders_v1",
                                            "confirmed_player_order_ids_v1",    "pending_background_orders_v1"};
    const QString text = QString::fromUtf8(bytes);
    auto store = SqlitePreferencesStore::openInMemory();
    for (const char* key : kTextKeys)
        store->setString(QString::fromLatin1(key), text);
    for (const char* key : kListKeys)
        store->setStringList(QString::fromLatin1(key), text.split(u'\n'));
    Installation started(true, std::move(store));
    return std::nullopt;
}

// The instant a zone-less local time stands for, found by trying every offset
// a zone can have: the earliest instant whose local clock shows it; for a
// wall time a change skips, that time under the offset of the day before
// (moved forward by the gap). Invalid when no offset gives the date.
inline QDateTime instantByTheRule(const QDate& date, const QTime& time) {
    const QDateTime asUtc(date, time, QTimeZone::utc());
    QDateTime earliest;
    for (int offset = -14 * 3600; offset <= 14 * 3600; offset += 15 * 60) {
        const QDateTime instant = asUtc.addSecs(-offset).toLocalTime();
        if (instant.date() == date && instant.time() == time && (!earliest.isValid() || instant < earliest))
            earliest = instant;
    }
    if (earliest.isValid())
        return earliest;
    const QDateTime dayBefore(date.addDays(-1), time, Qt::LocalTime);
    return dayBefore.isValid() ? asUtc.addSecs(-dayBefore.offsetFromUtc()).toLocalTime() : QDateTime();
}

// Every reader of a zone-less local time (the general one, a record field,
// an envelope's stamp) reads it as the rule says.
inline std::optional<std::string> readersFollowTheRule(const QString& text) {
    static const QRegularExpression zoneless(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?$)"));
    const QRegularExpressionMatch match = zoneless.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const int milliseconds = match.hasCaptured(7) ? (match.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
    const QTime time(number(4), number(5), match.hasCaptured(6) ? number(6) : 0, milliseconds);
    if (!date.isValid() || !time.isValid() || date.year() < 2 || date.year() > 9998)
        return std::nullopt;
    const QDateTime expected = instantByTheRule(date, time);
    if (!expected.isValid())
        return std::nullopt;
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());
    const std::string written = text.toStdString();
    const std::pair<const char*, std::optional<QDateTime>> read[] = {
        {"the general reader", dates::parseIso(text)},
        {"a record field", jsonread::optionalDateLenient(Json{{"at", written}}, "at")},
        {"an envelope's stamp",
         [&]() -> std::optional<QDateTime> {
             try {
                 return SyncMessage::fromJson(Json{{"type", "ping"}, {"timestamp", written}}, now).timestamp;
             } catch (const std::exception&) {
                 return std::nullopt;
             }
         }()},
    };
    for (const auto& [reader, value] : read) {
        if (!value)
            return std::string(reader) + " does not read " + written;
        if (value->toMSecsSinceEpoch() != expected.toMSecsSinceEpoch())
            return std::string(reader) + " reads " + written + " as " +
                   value->toUTC().toString(Qt::ISODateWithMs).toStdString() + ", the rule as " +
                   expected.toUTC().toString(Qt::ISODateWithMs).toStdString();
    }
    return std::nullopt;
}

inline std::optional<std::string> dateReadAndWritten(const QByteArray& bytes) {
    if (std::optional<std::string> finding = readersFollowTheRule(QString::fromUtf8(bytes)))
        return finding;
    const std::optional<QDateTime> read = dates::parseIso(QString::fromUtf8(bytes));
    if (!read)
        return std::nullopt;
    const QString written = dates::toIsoLocal(*read);
    const std::optional<QDateTime> again = dates::parseIso(written);
    if (!again)
        return "a date read does not read back once written: " + written.toStdString();
    if (dates::toIsoLocal(*again) != written)
        return "a date reads back as another: " + written.toStdString();
    // The written form carries no zone: of the two instants of an hour that a
    // daylight-saving change repeats, it reads back as the earlier, as the rule
    // says. Every other instant reads back as itself.
    if (again->toMSecsSinceEpoch() != read->toMSecsSinceEpoch() && *again > *read)
        return "a date reads back as a later instant: " + written.toStdString();
    if (std::optional<std::string> finding = readersFollowTheRule(written))
        return finding;
    return std::nullopt;
}

// The relay's stream read whole and in pieces of every size up to 17 bytes
// gives the same lines (of its first 8 KiB, which keeps a run short).
inline std::optional<std::string> relayChunks(const QByteArray& input) {
    const QByteArray bytes = input.left(8192);
    const auto linesOf = [&bytes](qsizetype piece, bool* ok) {
        RelayEventReader reader;
        QStringList lines;
        bool fine = true;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            fine = reader.feed(bytes.mid(at, piece), lines) && fine;
        fine = reader.finish(lines) && fine;
        *ok = fine;
        return lines;
    };
    bool wholeOk = false;
    const QStringList whole = linesOf(qMax<qsizetype>(1, bytes.size()), &wholeOk);
    for (qsizetype piece = 1; piece <= 17 && piece < bytes.size(); ++piece) {
        bool ok = false;
        if (linesOf(piece, &ok) != whole || ok != wholeOk)
            return "the relay stream reads otherwise in pieces of " + std::to_string(piece);
    }
    return std::nullopt;
}

}  // namespace fuzzlink
