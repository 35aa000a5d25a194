#pragma once

#include <QWidget>

class AppServices;

// The Director's "Quests" tab: quest packs and quests, their editors and dispatch.
class QuestStudioView : public QWidget {
    Q_OBJECT
public:
    explicit QuestStudioView(AppServices* services, QWidget* parent = nullptr);

private:
    AppServices* _services;
};
