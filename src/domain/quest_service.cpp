/*
 * Runs multi-step quests: it keeps presets, custom quests and quest packs, drives a single active
 * run and pays its tokens through the order engine. Completing a step records it, pays its reward,
 * tells the partner link if a partner assigned the run, and moves on; the last step also pays the
 * bonus and files the run under the completed ones. Custom quests, packs and runs live in memory
 * and are written together to the preferences store. A change therefore first makes sure that the
 * stored state was read, because a save replaces it. Imports end in the same save functions as
 * edits.
 */
#include "domain/quest_service.h"

#include "core/security/encryption_helper.h"
#include "core/utils/json_read.h"
#include "core/utils/stored_list.h"
#include "core/utils/uuid.h"
#include "domain/order_engine.h"
#include "models/discipline_log_entry.h"
#include "platform/preferences_store.h"

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kSaveKey = QStringLiteral("quests");

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

template <typename T>
QString encodeList(const QList<T>& records) {
    return dumpJson(jsonwrite::records(records));
}

// Standard Base64 with its padding, nothing else: a text that merely happens
// to decode leniently is not taken for a shared pack.
bool isStrictBase64(const QString& text) {
    // Padded Base64 comes in groups of four characters, so "ab==" can pass and "ab=" cannot.
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('=')) {
            ++padding;
            continue;
        }
        const bool alphabet =
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/');
        // Once a "=" was seen, only more of them may follow: "ab=c" is refused here.
        if (!alphabet || padding > 0)
            return false;
    }
    // A group of four carries at least one byte, which takes two characters, so "a===" with three
    // signs is refused.
    return padding <= 2;
}

// Takes the parsed value so that decrypted and plain text share one check. An array or a bare
// number is valid JSON but no quest.
Json requireObject(Json json) {
    if (!json.is_object())
        throw JsonReadError("the text is not a JSON object");
    return json;
}

Json requireJsonObject(const QString& text) { return requireObject(parseJson(text)); }

// Without a narrative the field stays unset, which differs from an empty text. Minutes and seconds
// are separate arguments and neither is worked out from the other.
QuestStep presetStep(const char* id, qint64 orderIndex, const char* title, const char* description,
                     DurationType durationType, qint64 durationMinutes, qint64 actionDurationSeconds,
                     qint64 rewardTokens, bool hidden, const char* narrative = nullptr) {
    return QuestStep{
        .id = QString::fromUtf8(id),
        .orderIndex = orderIndex,
        .title = QString::fromUtf8(title),
        .description = QString::fromUtf8(description),
        .narrativeText = narrative ? std::optional(QString::fromUtf8(narrative)) : std::nullopt,
        .durationType = durationType,
        .durationMinutes = durationMinutes,
        .actionDurationSeconds = actionDurationSeconds,
        .rewardTokens = rewardTokens,
        .isHiddenUntilUnlocked = hidden,
    };
}

// Marks the quest as a preset without a creator. `steps` is taken by value and moved in.
Quest presetQuest(const char* id, const char* title, const char* description, const char* category, qint64 bonus,
                  QList<QuestStep> steps, const QDateTime& createdAt) {
    return Quest{
        .id = QString::fromUtf8(id),
        .title = QString::fromUtf8(title),
        .description = QString::fromUtf8(description),
        .category = QString::fromUtf8(category),
        .bonusTokensOnComplete = bonus,
        .steps = std::move(steps),
        .requiredEquipment = {},
        .createdAt = createdAt,
        .createdBy = std::nullopt,
        .isPreset = true,
    };
}

}  // namespace

// A null link is replaced by the built-in null link, so `_link` can be used without a check. Store
// and engine may be null and are tested where they are used. The clock has to be valid, as it is
// read right here.
QuestService::QuestService(PreferencesStore* store, OrderEngine* engine, QuestPartnerLink* link, Clock* clock,
                           QObject* parent)
    : QObject(parent), _store(store), _engine(engine), _link(link ? link : &_nullLink), _clock(clock) {
    _saver.shareTurnOf(_store);
    // Presets are built anew at each start and are not part of what is saved, so their creation
    // date is the time of this start.
    _presetQuests = _initPresets(_clock->now());
    // Loading is not waited for: the stored quests arrive with an announcement.
    QTimer::singleShot(0, this, [this] {
        // A call made before the event loop got here may have loaded the state already. Reading
        // again would put the stored lists over changes made since.
        if (_loaded)
            return;
        _loadFromStorage();
        emit changed();
    });
}

