#pragma once

#include "models/order_pack.h"
#include "widgets/card.h"

#include <QList>

class IconLabel;
class QLabel;
class QToolButton;
class PackDirectiveList;
class Switch;

// One order pack in the library: a header with the title, the author and
// directive count and the enable switch, the description, and, once expanded,
// the pack's actions and its directives as one painted list that the page
// scrolls, so a pack of a thousand directives opens as fast as one of forty.
// It starts collapsed; the body is made on the first opening and then kept
// and updated in place, while the card is open (a closed card catches up
// when it opens again).
// objectNames: "packCard", "packCardHeader", "packCardTitle", "packCardSubtitle",
// "packEnabledSwitch", "packCardDescription", "packCardBody", "packDirectivesCaption",
// "packSend", "packExport", "packEdit", "packDelete".
class PackCard : public Card {
    Q_OBJECT
public:
    explicit PackCard(const OrderPack& pack, QWidget* parent = nullptr);

    // Updates what changed; the list keeps its rows where they are unchanged.
    void setPack(const OrderPack& pack);
    const OrderPack& pack() const { return _pack; }

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!_expanded); }

    QWidget* header() const { return _header; }
    Switch* enabledSwitch() const { return _enabled; }
    QString subtitleText() const;
    // Null while the card has never been opened.
    PackDirectiveList* directiveList() const { return _directives; }
    QWidget* body() const { return _body; }
    QToolButton* actionButton(const QString& objectName) const;

signals:
    void expandedChanged(bool expanded);
    void enableToggled(const QString& packId);
    void sendRequested(const QString& packId);
    void exportRequested(const QString& packId);
    void editRequested(const QString& packId);
    void deleteRequested(const QString& packId);
    void randomDrawToggled(const QString& packId, const QString& orderId);
    void customizeRequested(const QString& packId, const QString& orderId);
    void dispatchRequested(const QString& packId, const QString& orderId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildBody();
    void _updateBody();
    void _updateIcons();

    OrderPack _pack;
    bool _expanded = false;
    // The body shows older directives than the pack's: it was closed when they changed.
    bool _bodyBehind = false;
    QWidget* _header = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    IconLabel* _chevron = nullptr;
    Switch* _enabled = nullptr;
    QLabel* _description = nullptr;
    QWidget* _body = nullptr;
    QLabel* _caption = nullptr;
    QList<QToolButton*> _actions;
    PackDirectiveList* _directives = nullptr;
};
