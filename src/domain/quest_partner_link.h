#pragma once

#include "core/utils/json.h"

#include <QString>

#include <QCoro/QCoroTask>

// What the quest service needs of the partner link: reporting the progress of
// a run that a partner assigned. The link builds the envelope, so the quest
// service stays independent of the message records.
class QuestPartnerLink {
public:
    virtual ~QuestPartnerLink() = default;

    // The name this device goes by with its partners; may be empty.
    virtual QString nickname() const = 0;

    // Publishes a partner message of `type` (the value name of the message
    // type, "questStepCompleted" or "questCompleted") with `payload` as it
    // stands, from this device's id, to the own topic or the local socket the
    // way every own-topic publication goes. True once it was handed over.
    // The quest service starts it and does not wait; a failed send stays
    // inside the link and must not throw.
    virtual QCoro::Task<bool> sendQuestReport(QString type, Json payload) = 0;
};

// Stands in until a link is wired: no name, nothing is sent.
class NullQuestPartnerLink final : public QuestPartnerLink {
public:
    QString nickname() const override { return {}; }
    QCoro::Task<bool> sendQuestReport(QString, Json) override { co_return false; }
};