QuestService::~QuestService() = default;

QList<Quest> QuestService::_initPresets(const QDateTime& createdAt) {
    using enum DurationType;
    // The ids need to stay stable, because a custom quest with a preset's id takes that preset's
    // place in allQuests. Step rewards and the bonus add up: the morning quest pays 5 + 8 + 7 for
    // its steps and 20 at the end, 40 in all.
    return {
        presetQuest("preset-morning-gauntlet", "Morning Discipline Protocol",
                    "A 3-stage morning awakening ritual focused on posture, mindfulness, and ready submission.",
                    "Morning Ritual", 20,
                    {presetStep("m-step-1", 1, "Hydrate & Attention Stance",
                                "Drink a full glass of cold water and stand at perfect attention with shoulders "
                                "back for 2 minutes.",
                                actionTimer, 0, 120, 5, false,
                                "Clearing the fog of sleep. Stand tall and ready for directives."),
                     presetStep("m-step-2", 2, "Spine & Posture Conditioning",
                                "Hold a kneeling or seated spine-erect posture for 5 minutes without slouching or "
                                "fidgeting.",
                                actionTimer, 5, 300, 8, false, "Cultivating stillness and physical discipline."),
                     presetStep("m-step-3", 3, "Daily Intent & Affirmation",
                                "Reflect on your commitment to compliance today. Submit a brief text check-in or "
                                "honor confirmation.",
                                instant, 0, 0, 7, false, "Protocol complete. You are calibrated for obedience.")},
                    createdAt),
        presetQuest(
            "preset-core-endurance", "Core & Endurance Trial",
            "A rigorous 4-step physical gauntlet testing muscular endurance, stillness, and grit.", "Fitness Gauntlet",
            30,
            {presetStep("c-step-1", 1, "Plank Hold Induction",
                        "Hold a standard forearm plank with a straight line from heels to head for 60 "
                        "seconds.",
                        actionTimer, 0, 60, 8, false),
             presetStep("c-step-2", 2, "Wall-Sit Endurance",
                        "Back flat against the wall, thighs parallel to the ground. Hold for 90 seconds.", actionTimer,
                        0, 90, 10, true),
             presetStep("c-step-3", 3, "Controlled Calisthenics",
                        "Perform 20 slow, deliberate pushups or squats with strict form.", instant, 0, 0, 10, true),
             presetStep("c-step-4", 4, "Post-Exertion Stillness",
                        "Assume kneeling posture. Regulate your breathing back to normal in complete "
                        "silence for 3 minutes.",
                        actionTimer, 3, 180, 12, true)},
            createdAt),
        presetQuest("preset-evening-surrender", "Evening Surrender Routine",
                    "A 3-step evening wind-down protocol ensuring order, tidiness, and compliance before rest.",
                    "Evening Protocol", 25,
                    {presetStep("e-step-1", 1, "Quarters & Space Tidiness",
                                "Clear all clutter from your immediate workspace or bedroom. Leave everything "
                                "clean and ordered.",
                                deadlineCountdown, 10, 0, 8, false),
                     presetStep("e-step-2", 2, "Equipment & Gear Maintenance",
                                "Inspect, clean, and neatly secure all active gear and disciplinary equipment.",
                                instant, 0, 0, 8, false),
                     presetStep("e-step-3", 3, "Evening Compliance Log",
                                "Acknowledge all accomplishments and directives completed today. Prepare for "
                                "restful submission.",
                                instant, 0, 0, 9, false)},
                    createdAt),
    };
}

// ---- Library

QList<Quest> QuestService::allQuests() const {
    // Presets go in first and custom quests second, and a repeated id overwrites the earlier quest
    // at its place. A custom quest with the id "preset-core-endurance" thus appears second, where
    // the preset stood, and each id is listed once.
    QList<Quest> quests;
    QHash<QString, qsizetype> placeById;
    auto put = [&](const Quest& quest) {
        const auto place = placeById.constFind(quest.id);
        if (place != placeById.constEnd()) {
            quests[*place] = quest;
            return;
        }
        placeById.insert(quest.id, quests.size());
        quests.append(quest);
    };
    for (const Quest& quest : _presetQuests)
        put(quest);
    for (const Quest& quest : _customQuests)
        put(quest);
    return quests;
}

