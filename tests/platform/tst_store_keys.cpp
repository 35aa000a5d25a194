/*
 * Compares the registry of stored keys with a list written out by hand, so that no change to a
 * key's name, kind or owner goes unnoticed. Both sides are turned into lines of text by the same
 * function and compared as sets, which makes the order of entries irrelevant and lets a failure
 * print the lines that differ. Since a set hides repeats, sizes are compared too and a separate
 * test looks for names used twice. The last test fixes how copies of unreadable values are named.
 * Nothing here opens a store; the tests share only constant data.
 */
#include "link/partner_service.h"
#include "platform/store_keys.h"
#include "platform/unreadable_copies.h"

#include <QSet>
#include <QStringList>
#include <QTest>

#include <iterator>
#include <string_view>

using storekeys::Kind;

namespace {

// A type of its own instead of the registry's, so the list below takes nothing from what it
// checks. The rows fill it by position: name, kind, owner.
struct ExpectedKey {
    std::string_view name;
    Kind kind;
    std::string_view owner;
};

// What installations hold today, written out: a key renamed, dropped or added
// in the registry without changing this list fails the test, because the text
// of a key is stored data and renaming one loses what was saved under it.
constexpr ExpectedKey kExpected[] = {
    {"storage_order_packs", Kind::jsonList, "StorageService"},
    {"storage_reward_packs", Kind::jsonList, "StorageService"},
    {"storage_active_orders", Kind::jsonList, "StorageService"},
    {"storage_user_stats", Kind::jsonObject, "StorageService"},
    {"storage_owned_equipment", Kind::textList, "StorageService"},
    {"storage_redemptions", Kind::jsonList, "StorageService"},
    {"storage_rewards", Kind::jsonList, "StorageService"},
    {"saved_custom_quests_v1", Kind::jsonList, "QuestService"},
    {"saved_quest_packs_v1", Kind::jsonList, "QuestService"},
    {"player_active_quest_v1", Kind::jsonObject, "QuestService"},
    {"player_completed_quests_v1", Kind::jsonList, "QuestService"},
    {"saved_scheduled_rules_v1", Kind::jsonList, "ScheduleService"},
    {"setting_audio_alerts_enabled", Kind::flag, "SoundService"},
    {"setting_alarm_preset", Kind::text, "SoundService"},
    {"setting_custom_sound_path", Kind::text, "SoundService"},
    {"setting_custom_sound_name", Kind::text, "SoundService"},
    {"setting_use_custom_sound", Kind::flag, "SoundService"},
    {"selected_theme_preset", Kind::text, "ThemeProvider"},
    {"custom_accent_color", Kind::number, "ThemeProvider"},
    {"battery_saver_mode", Kind::flag, "BackgroundLinkService"},
    {"app_active_role", Kind::text, "HomeScreen"},
    {"app_pin_enabled", Kind::flag, "SecurityService"},
    {"app_pin_hash", Kind::text, "SecurityService"},
    {"app_pin_salt", Kind::text, "SecurityService"},
    {"app_pin_length", Kind::number, "SecurityService"},
    {"app_pin_iterations", Kind::number, "SecurityService"},
    {"app_pin_failures", Kind::number, "SecurityService"},
    {"app_pin_wait_until", Kind::number, "SecurityService"},
    {"pairing_device_id", Kind::text, "LinkIdentity"},
    {"pairing_code", Kind::text, "LinkIdentity"},
    {"pairing_secret", Kind::text, "LinkIdentity"},
    {"pairing_auto_connect", Kind::flag, "SyncService"},
    {"pairing_nickname", Kind::text, "SyncService"},
    {"pairing_host_ip", Kind::text, "SyncService"},
    {"pairing_custom_relay", Kind::text, "SyncService"},
    {"pairing_port", Kind::number, "SyncService"},
    {"pairing_transport", Kind::text, "SyncService"},
    {"pairing_role", Kind::text, "SyncService"},
    {"pairing_previous_secret", Kind::text, "SyncService"},
    {"pairing_secret_holders", Kind::textList, "SyncService"},
    {"pairing_previous_secret_holders", Kind::textList, "SyncService"},
    {"pairing_identity_owed", Kind::jsonList, "SyncService"},
    {"processed_sync_message_ids", Kind::textList, "IncomingPipeline"},
    {"relay_own_publication_ids", Kind::textList, "IncomingPipeline"},
    {"partner_contacts_list", Kind::jsonList, "PartnerService"},
    {"partner_contacts_v1", Kind::jsonList, "PartnerService"},
    {"active_partner_id", Kind::text, "PartnerService"},
    {"chat_conversations_store", Kind::jsonObject, "ChatService"},
    {"chat_early_changes_v1", Kind::jsonTexts, "ChatService"},
    {"director_remote_active_orders_v1", Kind::jsonTexts, "DirectorMirror"},
    {"director_remote_review_orders_v1", Kind::jsonTexts, "DirectorMirror"},
    {"confirmed_player_order_ids_v1", Kind::textList, "DirectorMirror"},
    {"director_player_figures_v1", Kind::jsonTexts, "PlayerMirrors"},
    {"link_received_pack_sources_v1", Kind::jsonList, "OrderLink"},
    {"pending_background_orders_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"},
    {"pending_background_chats_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"},
    {"pending_background_reviews_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"},
    {"pending_background_pairings_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"},
    {"bg_processed_message_ids", Kind::textList, "DirectiveSyncTaskHandler"},
    {"bg_link_state", Kind::text, "DirectiveSyncTaskHandler"},
    {"bg_link_host", Kind::text, "DirectiveSyncTaskHandler"},
    {"bg_link_last_msg", Kind::text, "DirectiveSyncTaskHandler"},
    {"bg_link_msg_count", Kind::number, "DirectiveSyncTaskHandler"},
    {"bg_link_last_error", Kind::text, "DirectiveSyncTaskHandler"},
    {"bg_link_is_socket_live", Kind::text, "DirectiveSyncTaskHandler"},
};

// One line per key, as a failure message shows it.
QString described(std::string_view name, Kind kind, std::string_view owner) {
    // The kind appears as its number, so two lines are equal only when name, kind and owner all
    // agree. The views are passed with their sizes because a string_view need not end in a zero
    // byte.
    return QStringLiteral("%1 (kind %2, written by %3)")
        .arg(QString::fromLatin1(name.data(), name.size()))
        .arg(static_cast<int>(kind))
        .arg(QString::fromLatin1(owner.data(), owner.size()));
}

// Entries that agree in all three parts fall together into one line here, so this set alone cannot
// show a repeat.
QSet<QString> registered() {
    QSet<QString> lines;
    for (const storekeys::StoreKey& key : storekeys::all)
        lines.insert(described(key.name, key.kind, key.owner));
    return lines;
}

// Must go through the same formatting as the registry's lines; any difference in wording would
// make every key look both missing and unexpected.
QSet<QString> expected() {
    QSet<QString> lines;
    for (const ExpectedKey& key : kExpected)
        lines.insert(described(key.name, key.kind, key.owner));
    return lines;
}

// A QSet has no dependable order, so the lines are sorted to give the same message for the same
// difference on each run.
QString listed(const QSet<QString>& lines) {
    QStringList sorted(lines.cbegin(), lines.cend());
    sorted.sort();
    return sorted.join(QStringLiteral("; "));
}

}  // namespace

