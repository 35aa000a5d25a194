/*
 * Fills an empty preferences store with a demo profile by driving the app's own services through
 * five days of simulated use. The writer saves older statistics first, then starts the services on
 * a manual clock and passes one shared Scene through partners, libraries, the Player's days, the
 * Director's side, schedules and chat, where later parts rely on contacts, packs and quests left
 * by earlier ones. Timeline supplies the timestamps, so nothing reads the real time. Once the
 * services are gone, a pairing request is queued straight into the store and the expected keys are
 * checked. A second entry point replays the link's state into services that are already running.
 */
#include "support/demo_profile.h"

#include "app/app_services.h"
#include "core/notifications/notification_service.h"
#include "core/utils/dates.h"
#include "core/utils/json.h"
#include "core/utils/json_read.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "domain/quest_service.h"
#include "domain/schedule_service.h"
#include "domain/storage_service.h"
#include "link/chat_service.h"
#include "link/director_mirror.h"
#include "link/link_pairing.h"
#include "link/order_link.h"
#include "link/pairing_code.h"
#include "link/partner_service.h"
#include "models/scheduled_order_rule.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "support/sync_service_access.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

using enum DurationType;
using enum VerificationType;

// ---- Time ---------------------------------------------------------------------

// Every date of the profile hangs off one moment. Earlier days take fixed
// clock times; today's events are given in minutes before that moment and
// squeezed into the part of today that has passed, so a profile written just
// after midnight still keeps today's events on today, in their order.
class Timeline {
public:
    // The scale is the share of the six-hour span that today has already covered. At 03:00 that is
    // 10800 / 21600 = 0.5, so an event 300 minutes back lands 150 minutes back, at 00:30. From
    // 06:00 on the clamp holds it at 1 and offsets count as real minutes.
    explicit Timeline(QDateTime now) : _now(std::move(now)) {
        const QDateTime midnight(_now.date(), QTime(0, 0), Qt::LocalTime);
        const double passed = static_cast<double>(midnight.secsTo(_now));
        _todayScale = std::clamp(passed / (kTodaySpanMinutes * 60.0), 0.0, 1.0);
    }

    const QDateTime& now() const { return _now; }
    // `daysAgo` ≥ 1.
    QDateTime day(int daysAgo, int hour, int minute) const {
        // Subtracts calendar days rather than blocks of 24 hours, so a clock change in between
        // does not move the hour of an event.
        return QDateTime(_now.date().addDays(-daysAgo), QTime(hour, minute), Qt::LocalTime);
    }
    // Below kTodaySpanMinutes.
    QDateTime today(int minutesAgo) const {
        // The scaled offset is cut to whole seconds. At 00:10 the scale is about 0.028, so 300 and
        // 294 minutes become roughly 500 and 490 seconds. Order is kept, but close events may
        // share a second when very little of today has passed.
        return _now.addSecs(-static_cast<qint64>(minutesAgo * 60.0 * _todayScale));
    }
    // Unscaled, and usually later than now: it serves as a deadline, not as the time of something
    // that happened.
    QDateTime endOfToday() const { return QDateTime(_now.date(), QTime(23, 59, 59), Qt::LocalTime); }

private:
    // Must stay above the largest offset passed to today(), at present 300. An offset beyond it
    // would fall on yesterday whenever the scale is below 1. Raising it squeezes the events closer
    // together until later in the morning.
    static constexpr int kTodaySpanMinutes = 360;
    QDateTime _now;
    double _todayScale = 1.0;
};

// ---- Guards for the time of the writing -----------------------------------------

// The relay hosts are read from the environment when the link is built; the
// writer points both at a port where nothing listens, and puts back what was set.
class OfflineRelayEnvironment {
public:
    // The environment belongs to the whole process, so the object has to exist before the services
    // are built and live until they are gone.
    OfflineRelayEnvironment() {
        for (const char* name : kVariables) {
            // The flag is kept beside the value because qgetenv returns an empty array both for an
            // unset variable and for one set to nothing; the destructor needs to tell the two
            // apart.
            _previous.push_back({qEnvironmentVariableIsSet(name), qgetenv(name)});
            qputenv(name, DemoProfileWriter::kOfflineRelay.toUtf8());
        }
    }
    ~OfflineRelayEnvironment() {
        // Saved values are matched to names by position, which works because the constructor
        // pushed them in the order of kVariables.
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (_previous[i].first)
                qputenv(kVariables[i], _previous[i].second);
            else
                qunsetenv(kVariables[i]);
        }
    }
    // A copy would put the old values back when it died, while the original was still meant to be
    // in force.
    OfflineRelayEnvironment(const OfflineRelayEnvironment&) = delete;
    OfflineRelayEnvironment& operator=(const OfflineRelayEnvironment&) = delete;

private:
    static constexpr std::array<const char*, 2> kVariables = {"QUENVIX_DEFAULT_RELAY", "QUENVIX_FALLBACK_RELAY"};
    std::vector<std::pair<bool, QByteArray>> _previous;
};

// The writer plays out days of use; nobody should see toasts for them.
class QuietToasts {
public:
    // Installing the silent backend hands back the one it replaces, and the destructor reinstalls
    // that. Nested instances therefore unwind correctly as long as they die in reverse order, as
    // locals do.
    QuietToasts() : _previous(NotificationService::setBackend([](const QString&, const QString&) {})) {}
    ~QuietToasts() { NotificationService::setBackend(_previous); }
    QuietToasts(const QuietToasts&) = delete;
    QuietToasts& operator=(const QuietToasts&) = delete;

private:
    NotificationService::Backend _previous;
};

// ---- Content ----------------------------------------------------------------------

OrderItem directive(const char* title, const char* description, const char* category, qint64 tier,
                    DurationType durationType, qint64 actionSeconds, qint64 minutes, VerificationType verification,
                    qint64 reward, qint64 penalty, QStringList equipment = {}) {
    // The action length is in seconds and the deadline in minutes, passed in that order; a kind
    // that lacks one of them gets 0. "Phone-Free Dinner" passes 2700 and 120: 45 minutes of doing
    // within a two-hour deadline.
    return OrderItem{
        .title = QString::fromUtf8(title),
        .description = QString::fromUtf8(description),
        .category = QString::fromUtf8(category),
        .tier = tier,
        .durationType = durationType,
        .actionDurationSeconds = actionSeconds,
        .durationMinutes = minutes,
        .verificationType = verification,
        .rewardTokens = reward,
        .penaltyTokens = penalty,
        .requiredEquipment = std::move(equipment),
    };
}

// Most of these directives are fetched again by exact title when the days are played. Renaming one
// here without changing the lookups makes Scene::item fall back to an order that carries nothing
// but its title.
OrderPack customOrderPack(const QDateTime& createdAt) {
    return OrderPack{
        .title = DemoProfileWriter::kCustomPackTitle,
        .description = QStringLiteral("Evening structure, presentation and a little endurance, shared by ") +
                       DemoProfileWriter::kDirectorName + QLatin1Char('.'),
        .author = DemoProfileWriter::kDirectorName,
        .version = QStringLiteral("1.2.0"),
        .createdAt = createdAt,
        .tags = {QStringLiteral("Evening"), QStringLiteral("Devotion"), QStringLiteral("Fitness")},
        .orders =
            {
                directive("Inbox Zero Sprint", "Clear every unread message and file what is left. No new tabs.",
                          "Focus", 2, deadlineCountdown, 0, 180, honorCheck, 20, 25),
                directive("Kneel and Reflect",
                          "Kneel on the cushion, hands on thighs, and think through the day in silence.", "Devotion", 4,
                          actionTimer, 600, 0, timerOnly, 30, 40, {QStringLiteral("Cushion")}),
                directive("Evening Journal Entry",
                          "Three things that went well, one thing to do better, one thing you are grateful for.",
                          "Accountability", 2, dailyWindow, 0, 0, noteProof, 25, 30, {QStringLiteral("Journal")}),
                directive("Outfit Check", "Dress in the outfit chosen for you and send a photo before leaving.",
                          "Presentation", 1, instant, 0, 0, photoProof, 20, 20),
                directive("Plank Hold Challenge", "Hold a forearm plank for the full three minutes. No breaks.",
                          "Fitness", 3, actionTimer, 180, 0, honorCheck, 25, 30, {QStringLiteral("Yoga mat")}),
                directive("Phone-Free Dinner", "Phone in another room for the whole meal and the washing-up after it.",
                          "Focus", 1, actionWithDeadline, 2700, 120, honorCheck, 15, 30),
                directive("Cold Shower Reset", "Finish your shower with sixty seconds of cold water.", "Wellness", 3,
                          deadlineCountdown, 0, 120, honorCheck, 20, 25),
                directive("Stretch Before Bed", "Ten minutes of slow stretching on the mat before lights out.",
                          "Wellness", 1, actionTimer, 600, 0, honorCheck, 10, 15, {QStringLiteral("Yoga mat")}),
                directive("Endurance Circuit",
                          "Five rounds: squats, lunges, push-ups, wall sit. Photo of the timer at the end.", "Fitness",
                          5, actionWithDeadline, 1800, 90, photoProof, 60, 80,
                          {QStringLiteral("Ankle weights"), QStringLiteral("Timer")}),
            },
    };
}

RewardItem rewardItem(const char* title, const char* description, qint64 cost, const char* category,
                      bool needsApproval) {
    // No id is set here, while the played days look rewards up by fixed ids such as
    // "reward-dinner-pick". A reward built by this helper is therefore not a replacement for one
    // of those.
    return RewardItem{
        .title = QString::fromUtf8(title),
        .description = QString::fromUtf8(description),
        .cost = cost,
        .category = QString::fromUtf8(category),
        .requiresDirectorApproval = needsApproval,
    };
}

