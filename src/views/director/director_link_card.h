#pragma once

#include "widgets/card.h"

#include <QList>
#include <QPair>
#include <QString>

class AppServices;
class LabelledComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
struct DirectorDashboardSnapshot;

// The dashboard's top card: the link's state and the active partner's
// balance, the link controls, and the choice of the active submissive.
// objectNames: "linkStatusBadge" (opens the pairing page), "linkStatusCaption",
// "linkStatusTitle", "linkBalanceLine", "linkRefresh", "linkDisconnect",
// "linkQueueMenu", "queueManagementMenu" (its actions "clear_active",
// "clear_reviews", "purge_all"), "activeSubmissiveSelector", "activeSubmissiveChat".
class DirectorLinkCard : public Card {
    Q_OBJECT
public:
    DirectorLinkCard(AppServices* services, QWidget* parent = nullptr);

    void update(const DirectorDashboardSnapshot& snapshot);

    LabelledComboBox* selector() const { return _selector; }
    QMenu* queueMenu() const { return _queueMenu; }

    static inline const QString kSelfEntry = QStringLiteral("Myself (This Device)");

signals:
    void chatRequested();
    void pairingRequested();
    void queueActionChosen(const QString& value);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _choose(int index);
    // The link icon in the accent of the state; the theme in force colours it when drawn.
    void _applyBadgeIcon();
    void _restyleBadge();
    void _requestState();
    void _disconnect();
    void _placeButtons();

    AppServices* _services;
    QHBoxLayout* _top;
    QHBoxLayout* _buttonsBelow;
    QToolButton* _badge;
    QLabel* _title;
    QLabel* _balance;
    QToolButton* _refresh;
    QToolButton* _disconnectButton;
    QToolButton* _menuButton;
    QMenu* _queueMenu;
    LabelledComboBox* _selector;
    QPushButton* _chat;
    bool _connected = false;
    // The entries the selector shows now (value, text), so an update that
    // changes nothing leaves an open list alone.
    QList<QPair<QString, QString>> _entries;
};
