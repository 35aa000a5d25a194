#pragma once

#include "models/order_pack.h"
#include "widgets/card.h"

#include <QList>
#include <QPointer>

class QAbstractScrollArea;
class QLabel;
class QToolButton;
class PackDirectiveRow;
class Switch;

// One order pack in the library: a header with the title, the author and
// directive count and the enable switch, the description, and, once expanded,
// the pack's actions and one row per directive. It starts collapsed; the
// rows are made as they come into view of the page's scroll area (in
// batches), then kept and refreshed in place, so a pack of a thousand
// directives opens as fast as one of forty.
// objectNames: "packCard", "packCardHeader", "packCardTitle", "packCardSubtitle",
// "packEnabledSwitch", "packCardDescription", "packCardBody", "packDirectivesCaption",
// "packSend", "packExport", "packEdit", "packDelete".
class PackCard : public Card {
    Q_OBJECT
public:
    explicit PackCard(const OrderPack& pack, QWidget* parent = nullptr);

    // Updates what changed; rows are reused by position.
    void setPack(const OrderPack& pack);
    const OrderPack& pack() const { return _pack; }

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    void toggleExpanded() { setExpanded(!_expanded); }

    QWidget* header() const { return _header; }
    Switch* enabledSwitch() const { return _enabled; }
    QString subtitleText() const;
    // Empty while the card has never been opened; the rows made so far.
    QList<PackDirectiveRow*> rows() const { return _rows; }
    QWidget* body() const { return _body; }
    QToolButton* actionButton(const QString& objectName) const;

signals:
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
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kShortestRowHeight = 48;
    static constexpr qsizetype kFirstRows = 12;
    static constexpr qsizetype kRowBatch = 12;

    void _buildBody();
    void _updateBody();
    QAbstractScrollArea* _scrollArea();
    // How many rows reach the bottom of what the scroll area shows, in whole batches (all without one).
    qsizetype _rowsInView();
    void _buildRowsInView();
    void _updateIcons();

    OrderPack _pack;
    bool _expanded = false;
    QWidget* _header = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QLabel* _chevron = nullptr;
    Switch* _enabled = nullptr;
    QLabel* _description = nullptr;
    QWidget* _body = nullptr;
    QLabel* _caption = nullptr;
    QList<QToolButton*> _actions;
    QWidget* _rowsBox = nullptr;
    QList<PackDirectiveRow*> _rows;
    QPointer<QAbstractScrollArea> _area;
};
