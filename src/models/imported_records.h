#pragma once

#include "core/utils/json.h"
#include "models/order_pack.h"
#include "models/quest.h"
#include "models/quest_pack.h"
#include "models/reward_pack.h"

#include <stdexcept>

// An import that is refused as a whole; what() is the notice shown to the user
// ("An order pack holds at most 1,000 directives; this one has 20,000.").
class ImportRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What every import of a pack or quest (a file, the clipboard, a pack in chat)
// makes of the JSON object before it is installed. A file is taken whole or
// not at all:
// - its kind is checked: an order pack holds "orders", a reward pack "rewards";
//   a file of another kind is refused with its kind named;
// - its size is bounded (the limits below), so no file can flood the library
//   or the screens that list it;
// - an id that is empty or repeated within the file is drawn afresh, so every
//   action on one of its records acts on that record alone;
// - its figures are bounded as the editors bound them: token rewards,
//   penalties, costs and bonuses below 0 read as 0, a tier outside 1–5 as the
//   nearest of them, an action at least 1 second, a deadline or a step at
//   least 1 minute where the timing runs them (an instant directive keeps
//   its figures as written).
// A wrong kind or a passed limit throws ImportRefused; a value of the wrong
// JSON kind throws JsonReadError as the records' readers do. Pure functions,
// safe on any thread.
namespace importedrecords {

inline constexpr qsizetype kMaxDirectives = 1000;
inline constexpr qsizetype kMaxRewards = 1000;
inline constexpr qsizetype kMaxQuests = 500;
inline constexpr qsizetype kMaxSteps = 100;

inline constexpr qint64 kShortestActionSeconds = 1;
inline constexpr qint64 kShortestMinutes = 1;

OrderPack orderPack(const Json& object);
RewardPack rewardPack(const Json& object);
// A quest file; an object of an order pack reads as a quest of no steps (which
// cannot be started), one of a reward pack is refused. A missing date takes `now`.
Quest quest(const Json& object, const QDateTime& now);
QuestPack questPack(const Json& object, const QDateTime& now);

// The same bounds for a record that is already read (a pack in chat, a
// record built elsewhere); ids are made unique within the record.
OrderPack bounded(OrderPack pack);
RewardPack bounded(RewardPack pack);
Quest bounded(Quest quest);
QuestPack bounded(QuestPack pack);
OrderItem bounded(OrderItem item);
RewardItem bounded(RewardItem item);
QuestStep bounded(QuestStep step);

// "a reward pack", "a quest pack", "a quest", "an order pack", or none when
// the object shows no kind.
QString kindOf(const Json& object);

}  // namespace importedrecords
