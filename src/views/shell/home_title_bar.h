#pragma once

#include "link/sync_service.h"
#include "views/shell/app_role.h"

#include <QWidget>

class ElidedLabel;
class IconLabel;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

// The home screen's title bar: the role badge that swaps the role, the role's
// title, the link button showing the link's state, and the panic button.
class HomeTitleBar : public QWidget {
    Q_OBJECT
public:
    static const QColor directorPurple;
    static const QColor linkConnectedGreen;
    static const QColor linkConnectingAmber;
    static const QColor linkIdleGrey;
    static const QColor panicAmber;

    explicit HomeTitleBar(QWidget* parent = nullptr);

    void setRole(AppRole role);
    // The role's title: every tab's page carries its own heading below.
    QString titleShown() const { return titleFor(_role); }
    void setLinkStatus(ConnectionStatus status, const QString& message);
    // The link's status text as the button's tooltip: with no partner paired
    // nothing is end-to-end encrypted yet, so it claims no encryption.
    static QString linkTooltip(const QString& statusMessage, bool partnerPaired);

    // The icon name and colour the link button shows for a status.
    static QString linkIconName(ConnectionStatus status);
    static QColor linkIconColour(ConnectionStatus status);
    static QString titleFor(AppRole role);
    QString linkIconShown() const { return _linkIcon; }

signals:
    void roleBadgeClicked();
    void linkClicked();
    void panicClicked();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _restyle();
    // The role badge's colour in the theme in force.
    QColor _badgeColour() const;
    void _placeTitle();

    QGridLayout* _layout = nullptr;
    bool _titleBelow = false;
    AppRole _role = AppRole::player;
    ConnectionStatus _status = ConnectionStatus::disconnected;
    QString _linkIcon;
    QPushButton* _roleBadge = nullptr;
    IconLabel* _roleIcon = nullptr;
    QLabel* _roleText = nullptr;
    IconLabel* _swapIcon = nullptr;
    ElidedLabel* _title = nullptr;
    QToolButton* _linkButton = nullptr;
    QToolButton* _panicButton = nullptr;
    bool _restyling = false;
};
