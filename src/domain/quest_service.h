#pragma once

#include "core/utils/deferred_saver.h"
#include "domain/quest_partner_link.h"
#include "models/active_quest.h"
#include "models/quest.h"
#include "models/quest_pack.h"
#include "platform/clock.h"
#include "platform/store_keys.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class OrderEngine;
class PreferencesStore;

// Everything about quests on one device: the built-in quests, the quests and
// packs the Director made or imported, the Player's run and finished runs.
//
// The stored state is loaded on the first event-loop turn after construction
// (until then only the built-in quests are known). Every operation that changes
// state loads it first if that has not happened yet, so an early change never
// overwrites what was stored. Operations make all their changes before they
// save; the waiting saves write the four keys at once, then announce.
class QuestService : public QObject {
    Q_OBJECT
public:
    static inline const QString kCustomQuestsKey = storekeys::customQuests.text();
    static inline const QString kQuestPacksKey = storekeys::questPacks.text();
    static inline const QString kActiveQuestKey = storekeys::activeQuest.text();
    static inline const QString kCompletedQuestsKey = storekeys::completedQuests.text();

    static inline const QString kStepCompletedMessage = QStringLiteral("questStepCompleted");
    static inline const QString kQuestCompletedMessage = QStringLiteral("questCompleted");

    // `engine` pays the rewards; `link` reports partner-assigned runs (none:
    // nothing is reported).
    QuestService(PreferencesStore* store, OrderEngine* engine, QuestPartnerLink* link = nullptr,
                 Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~QuestService() override;

    // ---- State.
    // The three built-in quests, built anew at every start and never stored.
    const QList<Quest>& presetQuests() const { return _presetQuests; }
    // Saved from the editor, imported, or taken over from saved packs.
    const QList<Quest>& customQuests() const { return _customQuests; }
    // The built-in quests, then the custom ones; a custom quest with the id of
    // an earlier one takes its place.
    QList<Quest> allQuests() const;
    QList<QuestPack> questPacks() const { return _questPacks; }
    // A finished run stays here until another quest starts or it is abandoned.
    const std::optional<ActiveQuest>& activeQuest() const { return _activeQuest; }
    // Newest first.
    const QList<ActiveQuest>& completedQuests() const { return _completedQuests; }
    bool hasLoaded() const { return _loaded; }

    // ---- The Player's run.
    // Replaces any run (a replaced run is not kept anywhere); starts the save
    // without waiting, then announces. A partner's dispatch gives its code and name.
    void startQuest(const Quest& quest, std::optional<QString> assignerCode = std::nullopt,
                    std::optional<QString> assignerName = std::nullopt);
    // Completes the current step: pays its reward, reports it when a partner
    // assigned the run, and on the last step completes the run and pays the
    // bonus. Nothing happens without a runnable step. Throws std::out_of_range,
    // changing nothing, when the run has no progress entry for the step.
    QCoro::Task<> completeCurrentStep(std::optional<QString> proofText = std::nullopt);
    QCoro::Task<> abandonActiveQuest();

    // ---- The library.
    QCoro::Task<> saveCustomQuest(Quest quest);
    // Built-in quests cannot be removed.
    QCoro::Task<> deleteCustomQuest(QString questId);
    // Also takes over the pack's quests whose ids no custom quest has yet.
    QCoro::Task<> saveQuestPack(QuestPack pack);
    // The pack's quests stay among the custom quests.
    QCoro::Task<> deleteQuestPack(QString packId);

    // ---- Files and shared packs.
    // Compact JSON text, or its encryption under the password without its
    // surrounding blanks when that is not empty.
    QString exportQuest(const Quest& quest, const QString& password = {}) const;
    QString exportQuestPack(const QuestPack& pack, const QString& password = {}) const;
    // A quest pack (a top-level "quests" list) or one quest, decrypted first
    // when a password is given; stores what it read. Throws EncryptionError or
    // JsonReadError, storing nothing.
    QCoro::Task<Quest> importQuestFromJson(QString text, std::optional<QString> password = std::nullopt);
    // A pack shared through chat: JSON text, or the Base64 of it.
    QCoro::Task<QuestPack> importQuestPack(QString text);

    // For the link: a partner reported progress on a quest this device gave.
    void announceChange() { emit changed(); }

signals:
    void changed();

private:
    static QList<Quest> _initPresets(const QDateTime& createdAt);
    static QString _decodeBase64Json(const QString& text);

    void _ensureLoaded();
    void _loadFromStorage();
    // True when every key was written; the first failure ends the save.
    bool _saveToStorage();

    void _payReward(const ActiveQuest& run, qint64 tokens, const QString& reason, const QString& historyTitle,
                    qint64 tier, const QString& historyReason);
    void _report(const QString& type, Json payload);
    QString _senderName() const;
    Json _openEncrypted(const QString& text, const QString& password) const;

    PreferencesStore* _store;
    OrderEngine* _engine;
    QuestPartnerLink* _link;
    NullQuestPartnerLink _nullLink;
    Clock* _clock;

    QList<Quest> _presetQuests;
    QList<Quest> _customQuests;
    QList<QuestPack> _questPacks;
    std::optional<ActiveQuest> _activeQuest;
    QList<ActiveQuest> _completedQuests;
    bool _loaded = false;

    // Last, so it is destroyed first and its final flush still sees the state.
    DeferredSaver _saver;
};