RewardPack customRewardPack(const QDateTime& createdAt) {
    return RewardPack{
        .title = DemoProfileWriter::kCustomRewardPackTitle,
        .description = QStringLiteral("The treats worth saving up for."),
        .author = DemoProfileWriter::kNickname,
        .createdAt = createdAt,
        .tags = {QStringLiteral("Personal"), QStringLiteral("Treats")},
        .rewards =
            {
                rewardItem("Sleep-In Saturday", "No alarm on Saturday morning.", 120, "Privilege", true),
                rewardItem("Bubble Bath Evening", "A long bath with candles and a book.", 70, "Pampering", false),
                rewardItem("Pick the Playlist", "Choose the music for the evening.", 30, "Entertainment", false),
                rewardItem("Night Out Pass", "An evening out with friends, no check-ins.", 200, "Privilege", true),
            },
    };
}

QuestStep questStep(qint64 index, const char* title, const char* description, DurationType durationType, qint64 minutes,
                    qint64 actionSeconds, qint64 reward, VerificationType verification, const char* narrative = nullptr,
                    bool hidden = false) {
    // Takes minutes before action seconds, the reverse of directive(). "Screen-Free Hour" passes 0
    // and 3600, "Meal Prep" passes 120 and 0; swapped, they would still compile. A null narrative
    // becomes an absent value rather than an empty text.
    return QuestStep{
        .orderIndex = index,
        .title = QString::fromUtf8(title),
        .description = QString::fromUtf8(description),
        .narrativeText = narrative ? std::optional(QString::fromUtf8(narrative)) : std::nullopt,
        .durationType = durationType,
        .durationMinutes = minutes,
        .actionDurationSeconds = actionSeconds,
        .rewardTokens = reward,
        .verificationType = verification,
        .isHiddenUntilUnlocked = hidden,
    };
}

Quest customQuest(const QDateTime& createdAt) {
    // The steps pay 10 + 15 + 15 + 20 = 60 tokens and the bonus adds 40. playPlayerDays completes
    // two steps with notes about laundry and reading, so the first two must stay in this order for
    // the notes to fit. Indexes start at 1 and follow the list.
    return Quest{
        .title = DemoProfileWriter::kCustomQuestTitle,
        .description = QStringLiteral("Four steps that turn a cluttered weekend into a calm one."),
        .category = QStringLiteral("Home & Habits"),
        .bonusTokensOnComplete = 40,
        .steps =
            {
                questStep(1, "Laundry Round", "Wash, dry, fold and put away every load.", instant, 0, 0, 10, honorCheck,
                          "It starts with the basket in the corner."),
                questStep(2, "Screen-Free Hour", "One hour without a screen. Read, walk or tidy.", actionTimer, 0, 3600,
                          15, honorCheck),
                questStep(3, "Meal Prep", "Cook three lunches for the week ahead and note what you made.",
                          deadlineCountdown, 120, 0, 15, noteProof),
                questStep(4, "Sunday Reflection", "Write down what the weekend gave you.", instant, 0, 0, 20, noteProof,
                          "The last page of the weekend.", true),
            },
        .createdAt = createdAt,
        .createdBy = DemoProfileWriter::kNickname,
    };
}

QuestPack questPack(const QDateTime& createdAt) {
    // Step indexes start at 1 again in each quest, since they order the steps within their own
    // quest and not across the pack.
    const Quest morning{
        .title = QStringLiteral("Morning Momentum"),
        .description = QStringLiteral("Three small wins before nine o'clock."),
        .category = QStringLiteral("Morning Ritual"),
        .bonusTokensOnComplete = 20,
        .steps =
            {
                questStep(1, "Make the Bed", "Sheets straight, pillows up.", instant, 0, 0, 5, honorCheck),
                questStep(2, "Glass of Water", "A full glass before coffee.", instant, 0, 0, 5, honorCheck),
                questStep(3, "Ten-Minute Walk", "Out of the door, phone in the pocket.", actionTimer, 0, 600, 10,
                          honorCheck),
            },
        .createdAt = createdAt,
        .createdBy = DemoProfileWriter::kNickname,
    };
    const Quest strength{
        .title = QStringLiteral("Strong Body, Calm Mind"),
        .description = QStringLiteral("Effort first, stillness after."),
        .category = QStringLiteral("Fitness Gauntlet"),
        .bonusTokensOnComplete = 30,
        .steps =
            {
                questStep(1, "Wall Sit", "Two minutes against the wall.", actionTimer, 0, 120, 10, honorCheck),
                questStep(2, "Push-Up Ladder", "1, 2, 3 … 10 push-ups with a breath between.", instant, 0, 0, 15,
                          honorCheck),
                questStep(3, "Breathing Box", "Four seconds in, hold, out, hold — for five minutes.", actionTimer, 0,
                          300, 10, noteProof),
            },
        .createdAt = createdAt,
        .createdBy = DemoProfileWriter::kNickname,
    };
    // The same pack is stored in the library and later exported into a chat message, whose item
    // count is the number of quests given here, two.
    return QuestPack{
        .title = DemoProfileWriter::kQuestPackTitle,
        .description = QStringLiteral("Two starter quests for building the habit."),
        .author = DemoProfileWriter::kNickname,
        .version = QStringLiteral("1.1.0"),
        .createdAt = createdAt,
        .tags = {QStringLiteral("Starter"), QStringLiteral("Habits")},
        .quests = {morning, strength},
    };
}

// ---- The statistics' older history ---------------------------------------------------

struct HistorySample {
    // Plain character pointers let the table be constexpr; the texts are turned into QString where
    // a row is used.
    const char* title;
    const char* category;
    qint64 tier;
    qint64 reward;
    // Held as a positive amount. The history negates it for a failed entry, while a generated
    // directive takes it as it is.
    qint64 penalty;
};

// Rows are picked both by random index and by modulo, so adding, removing or moving one changes
// the generated history as well as the heavy profile's directives and rule categories. Several
// titles match installed directives, which makes old and recent history look alike.
constexpr HistorySample kHistorySamples[] = {
    {"Immediate Workspace Reset", "Discipline", 1, 15, 25},
    {"Focused Deep Work Sprint", "Focus", 3, 35, 50},
    {"End of Day Accountability Report", "Accountability", 2, 25, 30},
    {"Posture Correction & Wall Stand", "Posture", 2, 10, 20},
    {"Hydration & Mobility Drill", "Wellness", 1, 10, 15},
    {"Evening Journal Entry", "Accountability", 2, 25, 30},
    {"Plank Hold Challenge", "Fitness", 3, 25, 30},
    {"Kneel and Reflect", "Devotion", 4, 30, 40},
    {"Cold Shower Reset", "Wellness", 3, 20, 25},
    {"Inbox Zero Sprint", "Focus", 2, 20, 25},
};

// The position carries meaning: olderHistory treats index 2 as the penalty and the other two as
// bonuses. A new bonus can be appended at the end, but the penalty has to keep its place.
const char* const kAdjustmentReasons[] = {
    "Bonus from Mistress Vale: a tidy week",
    "Bonus: extra effort on the circuit",
    "Penalty: late check-in",
};

// These are display texts only; no reward is looked up by them, and the history charges the same
// 40 tokens whichever is drawn.
const char* const kRedeemedTitles[] = {
    "Movie / Show Choice Pass",
    "15-Minute Free Rest Break",
    "Pick the Playlist",
};

// `count` entries from `newestDay` days ago back over `spanDays` days, at
// daytime hours, newest first. Mostly completions, some failures, a bonus or
// penalty now and then, and a few redemptions; drawn from a fixed seed so every
// profile reads alike.
QList<DisciplineLogEntry> olderHistory(const Timeline& time, int newestDay, int spanDays, int count, quint32 seed) {
    // The seed settles times, titles and amounts. The ids of completions and failures come from
    // newUuid and so still differ between two profiles written at the same moment.
    QRandomGenerator random(seed);
    QList<QDateTime> stamps;
    stamps.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Spreads the entries evenly over the span. With 42 entries over 21 days from day 6, the
        // last gets 6 + 41 * 21 / 42 = 26 days ago, so the day stays below newestDay + spanDays.
        // The product is taken in 64 bits because a heavy profile multiplies a large count by 540.
        const int daysAgo = newestDay + static_cast<int>(static_cast<qint64>(i) * spanDays / qMax(count, 1));
        // Hours run from 7 to 21, so the latest possible time is 21:59:59 and an entry cannot slip
        // onto the next day.
        stamps.append(time.day(daysAgo, 7 + random.bounded(15), random.bounded(60)).addSecs(random.bounded(60)));
    }
    // Days already come newest first, but the random hours within a day do not. earlierStats takes
    // the first success it meets as the latest one and depends on this sort.
    std::sort(stamps.begin(), stamps.end(), std::greater<QDateTime>());

    QList<DisciplineLogEntry> history;
    history.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDateTime& at = stamps.at(i);
        // Drawn for adjustments and redemptions too, although they do not use it. Moving the draw
        // into the cases that do would shift the random sequence and change the rows that follow.
        const HistorySample& sample = kHistorySamples[random.bounded(int(std::size(kHistorySamples)))];
        // Of ten rows in a run, seven are completions, one is an adjustment (4), one a failure (7)
        // and one a redemption (9). The kind follows from position alone, so the mix is the same
        // for any seed.
        switch (i % 10) {
        case 7:
            // Uses the same reason constant that the played days pass to failOrder, so old and new
            // failures read the same in the history.
            history.append(DisciplineLogEntry{.id = newUuid(),
                                              .orderTitle = QString::fromUtf8(sample.title),
                                              .category = QString::fromUtf8(sample.category),
                                              .tier = sample.tier,
                                              .tokenDelta = -sample.penalty,
                                              .isSuccess = false,
                                              .reason = OrderEngine::kDeadlineExpiredReason,
                                              .timestamp = at});
            break;
        case 4: {
            const int which = random.bounded(int(std::size(kAdjustmentReasons)));
            // Index 2 of the reasons is the penalty and gives -10; 0 and 1 give +15. The success
            // flag below follows the sign, so text, amount and flag agree.
            const qint64 delta = which == 2 ? -10 : 15;
            // earlierStats recognises this kind of row by its title and leaves it out of the
            // completed and failed totals. The text has to match the one compared there.
            history.append(DisciplineLogEntry{.id = dates::epochMillisText(at),
                                              .orderTitle = QStringLiteral("Manual Adjustment"),
                                              .category = QStringLiteral("Authority"),
                                              .tier = 1,
                                              .tokenDelta = delta,
                                              .isSuccess = delta >= 0,
                                              .reason = QString::fromUtf8(kAdjustmentReasons[which]),
                                              .timestamp = at});
            break;
        }
        case 9: {
            const char* title = kRedeemedTitles[random.bounded(int(std::size(kRedeemedTitles)))];
            // The category "Reward" is what keeps this row out of the completed total, although it
            // is marked as a success.
            history.append(DisciplineLogEntry{.id = dates::epochMillisText(at),
                                              .orderTitle = QStringLiteral("Redeemed: ") + QString::fromUtf8(title),
                                              .category = QStringLiteral("Reward"),
                                              .tier = 1,
                                              .tokenDelta = -40,
                                              .isSuccess = true,
                                              .reason = QStringLiteral("Privilege claimed"),
                                              .timestamp = at});
            break;
        }
        default:
            history.append(DisciplineLogEntry{.id = newUuid(),
                                              .orderTitle = QString::fromUtf8(sample.title),
                                              .category = QString::fromUtf8(sample.category),
                                              .tier = sample.tier,
                                              .tokenDelta = sample.reward,
                                              .isSuccess = true,
                                              .reason = QStringLiteral("Order completed successfully"),
                                              .timestamp = at});
            break;
        }
    }
    return history;
}

