#pragma once

#include <QString>

#include <array>
#include <string_view>

// Every key the program keeps in the preferences store, in one place. A key's
// text is stored data: installations hold what they saved under it, so a text
// here never changes; a new format takes a new key. The classes name these
// entries in their own constants, so their code reads as before.
namespace storekeys {

// What the value under a key is.
enum class Kind {
    flag,        // a bool
    number,      // an integer
    text,        // one string
    textList,    // a list of strings
    jsonList,    // a string holding a JSON array
    jsonObject,  // a string holding a JSON object
    jsonTexts,   // a list of strings, each one a JSON text
};

struct StoreKey {
    const char* name;
    Kind kind;
    const char* owner;  // the class that writes it

    QString text() const { return QString::fromLatin1(name); }
};

// What a key held that could not be read is kept under the key followed by
// this suffix before anything replaces it (earlier copies under "_2" to "_5"
// after it, see platform/unreadable_copies.h). Those copies follow from the
// keys below and are not listed.
inline constexpr std::string_view unreadableSuffix = "_unreadable";

// True when `copy` is the key under which `key`'s unreadable text is kept.
constexpr bool isUnreadableCopyOf(std::string_view copy, const StoreKey& key) {
    const std::string_view name = key.name;
    return copy.size() == name.size() + unreadableSuffix.size() && copy.substr(0, name.size()) == name &&
           copy.substr(name.size()) == unreadableSuffix;
}

// ---- the order domain (StorageService) ----
inline constexpr StoreKey orderPacks{"storage_order_packs", Kind::jsonList, "StorageService"};
inline constexpr StoreKey rewardPacks{"storage_reward_packs", Kind::jsonList, "StorageService"};
inline constexpr StoreKey activeOrders{"storage_active_orders", Kind::jsonList, "StorageService"};
inline constexpr StoreKey userStats{"storage_user_stats", Kind::jsonObject, "StorageService"};
inline constexpr StoreKey ownedEquipment{"storage_owned_equipment", Kind::textList, "StorageService"};
inline constexpr StoreKey redemptions{"storage_redemptions", Kind::jsonList, "StorageService"};
// Written by earlier builds and never now: its rewards are read into the reward packs.
inline constexpr StoreKey legacyRewards{"storage_rewards", Kind::jsonList, "StorageService"};

// ---- quests and schedules ----
inline constexpr StoreKey customQuests{"saved_custom_quests_v1", Kind::jsonList, "QuestService"};
inline constexpr StoreKey questPacks{"saved_quest_packs_v1", Kind::jsonList, "QuestService"};
inline constexpr StoreKey activeQuest{"player_active_quest_v1", Kind::jsonObject, "QuestService"};
inline constexpr StoreKey completedQuests{"player_completed_quests_v1", Kind::jsonList, "QuestService"};
inline constexpr StoreKey scheduledRules{"saved_scheduled_rules_v1", Kind::jsonList, "ScheduleService"};

// ---- settings ----
inline constexpr StoreKey audioAlertsEnabled{"setting_audio_alerts_enabled", Kind::flag, "SoundService"};
inline constexpr StoreKey alarmPreset{"setting_alarm_preset", Kind::text, "SoundService"};
inline constexpr StoreKey customSoundPath{"setting_custom_sound_path", Kind::text, "SoundService"};
inline constexpr StoreKey customSoundName{"setting_custom_sound_name", Kind::text, "SoundService"};
inline constexpr StoreKey useCustomSound{"setting_use_custom_sound", Kind::flag, "SoundService"};
inline constexpr StoreKey themePreset{"selected_theme_preset", Kind::text, "ThemeProvider"};
inline constexpr StoreKey customAccentColor{"custom_accent_color", Kind::number, "ThemeProvider"};
inline constexpr StoreKey batterySaver{"battery_saver_mode", Kind::flag, "BackgroundLinkService"};
inline constexpr StoreKey activeRole{"app_active_role", Kind::text, "HomeScreen"};

// ---- the PIN lock (SecurityService) ----
inline constexpr StoreKey pinEnabled{"app_pin_enabled", Kind::flag, "SecurityService"};
inline constexpr StoreKey pinHash{"app_pin_hash", Kind::text, "SecurityService"};
inline constexpr StoreKey pinSalt{"app_pin_salt", Kind::text, "SecurityService"};
inline constexpr StoreKey pinLength{"app_pin_length", Kind::number, "SecurityService"};
inline constexpr StoreKey pinIterations{"app_pin_iterations", Kind::number, "SecurityService"};
inline constexpr StoreKey pinFailures{"app_pin_failures", Kind::number, "SecurityService"};
inline constexpr StoreKey pinWaitUntil{"app_pin_wait_until", Kind::number, "SecurityService"};

// ---- this device on the link ----
inline constexpr StoreKey deviceId{"pairing_device_id", Kind::text, "LinkIdentity"};
inline constexpr StoreKey pairingCode{"pairing_code", Kind::text, "LinkIdentity"};
inline constexpr StoreKey pairingSecret{"pairing_secret", Kind::text, "LinkIdentity"};
inline constexpr StoreKey autoConnect{"pairing_auto_connect", Kind::flag, "SyncService"};
inline constexpr StoreKey nickname{"pairing_nickname", Kind::text, "SyncService"};
inline constexpr StoreKey hostIp{"pairing_host_ip", Kind::text, "SyncService"};
inline constexpr StoreKey customRelay{"pairing_custom_relay", Kind::text, "SyncService"};
inline constexpr StoreKey port{"pairing_port", Kind::number, "SyncService"};
inline constexpr StoreKey transport{"pairing_transport", Kind::text, "SyncService"};
inline constexpr StoreKey role{"pairing_role", Kind::text, "SyncService"};
inline constexpr StoreKey previousSecret{"pairing_previous_secret", Kind::text, "SyncService"};
inline constexpr StoreKey secretHolders{"pairing_secret_holders", Kind::textList, "SyncService"};
inline constexpr StoreKey previousSecretHolders{"pairing_previous_secret_holders", Kind::textList, "SyncService"};
inline constexpr StoreKey owedIdentities{"pairing_identity_owed", Kind::jsonList, "SyncService"};
inline constexpr StoreKey processedMessageIds{"processed_sync_message_ids", Kind::textList, "IncomingPipeline"};
inline constexpr StoreKey ownPublicationIds{"relay_own_publication_ids", Kind::textList, "IncomingPipeline"};

// ---- partners, chat and what the link mirrors ----
inline constexpr StoreKey contacts{"partner_contacts_list", Kind::jsonList, "PartnerService"};
// A second copy of the list, which the background link task reads when the list itself is missing.
inline constexpr StoreKey contactsCopy{"partner_contacts_v1", Kind::jsonList, "PartnerService"};
inline constexpr StoreKey activePartner{"active_partner_id", Kind::text, "PartnerService"};
inline constexpr StoreKey conversations{"chat_conversations_store", Kind::jsonObject, "ChatService"};
inline constexpr StoreKey chatEarlyChanges{"chat_early_changes_v1", Kind::jsonTexts, "ChatService"};
inline constexpr StoreKey mirroredActiveOrders{"director_remote_active_orders_v1", Kind::jsonTexts, "DirectorMirror"};
inline constexpr StoreKey mirroredReviewOrders{"director_remote_review_orders_v1", Kind::jsonTexts, "DirectorMirror"};
inline constexpr StoreKey confirmedOrderIds{"confirmed_player_order_ids_v1", Kind::textList, "DirectorMirror"};
inline constexpr StoreKey playerFigures{"director_player_figures_v1", Kind::jsonTexts, "PlayerMirrors"};
// Which partner each order pack received over the link came from, and under which id it is installed.
inline constexpr StoreKey receivedPackSources{"link_received_pack_sources_v1", Kind::jsonList, "OrderLink"};

// ---- the background link task (DirectiveSyncTaskHandler) ----
// The queues it fills and SyncService drains, one payload's JSON text per entry.
inline constexpr StoreKey pendingOrders{"pending_background_orders_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey pendingChats{"pending_background_chats_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey pendingReviews{"pending_background_reviews_v1", Kind::jsonTexts, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey pendingPairings{"pending_background_pairings_v1", Kind::jsonTexts,
                                          "DirectiveSyncTaskHandler"};
inline constexpr StoreKey backgroundProcessedIds{"bg_processed_message_ids", Kind::textList,
                                                 "DirectiveSyncTaskHandler"};
inline constexpr StoreKey backgroundState{"bg_link_state", Kind::text, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey backgroundHost{"bg_link_host", Kind::text, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey backgroundLastMessage{"bg_link_last_msg", Kind::text, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey backgroundMessageCount{"bg_link_msg_count", Kind::number, "DirectiveSyncTaskHandler"};
inline constexpr StoreKey backgroundLastError{"bg_link_last_error", Kind::text, "DirectiveSyncTaskHandler"};
// "true" or "false", as text.
inline constexpr StoreKey backgroundSocketLive{"bg_link_is_socket_live", Kind::text, "DirectiveSyncTaskHandler"};

inline constexpr std::array all{
    orderPacks,
    rewardPacks,
    activeOrders,
    userStats,
    ownedEquipment,
    redemptions,
    legacyRewards,
    customQuests,
    questPacks,
    activeQuest,
    completedQuests,
    scheduledRules,
    audioAlertsEnabled,
    alarmPreset,
    customSoundPath,
    customSoundName,
    useCustomSound,
    themePreset,
    customAccentColor,
    batterySaver,
    activeRole,
    pinEnabled,
    pinHash,
    pinSalt,
    pinLength,
    pinIterations,
    pinFailures,
    pinWaitUntil,
    deviceId,
    pairingCode,
    pairingSecret,
    autoConnect,
    nickname,
    hostIp,
    customRelay,
    port,
    transport,
    role,
    previousSecret,
    secretHolders,
    previousSecretHolders,
    owedIdentities,
    processedMessageIds,
    ownPublicationIds,
    contacts,
    contactsCopy,
    activePartner,
    conversations,
    chatEarlyChanges,
    mirroredActiveOrders,
    mirroredReviewOrders,
    confirmedOrderIds,
    playerFigures,
    receivedPackSources,
    pendingOrders,
    pendingChats,
    pendingReviews,
    pendingPairings,
    backgroundProcessedIds,
    backgroundState,
    backgroundHost,
    backgroundLastMessage,
    backgroundMessageCount,
    backgroundLastError,
    backgroundSocketLive,
};

}  // namespace storekeys