// Replaces the custom quest with the same id in place, or appends a new one. The coroutine never
// suspends, so the change is saved and announced by the time the call returns.
QCoro::Task<> QuestService::saveCustomQuest(Quest quest) {
    // Without this, a call made before the deferred load would save a nearly empty list over the
    // stored quests.
    _ensureLoaded();
    const auto existing = std::find_if(_customQuests.begin(), _customQuests.end(),
                                       [&](const Quest& custom) { return custom.id == quest.id; });
    if (existing != _customQuests.end())
        *existing = std::move(quest);
    else
        _customQuests.append(std::move(quest));
    _saveToStorage();
    emit changed();
    co_return;
}

// Touches custom quests only. If the deleted one stood in for a preset, that preset shows up again
// in allQuests. A run already started goes on with its own copy of the quest.
QCoro::Task<> QuestService::deleteCustomQuest(QString questId) {
    _ensureLoaded();
    _customQuests.removeIf([&](const Quest& quest) { return quest.id == questId; });
    _saveToStorage();
    emit changed();
    co_return;
}

QCoro::Task<> QuestService::saveQuestPack(QuestPack pack) {
    _ensureLoaded();
    for (const Quest& quest : pack.quests) {
        // A quest whose id is already known is left as it is, so importing a pack again does not
        // undo edits to its quests. The pack record below, in contrast, is replaced by the new
        // version.
        const bool known = std::any_of(_customQuests.cbegin(), _customQuests.cend(),
                                       [&](const Quest& custom) { return custom.id == quest.id; });
        if (!known)
            _customQuests.append(quest);
    }
    const auto existing = std::find_if(_questPacks.begin(), _questPacks.end(),
                                       [&](const QuestPack& saved) { return saved.id == pack.id; });
    if (existing != _questPacks.end())
        *existing = std::move(pack);
    else
        _questPacks.append(std::move(pack));
    _saveToStorage();
    emit changed();
    co_return;
}

// Removes the pack record only. The quests that came with it were copied into the custom list and
// stay there until they are deleted one by one.
QCoro::Task<> QuestService::deleteQuestPack(QString packId) {
    _ensureLoaded();
    _questPacks.removeIf([&](const QuestPack& pack) { return pack.id == packId; });
    _saveToStorage();
    emit changed();
    co_return;
}

// ---- The run

void QuestService::startQuest(const Quest& quest, std::optional<QString> assignerCode,
                              std::optional<QString> assignerName) {
    _ensureLoaded();
    // A quest without steps could never complete: it is not started.
    if (quest.steps.isEmpty())
        return;
    // Takes the place of a run still in progress, which is dropped without being filed under the
    // completed ones.
    _activeQuest = ActiveQuest{
        .quest = quest,
        .startedAt = _clock->now(),
        .assignedByPartnerName = std::move(assignerName),
        .assignedByPartnerCode = std::move(assignerCode),
    };
    // The lambda encodes the state at the moment it runs, not as it is now, so changes made until
    // then are written too.
    _saver.schedule(kSaveKey, [this] { _saveToStorage(); });
    emit changed();
}

// Tokens paid for finished steps are kept, and the partner is not told. With no run set, the save
// removes the stored one. This also clears a finished run.
QCoro::Task<> QuestService::abandonActiveQuest() {
    _ensureLoaded();
    _activeQuest.reset();
    _saveToStorage();
    emit changed();
    co_return;
}