// The statistics as they stood before the last five days: a balance, a best
// streak from earlier weeks, the current one broken, and the older history.
// `extraEntries` more, older still, for a heavy profile.
UserStats earlierStats(const Timeline& time, int extraEntries) {
    // Taken off the generated history so that the two together come to kHistoryEntries. When an
    // event that writes history is added to or dropped from the played days, this number has to
    // follow.
    constexpr int kLiveEntries = 18;  // what the played-out days add on top
    QList<DisciplineLogEntry> history =
        olderHistory(time, 6, 21, DemoProfileWriter::kHistoryEntries - kLiveEntries, 0x5eed);
    // The first batch reaches back 26 days at most and this one starts at day 28, so appending
    // keeps the whole list newest first without sorting again. Its own seed keeps it from
    // repeating the rows of the first batch.
    if (extraEntries > 0)
        history.append(olderHistory(time, 28, 540, extraEntries, 0xbeef));

    UserStats stats;
    // A starting figure, not the sum of the history below it. The last step of playPlayerDays
    // moves the balance to kTokens, whatever the days in between earned or cost.
    stats.tokens = 300;
    // Zero lets the played days build the current streak from nothing. They give five days, so the
    // best streak of 9 set below stays the higher figure.
    stats.currentStreakDays = 0;
    stats.bestStreakDays = 9;
    for (const DisciplineLogEntry& entry : std::as_const(history)) {
        // Adjustments and redemptions move tokens but are not orders, so they count neither as
        // completed nor as failed, and they do not set the last active date.
        if (entry.orderTitle == QLatin1String("Manual Adjustment") || entry.category == QLatin1String("Reward"))
            continue;
        if (entry.isSuccess) {
            ++stats.totalCompleted;
            // The history is newest first, so the first success found is the latest and later ones
            // must not replace it.
            if (!stats.lastActiveDate)
                stats.lastActiveDate = entry.timestamp;
        } else {
            ++stats.totalFailed;
        }
    }
    // Moved out only after the loop, which still reads from the list.
    stats.history = std::move(history);
    return stats;
}

// ---- Contacts and chat ------------------------------------------------------------

PartnerContact contact(const QString& name, PartnerRole role, const QDateTime& createdAt, qint64 colour,
                       std::optional<QString> notes = std::nullopt) {
    // Id, pairing code and secret are drawn afresh on each call, so two profiles never share them
    // by design and later parts have to take them from the contact in Scene. Calling this twice
    // for one partner would give two unrelated contacts.
    PartnerContact made;
    made.id = PairingCode::randomDeviceId();
    made.displayName = name;
    made.pairingCode = PairingCode::random();
    made.pairingSecret = PairingCode::randomSecret(LinkPairing::kPairingSecretLength);
    // Paired as this build pairs: the key never travelled.
    made.isKeyAgreed = true;
    made.role = role;
    made.avatarColorIndex = colour;
    made.notes = std::move(notes);
    made.createdAt = createdAt;
    // A placeholder until writeChat replaces it with the time of the partner's last incoming line.
    made.lastSeen = createdAt;
    return made;
}

// One chat line as the chat service keeps it: outgoing ones carry this
// device's id and name and are read from the start.
class ChatScript {
public:
    // Keeps both pointers without owning them. Device id and nickname are read from the sync
    // service as each line is built, so the nickname must be set before the first outgoing line or
    // the sender name would be wrong.
    ChatScript(ChatService* chat, SyncService* sync) : _chat(chat), _sync(sync) {}

    void say(const PartnerContact& partner, const QDateTime& when, bool outgoing, const QString& text,
             bool read = true) {
        // The read flag matters for incoming lines only; message() marks outgoing ones as read
        // whatever is passed.
        _chat->addMessage(message(partner, when, outgoing, text, read));
    }
    void photo(const PartnerContact& partner, const QDateTime& when, bool outgoing, const QString& text, int variant,
               bool read = true) {
        ChatMessage line = message(partner, when, outgoing, text, read);
        // The image travels inside the message as base64 text. The same variant gives the same
        // picture, which lets a chat photo match the picture handed in as proof elsewhere.
        line.imageBase64 = DemoProfileWriter::demoPhotoBase64(variant);
        _chat->addMessage(line);
    }
    void pack(const PartnerContact& partner, const QDateTime& when, bool outgoing, const QString& text,
              const QString& type, const QString& title, qint64 items, const QString& data) {
        // Pack lines are marked as read, so they do not add to an unread count. The item count is
        // taken from the caller and not worked out from the data, so the two have to describe the
        // same pack.
        ChatMessage line = message(partner, when, outgoing, text, true);
        line.packType = type;
        line.packTitle = title;
        line.packItemCount = items;
        line.packData = data;
        _chat->addMessage(line);
    }

    ChatMessage message(const PartnerContact& partner, const QDateTime& when, bool outgoing, const QString& text,
                        bool read) const {
        // The partner id names the conversation and the sender id the author; they are equal for
        // incoming lines and differ for outgoing ones. Nothing is stored here, which lets
        // heavyConversations collect lines and put them in order before adding them.
        return ChatMessage{
            .partnerId = partner.id,
            .senderId = outgoing ? _sync->deviceId() : partner.id,
            .senderName = outgoing ? _sync->nickname() : partner.displayName,
            .text = text,
            .timestamp = when,
            .isOutgoing = outgoing,
            .isRead = outgoing || read,
        };
    }

private:
    ChatService* _chat;
    SyncService* _sync;
};

// Drawn for either side of any conversation, so a line has to make sense from both. Some hold
// characters outside ASCII and need the UTF-8 conversion.
const char* const kSmallTalk[] = {
    "Morning! Slept well?",
    "Just finished the first task of the day.",
    "Running a little late, back in ten.",
    "That went better than I expected.",
    "Can we go over tomorrow's list tonight?",
    "Sounds good to me.",
    "Remember to drink some water.",
    "I'm proud of how this week went.",
    "Heading out for a walk now.",
    "What time works for you later?",
    "Done — on to the next one.",
    "That one was harder than it looked.",
    "Thank you, that means a lot.",
    "Quick check-in: all on track here.",
    "Let's keep it simple today.",
    "I'll send a photo when it's done.",
    "Good night, talk tomorrow.",
    "Noted. I'll adjust the plan.",
    "Can you remind me at six?",
    "Streak still alive!",
};

// Long conversations for trying the chat list: `perContact` older lines for
// each contact, from a week ago backwards, alternating sides now and then.
void heavyConversations(ChatScript& script, ChatService* chat, const QList<PartnerContact>& partners,
                        const Timeline& time, int perContact) {
    // One generator runs on through the contacts in turn, so adding or reordering contacts changes
    // the texts of those that come after.
    QRandomGenerator random(0xc4a7);
    for (const PartnerContact& partner : partners) {
        // Starts a week back, before the first scripted lines with vale (six days ago) and sam
        // (five days ago), so the generated lines lead up to those scripts.
        QDateTime when = time.day(7, 9, 0);
        QList<ChatMessage> lines;
        lines.reserve(perContact);
        for (int i = 0; i < perContact; ++i) {
            // Steps back between 1800 and 8999 seconds, half an hour to just under two and a half
            // hours. That averages about 90 minutes, so 100 lines cover a little over six days,
            // and no two lines of a contact share a time.
            when = when.addSecs(-(1800 + random.bounded(7200)));
            const bool outgoing = random.bounded(2) == 0;
            const QString text = QString::fromUtf8(kSmallTalk[random.bounded(int(std::size(kSmallTalk)))]);
            lines.append(script.message(partner, when, outgoing, text, true));
        }
        // Oldest first: each line then lands at the end of its conversation.
        std::reverse(lines.begin(), lines.end());
        // The lines are complete by now, so this loop uses no random numbers and the number of
        // lines added does not depend on the chat service.
        for (const ChatMessage& line : std::as_const(lines))
            chat->addMessage(line);
    }
}