// The registry names every stored key once, with its kind and the class that
// writes it, and is exactly the keys installations hold.
class TestStoreKeys : public QObject {
    Q_OBJECT
private slots:
    void namesNoKeyTwice();
    void holdsExactlyTheKeysInstallationsHold();
    void keepsUnreadableCopiesByTheSuffixRule();
};

// Looks at names alone, so it also finds a key entered twice with different kinds or owners, which
// would make two different lines in the sets. Repeats are gathered first and reported together.
void TestStoreKeys::namesNoKeyTwice() {
    QStringList twice;
    QSet<QString> seen;
    for (const storekeys::StoreKey& key : storekeys::all) {
        const QString name = key.text();
        if (seen.contains(name))
            twice.append(name);
        seen.insert(name);
        // A derived copy is named by the rule, never listed as a key of its own.
        QVERIFY2(!name.contains(QLatin1String("_unreadable")), qPrintable(name));
    }
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral(", "))));
}

// A key that is in both lists but changed counts on both sides: if a kind goes from text to
// number, the old line is missing from the registry and the new one is unexpected.
void TestStoreKeys::holdsExactlyTheKeysInstallationsHold() {
    const QSet<QString> inRegistry = registered();
    const QSet<QString> inList = expected();
    const QSet<QString> missing = inList - inRegistry;
    const QSet<QString> unexpected = inRegistry - inList;
    // Checked first and ends the test on failure, so for a changed key the message shows the line
    // from the fixed list, not the new one.
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the registry: ") + listed(missing)));
    QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("not in the fixed list: ") + listed(unexpected)));
    // Catches what the sets cannot: a registry line repeated exactly leaves both differences empty
    // but makes the registry one entry longer than the list.
    QCOMPARE(storekeys::all.size(), std::size(kExpected));
}

void TestStoreKeys::keepsUnreadableCopiesByTheSuffixRule() {
    const QString contacts = storekeys::contacts.text();
    // Without a number the first copy is meant, which has the bare suffix; numbers appear in the
    // name from the second copy on.
    QCOMPARE(unreadablecopies::copyKey(contacts), QStringLiteral("partner_contacts_list_unreadable"));
    QCOMPARE(unreadablecopies::copyKey(contacts, 2), QStringLiteral("partner_contacts_list_unreadable_2"));
    // The partner service has this name as a constant of its own, so it could drift from the rule
    // unless the two are compared.
    QCOMPARE(QString::fromLatin1(PartnerService::kUnreadableContactsKey), unreadablecopies::copyKey(contacts));
    QVERIFY(storekeys::isUnreadableCopyOf("storage_user_stats_unreadable", storekeys::userStats));
    QVERIFY(!storekeys::isUnreadableCopyOf("storage_user_stats", storekeys::userStats));
    // Only the bare suffix counts as a copy for this check: neither the key itself nor a numbered
    // older copy is accepted.
    QVERIFY(!storekeys::isUnreadableCopyOf("storage_user_stats_unreadable_2", storekeys::userStats));
}

// Only strings and constant tables are used, so no display is needed to run these tests.
QTEST_GUILESS_MAIN(TestStoreKeys)
#include "tst_store_keys.moc"