// Carries one step from proof to payment, report and advance. Without a run, or with a finished
// one, it does nothing. A failure thrown here travels in the task and reaches a caller that awaits
// it.
QCoro::Task<> QuestService::completeCurrentStep(std::optional<QString> proofText) {
    _ensureLoaded();
    if (!_activeQuest || _activeQuest->isCompleted ||
        _activeQuest->currentStepIndex >= _activeQuest->quest.steps.size())
        co_return;
    ActiveQuest& run = *_activeQuest;
    const qsizetype index = run.currentStepIndex;
    // A stored run may carry any index; one that points before the first step
    // or at a missing progress entry cannot advance (it can be abandoned).
    if (index < 0 || index >= run.stepProgress.size())
        throw std::out_of_range("the quest run has no progress entry for its current step");

    const QuestStep step = run.quest.steps[index];
    const qsizetype totalSteps = run.quest.steps.size();
    // The index counts from 0 and the number in texts from 1. The step number is also the index of
    // the next step, which the advance below makes use of.
    const qint64 stepNumber = index + 1;
    const QDateTime now = _clock->now();

    // Replaces the progress entry as a whole, so nothing from an earlier state of it survives.
    run.stepProgress[index] = ActiveQuestStepProgress{
        .stepId = step.id,
        .isCompleted = true,
        .completedAt = now,
        .proofText = std::move(proofText),
        .proofImagePath = std::nullopt,
        .tokensAwarded = step.rewardTokens,
    };

    // A step without a reward leaves no entry in the token history; its completion is still
    // recorded in the run.
    if (step.rewardTokens > 0) {
        _payReward(
            run, step.rewardTokens,
            // One fill for all markers: a title holding "%1" stays as written.
            QStringLiteral("Completed Quest Step %1: %2").arg(QString::number(stepNumber), quoted(step.title)),
            QStringLiteral("[Quest: %1] Step %2: %3").arg(run.quest.title, QString::number(stepNumber), step.title), 1,
            QStringLiteral("Quest step verified"));
    }

    // The partner's code decides, not the name: a run started with only a name is not reported.
    const bool reported = run.assignedByPartnerCode.has_value();
    if (reported) {
        Json payload = Json::object();
        payload["questId"] = jsonwrite::text(run.quest.id);
        payload["questTitle"] = jsonwrite::text(run.quest.title);
        // Sent counting from 0, unlike the step number in the log texts.
        payload["stepIndex"] = qint64(index);
        payload["stepTitle"] = jsonwrite::text(step.title);
        payload["totalSteps"] = qint64(totalSteps);
        payload["tokensAwarded"] = step.rewardTokens;
        payload["senderName"] = jsonwrite::text(_senderName());
        _report(kStepCompletedMessage, std::move(payload));
    }

    // In a quest of three steps, index 0 gives number 1 and the run moves to index 1; index 2
    // gives number 3, which is not below 3, so the run is finished.
    if (stepNumber < totalSteps) {
        run.currentStepIndex = stepNumber;
    } else {
        // The finished run stays in `_activeQuest` with this flag set, and the check at the top
        // turns further calls away. It goes when a new quest starts or it is abandoned.
        run.isCompleted = true;
        run.completedAt = now;
        const qint64 bonus = run.quest.bonusTokensOnComplete;
        // Comes on top of the last step's own reward, as a second payment with its own history
        // entry.
        if (bonus > 0) {
            _payReward(run, bonus, QStringLiteral("Conquered Full Quest: %1").arg(quoted(run.quest.title)),
                       QStringLiteral("🏆 [QUEST CONQUERED] %1").arg(run.quest.title), 3,
                       QStringLiteral("Full quest chain completed"));
        }
        // Copies the run, so the completion flag and time have to be set before this line.
        _completedQuests.prepend(run);
        // For the last step the partner gets two messages, first the one for the step and then
        // this one for the quest.
        if (reported) {
            Json payload = Json::object();
            payload["questId"] = jsonwrite::text(run.quest.id);
            payload["questTitle"] = jsonwrite::text(run.quest.title);
            payload["totalSteps"] = qint64(totalSteps);
            payload["bonusTokens"] = bonus;
            payload["senderName"] = jsonwrite::text(_senderName());
            _report(kQuestCompletedMessage, std::move(payload));
        }
    }

    // A single save at the end covers the progress, the new index and, after the last step, the
    // completed list.
    _saveToStorage();
    emit changed();
}