// ---- The link -------------------------------------------------------------------------

// The Player contact's state report as the link receives it: its orders,
// its proofs waiting for a verdict, its figures and its pending redemption.
QCoro::Task<void> receivePlayerReport(SyncService* sync, PartnerContact player, QList<ActiveOrder> active,
                                      QList<ActiveOrder> review, QList<ActiveRedemption> redemptions, QDateTime at) {
    // The contact and the lists are taken by value because a coroutine keeps its parameters in its
    // own frame; they stay valid if it suspends after the caller's locals have changed. The sync
    // service is a bare pointer and has to outlive the task.
    Json payload = Json::object();
    payload["tokens"] = DemoProfileWriter::kPlayerTokens;
    payload["streak"] = DemoProfileWriter::kPlayerStreakDays;
    payload["score"] = 72;
    // Running and reviewed orders go out as two separate lists, so the caller has to sort them and
    // put an order in one of them, not both.
    payload["activeOrders"] = jsonwrite::records(active);
    payload["underReviewOrders"] = jsonwrite::records(review);
    payload["pendingRedemptions"] = jsonwrite::records(redemptions);
    SyncMessage report{
        .type = SyncMessageType::sendState, .senderId = player.id, .timestamp = at, .payload = std::move(payload)};
    // The origin says which contact's secret the message came under. Its contact id and the sender
    // id of the report must name the same player, since together they tie the report to that
    // contact.
    MessageOrigin origin{.key = MessageOrigin::Key::contactSecret, .contactId = player.id};
    // Hands the message directly to the handler, so the report takes effect without a relay
    // connection, which the writer has pointed at a dead port.
    auto processing = SyncServiceTestAccess::handleSyncMessage(*sync, std::move(report), std::move(origin));
    co_await processing;
}

std::optional<RewardItem> rewardWithId(const OrderEngine* engine, const QString& id) {
    // Looks through the installed packs in their order and returns a copy of the first match, so
    // the result stays valid when the engine's packs change later. Callers have to deal with an id
    // that no pack holds.
    for (const RewardPack& pack : engine->rewardPacks())
        for (const RewardItem& reward : pack.rewards)
            if (reward.id == id)
                return reward;
    return std::nullopt;
}

ActiveRedemption playerRedemption(const OrderEngine* engine, const QDateTime& at) {
    // Falls back to an equivalent reward built on the spot when no installed pack has the id, so
    // the Player's report carries a pending request either way.
    const RewardItem reward = rewardWithId(engine, QStringLiteral("reward-gaming-hour"))
                                  .value_or(rewardItem("1-Hour Uninterrupted Gaming / Hobby Pass",
                                                       "60 minutes of uninterrupted hobby time.", 80, "Leisure", true));
    return ActiveRedemption{.reward = reward,
                            .requestedAt = at,
                            .status = RedemptionStatus::pending,
                            .note = QStringLiteral("Saturday afternoon, after chores?")};
}

IncomingPairingRequest pairingRequest() {
    // Random ids and secrets make each call a different sender under the same name. Callers must
    // keep the result if they need to refer to the same request twice.
    return IncomingPairingRequest{.senderId = PairingCode::randomDeviceId(),
                                  .senderCode = PairingCode::random(),
                                  .senderName = DemoProfileWriter::kRequesterName,
                                  .role = PartnerRole::dominant,
                                  .sharedSecret = PairingCode::randomSecret(LinkPairing::kPairingSecretLength)};
}

// The pairing request waits in the queue the background link task fills: a
// request lives in memory only, and this is where the next start finds one.
bool queuePairingRequest(PreferencesStore* store, const IncomingPairingRequest& request) {
    // The queue holds each request as one JSON text, so the field names here form the contract
    // with whatever reads the queue at the next start.
    Json entry = Json::object();
    entry["senderId"] = jsonwrite::text(request.senderId);
    entry["senderCode"] = jsonwrite::text(request.senderCode);
    entry["senderName"] = jsonwrite::text(request.senderName);
    entry["sharedSecret"] = jsonwrite::text(request.sharedSecret);
    // Replaces the list under this key with a single entry. The result of the store is passed on,
    // and a failed write makes the whole profile fail.
    return store->setStringList(QString::fromLatin1(SyncService::kPendingPairingsKey), {dumpJson(entry)});
}

const OrderItem* directiveTitled(const OrderEngine* engine, const QString& title) {
    // Returns a pointer into the engine's own packs, or null when no title matches. It is good
    // only until the packs change, which is why Scene::item copies the order straight away. With
    // equal titles, the first pack wins.
    for (const OrderPack& pack : engine->packs())
        for (const OrderItem& item : pack.orders)
            if (item.title == title)
                return &item;
    return nullptr;
}

OrderAssignment fromDirector(const PartnerContact& director) {
    // Code, id and name are copied from the contact at this moment. Orders the Player takes on
    // alone are assigned without this argument, so passing it is what marks an order as the
    // Director's.
    return OrderAssignment{.assignedByDirector = true,
                           .assignedByPartnerCode = director.pairingCode,
                           .assignedByPartnerId = director.id,
                           .assignedByPartnerName = director.displayName};
}

// Every key the written profile must hold.
QStringList expectedKeys() {
    // Only presence is checked, not content, and further keys are allowed. The pending pairings
    // key is written last, after the services have stopped, so the check makes sense only after
    // that step. A new part that stores under its own key should add it here.
    return {StorageService::kOrderPacksKey,
            StorageService::kRewardPacksKey,
            StorageService::kActiveOrdersKey,
            StorageService::kUserStatsKey,
            StorageService::kOwnedEquipmentKey,
            StorageService::kRedemptionsKey,
            QString::fromLatin1(PartnerService::kContactsKey),
            QString::fromLatin1(PartnerService::kActivePartnerKey),
            ChatService::kStoreKey,
            QuestService::kCustomQuestsKey,
            QuestService::kQuestPacksKey,
            QuestService::kActiveQuestKey,
            ScheduleService::kStorageKey,
            QString::fromLatin1(DirectorMirror::kActiveOrdersKey),
            QString::fromLatin1(DirectorMirror::kReviewOrdersKey),
            QStringLiteral("pairing_code"),
            QStringLiteral("pairing_nickname"),
            QString::fromLatin1(SyncService::kPendingPairingsKey)};
}

// ---- The profile ------------------------------------------------------------------------

// What the parts of the profile below are played on: the running services,
// the clock they read, and the partners and quests the parts share.
struct Scene {
    // Refers to locals of the writer and to services it does not own, so a Scene must not outlive
    // the call that made it.
    const Timeline& time;
    // A reference, so functions that take a const Scene can still move the clock; const here
    // protects the shared data, not the time.
    ManualClock& clock;
    AppServices* services;
    // The three contacts are empty until addPartners fills them. Reading one earlier would give
    // orders and messages with no partner id.
    PartnerContact vale{};
    PartnerContact sam{};
    PartnerContact jordan{};
    // Every contact, the extra ones of a heavy profile included.
    QList<PartnerContact> everyone{};
    // Filled by fillLibraries, together with the pack below. The quest is started from this copy
    // and the pack exported from it, so both must match what was saved.
    Quest reset{};
    QuestPack foundations{};

    // An installed directive by title, as the libraries hold it.
    OrderItem item(const char* title) const {
        // Looked up on each call and returned as a copy. A title that no pack holds gives an order
        // with just that title and default values, so a misspelt title shows up as an oddly empty
        // order and not as a crash.
        const OrderItem* found = directiveTitled(services->engine(), QString::fromUtf8(title));
        return found ? *found : OrderItem{.title = QString::fromUtf8(title)};
    }
};

void addPartners(Scene& scene, bool heavy) {
    // Nobody is blocked here, jordan included: writeChat sets the block once the conversation has
    // been written.
    const Timeline& time = scene.time;
    PartnerService* partners = scene.services->partners();
    scene.vale = contact(DemoProfileWriter::kDirectorName, PartnerRole::dominant, time.day(34, 20, 15), 3,
                         QStringLiteral("Evenings and weekends. Check in before 9 PM."));
    scene.sam = contact(DemoProfileWriter::kPlayerName, PartnerRole::submissive, time.day(19, 18, 30), 5);
    scene.jordan = contact(DemoProfileWriter::kBlockedName, PartnerRole::peer, time.day(21, 13, 50), 1);
    // The list holds copies. Later changes to stored contacts do not reach them, so they serve for
    // ids, names and dates, while current values have to be read from the partner service.
    scene.everyone = {scene.vale, scene.sam, scene.jordan};
    if (heavy) {
        scene.everyone.append(contact(QStringLiteral("Riley"), PartnerRole::peer, time.day(90, 12, 0), 2));
        scene.everyone.append(contact(QStringLiteral("Morgan"), PartnerRole::submissive, time.day(75, 19, 0), 4));
    }
    for (const PartnerContact& partner : std::as_const(scene.everyone))
        partners->addContact(partner);
    // Comes after the contacts have been added, so the id already belongs to a known partner. It
    // makes vale the one the app opens with.
    partners->setActivePartner(scene.vale.id);
}

