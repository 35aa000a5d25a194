#pragma once

// A believable, lived-in profile for trying the screens and for screenshots,
// written through the application's own services so that everything in it
// is what those services would have stored themselves.

#include "link/sync_service.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AppServices;
class PreferencesStore;

struct DemoProfileOptions {
    // Grows the profile to the size start-up and saving are measured at: a
    // statistics history of kHeavyHistoryTotal entries (or historyEntries),
    // kHeavyChatTotal chat messages over kHeavyContacts contacts,
    // kHeavyOrderPacks more order packs of kHeavyPackDirectives directives,
    // kHeavyActiveOrders orders in the active list and kHeavyScheduleRules
    // schedule rules.
    bool heavy = false;
    // Every date of the profile is set relative to this moment.
    QDateTime now = QDateTime::currentDateTime();
    // The role the profile opens in.
    ConnectionRole role = ConnectionRole::player;
    // The whole statistics history of a heavy profile, when not
    // kHeavyHistoryTotal (never below the ordinary profile's history).
    std::optional<int> historyEntries = std::nullopt;
    // Multiplies every heavy size (history, chat, order packs, running
    // orders, schedule rules), for measuring at ten times a heavy user's
    // data. An explicit historyEntries still sets the history alone.
    int scale = 1;
};

class DemoProfileWriter {
public:
    DemoProfileWriter() = delete;

    // The figures the written profile shows.
    static inline const QString kNickname = QStringLiteral("Alex");
    static inline const QString kDirectorName = QStringLiteral("Mistress Vale");
    static inline const QString kPlayerName = QStringLiteral("Sam");
    static inline const QString kBlockedName = QStringLiteral("Jordan");
    static inline const QString kRequesterName = QStringLiteral("Taylor");
    static inline const QString kCustomPackTitle = QStringLiteral("After Hours Protocol");
    static inline const QString kCustomRewardPackTitle = QStringLiteral("Alex's Wishlist");
    static inline const QString kCustomQuestTitle = QStringLiteral("Weekend Reset");
    static inline const QString kQuestPackTitle = QStringLiteral("Foundations");
    static constexpr qint64 kTokens = 240;
    static constexpr qint64 kStreakDays = 5;
    // The Player contact's figures, as its last state report gives them.
    static constexpr qint64 kPlayerTokens = 135;
    static constexpr qint64 kPlayerStreakDays = 3;
    static constexpr int kHistoryEntries = 40;
    static constexpr int kChatMessages = 30;
    // A heavy profile's totals, and what it adds to the ordinary profile to reach them.
    static constexpr int kHeavyHistoryTotal = 10'000;
    static constexpr int kHeavyHistoryEntries = kHeavyHistoryTotal - kHistoryEntries;
    static constexpr int kHeavyChatTotal = 2'000;
    static constexpr int kHeavyChatMessages = kHeavyChatTotal - kChatMessages;
    static constexpr int kHeavyOrderPacks = 50;
    static constexpr int kHeavyPackDirectives = 40;
    static constexpr int kHeavyActiveOrders = 300;
    static constexpr int kHeavyScheduleRules = 200;
    // The contacts the heavy chat is spread over (the three ordinary ones and two more).
    static constexpr int kHeavyContacts = 5;
    // The relay the profile names: nothing listens there, so a profile
    // opened for a demo stays offline as well.
    static inline const QString kOfflineRelay = QStringLiteral("127.0.0.1:9");

    // Starts AppServices on `store` (which must hold nothing yet) with the
    // link pointed at kOfflineRelay and not connecting on its own, writes the
    // profile through the services, and stops them, so every pending write
    // is flushed when it returns. False, with nothing written, when the store
    // already holds data; false when a part of the profile did not reach the
    // store.
    static QCoro::Task<bool> write(PreferencesStore* store, DemoProfileOptions options = {});

    // What a running installation knows only in memory, so no store can hold
    // it: the Player contact's last state report (its tokens, streak and
    // pending redemption, on top of the mirrored orders) and the pending
    // pairing request. For the screenshot tool, once it has started its
    // services on a written profile; harmless to repeat.
    static QCoro::Task<void> applyLiveState(AppServices* services, QDateTime now = QDateTime::currentDateTime());

    // A small landscape photo as Base64 JPEG text; `variant` picks the colours.
    static QString demoPhotoBase64(int variant);
};