// Makes two history entries for one payment: adjustTokens writes a general one with `reason`, and
// the second names the quest and carries its category. Without an engine nothing is paid and the
// run goes on.
void QuestService::_payReward(const ActiveQuest& run, qint64 tokens, const QString& reason, const QString& historyTitle,
                              qint64 tier, const QString& historyReason) {
    if (!_engine)
        return;
    _engine->adjustTokens(tokens, reason);
    // Above the adjustment's own entry, and in time for the statistics save
    // that the adjustment started: that save writes both.
    _engine->prependHistoryEntry(DisciplineLogEntry{
        .id = newUuid(),
        .orderTitle = historyTitle,
        .category = run.quest.category,
        .tier = tier,
        .tokenDelta = tokens,
        .isSuccess = true,
        .reason = historyReason,
        .timestamp = _clock->now(),
    });
}

void QuestService::_report(const QString& type, Json payload) {
    // A report never fails the step; the link keeps its own failures.
    try {
        // The task is not awaited, so a slow send does not hold up the step. The catch covers what
        // the call itself throws.
        _link->sendQuestReport(type, std::move(payload));
    } catch (...) {
    }
}

QString QuestService::_senderName() const {
    // A device without a nickname still has to sign its reports with something readable.
    const QString name = _link->nickname();
    return name.isEmpty() ? QStringLiteral("Player") : name;
}

// ---- Export and import

QString QuestService::exportQuest(const Quest& quest, const QString& password) const {
    // A password of blanks counts as none and gives plain JSON. Any other is trimmed before
    // encrypting, which _openEncrypted relies on when it tries the trimmed form.
    const QString json = dumpJson(quest.toJson());
    const QString key = password.trimmed();
    return key.isEmpty() ? json : EncryptionHelper::encryptString(json, key);
}

QString QuestService::exportQuestPack(const QuestPack& pack, const QString& password) const {
    const QString json = dumpJson(pack.toJson());
    const QString key = password.trimmed();
    return key.isEmpty() ? json : EncryptionHelper::encryptString(json, key);
}

Json QuestService::_openEncrypted(const QString& text, const QString& password) const {
    // Exports encrypt under the trimmed password, so the password typed at
    // export opens the file whether or not it had blanks around it.
    QStringList candidates{password};
    // The password as typed goes first. For " abc " the second try is "abc"; for "abc" both would
    // be the same, so only one is made.
    if (password.trimmed() != password)
        candidates.append(password.trimmed());
    // The cipher carries no check of its own: about one wrong password in 256
    // passes the padding test and yields noise. A password opens the text only
    // when what it yields reads as JSON.
    for (const QString& candidate : candidates) {
        // A failed decryption and unreadable JSON mean the same here: this candidate does not fit,
        // try the next.
        try {
            return parseJson(EncryptionHelper::decryptString(text, candidate));
        } catch (const std::exception&) {
            continue;
        }
    }
    // Reached when no candidate gave JSON. Whether the JSON is an object is left to the caller, so
    // a right password on the wrong kind of text gets a different error.
    throw EncryptionError("the password does not open this text");
}

// Accepts a single quest or a whole pack and returns the quest to show. With a password the text
// is always taken as encrypted; there is no second try as plain JSON.
QCoro::Task<Quest> QuestService::importQuestFromJson(QString text, std::optional<QString> password) {
    text = text.trimmed();
    // A password of blanks only exports plain text, so it imports plain text too.
    const Json json = password && !password->trimmed().isEmpty() ? requireObject(_openEncrypted(text, *password))
                                                                 : requireJsonObject(text);

    // An array under "quests" marks a pack. If the key holds something else, the text is read as a
    // single quest.
    const Json* quests = jsonread::find(json, "quests");
    if (quests && quests->is_array()) {
        QuestPack pack = QuestPack::fromJson(json, _clock->now());
        // What is needed after the save is copied first, because the pack is moved into
        // saveQuestPack.
        const QString title = pack.title;
        const QString description = pack.description;
        const std::optional<Quest> first = pack.quests.isEmpty() ? std::nullopt : std::optional(pack.quests.first());
        auto saving = saveQuestPack(std::move(pack));
        co_await saving;
        if (first)
            co_return *first;
        // An empty pack still names what was imported; this quest is stored nowhere.
        co_return Quest{.title = title, .description = description, .createdAt = _clock->now()};
    }

    // The quest is read completely before anything is saved, so an error while reading leaves the
    // library unchanged.
    Quest quest = Quest::fromJson(json, _clock->now());
    auto saving = saveCustomQuest(quest);
    co_await saving;
    co_return quest;
}

