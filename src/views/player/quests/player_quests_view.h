#pragma once

#include <QWidget>

class AppServices;

// The Player's "Quests" tab: the running quest with its steps, or the empty state.
class PlayerQuestsView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerQuestsView(AppServices* services, QWidget* parent = nullptr);

private:
    AppServices* _services;
};