QCoro::Task<void> fillLibraries(Scene& scene) {
    const Timeline& time = scene.time;
    OrderEngine* engine = scene.services->engine();
    QuestService* quests = scene.services->quests();
    // The pack has to be installed before the days are played, since their directives are found by
    // searching the installed packs.
    engine->addPack(customOrderPack(time.day(12, 19, 40)));
    engine->addRewardPack(customRewardPack(time.day(10, 21, 5)));
    // Covers what the played directives need. "Ankle weights" is left out, so "Endurance Circuit"
    // remains a directive with one piece of equipment missing.
    for (const char* name : {"Yoga mat", "Journal", "Cushion", "Timer"})
        engine->toggleEquipment(QString::fromUtf8(name), true);

    scene.reset = customQuest(time.day(9, 20, 0));
    // The local copy lives in the coroutine's frame, so it remains valid for as long as the
    // awaited save runs.
    const Quest reset = scene.reset;
    auto savingQuest = quests->saveCustomQuest(reset);
    co_await savingQuest;
    scene.foundations = questPack(time.day(8, 18, 30));
    const QuestPack foundations = scene.foundations;
    auto savingPack = quests->saveQuestPack(foundations);
    co_await savingPack;
}

// The last five days of the Player's side, in order: a streak of five days,
// history, redemptions, a quest half done, and today's orders.
QCoro::Task<void> playPlayerDays(const Scene& scene) {
    // Plays events strictly through the services, so streak, history and balance come from the
    // app's own rules. One id variable is reused from order to order: submit, fail or approve an
    // order before the next assignment overwrites it.
    const Timeline& time = scene.time;
    // The services take their time from the manual clock, so it has to be set before each call it
    // should date. Times in this function never step back, which keeps the history in the order in
    // which it happened.
    const auto at = [&scene](const QDateTime& when) { scene.clock.set(when); };
    const auto item = [&scene](const char* title) { return scene.item(title); };
    OrderEngine* engine = scene.services->engine();
    QuestService* quests = scene.services->quests();
    const PartnerContact& vale = scene.vale;
    const Quest& reset = scene.reset;

    // Four days ago: the streak starts again.
    at(time.day(4, 7, 40));
    // The five days up to today hold at least one completed order each. Taking the last one out of
    // a day would break the streak the profile is meant to show.
    QString id = engine->assignOrder(item("Hydration & Mobility Drill")).id;
    at(time.day(4, 7, 46));
    engine->submitOrCompleteOrder(id);
    at(time.day(4, 18, 10));
    id = engine->assignOrder(item("Posture Correction & Wall Stand")).id;
    // The timer starts at 18:10 and the order is handed in six minutes later on the clock; nothing
    // ticks in between, since time moves here only when it is set.
    engine->startActionTimer(id);
    at(time.day(4, 18, 16));
    engine->submitOrCompleteOrder(id);

    // Three days ago: a deadline missed, a journal approved.
    at(time.day(3, 9, 0));
    id = engine->assignOrder(item("Immediate Workspace Reset"), fromDirector(vale)).id;
    at(time.day(3, 9, 11));
    // The failure is reported by hand with the deadline reason, as the clock jumps from event to
    // event and no waiting takes place.
    engine->failOrder(id, OrderEngine::kDeadlineExpiredReason);
    at(time.day(3, 20, 30));
    id = engine->assignOrder(item("Evening Journal Entry"), fromDirector(vale)).id;
    at(time.day(3, 21, 15));
    // The text is the note this directive asks for as proof. The approval further down uses the
    // same id, 35 minutes later, and leaves a comment of its own.
    engine->submitOrCompleteOrder(id, QStringLiteral("Went well: the run, the call with Mum, an early night. "
                                                     "Better: less scrolling. Grateful for the quiet morning."));
    at(time.day(3, 21, 50));
    engine->approveProof(id, QStringLiteral("Lovely detail. Keep it up."));

    // Two days ago: a challenge, a bonus, a dinner pick, and a tidy-up of the list.
    at(time.day(2, 12, 0));
    id = engine->assignOrder(item("Plank Hold Challenge")).id;
    at(time.day(2, 12, 5));
    engine->submitOrCompleteOrder(id);
    at(time.day(2, 19, 0));
    engine->adjustTokens(15, QStringLiteral("Bonus from Mistress Vale: perfect posture week"));
    // When no installed pack has this reward, the request and its approval are skipped together
    // and the day goes on. The final token adjustment evens out the difference in balance.
    if (const std::optional<RewardItem> dinner = rewardWithId(engine, QStringLiteral("reward-dinner-pick"))) {
        at(time.day(2, 19, 30));
        engine->redeemReward(*dinner, QStringLiteral("Tacos on Friday?"));
        at(time.day(2, 20, 5));
        // Takes the first redemption to be the one just made, so it must directly follow the
        // request.
        engine->approveRedemption(engine->redemptions().first().id);
    }
    at(time.day(2, 22, 0));
    // Clears what was finished or failed up to this evening. Orders closed yesterday and today
    // come later and so stay in the list as recent results.
    engine->clearAllFinishedAndFailedOrders();

    // Yesterday: a cold shower, the quest begins, a request turned down, a phone-free dinner missed.
    at(time.day(1, 7, 15));
    id = engine->assignOrder(item("Cold Shower Reset"), fromDirector(vale)).id;
    at(time.day(1, 7, 40));
    engine->submitOrCompleteOrder(id, QStringLiteral("Sixty seconds, counted out loud."));
    at(time.day(1, 8, 10));
    engine->approveProof(id);
    at(time.day(1, 10, 0));
    // Starts the quest as vale's, using the value that fillLibraries saved. It has to precede the
    // two step completions, which act on whatever quest is current.
    quests->startQuest(reset, vale.pairingCode, vale.displayName);
    at(time.day(1, 11, 30));
    const std::optional<QString> laundry = QStringLiteral("All three loads folded and put away.");
    auto completingLaundry = quests->completeCurrentStep(laundry);
    co_await completingLaundry;
    if (const std::optional<RewardItem> outfit = rewardWithId(engine, QStringLiteral("reward-outfit-pick"))) {
        at(time.day(1, 16, 0));
        engine->redeemReward(*outfit, QStringLiteral("Can I pick the green dress for Saturday?"));
        at(time.day(1, 17, 30));
        // By now the dinner request is in the list as well, so this relies on the newest
        // redemption coming first. With another order it would reject the request approved two
        // days ago.
        engine->rejectRedemption(engine->redemptions().first().id,
                                 QStringLiteral("Not this week. Ask me again on Sunday."));
    }
    at(time.day(1, 18, 0));
    id = engine->assignOrder(item("Phone-Free Dinner"), fromDirector(vale)).id;
    at(time.day(1, 20, 1));
    // The directive allows 120 minutes and was assigned at 18:00, so 20:01 is one minute past its
    // deadline.
    engine->failOrder(id, OrderEngine::kDeadlineExpiredReason);

    // Today: the fifth day of the streak, the second quest step, a massage
    // requested, an outfit under review and three orders running.
    at(time.today(300));
    id = engine->assignOrder(item("Hydration & Mobility Drill")).id;
    at(time.today(294));
    engine->submitOrCompleteOrder(id);
    at(time.today(240));
    const std::optional<QString> reading = QStringLiteral("Read on the balcony, phone in the drawer.");
    // The second of four steps. Two remain, so the quest is still running when the profile is
    // opened.
    auto completingReading = quests->completeCurrentStep(reading);
    co_await completingReading;
    if (const std::optional<RewardItem> massage = rewardWithId(engine, QStringLiteral("reward-massage-20"))) {
        at(time.today(200));
        // Left without an answer, so one request is still waiting when the profile is opened.
        engine->redeemReward(*massage, QStringLiteral("After the long week, please?"));
    }
    at(time.today(150));
    id = engine->assignOrder(item("Outfit Check"), fromDirector(vale)).id;
    at(time.today(120));
    // Handed in with a note and a picture but not approved, which leaves it under review for the
    // partner to judge.
    engine->submitOrCompleteOrder(id, QStringLiteral("The grey set you picked, photo attached."),
                                  DemoProfileWriter::demoPhotoBase64(2));
    at(time.today(45));
    engine->assignOrder(item("Inbox Zero Sprint"), fromDirector(vale));
    at(time.today(25));
    const ActiveOrder waiting = engine->assignOrder(item("Kneel and Reflect"), fromDirector(vale));
    // Set to waiting by hand and without starting its timer, so today's list shows an order that
    // has not begun next to ones that have.
    engine->replaceActiveOrder(waiting.copyWith({.status = OrderStatus::pending}));
    at(time.today(14));
    const ActiveOrder sprint = engine->assignOrder(item("Focused Deep Work Sprint"));
    engine->startActionTimer(sprint.id);
    {
        // What the ticker would have counted since the sprint began.
        const qint64 spent = qMax<qint64>(1, sprint.assignedAt.secsTo(time.now()));
        // Searches the list again because the copy in "sprint" dates from before the timer was
        // started. Building on it would undo the started timer.
        for (const ActiveOrder& order : engine->activeOrders()) {
            if (order.id != sprint.id)
                continue;
            // Spent and remaining time add up to the action's length: 1500 seconds with 840 spent
            // would leave 660. At least 60 are kept, so the timer is not already over when the
            // profile opens.
            engine->replaceActiveOrder(order.copyWith(
                {.timeSpentSeconds = spent,
                 .actionSecondsRemaining = qMax<qint64>(60, sprint.order.actionDurationSeconds - spent)}));
            // Leaves at once, since the list being walked has just been changed.
            break;
        }
    }
    at(time.today(8));
    // Closes the gap between the played balance and kTokens: with a target of 500 and 460 reached,
    // it books +40. Everything that moves tokens has to come before this, and a gap of zero books
    // nothing, so the history gains no empty entry.
    const qint64 bonus = DemoProfileWriter::kTokens - engine->stats().tokens;
    if (bonus != 0)
        engine->adjustTokens(bonus, bonus > 0 ? QStringLiteral("Weekly bonus from Mistress Vale")
                                              : QStringLiteral("Penalty: late check-in"));
}