// Whenever a check fails it hands back the text it was given. The caller then parses that text and
// reports the error, so no separate failure path is needed.
QString QuestService::_decodeBase64Json(const QString& text) {
    if (!isStrictBase64(text))
        return text;
    const auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return text;
    // In stateless mode a character cut off at the end counts as an error instead of being held
    // back for more input, so truncated data is not accepted.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(*bytes);
    if (utf8.hasError() || !decoded.startsWith(QLatin1Char('{')))
        return text;
    return decoded;
}

QCoro::Task<QuestPack> QuestService::importQuestPack(QString text) {
    // Trimming comes first because both the prefix tests and the length check for Base64 would
    // trip over a stray line break.
    text = text.trimmed();
    // JSON that starts with {" turns into Base64 starting with "ey". Text that opens with a brace
    // is taken as JSON directly.
    if (text.startsWith(QLatin1String("ey")) || !text.startsWith(QLatin1Char('{')))
        text = _decodeBase64Json(text);
    QuestPack pack = QuestPack::fromJson(requireJsonObject(text), _clock->now());
    auto saving = saveQuestPack(pack);
    co_await saving;
    co_return pack;
}

// ---- Persistence

void QuestService::_ensureLoaded() {
    // Makes the load happen once, whichever comes first: the deferred timer or a call that changes
    // something.
    if (!_loaded)
        _loadFromStorage();
}

void QuestService::_loadFromStorage() {
    // Set before reading and also without a store, so the load is never tried twice and later
    // changes in memory are not overwritten.
    _loaded = true;
    if (!_store)
        return;
    // Entry by entry: a bad entry costs itself only, and the raw text is kept
    // aside under "<key>_unreadable" before the next save replaces it.
    // A stored record without its date takes the time it was read at.
    const QDateTime now = _clock->now();
    const auto custom = storedlist::read<Quest>(*_store, kCustomQuestsKey,
                                                [&now](const Json& json) { return Quest::fromJson(json, now); });
    // The list in memory is replaced only by one that was present and readable; otherwise it stays
    // as it is.
    if (custom.present && !custom.unreadable)
        _customQuests = custom.entries;
    const auto packs = storedlist::read<QuestPack>(*_store, kQuestPacksKey,
                                                   [&now](const Json& json) { return QuestPack::fromJson(json, now); });
    if (packs.present && !packs.unreadable)
        _questPacks = packs.entries;

    // The active run is a single record, so there are no entries to rescue from it. If it cannot
    // be read, its text is set aside and the service starts without a run.
    if (const std::optional<QString> raw = storedlist::readText(*_store, kActiveQuestKey)) {
        try {
            _activeQuest = ActiveQuest::fromJson(requireJsonObject(*raw), now);
        } catch (const std::exception&) {
            storedlist::keepUnreadableCopy(*_store, kActiveQuestKey, *raw);
        }
    }

    const auto completed = storedlist::read<ActiveQuest>(
        *_store, kCompletedQuestsKey, [&now](const Json& json) { return ActiveQuest::fromJson(json, now); });
    if (completed.present && !completed.unreadable)
        _completedQuests = completed.entries;
}

bool QuestService::_saveToStorage() {
    // Writes four keys in a fixed order and stops at the first failure, so the keys after it keep
    // their older values. Without a store it returns false and the state lives in memory only.
    if (!_store)
        return false;
    // Each write encodes the state of the moment, so overlapping saves end
    // with the latest state.
    if (!_store->setString(kCustomQuestsKey, encodeList(_customQuests)))
        return false;
    if (!_store->setString(kQuestPacksKey, encodeList(_questPacks)))
        return false;
    // With no active run the key is removed rather than left alone; otherwise an abandoned quest
    // would be back after the next start.
    const bool activeWritten = _activeQuest ? _store->setString(kActiveQuestKey, dumpJson(_activeQuest->toJson()))
                                            : _store->remove(kActiveQuestKey);
    if (!activeWritten)
        return false;
    return _store->setString(kCompletedQuestsKey, encodeList(_completedQuests));
}
