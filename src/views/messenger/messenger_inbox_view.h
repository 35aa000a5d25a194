#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class AppServices;
class Chip;
class CountBadge;
class InboxContactDelegate;
class InboxContactModel;
class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;
class TintedBox;

// The "Chat" tab: every partner contact as a conversation row with its newest
// message, its unread count and its role or blocked state; the filters All /
// Active / Blocked; the banner for pending pairing requests; the ways into
// the partner directory. Follows the contact and chat stores in place.
class MessengerInboxView : public QWidget {
    Q_OBJECT
public:
    enum class Filter { all, active, blocked };

    explicit MessengerInboxView(AppServices* services, QWidget* parent = nullptr);

    Filter filter() const { return _filter; }
    void setFilter(Filter filter);
    InboxContactModel* model() const { return _model; }
    QListView* contactList() const { return _list; }

    // The row's time: "Just now" under a minute (and for a time ahead of now),
    // "<m>m ago" under an hour, the time of day under a day, else "<month>/<day>".
    static QString _formatRelativeTime(const QDateTime& timestamp, const QDateTime& now);
    // "<n> Pending Connection Request", with an "s" from 2 on.
    static QString pendingRequestsText(int count);

    // While the inbox is shown its rows' relative times are painted again
    // this often, so "Just now" becomes "1m ago" without any other change.
    int timeRefreshMs = 60'000;
    bool refreshesTimes() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _refresh();
    void _openDirectory();
    void _openConversation(const QString& contactId);
    void _placeFloatingButton();

    AppServices* _services;
    Filter _filter = Filter::all;
    QToolButton* _directoryButton = nullptr;
    CountBadge* _directoryBadge = nullptr;
    TintedBox* _banner = nullptr;
    QLabel* _bannerTitle = nullptr;
    Chip* _chipAll = nullptr;
    Chip* _chipActive = nullptr;
    Chip* _chipBlocked = nullptr;
    QStackedLayout* _stack = nullptr;
    QListView* _list = nullptr;
    InboxContactModel* _model = nullptr;
    InboxContactDelegate* _delegate = nullptr;
    QWidget* _empty = nullptr;
    QLabel* _emptyTitle = nullptr;
    QLabel* _emptyText = nullptr;
    QPushButton* _emptyButton = nullptr;
    QPushButton* _floatingButton = nullptr;
    QTimer* _timeRefresh = nullptr;
};