// The Director's side: directives for Sam and Sam's last report on them.
QCoro::Task<void> playDirectorSide(const Scene& scene) {
    const Timeline& time = scene.time;
    const auto at = [&scene](const QDateTime& when) { scene.clock.set(when); };
    const auto item = [&scene](const char* title) { return scene.item(title); };
    OrderEngine* engine = scene.services->engine();
    SyncService* sync = scene.services->sync();
    const PartnerContact& sam = scene.sam;

    // Steps back to yesterday evening, since this side is played after the Player's days although
    // it overlaps them. Later parts must set the clock themselves and not assume it moves forward.
    at(time.day(1, 19, 0));
    sync->orderLink()->dispatchOrderToPlayer(item("Plank Hold Challenge"), sam);
    at(time.today(100));
    sync->orderLink()->dispatchOrderToPlayer(item("Evening Journal Entry"), sam);
    at(time.today(60));
    sync->orderLink()->dispatchOrderToPlayer(item("Stretch Before Bed"), sam);
    {
        QList<ActiveOrder> running;
        QList<ActiveOrder> reviewing;
        // Reads back what the three dispatches left in the mirror and turns it into the state sam
        // would report. Starting from these entries keeps the order ids, so the report speaks of
        // the same orders that were sent.
        for (const ActiveOrder& entry : sync->orderLink()->mirrorOf(sam.id).activeOrders) {
            if (entry.order.title == QLatin1String("Plank Hold Challenge")) {
                // The whole proof is filled in at once: finished timer, nothing remaining, note
                // and picture. The picture is variant 1, the same one that sam sends in the chat.
                ActiveOrder proof = entry.copyWith(
                    {.status = OrderStatus::underReview,
                     .timeSpentSeconds = 420,
                     .actionSecondsRemaining = 0,
                     .isActionTimerFinished = true,
                     .submissionProof = QStringLiteral("Held it the whole three minutes. Felt it in my shoulders."),
                     .proofImageBase64 = DemoProfileWriter::demoPhotoBase64(1)});
                reviewing.append(proof);
            } else if (entry.order.title == QLatin1String("Stretch Before Bed")) {
                // 260 seconds spent and 340 remaining make the 600 of "Stretch Before Bed". If
                // that directive's length changes, both numbers have to change with it.
                running.append(entry.copyWith(
                    {.timeSpentSeconds = 260, .actionSecondsRemaining = 340, .isActionTimerRunning = true}));
            } else {
                // Takes in whatever the two titles above did not match, which is the journal as
                // long as three orders are dispatched. A fourth would end up here and get the
                // journal's deadline.
                ActiveOrder journal = entry;
                journal.expiresAt = time.endOfToday();
                running.append(journal);
            }
        }
        at(time.today(5));
        // Requested three hours ago by the scaled clock, before the report that carries it is
        // dated.
        const QList<ActiveRedemption> requested = {playerRedemption(engine, time.today(180))};
        // The same moment as the clock set above, so the report's own timestamp and the time at
        // which it is handled agree.
        const QDateTime reportedAt = time.today(5);
        auto receiving = receivePlayerReport(sync, sam, running, reviewing, requested, reportedAt);
        co_await receiving;
    }
}

// A morning self-draw, an evening check-in for Sam, and a paused weekend challenge.
void addSchedules(const Scene& scene) {
    const Timeline& time = scene.time;
    const auto at = [&scene](const QDateTime& when) { scene.clock.set(when); };
    const auto item = [&scene](const char* title) { return scene.item(title); };
    ScheduleService* schedule = scene.services->schedule();
    const PartnerContact& sam = scene.sam;

    // The Director's side leaves the clock five minutes back; rules are dated at the moment the
    // profile is written.
    at(time.now());
    // First runs start tomorrow at the earliest, so no fixed-time rule is already due when the
    // profile is opened.
    const QDate tomorrow = time.now().date().addDays(1);
    schedule->addRule(ScheduledOrderRule::create(
        ScheduledOrderRule{.title = QStringLiteral("Morning Self-Draw"),
                           .targetType = ScheduleTargetType::playerSelfDraw,
                           .timingMode = ScheduleTimingMode::specificTime,
                           .frequency = RepeatFrequency::daily,
                           .specificScheduledTime = QDateTime(tomorrow, QTime(7, 30), Qt::LocalTime),
                           .categoryFilter = QStringLiteral("Wellness"),
                           .minTier = 1,
                           .maxTier = 2},
        time.now()));
    // Draws its time from 19:00 to 21:30. The full order is stored in the rule, so it does not
    // depend on the pack staying installed, and the partner is given by id, code and name.
    schedule->addRule(ScheduledOrderRule::create(ScheduledOrderRule{.title = QStringLiteral("Evening Check-in for Sam"),
                                                                    .targetType = ScheduleTargetType::directorDispatch,
                                                                    .timingMode = ScheduleTimingMode::randomWindow,
                                                                    .frequency = RepeatFrequency::daily,
                                                                    .windowStartHour = 19,
                                                                    .windowStartMinute = 0,
                                                                    .windowEndHour = 21,
                                                                    .windowEndMinute = 30,
                                                                    .isSpecificOrder = true,
                                                                    .specificOrder = item("Evening Journal Entry"),
                                                                    .targetPartnerId = sam.id,
                                                                    .targetPartnerCode = sam.pairingCode,
                                                                    .targetPartnerName = sam.displayName},
                                                 time.now()));
    QDate saturday = tomorrow;
    // Starts from tomorrow, so on a Friday it stops at the next day, while on a Saturday it runs
    // on to the one a week later.
    while (saturday.dayOfWeek() != Qt::Saturday)
        saturday = saturday.addDays(1);
    const ScheduledOrderRule weekend = ScheduledOrderRule::create(
        ScheduledOrderRule{.title = QStringLiteral("Weekend Fitness Challenge"),
                           .targetType = ScheduleTargetType::directorDispatch,
                           .timingMode = ScheduleTimingMode::specificTime,
                           .frequency = RepeatFrequency::weekly,
                           .specificScheduledTime = QDateTime(saturday, QTime(10, 0), Qt::LocalTime),
                           .categoryFilter = QStringLiteral("Fitness"),
                           .minTier = 2,
                           .maxTier = 4,
                           .targetPartnerId = sam.id,
                           .targetPartnerCode = sam.pairingCode,
                           .targetPartnerName = sam.displayName},
        time.now());
    schedule->addRule(weekend);
    // Switched off after it has been added, by the id that create() gave it, so the list shows a
    // paused rule that keeps its settings.
    schedule->toggleRule(weekend.id, false);
}

