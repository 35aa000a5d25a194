#pragma once

#include "domain/quest_partner_link.h"

#include <QPointer>

class SyncService;

// The quest service's way to the partner link: its progress reports become
// real partner messages of the link service. Made before the link service
// exists (the quest service takes it at construction) and pointed at it
// once it does; until then, and after it is gone, nothing is sent.
class SyncQuestLink final : public QuestPartnerLink {
public:
    explicit SyncQuestLink(SyncService* sync = nullptr);
    void setSyncService(SyncService* sync);

    QString nickname() const override;
    QCoro::Task<bool> sendQuestReport(QString type, Json payload) override;

private:
    QPointer<SyncService> _sync;
};