// About thirty lines over three weeks with photos, two shared packs and
// unread lines; a heavy profile first gets its long conversations.
void writeChat(const Scene& scene, bool heavy, int scale) {
    const Timeline& time = scene.time;
    OrderEngine* engine = scene.services->engine();
    PartnerService* partners = scene.services->partners();
    ChatService* chat = scene.services->chat();
    QuestService* quests = scene.services->quests();
    SyncService* sync = scene.services->sync();
    const PartnerContact& vale = scene.vale;
    const PartnerContact& sam = scene.sam;
    const PartnerContact& jordan = scene.jordan;
    const QuestPack& foundations = scene.foundations;

    ChatScript script(chat, sync);
    if (heavy) {
        // The generated lines fill up to the heavy total, leaving room for the scripted ones. The
        // scale multiplies the total, not the script, which is written once.
        const int added = DemoProfileWriter::kHeavyChatTotal * scale - DemoProfileWriter::kChatMessages;
        // Whole division drops the remainder: 1003 lines among five contacts give 200 each, and
        // three are left out.
        const int perContact = added / qMax<int>(1, scene.everyone.size());
        // Goes in before the script, so the scripted lines of vale and sam, being newer, follow
        // the generated ones.
        heavyConversations(script, chat, scene.everyone, time, perContact);
    }
    // Takes the pack from the engine instead of building it again, so the shared data is that of
    // the installed pack. If it is not found, the message with the pack is left out and the rest
    // of the script stands.
    const std::optional<OrderPack> sharedPack = [&]() -> std::optional<OrderPack> {
        for (const OrderPack& pack : engine->packs())
            if (pack.title == DemoProfileWriter::kCustomPackTitle)
                return pack;
        return std::nullopt;
    }();

    // The script follows the played events by the clock: the praise for the journal at 21:52 comes
    // two minutes after its approval, and the refusal of the dress at 17:31 one minute after the
    // rejection. Moving an event means moving its line too.
    script.say(vale, time.day(6, 20, 5), false,
               QStringLiteral("Good evening, pet. Your new protocol is ready. I'll send it over tomorrow."));
    script.say(vale, time.day(6, 20, 7), true, QStringLiteral("Thank you, Mistress. I'll be ready."));
    if (sharedPack)
        script.pack(vale, time.day(5, 9, 12), false, QStringLiteral("Here it is. Start with the journal tonight."),
                    QStringLiteral("orderPack"), sharedPack->title, sharedPack->orders.size(),
                    dumpJson(sharedPack->toJson()));
    script.say(vale, time.day(5, 9, 20), true, QStringLiteral("Installed. The plank one looks brutal."));
    script.say(vale, time.day(5, 9, 21), false, QStringLiteral("It's meant to be."));
    script.say(vale, time.day(4, 8, 2), true, QStringLiteral("Hydration and mobility done before work."));
    script.say(vale, time.day(4, 8, 10), false, QStringLiteral("Good start. Keep the streak going."));
    script.say(vale, time.day(4, 8, 11), true, QStringLiteral("Yes, Mistress."));
    script.say(vale, time.day(3, 9, 15), false,
               QStringLiteral("You let the workspace reset expire. That's a penalty."));
    script.say(vale, time.day(3, 9, 17), true, QStringLiteral("I know, I'm sorry. It won't happen again."));
    script.say(vale, time.day(3, 21, 52), false, QStringLiteral("Your journal entry was lovely. Approved."));
    script.photo(vale, time.day(2, 7, 35), true, QStringLiteral("Morning run. The view was worth getting up for."), 0);
    script.say(vale, time.day(2, 7, 50), false, QStringLiteral("Beautiful. Proud of you."));
    script.say(vale, time.day(1, 10, 2), false,
               QStringLiteral("I've started you on the Weekend Reset quest. One step at a time."));
    script.say(vale, time.day(1, 17, 31), false,
               QStringLiteral("Not this week for the dress. Ask me again on Sunday."));
    script.say(vale, time.today(110), true, QStringLiteral("Outfit check submitted. The grey set you picked."));
    // The trailing false leaves this line and the next unread, which gives vale a count of two.
    // They stand at the end of the conversation, so no read line follows an unread one.
    script.say(vale, time.today(15), false, QStringLiteral("I'll review it shortly. Stay on task."), false);
    script.say(vale, time.today(10), false, QStringLiteral("And don't forget the deep work sprint."), false);

    script.say(sam, time.day(5, 18, 40), true,
               QStringLiteral("Hi Sam, I've set up a few directives for you this week."));
    script.say(sam, time.day(5, 18, 55), false, QString::fromUtf8("Sounds good! Go easy on me \U0001F605"));
    // The pack goes out as the quest service exports it, so the text in the message has the form
    // the app itself produces.
    script.pack(sam, time.day(2, 12, 10), true, QStringLiteral("Here's a quest pack to try when you're ready."),
                QStringLiteral("questPack"), foundations.title, foundations.quests.size(),
                quests->exportQuestPack(foundations));
    script.say(sam, time.day(1, 19, 2), true,
               QStringLiteral("Plank Hold Challenge is on your list. Three minutes, no breaks."));
    script.say(sam, time.day(1, 19, 30), false, QStringLiteral("Challenge accepted."));
    script.say(sam, time.today(100), true, QStringLiteral("Journal entry tonight too, please."));
    // Unread together with the line after it, for a count of two. The picture is the one attached
    // to the plank proof in playDirectorSide.
    script.photo(sam, time.today(40), false, QStringLiteral("Done! Held it the whole three minutes."), 1, false);
    script.say(sam, time.today(39), false, QStringLiteral("Proof is in your review queue."), false);

    // The contact was created 21 days ago, a day before this first line. These lines are read, so
    // the blocked contact shows no unread count.
    script.say(jordan, time.day(20, 14, 0), false, QStringLiteral("hey, saw your code on the forum"));
    script.say(jordan, time.day(20, 14, 30), true, QStringLiteral("Sorry, I don't think we know each other."));
    script.say(jordan, time.day(19, 9, 0), false, QStringLiteral("come on, just pair with me"));
    script.say(jordan, time.day(19, 9, 5), false, QStringLiteral("??"));

    // One write per contact for the unread counts and the last time each was heard from.
    for (const PartnerContact& partner : std::as_const(scene.everyone)) {
        // Counted from the stored lines rather than from the script, so the figures stay right
        // when lines are added or changed above.
        qint64 unread = 0;
        std::optional<QDateTime> lastHeard;
        for (const ChatMessage& line : chat->getMessages(partner.id)) {
            if (line.isOutgoing)
                continue;
            if (!line.isRead)
                ++unread;
            // Overwritten by each incoming line, so it ends at the last one in the order the chat
            // service returns. It stays empty if the partner has sent nothing.
            lastHeard = line.timestamp;
        }
        const std::optional<PartnerContact> stored = partners->findContactById(partner.id);
        if (!stored)
            continue;
        // Builds on the stored contact, because the copy in Scene may lack changes made since it
        // was added. The block is set here, after the conversation is complete, and a partner who
        // never wrote keeps the creation date as last seen.
        partners->updateContact(stored->copyWith({.isBlocked = partner.id == jordan.id,
                                                  .lastSeen = lastHeard.value_or(partner.createdAt),
                                                  .unreadCount = unread}));
    }
}

// ---- The heavy profile's libraries, orders and rules -------------------------------------

// The directive kinds a generated pack cycles through; the active list draws
// only from those without a deadline, so nothing of it expires while the
// profile is open.
constexpr DurationType kHeavyDurations[] = {instant, actionTimer, deadlineCountdown, actionWithDeadline, dailyWindow};

// Two of the five kinds above pass, so a generated pack of 40 directives would give 16 candidates
// for the active list.
bool hasNoDeadline(const OrderItem& item) { return item.durationType == instant || item.durationType == actionTimer; }

OrderPack heavyOrderPack(int number, const QDateTime& createdAt) {
    // The number counts from zero and the titles from one. The middle part of the version repeats
    // after seven packs.
    OrderPack pack{
        .title = QStringLiteral("Training Block %1").arg(number + 1),
        .description = QStringLiteral("Forty directives for week %1 of the long programme.").arg(number + 1),
        .author = DemoProfileWriter::kDirectorName,
        .version = QStringLiteral("1.%1.0").arg(number % 7),
        .createdAt = createdAt,
        .tags = {QStringLiteral("Programme"), QStringLiteral("Week %1").arg(number + 1)},
    };
    pack.orders.reserve(DemoProfileWriter::kHeavyPackDirectives);
    for (int i = 0; i < DemoProfileWriter::kHeavyPackDirectives; ++i) {
        // The pack number shifts the starting row: the first pack opens with row 0, the fourth
        // with row 3. Neighbouring packs therefore do not begin with the same directive.
        const HistorySample& sample = kHistorySamples[(number + i) % std::size(kHistorySamples)];
        const DurationType duration = kHeavyDurations[i % std::size(kHeavyDurations)];
        // Traced for pack 0 and i = 8: the title is "Cold Shower Reset 1.9", the kind
        // actionWithDeadline, the action 300 + 60 * 8 = 780 seconds and the deadline 60 + 15 * 0 =
        // 60 minutes. Actions reach 840 seconds at most, so they fit even the shortest deadline of
        // an hour. Kinds without an action or a deadline get 0, and one directive in six asks for
        // a note.
        pack.orders.append(OrderItem{
            .title = QStringLiteral("%1 %2.%3").arg(QString::fromUtf8(sample.title)).arg(number + 1).arg(i + 1),
            .description = QStringLiteral("Step %1 of the block: do it properly, then check it off.").arg(i + 1),
            .category = QString::fromUtf8(sample.category),
            .tier = sample.tier,
            .durationType = duration,
            .actionDurationSeconds =
                duration == actionTimer || duration == actionWithDeadline ? 300 + 60 * (i % 10) : 0,
            .durationMinutes = duration == deadlineCountdown || duration == actionWithDeadline ? 60 + 15 * (i % 8) : 0,
            .verificationType = i % 6 == 5 ? noteProof : honorCheck,
            .rewardTokens = sample.reward,
            .penaltyTokens = sample.penalty,
        });
    }
    return pack;
}

// The libraries, the active list and the schedule grown to the heavy
// profile's sizes, on top of everything the ordinary profile holds.
void addHeavyLibrariesOrdersAndRules(const Scene& scene, int scale) {
    const Timeline& time = scene.time;
    OrderEngine* engine = scene.services->engine();
    ScheduleService* schedule = scene.services->schedule();
    const PartnerContact& vale = scene.vale;
    const PartnerContact& sam = scene.sam;

    // Collects copies from the generated packs alone, across all of them, for use by the active
    // list and by the rules further down.
    QList<OrderItem> undated;
    for (int number = 0; number < DemoProfileWriter::kHeavyOrderPacks * scale; ++number) {
        // One pack a day from 60 days ago onwards, so pack 10 is dated 50 days back. Creation
        // dates stay in the past for up to 60 packs.
        const OrderPack pack = heavyOrderPack(number, time.day(60 - number, 20, 0));
        engine->addPack(pack);
        for (const OrderItem& item : pack.orders)
            if (hasNoDeadline(item))
                undated.append(item);
    }

    // Oldest first, a minute apart, so the newest ends up on top as it would in use.
    const int missing = DemoProfileWriter::kHeavyActiveOrders * scale - static_cast<int>(engine->activeOrders().size());
    for (int i = 0; i < missing; ++i) {
        // The first order is dated "missing" minutes ago and the last one minute ago. These times
        // run back past the played events, so this has to come after everything that relies on the
        // order of the list.
        scene.clock.set(time.now().addSecs(-60LL * (missing - i)));
        // Wraps around when more orders are wanted than there are candidates, so a directive may
        // be active more than once under different order ids.
        const OrderItem& item = undated.at(i % undated.size());
        if (i % 3 == 0)
            engine->assignOrder(item, fromDirector(vale));
        else
            engine->assignOrder(item);
    }

    // The loop above leaves the clock a minute behind; the rules are to be created at the present
    // moment.
    scene.clock.set(time.now());
    const QDate tomorrow = time.now().date().addDays(1);
    // Counts the rules that addSchedules has already made, so the total meets the target and not
    // the number added.
    const int rulesMissing =
        DemoProfileWriter::kHeavyScheduleRules * scale - static_cast<int>(schedule->rules().size());
    for (int i = 0; i < rulesMissing; ++i) {
        // Spreads first runs over a week from tomorrow, between 06:00 and 20:59. For i = 10 that
        // is three days after tomorrow at 16:10, since 70 minutes wrap to 10.
        const QDateTime first(tomorrow.addDays(i % 7), QTime(6 + i % 15, (i * 7) % 60), Qt::LocalTime);
        // Even numbers become self-draws and odd ones dispatches to sam. The dispatch windows open
        // at 16:00 at the latest and close at 19:30 at the earliest, so a window cannot end before
        // it starts.
        ScheduledOrderRule draft =
            i % 2 == 0
                ? ScheduledOrderRule{.title = QStringLiteral("Self-Draw %1").arg(i + 1),
                                     .targetType = ScheduleTargetType::playerSelfDraw,
                                     .timingMode = ScheduleTimingMode::specificTime,
                                     .frequency = i % 4 == 0 ? RepeatFrequency::daily : RepeatFrequency::weekly,
                                     .specificScheduledTime = first,
                                     .categoryFilter =
                                         QString::fromUtf8(kHistorySamples[i % std::size(kHistorySamples)].category),
                                     .minTier = 1,
                                     .maxTier = 3}
                : ScheduledOrderRule{.title = QStringLiteral("Check-in %1 for Sam").arg(i + 1),
                                     .targetType = ScheduleTargetType::directorDispatch,
                                     .timingMode = ScheduleTimingMode::randomWindow,
                                     .frequency = RepeatFrequency::weekly,
                                     .specificScheduledTime = first,
                                     .windowStartHour = 9 + i % 8,
                                     .windowStartMinute = 0,
                                     .windowEndHour = 18 + i % 4,
                                     .windowEndMinute = 30,
                                     .isSpecificOrder = true,
                                     .specificOrder = undated.at((i * 13) % undated.size()),
                                     .targetPartnerId = sam.id,
                                     .targetPartnerCode = sam.pairingCode,
                                     .targetPartnerName = sam.displayName};
        // Switches off rules 4, 9, 14 and so on. It is set on the draft, so the rule is stored
        // once, already disabled.
        draft.isEnabled = i % 5 != 4;
        schedule->addRule(ScheduledOrderRule::create(std::move(draft), time.now()));
    }
}

}  // namespace

// Returns false for a null store, one that holds any key, or a scale below 1, and then writes
// nothing. A later false leaves behind what was already saved, so another attempt needs an empty
// store again. The store has to outlive the task, which uses it up to its last step.
QCoro::Task<bool> DemoProfileWriter::write(PreferencesStore* store, DemoProfileOptions options) {
    if (!store || !store->keys().isEmpty() || options.scale < 1)
        co_return false;
    // Both guards are declared before the services, so they are destroyed after them on each way
    // out. They live in the coroutine's frame, which keeps the changed environment and the silent
    // backend in force across its suspensions.
    const OfflineRelayEnvironment offline;
    const QuietToasts quiet;
    const Timeline time(options.now);
    // The services see the days being played out, one event at a time.
    ManualClock clock(time.day(5, 21, 0));

    // The statistics as they stood before the days played out below; one
    // save, however long the history.
    {
        // A storage service of its own, gone before the others are created, so that they find
        // these statistics when they start.
        StorageService storage(store, &clock);
        // A requested history size counts as the total, so the ordinary entries come off it: 5000
        // asked for means 5000 less kHistoryEntries. A smaller request gives zero extra, not fewer
        // than usual, and without the heavy option the request is ignored.
        const int extraHistory =
            options.heavy
                ? qMax(0, options.historyEntries.value_or(kHeavyHistoryTotal * options.scale) - kHistoryEntries)
                : 0;
        if (!storage.saveUserStats(earlierStats(time, extraHistory)))
            co_return false;
    }

    // Held by pointer so that the services can be destroyed at a chosen point, before the store is
    // written to directly.
    auto services = std::make_unique<AppServices>(store, &clock);
    co_await services->start();
    // Set before any chat line is written, since outgoing lines copy the nickname as their sender
    // name.
    services->sync()->setNickname(kNickname);
    services->sync()->setAppRole(options.role);

    Scene scene{.time = time, .clock = clock, .services = services.get()};
    // The order of these calls matters. Partners give the contacts that later parts refer to, the
    // libraries give the directives and quests, and both sides must be played before the heavy
    // part tops up the active list and the rules.
    addPartners(scene, options.heavy);
    auto filling = fillLibraries(scene);
    co_await filling;
    auto playingPlayer = playPlayerDays(scene);
    co_await playingPlayer;
    auto playingDirector = playDirectorSide(scene);
    co_await playingDirector;
    addSchedules(scene);
    writeChat(scene, options.heavy, options.scale);
    if (options.heavy)
        addHeavyLibrariesOrdersAndRules(scene, options.scale);

    // The parts leave the clock at different moments. Bringing it to the present makes the closing
    // writes carry the time of the profile.
    clock.set(time.now());
    // The profile keeps automatic connection off; the mirrors and the role stay as stored.
    auto disconnecting = services->sync()->disconnect(true);
    co_await disconnecting;
    // Stopping writes whatever is still pending.
    services->stop();
    // Destroyed before the store is touched directly, so no service can still read or overwrite
    // the key written next.
    services.reset();

    if (!queuePairingRequest(store, pairingRequest()))
        co_return false;
    // Read again after the queue has been written, as its key is among the expected ones.
    const QStringList written = store->keys();
    for (const QString& key : expectedKeys())
        if (!written.contains(key))
            co_return false;
    co_return true;
}

// Meant for services already started on a written profile. It adds the pairing request if none is
// waiting and plays the Player's report again, with times counted from the given moment. Missing
// services make it return without doing anything.
QCoro::Task<void> DemoProfileWriter::applyLiveState(AppServices* services, QDateTime now) {
    if (!services || !services->sync() || !services->partners() || !services->engine())
        co_return;
    const Timeline time(now);
    PartnerService* partners = services->partners();

    // A request taken from the stored queue may already be there. A new one has another random
    // sender, so adding it regardless would show two requests under the same name.
    if (partners->pendingRequests().isEmpty())
        partners->addIncomingRequest(pairingRequest());

    std::optional<PartnerContact> player;
    // Found by display name because ids are random for each profile. Should two unblocked contacts
    // carry the name, the later one is used.
    for (const PartnerContact& contact : partners->unblockedContacts())
        if (contact.displayName == kPlayerName)
            player = contact;
    // Without the Player contact there is nobody to report for; the pairing request added above
    // stays.
    if (!player)
        co_return;
    SyncService* sync = services->sync();
    // Both lists are copied out before the report is handled, since handling it updates the same
    // mirror. Sending them back keeps the orders as they are while the figures and the pending
    // redemption are delivered.
    const QList<ActiveOrder> running = sync->orderLink()->mirrorOf(player->id).activeOrders;
    const QList<ActiveOrder> reviewing = sync->orderLink()->mirrorOf(player->id).reviewOrders;
    const QList<ActiveRedemption> requested = {playerRedemption(services->engine(), time.today(180))};
    const QDateTime reportedAt = time.today(5);
    const PartnerContact reporter = *player;
    auto receiving = receivePlayerReport(sync, reporter, running, reviewing, requested, reportedAt);
    co_await receiving;
}

QString DemoProfileWriter::demoPhotoBase64(int variant) {
    // Sky, sun and two hills: enough shape and colour to look like a photo at thumbnail size.
    static constexpr std::array<std::array<int, 3>, 3> kHues = {{{205, 35, 130}, {280, 20, 160}, {15, 45, 100}}};
    // Any variant maps to one of three palettes: 4 and -1 both give the second. The three hues are
    // the upper sky, the lower sky and the hills.
    const std::array<int, 3>& hues = kHues[static_cast<size_t>(qAbs(variant) % 3)];
    constexpr int kWidth = 360;
    constexpr int kHeight = 270;

    // A format without transparency, as JPEG stores none. The new image starts with undefined
    // pixels, so the sky has to cover its whole area.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor::fromHsv(hues[0], 160, 230));
    // The last stop lies at 0.7 * 270 = 189 pixels; below it the gradient continues in this
    // colour, mostly behind the hills.
    sky.setColorAt(0.7, QColor::fromHsv(hues[1], 110, 250));
    painter.fillRect(image.rect(), sky);

    QRadialGradient sun(kWidth * 0.7, kHeight * 0.35, 60);
    sun.setColorAt(0.0, QColor::fromHsv(50, 40, 255));
    sun.setColorAt(0.5, QColor::fromHsv(45, 140, 255, 200));
    // Fully transparent at a radius of 60, which is also the radius of the circle drawn, so the
    // sun fades into the sky without a rim.
    sun.setColorAt(1.0, QColor::fromHsv(40, 200, 255, 0));
    // Stays in force for the hills too, which would otherwise get an outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(kWidth * 0.7, kHeight * 0.35), 60, 60);

    for (int hill = 0; hill < 2; ++hill) {
        QPainterPath path;
        // The first hill starts at 270 * 0.62 = 167.4 and the second at 270 * 0.76 = 205.2. The
        // second is drawn later, lower and darker, and so appears to stand in front.
        const double base = kHeight * (0.62 + 0.14 * hill);
        path.moveTo(0, base);
        // The control point lies 70 pixels above the base, but the curve only bends towards it and
        // peaks about 38 pixels up. Its horizontal place moves from 108 to 216, so the two crests
        // do not line up.
        path.quadTo(kWidth * (0.3 + 0.3 * hill), base - 70, kWidth, base - 10);
        path.lineTo(kWidth, kHeight);
        path.lineTo(0, kHeight);
        path.closeSubpath();
        QLinearGradient ground(0, base - 70, 0, kHeight);
        ground.setColorAt(0.0, QColor::fromHsv(hues[2], 150, 170 - 50 * hill));
        ground.setColorAt(1.0, QColor::fromHsv(hues[2], 190, 70 - 20 * hill));
        painter.setBrush(ground);
        painter.drawPath(path);
    }
    // Painting has to be finished before the image is read for saving.
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // If no JPEG writer is available, the byte array stays empty and the function returns an empty
    // text, so callers get a message or proof without a picture rather than an error.
    image.save(&buffer, "JPEG", 82);
    // Base64 consists of ASCII characters only, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(bytes.toBase64());
}
